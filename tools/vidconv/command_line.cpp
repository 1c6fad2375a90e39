/*
 * Joins arguments into the NUL-terminated texts of two switch groups, and maps tokens taken off
 * those texts back to the arguments. join walks the arguments once: a lone "+" moves from the
 * picture group to the sound group, and append adds each other argument as itself, as a quoted
 * form, or as a marker holding its index. restore and is_file_name go back through those same
 * indexes.
 */
#include "tools/vidconv/command_line.h"

#include <sys/stat.h>

#include <cstring>

namespace vidconv {

namespace {

bool has_blank(const std::string& text) {
  for (char c : text) {
    // The signed cast makes bytes of 128 and above negative, so an argument holding UTF-8 letters
    // also counts as having blanks and gets quoted.
    if (static_cast<signed char>(c) <= 32) return true;
  }
  return false;
}

std::string marker(size_t index) { return "<arg" + std::to_string(index) + ">"; }

}  // namespace

ArgumentJoiner::ArgumentJoiner(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

bool ArgumentJoiner::is_switch_text(const std::string& argument) const {
  // A lone "/" is not switch text, so it is replaced by a marker.
  if (argument.size() < 2 || argument[0] != '/') return false;
#ifndef _WIN32
  // "/tmp/in.avi" is a path: its first part names a folder that exists.
  const size_t second = argument.find('/', 1);
  if (second != std::string::npos) {
    struct stat info;
    // "/Zout/x" counts as a path only when "/Zout" exists as a folder.
    if (stat(argument.substr(0, second).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return false;
  }
#endif
  return true;
}

void ArgumentJoiner::append(SwitchGroup& group, size_t index) const {
  const std::string& argument = arguments_[index];
  std::string piece;
  if (!is_switch_text(argument)) {
    piece = marker(index);
  } else if (has_blank(argument) && argument.size() > 2 && argument[2] != '"') {
    piece = argument.substr(0, 2) + '"' + argument.substr(2) + '"';
  } else {
    piece = argument;
  }
  // Appending "a" then "b" gives "a\0", then "a b\0".
  if (!group.text.empty()) group.text.back() = ' ';  // the NUL becomes the separator
  group.text.insert(group.text.end(), piece.begin(), piece.end());
  group.text.push_back('\0');
}

CommandLine ArgumentJoiner::join() const {
  CommandLine line;
  line.picture.text.push_back('\0');
  line.sound.text.push_back('\0');
  for (size_t index = 0; index < arguments_.size(); ++index) {
    if (arguments_[index] == "+") {
      // A second "+" only sets the flag; the arguments after it still go into the sound group.
      if (line.has_sound_group) line.too_many_groups = true;
      line.has_sound_group = true;
      continue;
    }
    SwitchGroup& group = line.has_sound_group ? line.sound : line.picture;
    // A group's text of size 1 is still its starting NUL; dropping it keeps the text from starting
    // with a separator.
    if (group.text.size() == 1) group.text.clear();
    append(group, index);
  }
  return line;
}

bool ArgumentJoiner::is_file_name(const std::string& token) const {
  for (size_t index = 0; index < arguments_.size(); ++index) {
    if (token == marker(index)) return !is_switch_text(arguments_[index]);
  }
  return false;
}

std::string ArgumentJoiner::restore(const std::string& token) const {
  std::string restored;
  size_t at = 0;
  while (at < token.size()) {
    const size_t open = token.find("<arg", at);
    if (open == std::string::npos) break;
    const size_t close = token.find('>', open);
    if (close == std::string::npos) break;
    const std::string digits = token.substr(open + 4, close - open - 4);
    size_t index = 0;
    // Only one to five digits form an index; "<arg>", "<arg1x>" and indexes past the arguments are
    // copied through unchanged.
    bool number = !digits.empty() && digits.size() < 6;
    for (char c : digits) {
      if (c < '0' || c > '9') number = false;
      else index = index * 10 + static_cast<size_t>(c - '0');
    }
    restored += token.substr(at, open - at);
    if (number && index < arguments_.size()) {
      restored += arguments_[index];
    } else {
      restored += token.substr(open, close + 1 - open);
    }
    // Scanning resumes after the '>', so an argument that itself contains "<arg0>" comes back
    // literally.
    at = close + 1;
  }
  restored += token.substr(at);
  return restored;
}

}  // namespace vidconv
