// Skarn seed movies for the reader's fuzz target, from the tests' movie builder: every block
// kind, both versions, the ring frame, palette parts and the three kinds of track.
#include <cstdint>
#include <string>
#include <vector>

#include "skarn_builder.h"
#include "tools/zrvenc/movie_writer.h"

void write_skarn_seeds(const std::string& dir) {
  namespace sb = skarn_builder;
  // Variant 0 is an older-version movie 16 wide, variant 1 a version-4 ring movie 24 wide, variant
  // 2 a version-4 interlaced movie 32 wide.
  for (int variant = 0; variant < 3; ++variant) {
    sb::Movie m;
    m.version4 = variant != 0;
    m.width = 16 + 8 * variant;
    m.stored_height = 8;
    m.frame_count = 4;
    m.movie_flags = variant == 1 ? sb::kRing : variant == 2 ? sb::kInterlaced : 0;
    m.track_descriptors[0] = 0x80000000u | 0x20000000u | 11025;
    m.track_descriptors[1] = 11025;
    m.track_descriptors[2] = 0x80000000u | 0x08000000u | 11025;
    // Width 16 gives 8 runs, 24 gives 12, 32 gives 16; the first half takes the kind chosen by f %
    // 4, the rest kFull with the next mode.
    const uint32_t blocks = m.width / 4 * 2;
    // A ring movie stores movie_flags & kRing frames beyond frame_count; the others store exactly
    // 4.
    for (uint32_t f = 0; f < m.frame_count + (m.movie_flags & sb::kRing); ++f) {
      sb::Frame frame;
      frame.picture.resize(size_t{m.width} * m.stored_height);
      for (size_t i = 0; i < frame.picture.size(); ++i) frame.picture[i] = static_cast<uint8_t>((i / 2 * 7 + f) % 5);
      static const uint32_t kinds[] = {sb::kFull, sb::kMono, sb::kSkip, sb::kSolid};
      frame.runs = sb::runs_of(kinds[f % 4], blocks / 2, sb::FullMode(f % 3));
      for (auto r : sb::runs_of(sb::kFull, blocks - blocks / 2, sb::FullMode((f + 1) % 3))) frame.runs.push_back(r);
      // Frames whose first half is kMono (f % 4 == 1) get a picture of the single value f.
      if (f % 4 == 1) frame.picture.assign(frame.picture.size(), static_cast<uint8_t>(f));
      frame.has_palette = f % 2 == 0;
      frame.palette_commands = {1, 2, 3, 0x41, 0, 0xFF, 0xFC};
      std::vector<uint8_t> sound(64);
      for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<uint8_t>(i * (3 + f));
      frame.audio[0] = sb::skarn_sound_part(sound, false, true);
      frame.audio[1] = sb::plain_part(sound);
      std::vector<int16_t> samples(600);
      // Samples run from -15000 to 599 * 50 - 15000 = 14950, inside int16_t.
      for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 50 - 15000);
      frame.audio[2] = sb::zerva_sound_part(samples, 11025, 1, false);
      frame.has_audio[0] = frame.has_audio[1] = true;
      // Only the interlaced variant carries track 2.
      frame.has_audio[2] = variant == 2;
      m.frames.push_back(frame);
    }
    zrvenc::write_file(dir + "/skarn" + std::to_string(variant) + ".skn", sb::build(m).bytes);
  }
}
