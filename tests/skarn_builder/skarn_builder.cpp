/*
 * Assembles test movie files byte by byte, along with the sound parts placed inside frames. Each
 * frame's runs of 4x4 blocks become a list of tree values and raw mode bits. Four trees are then
 * built from statistics, written from hand-made chains, or left absent, and every frame's video is
 * coded with them. build gathers statistics over all frames first, writes all tree data into one
 * bit stream, and only then codes frames into their own bit streams. TreeWriter keeps the encoders
 * and chains that frame coding looks up by tree index, plus the last byte sub-trees that a later
 * chain may reuse. The file is laid out as header, frame sizes, frame types, tree data and then
 * frame bodies.
 */
#include "skarn_builder.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/output/audio_encoder.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace skarn_builder {
namespace {

// Maps a run's six-bit index to its block count. Indices 0 to 58 count 1 to 59 blocks, and the
// last five count 128 to 2048.
constexpr uint32_t kRunTable[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,   16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  29,  30,  31,   32,
                                    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  46,  47,   48,
                                    49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

// These values index both movie.trees and TreeWriter's per-tree arrays.
enum Tree { kMapTree = 0, kColourTree = 1, kFullTree = 2, kTypeTree = 3 };

// One thing of a video part: a value of a tree, or raw bits (the full-block mode bits).
struct Item {
  int tree;  // -1: raw bits
  uint32_t value;
  // Used only for raw items, where it is how many low bits of value are written.
  uint32_t bits;
};

// A bit file in memory, its bytes taken at the end.
struct MemoryBits {
  vidkit::MemoryFiles files;
  QELFile* file = vidkit::bit_file_create(files.ops(), 4096, "bits", false);
  ~MemoryBits() {
    if (file) QELFileClose(file);
  }
  // Closes the file before reading the bytes named "bits", and clears the pointer so the
  // destructor does not close it again.
  std::vector<uint8_t> take() {
    QELFileClose(file);
    file = nullptr;
    return files.bytes("bits");
  }
};

// Writes v little-endian, e.g. 0x01020304 becomes 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Blocks are numbered row by row, with width/4 per row. For width 16, block 5 at x 1, y 2 is pixel
// (5, 6), at index 101. Reads past the picture give 0.
uint8_t pixel(const Movie& movie, const Frame& frame, uint32_t block, uint32_t x, uint32_t y) {
  uint32_t per_row = movie.width / 4;
  uint32_t px = block % per_row * 4 + x, py = block / per_row * 4 + y;
  size_t at = size_t{py} * movie.width + px;
  return at < frame.picture.size() ? frame.picture[at] : 0;
}

// Puts low in bits 0 to 7 and high in bits 8 to 15, e.g. pair(0x12, 0x34) is 0x3412.
uint32_t pair(uint8_t low, uint8_t high) { return low | uint32_t{high} << 8; }

std::vector<Item> video_items(const Movie& movie, const Frame& frame) {
  std::vector<Item> items;
  const uint32_t blocks = (movie.width / 4) * (movie.stored_height / 4);
  uint32_t block = 0;
  for (const Run& run : frame.runs) {
    uint32_t colour = run.kind == kSolid && block < blocks ? pixel(movie, frame, block, 0, 0) : 0;
    // Packs the kind, the run index shifted left by 2, and, for solid runs, the colour of the
    // run's first pixel shifted left by 8.
    items.push_back({kTypeTree, run.kind | (run.run_index & 63) << 2 | colour << 8, 0});
    // Only version-4 movies carry mode bits: a single 1 for double, and two bits holding 2 for
    // half or 0 for full.
    if (run.kind == kFull && movie.version4) {
      if (run.mode == FullMode::kDouble) items.push_back({-1, 1, 1});
      if (run.mode == FullMode::kHalf) items.push_back({-1, 2, 2});
      if (run.mode == FullMode::kFull) items.push_back({-1, 0, 2});
    }
    // Clamps the run to the blocks left, e.g. a 16-block run with 10 blocks left yields items for
    // 10. Past the end, the count is 0.
    uint32_t count = std::min(kRunTable[run.run_index & 63], blocks - std::min(block, blocks));
    for (uint32_t b = block; b < block + count; ++b) {
      auto p = [&](uint32_t x, uint32_t y) { return pixel(movie, frame, b, x, y); };
      if (run.kind == kMono) {
        // The map has bit i set where pixel i in raster order differs from the first pixel. The
        // high colour ends as the last such pixel.
        uint8_t low = p(0, 0), high = low;
        uint32_t map = 0;
        for (uint32_t i = 0; i < 16; ++i) {
          uint8_t v = p(i % 4, i / 4);
          if (v != low) {
            high = v;
            map |= 1u << i;
          }
        }
        items.push_back({kColourTree, pair(low, high), 0});
        items.push_back({kMapTree, map, 0});
      } else if (run.kind == kFull) {
        // Older versions always code full blocks at full detail.
        FullMode mode = movie.version4 ? run.mode : FullMode::kFull;
        if (mode == FullMode::kFull) {
          for (uint32_t y = 0; y < 4; ++y) {
            // Each row is written as its right pair, then its left pair.
            items.push_back({kFullTree, pair(p(2, y), p(3, y)), 0});
            items.push_back({kFullTree, pair(p(0, y), p(1, y)), 0});
          }
        } else if (mode == FullMode::kDouble) {
          // Double mode keeps one pixel of each 2x2 corner.
          items.push_back({kFullTree, pair(p(0, 0), p(2, 0)), 0});
          items.push_back({kFullTree, pair(p(0, 2), p(2, 2)), 0});
        } else {
          // Half mode keeps rows 0 and 2, each with its right pair first.
          items.push_back({kFullTree, pair(p(2, 0), p(3, 0)), 0});
          items.push_back({kFullTree, pair(p(0, 0), p(1, 0)), 0});
          items.push_back({kFullTree, pair(p(2, 2), p(3, 2)), 0});
          items.push_back({kFullTree, pair(p(0, 2), p(1, 2)), 0});
        }
      }
    }
    block += count;
  }
  return items;
}

struct ByteEncoders {
  HuffEncoder* low = nullptr;
  HuffEncoder* high = nullptr;
};

// Writes the trees; keeps what coding the parts needs.
struct TreeWriter {
  // Statistics encoders, null for trees of other sources. Frame coding chooses the encoder first,
  // then the chain.
  HuffEncoder* words[4] = {};
  // Points into the Movie, which must outlive frame coding.
  const ChainTree* chains[4] = {};
  ByteEncoders chain_subs[4];
  ByteEncoders last;  // the sub-trees read last in the tree data
  // Every encoder opened here, closed in the destructor.
  std::vector<HuffEncoder*> owned;

  ~TreeWriter() {
    for (HuffEncoder* e : owned) HuffClose(e);
  }

  void write_leaf(const ByteEncoders& subs, uint32_t value, std::string* error) {
    // The error is recorded, but both bytes are still encoded.
    if (subs.low->lengths[value & 0xFF] == 255 || subs.high->lengths[value >> 8] == 255)
      *error = "a leaf's byte is missing from the kept sub-tree";
    HuffEncode(subs.low, value & 0xFF);
    HuffEncode(subs.high, value >> 8);
  }

  // Writes a 1 flag, then, for each byte side, either a 0 bit to reuse last's sub-tree or a new
  // sub-tree over that side's leaf bytes. Escapes follow as 16-bit words, then each leaf but the
  // last after the bits 1 and 0, then the last after a 0, then a closing 0. It returns 8n+8, e.g.
  // 32 for 3 leaves.
  int32_t write_chain(int t, const ChainTree& chain, QELFile* out, std::string* error) {
    chains[t] = &chain;
    QELFilePutBits(out, 1, 1);
    ByteEncoders subs = last;
    for (int side = 0; side < 2; ++side) {
      bool keep = side == 0 ? chain.keep_low : chain.keep_high;
      if (keep) {
        QELFilePutBits(out, 0, 1);
        if (!(side == 0 ? last.low : last.high)) *error = "no sub-tree to keep";
        continue;
      }
      HuffEncoder* sub = HuffOpen(1);
      owned.push_back(sub);
      HuffInitStats(sub);
      for (uint32_t v : chain.leaves) HuffAddStat(sub, side == 0 ? v & 0xFF : v >> 8);
      HuffSetOutput(sub, out);
      HuffStartEncode(sub);
      (side == 0 ? subs.low : subs.high) = sub;
    }
    // Updated before the null check, so a later chain sees this attempt's sub-trees.
    last = subs;
    chain_subs[t] = subs;
    if (!subs.low || !subs.high) return -1;
    for (uint32_t e : chain.escapes) QELFilePutBits(out, e, 16);
    const size_t n = chain.leaves.size();
    for (size_t i = 0; i + 1 < n; ++i) {
      QELFilePutBits(out, 1, 1);
      QELFilePutBits(out, 0, 1);
      write_leaf(subs, chain.leaves[i], error);
    }
    QELFilePutBits(out, 0, 1);
    write_leaf(subs, chain.leaves[n - 1], error);
    QELFilePutBits(out, 0, 1);
    return static_cast<int32_t>(8 * n + 8);
  }

  // Codes leaf i as i one bits followed by a zero, with no zero after the last leaf. With 3 leaves
  // the codes are 0, 10 and 11.
  void encode_chain(int t, uint32_t value, QELFile* out, std::string* error) {
    const ChainTree& chain = *chains[t];
    auto at = std::find(chain.leaves.begin(), chain.leaves.end(), value);
    if (at == chain.leaves.end()) {
      *error = "a value that is no leaf of its hand-written tree";
      return;
    }
    size_t i = static_cast<size_t>(at - chain.leaves.begin());
    for (size_t k = 0; k < i; ++k) QELFilePutBits(out, 1, 1);
    if (i + 1 < chain.leaves.size()) QELFilePutBits(out, 0, 1);
  }
};

}  // namespace

// Greedily takes the largest count not above what is left, e.g. 130 blocks become index 59 (128
// blocks), then index 1 (2 blocks). Zero blocks give no runs.
std::vector<Run> runs_of(uint32_t kind, uint32_t blocks, FullMode mode) {
  std::vector<Run> runs;
  while (blocks) {
    uint32_t index = 63;
    while (kRunTable[index] > blocks) --index;
    runs.push_back({kind, index, mode});
    blocks -= kRunTable[index];
  }
  return runs;
}

// Updates picture as a decoder would. Skip runs leave blocks alone, solid runs fill with the first
// pixel of their first block, and other runs copy the frame's pixels. Picture must hold width
// times stored_height bytes.
void apply_frame(const Movie& movie, const Frame& frame, std::vector<uint8_t>& picture) {
  const uint32_t blocks = (movie.width / 4) * (movie.stored_height / 4);
  uint32_t block = 0;
  for (const Run& run : frame.runs) {
    uint32_t count = std::min(kRunTable[run.run_index & 63], blocks - std::min(block, blocks));
    uint8_t colour = block < blocks ? pixel(movie, frame, block, 0, 0) : 0;
    for (uint32_t b = block; b < block + count; ++b) {
      if (run.kind == kSkip) continue;
      for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
          size_t at = size_t{b / (movie.width / 4) * 4 + y} * movie.width + b % (movie.width / 4) * 4 + x;
          picture[at] = run.kind == kSolid ? colour : pixel(movie, frame, b, x, y);
        }
    }
    block += count;
  }
}

Built build(const Movie& movie) {
  Built built;
  const size_t stored = movie.frames.size();
  TreeWriter trees;
  std::vector<std::vector<Item>> items(stored);
  for (size_t f = 0; f < stored; ++f)
    if (movie.frames[f].raw.empty()) items[f] = video_items(movie, movie.frames[f]);

  // Statistics of every frame, each starting with fresh recent values, then the tree data.
  for (int t = 0; t < 4; ++t) {
    if (movie.trees[t].source != TreeSource::kStatistics) continue;
    trees.words[t] = HuffOpen(0);
    trees.owned.push_back(trees.words[t]);
    HuffInitStats(trees.words[t]);
  }
  for (const auto& frame_items : items) {
    // Recent values restart each frame, matching the reset before each frame is coded.
    for (HuffEncoder* e : trees.words) HuffInitLasts(e);
    for (const Item& item : frame_items)
      if (item.tree >= 0 && trees.words[item.tree]) HuffAddStat(trees.words[item.tree], item.value);
  }
  MemoryBits tree_bits;
  uint32_t tree_sizes[4];
  for (int t = 0; t < 4; ++t) {
    const TreeChoice& choice = movie.trees[t];
    int32_t result = 12;
    if (choice.source == TreeSource::kAbsent) {
      QELFilePutBits(tree_bits.file, 0, 1);
    } else if (choice.source == TreeSource::kChain) {
      result = trees.write_chain(t, choice.chain, tree_bits.file, &built.error);
    } else {
      // Starting the encoder writes this tree into the shared tree data.
      HuffSetOutput(trees.words[t], tree_bits.file);
      result = HuffStartEncode(trees.words[t]);
      // The byte sub-trees of this tree become the ones a later chain may keep.
      if (result == 20 || result > 20) trees.last = {trees.words[t]->low, trees.words[t]->high};
    }
    if (result < 0) built.error = "a tree could not be written";
    built.tree_results[t] = result;
    // A nonzero size_override goes into the header in place of the size that was written.
    tree_sizes[t] = choice.size_override ? choice.size_override : static_cast<uint32_t>(result);
  }
  // Tree data is taken once all four trees are written, and the statistics encoders stay open for
  // coding the frames.
  std::vector<uint8_t> tree_data = tree_bits.take();

  std::vector<std::vector<uint8_t>> frames(stored);
  std::vector<uint8_t> types(stored);
  for (size_t f = 0; f < stored; ++f) {
    const Frame& frame = movie.frames[f];
    if (!frame.raw.empty()) {
      frames[f] = frame.raw;
      types[f] = frame.raw_type;
      continue;
    }
    std::vector<uint8_t>& out = frames[f];
    if (frame.has_palette) {
      // The palette count byte counts 4-byte words, itself included. Six commands give (6+1+3)/4 =
      // 2 words, padded to 8 bytes. It sets type bit 0.
      size_t n = (frame.palette_commands.size() + 1 + 3) / 4;
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), frame.palette_commands.begin(), frame.palette_commands.end());
      out.resize(4 * n, 0);
      types[f] |= 1;
    }
    for (int k = 0; k < 7; ++k) {
      if (!frame.has_audio[k]) continue;
      // Each audio track's length includes its own 4 bytes. Track k sets type bit k+1.
      put32(out, static_cast<uint32_t>(frame.audio[k].size() + 4));
      out.insert(out.end(), frame.audio[k].begin(), frame.audio[k].end());
      types[f] |= static_cast<uint8_t>(2 << k);
    }
    MemoryBits video;
    for (int t = 0; t < 4; ++t) {
      // Each frame's video gets its own bit file, and recent values restart as in the statistics
      // pass.
      HuffSetOutput(trees.words[t], video.file);
      HuffInitLasts(trees.words[t]);
    }
    for (const Item& item : items[f]) {
      if (item.tree < 0)
        QELFilePutBits(video.file, item.value, item.bits);
      else if (trees.words[item.tree])
        HuffEncode(trees.words[item.tree], item.value);
      else if (trees.chains[item.tree])
        trees.encode_chain(item.tree, item.value, video.file, &built.error);
    }
    for (HuffEncoder* e : trees.words)
      if (e && e->uncoded_symbol) built.error = "a value without a code";
    std::vector<uint8_t> bits = video.take();
    out.insert(out.end(), bits.begin(), bits.end());
    // Pads the frame to a multiple of 4 bytes, e.g. 13 to 16.
    out.resize((out.size() + 3) & ~size_t{3}, 0);
  }

  std::vector<uint8_t>& file = built.bytes;
  // The version byte is '4' for version-4 movies and '2' otherwise.
  file.insert(file.end(), {uint8_t{'S'}, uint8_t{'K'}, uint8_t{'N'}, uint8_t(movie.version4 ? '4' : '2')});
  put32(file, movie.width);
  put32(file, movie.stored_height);
  put32(file, movie.frame_count);
  put32(file, static_cast<uint32_t>(movie.frame_rate));
  put32(file, movie.movie_flags);
  for (uint32_t v : movie.track_values) put32(file, v);
  put32(file, static_cast<uint32_t>(tree_data.size()));
  for (uint32_t s : tree_sizes) put32(file, s);
  for (uint32_t d : movie.track_descriptors) put32(file, d);
  put32(file, 0);
  // Size flags share the word with the frame's byte size.
  for (size_t f = 0; f < stored; ++f) put32(file, static_cast<uint32_t>(frames[f].size()) | movie.frames[f].size_flags);
  file.insert(file.end(), types.begin(), types.end());
  file.insert(file.end(), tree_data.begin(), tree_data.end());
  for (const auto& frame : frames) file.insert(file.end(), frame.begin(), frame.end());
  return built;
}

std::vector<uint8_t> plain_part(const std::vector<uint8_t>& samples) { return samples; }

std::vector<uint8_t> skarn_sound_part(const std::vector<uint8_t>& sound, bool stereo, bool sixteen_bit,
                                      uint32_t unpacked, bool no_data) {
  std::vector<uint8_t> part;
  // 0xFFFFFFFF asks for the actual byte count of the sound.
  put32(part, unpacked == 0xFFFFFFFF ? static_cast<uint32_t>(sound.size()) : unpacked);
  MemoryBits bits;
  QELFile* out = bits.file;
  if (no_data) {
    // A part without data is just its size word and a single 0 bit.
    QELFilePutBits(out, 0, 1);
    std::vector<uint8_t> stream = bits.take();
    part.insert(part.end(), stream.begin(), stream.end());
    return part;
  }
  QELFilePutBits(out, 1, 1);
  QELFilePutBits(out, stereo, 1);
  QELFilePutBits(out, sixteen_bit, 1);
  const uint32_t channels = stereo ? 2 : 1, sample_bytes = sixteen_bit ? 2 : 1;
  const uint32_t frame_bytes = channels * sample_bytes;
  const size_t frames = sound.size() / frame_bytes;
  // 16-bit samples are read little-endian.
  auto sample = [&](size_t frame, uint32_t channel) {
    const uint8_t* at = sound.data() + frame * frame_bytes + channel * sample_bytes;
    return sixteen_bit ? uint32_t{at[0]} | uint32_t{at[1]} << 8 : uint32_t{at[0]};
  };
  // Trees per channel: the delta, or the low-byte and the high-byte deltas.
  const uint32_t per_channel = sixteen_bit ? 2 : 1;
  std::vector<HuffEncoder*> encoders(channels * per_channel);
  for (HuffEncoder*& e : encoders) {
    e = HuffOpen(1);
    HuffInitStats(e);
    HuffSetOutput(e, out);
  }
  std::vector<uint32_t> deltas;  // in coding order
  for (size_t f = 1; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) {
      // Deltas wrap to the sample width: 8-bit samples 10 then 5 give 251.
      uint32_t d = (sample(f, c) - sample(f - 1, c)) & (sixteen_bit ? 0xFFFF : 0xFF);
      deltas.push_back(d);
      HuffAddStat(encoders[c * per_channel], d & 0xFF);
      if (sixteen_bit) HuffAddStat(encoders[c * per_channel + 1], d >> 8);
    }
  // Every tree follows its flag bit: one without deltas still needs a leaf.
  for (HuffEncoder* e : encoders) {
    if (!e->has_statistics) HuffAddStat(e, 0);
    HuffStartEncode(e);
  }
  if (frames > 0) {
    // The first frame's samples are written last channel first, with the high byte before the low.
    for (int32_t c = static_cast<int32_t>(channels) - 1; c >= 0; --c) {
      uint32_t s = sample(0, static_cast<uint32_t>(c));
      if (sixteen_bit) QELFilePutBits(out, s >> 8, 8);
      QELFilePutBits(out, s & 0xFF, 8);
    }
  }
  size_t next = 0;
  for (size_t f = 1; f < frames; ++f)
    for (uint32_t c = 0; c < channels; ++c) {
      uint32_t d = deltas[next++];
      HuffEncode(encoders[c * per_channel], d & 0xFF);
      if (sixteen_bit) HuffEncode(encoders[c * per_channel + 1], d >> 8);
    }
  for (HuffEncoder* e : encoders) HuffClose(e);
  std::vector<uint8_t> stream = bits.take();
  part.insert(part.end(), stream.begin(), stream.end());
  return part;
}

// Writes the total byte count, then encoded blocks until the encoder reports that many sound bytes
// delivered. Once all input is placed, zero-byte calls keep draining it. If no encoder can be
// created, the result is empty and drops the count.
std::vector<uint8_t> zerva_sound_part(const std::vector<int16_t>& samples, uint32_t rate, uint32_t channels,
                                      bool alternative) {
  std::vector<uint8_t> part;
  const uint32_t total = static_cast<uint32_t>(samples.size() * 2);
  put32(part, total);
  zerva::AudioEncoder* encoder = zerva::audio_encoder_create(rate, channels, alternative);
  if (!encoder) return {};
  const auto* sound = reinterpret_cast<const uint8_t*>(samples.data());
  uint32_t placed = 0, delivered = 0;
  while (delivered < total) {
    uint32_t room;
    uint8_t* input = zerva::audio_encoder_input(encoder, &room);
    uint32_t fresh = std::min(room, total - placed);
    std::memcpy(input, sound + placed, fresh);
    placed += fresh;
    zerva::AudioEncodedBlock block = zerva::audio_encode_block(encoder, fresh, 20);
    part.insert(part.end(), block.bits, block.bits + block.bytes);
    delivered += block.sound_bytes;
  }
  zerva::audio_encoder_destroy(encoder);
  return part;
}

}  // namespace skarn_builder
