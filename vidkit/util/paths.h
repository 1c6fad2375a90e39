// File names: extensions, full forms, directories, pieces, drives and temporary names. The
// system is reached only through the PathOps table. Functions that rewrite a path to its full
// form need a path buffer of kPathBytes: a full path never takes more, and one that would is
// left as given, never truncated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/util/path_ops.h"

namespace vidkit {

constexpr size_t kPathBytes = 256;

// Trims; a non-empty path not ending in a separator or ':' gets the system's separator (the
// buffer needs room for one more byte).
void add_backslash(char* path, const PathOps& ops);

// The last '.' of the name, or null when a ':' or '\' (and on POSIX a '/') comes after it.
char* find_extension(const char* name, const PathOps& ops);

// Replaces path with its full form when that fits kPathBytes.
void expand_file_name(char* path, const PathOps& ops);

// Rewrites path to its full form without the trailing separator (a root keeps it) and answers
// whether it names a directory. With change set, the directory (and its drive) becomes the
// process's current one.
bool is_directory(char* path, bool change, const PathOps& ops);

// Expands path and keeps the chosen pieces of drive, directory, name and extension, in that
// order. A directory counts as a directory with no name; an empty path is left alone.
void keep_file_pieces(char* path, bool drive, bool directory, bool name, bool extension,
                      const PathOps& ops);

// Expands path in place and answers its first byte, a-z folded.
char drive_of(char* path, const PathOps& ops);

// directory + an 8.3 name: the prefix (8 bytes at most) over letters 'A' + each nibble of
// number, low nibble first, then ".AAA". Answers destination (strlen(directory) + 13 bytes).
char* temp_name(char* destination, const char* directory, const char* prefix, uint32_t number);

// True when the two names expand to different full paths (compared with a-z folded).
bool names_differ(const char* input, const char* output, const PathOps& ops);

// The size of a file that can be opened for reading, else 0.
uint64_t file_size_of(const char* name, const PathOps& ops);

}  // namespace vidkit
