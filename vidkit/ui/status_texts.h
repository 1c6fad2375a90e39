// The status window's and dialog frame's rules that need no window: texts, sizes, placement and
// the buttons of questions. Shared by every user-interface back end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vidkit::ui {

constexpr size_t kLineCapacity = 256;  // lines and titles keep 255 characters

// Copies text into a line, cut to 255 characters.
void set_line(char (&line)[kLineCapacity], const char* text);
void append_to_line(char (&line)[kLineCapacity], const char* text);

// "QELSTATUS" and the letters 'A' + each of the four low hexadecimal digits of the module handle.
std::string status_class_name(uintptr_t module);

// The report sent to the owner when the status window closes.
std::string status_report(const char* title, const char* second_line, const char* first_line);

std::string dialog_done_title(const char* title);

struct Rect {
  int left, top, right, bottom;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

struct StatusGeometry {
  Rect window;  // on the screen
  Rect button;  // in the client area's coordinates
};
StatusGeometry status_geometry(int caption_button_width, int caption_height, int screen_width, int screen_height);

// Baselines of the two lines in a client area of the given height.
int status_first_baseline(int client_height);
int status_second_baseline(int client_height);

// Where the dialog goes: over the owner (or centred on the screen without one), then back
// inside the screen.
Rect place_dialog(const Rect& dialog, const Rect* owner, const Rect& screen);

enum class Buttons : uint8_t { Ok, OkCancel, YesNo, YesNoCancel };
enum class Icon : uint8_t { Information, Question, Error };
enum class Answer : uint8_t { Ok, Cancel, Yes, No };

struct MessageStyle {
  Buttons buttons;
  int default_button;  // 0 first, 1 second, 2 third
};
MessageStyle dialog_question_style(int32_t style);
MessageStyle dialog_message_style(int32_t style);

}  // namespace vidkit::ui
