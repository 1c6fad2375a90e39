/*
 * Splits, joins and resolves paths through a PathOps table, so separators, drives and the system
 * calls all come from the back end. Most functions rewrite the caller's buffer in place, which is
 * taken to be kPathBytes long. store copies a result back only when it fits, and full_form falls
 * back to the given text, so such failures leave the path as it was.
 */
#include "vidkit/util/paths.h"

#include <cstring>
#include <string>

#include "vidkit/util/text.h"

namespace vidkit {

namespace {

// A backslash separates under every table; ':' is checked by the callers separately.
bool separates(char c, const PathOps& ops) { return c == '\\' || (ops.slash_separates && c == '/'); }

bool ends_directory_text(const std::string& path, const PathOps& ops) {
  return !path.empty() && (path.back() == ':' || separates(path.back(), ops));
}

// The full form, or the text as given when the system refuses it or it would not fit.
std::string full_form(const std::string& path, const PathOps& ops) {
  char out[kPathBytes];
  return ops.full_path(path.c_str(), out, sizeof out) ? std::string(out) : path;
}

// Writes text back into a caller's path buffer when it fits.
void store(char* path, const std::string& text) {
  if (text.size() < kPathBytes) std::memcpy(path, text.c_str(), text.size() + 1);
}

}  // namespace

void add_backslash(char* path, const PathOps& ops) {
  trim(path);
  const size_t length = std::strlen(path);
  if (length == 0) return;
  const char last = path[length - 1];
  // A path ending in ':' or a separator is left as it is; otherwise the buffer needs room for one
  // more character.
  if (last == ':' || separates(last, ops)) return;
  path[length] = ops.separator;
  path[length + 1] = '\0';
}

char* find_extension(const char* name, const PathOps& ops) {
  // Scans backward and gives up at the first ':' or separator, so "a.b.c" gives ".c" and
  // "x.d\name" gives null.
  for (size_t at = std::strlen(name); at > 0; --at) {
    const char c = name[at - 1];
    if (c == '.') return const_cast<char*>(name + at - 1);
    if (c == ':' || separates(c, ops)) return nullptr;
  }
  return nullptr;
}

void expand_file_name(char* path, const PathOps& ops) {
  char out[kPathBytes];
  if (ops.full_path(path, out, sizeof out)) std::memcpy(path, out, std::strlen(out) + 1);
}

bool is_directory(char* path, bool change, const PathOps& ops) {
  std::string work = path;
  trim(work.data());
  // trim works in place and may shorten the text, so the string is cut at the new NUL.
  work.resize(std::strlen(work.c_str()));
  if (!work.empty() && !ends_directory_text(work, ops)) work += ops.separator;
  // The '*' makes "C:" mean the drive's current directory and keeps a trailing separator.
  work += '*';
  // One byte more than kPathBytes because the '*' is dropped afterwards.
  char out[kPathBytes + 1];
  if (!ops.full_path(work.c_str(), out, sizeof out)) return false;
  std::string full = out;
  if (!full.empty()) full.pop_back();
  const size_t root_length = ops.has_drives ? 4 : 1;
  // A separator no longer than root_length is kept: "C:\" and "/" stay, while "/a/" becomes "/a".
  if (full.size() > root_length && separates(full.back(), ops)) full.pop_back();
  if (full.size() >= kPathBytes) return false;
  store(path, full);
  // path already holds the full form here, whatever the call answers.
  if (change) return ops.change_directory(path);
  return ops.kind(path) == PathKind::Directory;
}

void keep_file_pieces(char* path, bool drive, bool directory, bool name, bool extension,
                      const PathOps& ops) {
  trim(path);
  if (path[0] == '\0') return;
  std::string full = full_form(path, ops);
  const bool is_folder = ops.kind(full.c_str()) == PathKind::Directory;
  if (is_folder) {
    if (!ends_directory_text(full, ops)) full += ops.separator;
    // A folder gains "*.*" so that all its text counts as directory; its name and extension are
    // never kept.
    full += "*.*";
  }
  const size_t drive_end = (ops.has_drives && full.size() >= 2 && full[1] == ':') ? 2 : 0;
  size_t name_start = drive_end;
  for (size_t at = drive_end; at < full.size(); ++at)
    if (separates(full[at], ops)) name_start = at + 1;
  size_t extension_start = full.rfind('.');
  // A dot inside the directory part is no extension. For the file "C:\v\clip.avi", drive_end is 2,
  // name_start 5 and extension_start 9, so keeping drive and name gives "C:clip".
  if (extension_start == std::string::npos || extension_start < name_start) extension_start = full.size();

  std::string kept;
  if (drive) kept += full.substr(0, drive_end);
  if (directory) kept += full.substr(drive_end, name_start - drive_end);
  if (name && !is_folder) kept += full.substr(name_start, extension_start - name_start);
  if (extension && !is_folder) kept += full.substr(extension_start);
  store(path, kept);
}

char drive_of(char* path, const PathOps& ops) {
  expand_file_name(path, ops);
  return fold_letter(path[0]);
}

char* temp_name(char* destination, const char* directory, const char* prefix, uint32_t number) {
  char name[13];
  for (int at = 0; at < 12; ++at)
    name[at] = static_cast<char>('A' + ((static_cast<uint64_t>(number) >> (4 * at)) & 15));
  for (int at = 0; prefix && at < 8 && prefix[at]; ++at) name[at] = prefix[at];
  name[8] = '.';
  name[12] = '\0';
  const size_t length = directory ? std::strlen(directory) : 0;
  // directory is copied as given, with no separator added.
  std::memmove(destination, directory, length);
  std::memcpy(destination + length, name, sizeof name);
  return destination;
}

bool names_differ(const char* input, const char* output, const PathOps& ops) {
  const std::string first = full_form(input, ops), second = full_form(output, ops);
  // Full forms of different lengths differ; otherwise each character pair is compared through
  // fold_letter.
  if (first.size() != second.size()) return true;
  for (size_t at = 0; at < first.size(); ++at)
    if (fold_letter(first[at]) != fold_letter(second[at])) return true;
  return false;
}

uint64_t file_size_of(const char* name, const PathOps& ops) {
  uint64_t size = 0;
  return ops.file_size(name, &size) ? size : 0;
}

}  // namespace vidkit
