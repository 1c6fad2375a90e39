/*
 * Finds where a movie appended to a program file starts. locate_appended_movie gets the file size,
 * reads the program's headers and image, and hands them to find_appended_movie_offset. That
 * function looks in a string resource block for the first ':' followed by decimal digits and takes
 * the number as the offset. The offset must lie inside the file.
 */
#include "vidkit/input/appended/appended_movie.h"

#include <algorithm>
#include <vector>

#include "common/pe/pe_string_table.h"

namespace vidkit::appended {
namespace {

// The block holding the embedded command line (string 16), and the block before it.
constexpr uint32_t kEmbeddedLineBlock = 2;
// Looked at only when the embedded-line block is not found.
constexpr uint32_t kFirstBlock = 1;
// Reading the program: its headers first, then its image up to the end of its sections.
constexpr size_t kHeaderBytes = 65536;
// Caps the image read at 64 MiB, whatever the headers claim.
constexpr uint64_t kLargestImage = 64u << 20;

// Reads in 1 MiB pieces. A read of 0, as at end of file, fails the whole call, so partial data is
// never returned as success.
bool read_at(const FileOps& ops, FileHandle file, uint64_t offset, uint8_t* destination, size_t count) {
  if (!ops.seek(file, offset)) return false;
  while (count > 0) {
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(count, 1u << 20));
    uint32_t got = ops.read(file, destination, piece);
    if (got == 0) return false;
    destination += got;
    count -= got;
  }
  return true;
}

// The program's image: the headers, then everything up to the end of its sections (never the
// appended movie, which follows the image).
std::vector<uint8_t> read_program_image(const FileOps& ops, FileHandle file, uint64_t file_size) {
  // A file of 1000 bytes gets a 1000-byte first read instead of 65536.
  std::vector<uint8_t> image(static_cast<size_t>(std::min<uint64_t>(file_size, kHeaderBytes)));
  if (!read_at(ops, file, 0, image.data(), image.size())) return {};
  uint64_t extent = std::min({pe::image_extent(image.data(), image.size()), file_size, kLargestImage});
  // Only the part after the headers already read is fetched.
  if (extent > image.size()) {
    size_t had = image.size();
    image.resize(static_cast<size_t>(extent));
    if (!read_at(ops, file, had, image.data() + had, image.size() - had)) return {};
  }
  return image;
}

}  // namespace

// The first ':' followed by a digit decides: a number that overflows or reaches file_size fails
// outright, and later strings are not tried. In "x:4096 y" the offset is 4096.
bool find_appended_movie_offset(const uint8_t* image, size_t image_size, uint64_t file_size, uint64_t* offset) {
  std::vector<pe::StringSlot> slots = pe::find_string_block(image, image_size, kEmbeddedLineBlock);
  if (slots.empty()) slots = pe::find_string_block(image, image_size, kFirstBlock);
  auto character = [image](const pe::StringSlot& slot, uint32_t i) {
    const uint8_t* at = image + slot.text_at + 2 * size_t{i};
    // Resource strings are UTF-16 little-endian, two bytes per character.
    return static_cast<uint16_t>(at[0] | at[1] << 8);
  };
  auto is_digit = [](uint16_t c) { return c >= '0' && c <= '9'; };
  for (const pe::StringSlot& slot : slots) {
    for (uint32_t i = 0; i + 1 < slot.length; ++i) {
      if (character(slot, i) != ':' || !is_digit(character(slot, i + 1))) continue;
      uint64_t value = 0;
      for (uint32_t j = i + 1; j < slot.length && is_digit(character(slot, j)); ++j) {
        uint64_t digit = character(slot, j) - '0';
        // Stops before value * 10 + digit could pass UINT64_MAX.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
      }
      if (value >= file_size) return false;
      *offset = value;
      return true;
    }
  }
  return false;
}

bool locate_appended_movie(const FileOps& ops, FileHandle file, uint64_t* offset) {
  uint64_t file_size = 0;
  if (!ops.size(file, &file_size)) return false;
  std::vector<uint8_t> image = read_program_image(ops, file, file_size);
  return find_appended_movie_offset(image.data(), image.size(), file_size, offset);
}

}  // namespace vidkit::appended
