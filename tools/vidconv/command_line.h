// vidconv's command line: the process's arguments joined into one text for the library's switch
// parsers, split into the picture group and the sound group at a lone "+".
#pragma once

#include <string>
#include <vector>

namespace vidconv {

// The joined text of one switch group. File names never go into the text itself: each argument
// that is not switch text stands there as a marker ("<argN>", no blanks), so that no parser reads a switch
// out of a path ("out/vids/a.avi" holds "/v"). Switch arguments with blanks get their value
// quoted ("/&my pal.bmp" becomes "/&\"my pal.bmp\"").
struct SwitchGroup {
  std::vector<char> text;  // NUL-terminated, for the parsers to edit in place
  char* line() { return text.data(); }
};

struct CommandLine {
  SwitchGroup picture;            // before the lone "+"
  SwitchGroup sound;              // after it
  bool has_sound_group = false;
  bool too_many_groups = false;   // a second lone "+"
};

class ArgumentJoiner {
 public:
  explicit ArgumentJoiner(std::vector<std::string> arguments);

  CommandLine join() const;

  // A token taken off a group's text, with markers turned back into the arguments they stand
  // for (so that a file name comes back exactly as given).
  std::string restore(const std::string& token) const;
  // Whether a token is exactly the marker of an argument (a file name as given).
  bool is_file_name(const std::string& token) const;

 private:
  bool is_switch_text(const std::string& argument) const;
  void append(SwitchGroup& group, size_t index) const;

  std::vector<std::string> arguments_;
};

}  // namespace vidconv
