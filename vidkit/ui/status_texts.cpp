/*
 * Holds the rules of the status window and the dialog frame that need no window. It fills fixed
 * 256-byte line buffers with truncation, builds the status class name and its closing report, and
 * scales the status window and its button from caption metrics. It also moves a dialog over its
 * owner and back inside the screen, and turns style words into message-box buttons and a default
 * button. None of the functions keeps state; they only write into the line buffer the caller
 * passes.
 */
#include "vidkit/ui/status_texts.h"

#include <algorithm>
#include <cstring>

namespace vidkit::ui {

// Clearing the line first makes the append start at offset 0, so the same 255-character cut
// applies; a null text leaves the line empty.
void set_line(char (&line)[kLineCapacity], const char* text) {
  line[0] = '\0';
  append_to_line(line, text);
}

void append_to_line(char (&line)[kLineCapacity], const char* text) {
  if (text == nullptr) return;
  size_t used = std::strlen(line);
  // The room left before the terminator; the line must already hold a terminated string of at most
  // 255 characters, or this subtraction wraps around.
  size_t room = kLineCapacity - 1 - used;
  size_t length = std::min(std::strlen(text), room);
  std::memcpy(line + used, text, length);
  line[used + length] = '\0';
}

std::string status_class_name(uintptr_t module) {
  std::string name = "QELSTATUS0000";
  for (int digit = 0; digit < 4; ++digit) {
    int shift = 12 - 4 * digit;
    // Digit 0 takes bits 12 to 15 and overwrites position 9, the first '0' after "QELSTATUS":
    // module 0x1234 gives "QELSTATUSBCDE".
    name[9 + digit] = static_cast<char>('A' + ((module >> shift) & 0xF));
  }
  return name;
}

std::string status_report(const char* title, const char* second_line, const char* first_line) {
  std::string report = title ? title : "";
  report += " - ";
  report += second_line ? second_line : "";
  report += "\r\n  ";
  report += first_line ? first_line : "";
  return report;
}

std::string dialog_done_title(const char* title) { return std::string(title ? title : "") + " - Done!"; }

StatusGeometry status_geometry(int caption_button_width, int caption_height, int screen_width, int screen_height) {
  // For example, caption buttons 18 wide and captions 20 high on a 1024 by 768 screen give a 576
  // by 140 window at (224, 314).
  int width = 32 * caption_button_width;
  int height = 7 * caption_height;
  int left = (screen_width - width) / 2;
  int top = (screen_height - height) / 2;
  StatusGeometry geometry;
  geometry.window = {left, top, left + width, top + height};
  // The button is an eighth of the width and a fifth of the height, placed at 7/16 and 8/21 of
  // them: for 576 by 140 it is 72 by 28 at (252, 53).
  int button_left = width * 7 / 16;
  int button_top = height * 8 / 21;
  geometry.button = {button_left, button_top, button_left + width / 8, button_top + height / 5};
  return geometry;
}

int status_first_baseline(int client_height) { return client_height * 8 / 27; }
int status_second_baseline(int client_height) { return client_height * 11 / 12; }

Rect place_dialog(const Rect& dialog, const Rect* owner, const Rect& screen) {
  int width = dialog.width();
  int height = dialog.height();
  int left;
  int top;
  if (owner == nullptr) {
    left = screen.left + (screen.width() - width) / 2;
    top = screen.top + (screen.height() - height) / 2;
  } else {
    top = owner->top + (owner->height() - height) / 2;
    // A dialog much narrower than its owner sits in its middle; a wider one hangs off its right
    // edge, so that the owner stays visible.
    if (3 * width < 2 * owner->width())
      left = owner->left + (owner->width() - width) / 2;
    else
      left = owner->right - 20;
  }
  // Only the right and bottom edges are pulled back, so a dialog larger than the screen gets a
  // negative left or top.
  if (left + width > screen.right) left = screen.right - width;
  if (top + height > screen.bottom) top = screen.bottom - height;
  return {left, top, left + width, top + height};
}

MessageStyle dialog_question_style(int32_t style) {
  MessageStyle result;
  result.buttons = (style & 0x20) ? Buttons::YesNoCancel : Buttons::YesNo;
  int low = style & 0x1F;
  // A low value of 0 makes the second button the default, 2 the third, and any other value the
  // first.
  result.default_button = low == 0 ? 1 : low == 2 ? 2 : 0;
  return result;
}

MessageStyle dialog_message_style(int32_t style) {
  MessageStyle result;
  result.buttons = (style & 0x20) ? Buttons::OkCancel : Buttons::Ok;
  // Only a low value of 2 makes the second button the default; every other value keeps the first.
  result.default_button = (style & 0x1F) == 2 ? 1 : 0;
  return result;
}

}  // namespace vidkit::ui
