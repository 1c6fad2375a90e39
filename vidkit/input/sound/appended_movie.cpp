// Finding the movie appended to a player program through the program's string resources.
#include "vidkit/input/sound/appended_movie.h"

#include <string>
#include <vector>

#include "common/pe/pe_string_table.h"
#include "os/os.h"

namespace vidkit::sound {
namespace {

// The resources lie in the program's image, before anything appended to it.
constexpr uint32_t kProgramBytesRead = 16u << 20;
constexpr uint32_t kStringsPerBlock = 16;

// Every string of block `block` (1-based), joined; false when the block has none.
bool block_text(const uint8_t* program, size_t size, uint32_t block, std::string* text) {
  bool any = false;
  for (uint32_t id = (block - 1) * kStringsPerBlock; id < block * kStringsPerBlock; ++id) {
    pe::StringLookup lookup = pe::find_string_resource(program, size, id);
    if (!lookup.error.empty() || lookup.slots.empty()) continue;
    any = true;
    *text += pe::read_string(program, lookup.slots.front());
    *text += '\n';
  }
  return any;
}

bool offset_in_text(const std::string& text, uint64_t* offset) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != ':' || text[i + 1] < '0' || text[i + 1] > '9') continue;
    uint64_t value = 0;
    for (size_t j = i + 1; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j) {
      if (value > (UINT64_MAX - 9) / 10) return false;
      value = value * 10 + static_cast<uint64_t>(text[j] - '0');
    }
    *offset = value;
    return true;
  }
  return false;
}

}  // namespace

bool appended_movie_offset_in(const uint8_t* program, size_t size, uint64_t* offset) {
  std::string text;
  if (!block_text(program, size, 2, &text) && !block_text(program, size, 1, &text)) return false;
  return offset_in_text(text, offset);
}

bool find_appended_movie_offset(const char* program, uint64_t* offset) {
  os::FileHandle file = os::file_open_read(program, false);
  if (file == os::kNoFile) return false;
  std::vector<uint8_t> bytes(kProgramBytesRead);
  const int64_t got = os::file_read(file, bytes.data(), kProgramBytesRead);
  os::file_close(file);
  if (got <= 0) return false;
  bytes.resize(static_cast<size_t>(got));
  return appended_movie_offset_in(bytes.data(), bytes.size(), offset);
}

}  // namespace vidkit::sound
