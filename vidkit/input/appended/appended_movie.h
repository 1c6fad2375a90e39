// Movies appended to a player program: the program's embedded command line (string-table block
// 2, else block 1) names the movie's file offset as a colon followed by decimal digits. The frame
// and sound readers both find their appended movies here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/util/file_ops.h"

namespace vidkit::appended {

// The offset after the first colon with digits inside the strings of block 2 (block 1 when it has
// none) of the program image; never in their length words (a 58-character string's length word
// reads as a colon). False without one, when the digits overflow, or when the offset is not
// inside the file of file_size bytes.
bool find_appended_movie_offset(const uint8_t* image, size_t image_size, uint64_t file_size, uint64_t* offset);

// Reads the program's headers and image (never the movie behind it) from the open file and finds
// the offset. The file's position is left anywhere.
bool locate_appended_movie(const FileOps& ops, FileHandle file, uint64_t* offset);

}  // namespace vidkit::appended
