// Whole files through the sound reader on files in memory: detection (wave header walk, Skarn
// tracks, AVI sound) or headerless raw sound with a word from the input, every output format and
// a range, everything delivered, a reset and more delivery. The last input bytes choose the
// settings, so the seeds' wave files stay wave files.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/sound/sfile_state.h"

namespace {

using namespace vidkit::sound;

uint8_t from_end(const uint8_t* data, size_t size, size_t back) { return back < size ? data[size - 1 - back] : 0; }

void drain(SFile* file, std::vector<uint8_t>& out, uint32_t calls) {
  for (uint32_t i = 0; i < calls; ++i) {
    const uint32_t want = 1 + (i * 977) % static_cast<uint32_t>(out.size());
    if (get_sound(file, out.data(), want) == 0 && file->at_end) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static constexpr uint32_t kRates[] = {0, 8000, 11025, 22050, 44100, 3, 96000, 1};
  vidkit::MemoryFiles files;
  files.put("in.wav", std::vector<uint8_t>(data, data + size));
  const uint8_t choice = from_end(data, size, 0);
  OpenArguments arguments;
  arguments.rate = kRates[choice & 7];
  arguments.bits = (choice >> 3) & 1 ? 8 : ((choice >> 4) & 1 ? 16 : 0);
  arguments.channels = (choice >> 5) & 3;
  arguments.start = static_cast<int8_t>(from_end(data, size, 1)) * 7;
  arguments.end = static_cast<int8_t>(from_end(data, size, 2)) * 11;
  arguments.track = from_end(data, size, 3) & 7;
  if (choice >> 7) {
    arguments.raw_sound_word = from_end(data, size, 4) | uint32_t{from_end(data, size, 5)} << 8 |
                               uint32_t{from_end(data, size, 6)} << 16;
    arguments.raw_offset = from_end(data, size, 7);
  }
  SFile* file = open_sound(files.ops(), "in.wav", arguments);
  if (!file) return 0;
  std::vector<uint8_t> out(4099);
  drain(file, out, 4000);
  reset_sound(file);
  drain(file, out, 50);
  close_sound(file);
  return 0;
}
