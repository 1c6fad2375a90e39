// A Skarn movie builder for tests: writes movies of any construct through the Huffman encoder's
// exports and the bit file, so that reader and decoder tests are round trips. Pictures are given
// as the stored pixels each frame should show; the builder derives every code from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace skarn_builder {

enum Kind : uint32_t { kMono = 0, kFull = 1, kSkip = 2, kSolid = 3 };
enum class FullMode { kFull, kHalf, kDouble };  // version 4 movies choose one per full run

// A run of one block kind: covers the run table's length for run_index (1 to 59, then 128 ...
// 2048), cut at the picture's last block. Mono, full and solid blocks take their pixels from the
// frame's picture (solid: the colour of the run's first pixel).
struct Run {
  uint32_t kind;
  uint32_t run_index;
  FullMode mode = FullMode::kFull;
};

// Runs of `kind` covering exactly `blocks` blocks.
std::vector<Run> runs_of(uint32_t kind, uint32_t blocks, FullMode mode = FullMode::kFull);

struct Frame {
  std::vector<uint8_t> picture;  // stored width x stored height
  std::vector<Run> runs;         // empty: a video part without codes
  bool has_palette = false;
  std::vector<uint8_t> palette_commands;  // padded with filler to 4n - 1 bytes
  std::vector<uint8_t> audio[7];          // a track's part after its length word
  bool has_audio[7] = {};
  uint32_t size_flags = 0;                // the two low bits of the size entry
  std::vector<uint8_t> raw;               // when not empty: the whole frame as given
  uint8_t raw_type = 0;                   // the frame-type byte of a raw frame
};

// A tree written by hand: a chain whose leaf i has the code of i 1-bits then a 0 (the last leaf
// all 1-bits), so leaf count - 1 bits deep. Sub-trees cover the leaves' bytes, or with keep_* the
// sub-trees read last are kept (a 0 flag).
struct ChainTree {
  std::vector<uint32_t> leaves;
  uint32_t escapes[3] = {0xFFF0, 0xFFF1, 0xFFF2};
  bool keep_low = false, keep_high = false;
};

enum class TreeSource { kStatistics, kAbsent, kChain };
struct TreeChoice {
  TreeSource source = TreeSource::kStatistics;
  ChainTree chain;
  uint32_t size_override = 0;  // header size field; 0: the encoder's result (8 x leaves + 8)
};

struct Movie {
  bool version4 = false;
  uint32_t width = 16, stored_height = 16;
  uint32_t frame_count = 0;  // F; frames holds F entries, plus the ring frame with kRing
  int32_t frame_rate = 66;
  uint32_t movie_flags = 0;
  uint32_t track_descriptors[7] = {};
  uint32_t track_values[7] = {};
  std::vector<Frame> frames;
  TreeChoice trees[4];  // map, colour, full, type
};

constexpr uint32_t kRing = 1, kInterlaced = 2, kLineDoubled = 4;

struct Built {
  std::vector<uint8_t> bytes;
  int32_t tree_results[4] = {};  // what HuffStartEncode answered (or the size written by hand)
  std::string error;             // a construct the builder cannot write
};

Built build(const Movie& movie);

// The picture a decoder shows after `frame`, starting from `previous` (skip blocks keep it).
void apply_frame(const Movie& movie, const Frame& frame, std::vector<uint8_t>& picture);

// Audio parts (what follows the part's length word).
std::vector<uint8_t> plain_part(const std::vector<uint8_t>& samples);
// Skarn sound coding of 8- or 16-bit, mono or stereo sound; `unpacked` replaces the size word
// when not 0xFFFFFFFF. With no_data the stream is the single data bit 0.
std::vector<uint8_t> skarn_sound_part(const std::vector<uint8_t>& sound, bool stereo, bool sixteen_bit,
                                      uint32_t unpacked = 0xFFFFFFFF, bool no_data = false);
// Zerva sound coding of 16-bit sound: the size word, then the encoder's blocks.
std::vector<uint8_t> zerva_sound_part(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels,
                                      bool alternative);

}  // namespace skarn_builder
