// Constants of the Skarn coding, shared by the decoders here and by the Huffman encoder and the
// test movie builder that write the same trees and parts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vidkit::skarn {

// The four big trees of a movie's tree data, in the order they are stored.
enum SkarnTree : int { kMapTree = 0, kColourTree = 1, kFullTree = 2, kTypeTree = 3 };
constexpr int kTreeCount = 4;

// Bits resolved by one lookup-table read: 12 for the map, colour and full trees, 10 for the type
// tree.
constexpr int kLookupBits[kTreeCount] = {12, 12, 12, 10};

// Each big tree has three escape values and three recent value slots.
constexpr int kRecentSlots = 3;

// A byte tree has at most 256 leaves (511 entries).
constexpr uint32_t kMaxByteTreeLeaves = 256;
constexpr uint32_t kMaxByteTreeEntries = 2 * kMaxByteTreeLeaves - 1;

// The reader's tree-reading buffer keeps this much work space in front of the tree data.
constexpr size_t kTreeWorkspaceBytes = 4096;

// Skarn sound decoding needs one 2048-byte byte-tree workspace per delta tree, four at most.
constexpr size_t kByteTreeWorkspaceBytes = 2048;
constexpr size_t kSoundWorkspaceBytes = 4 * kByteTreeWorkspaceBytes;

// Memory a present big tree needs at 4 bytes per entry: 2n - 1 entries for n leaves, plus one
// extra entry for each escape value that is not a leaf. A header size below this is malformed.
constexpr uint64_t big_tree_bytes(uint64_t leaves, uint32_t escapes_without_leaf) {
  return 4 * (2 * leaves - 1) + 4 * uint64_t{escapes_without_leaf};
}
// An absent tree still takes one entry.
constexpr uint32_t kAbsentTreeBytes = 4;

// Block kinds: the low two bits of a type value.
enum SkarnBlockKind : uint32_t { kMonoBlocks = 0, kFullBlocks = 1, kSkipBlocks = 2, kSolidBlocks = 3 };

// Full-block modes of version 4 movies, chosen once per run by one or two bits: 1 = double;
// 0 then 1 = half; 0 then 0 = full.
enum class FullMode { kFull, kHalf, kDouble };

// Run lengths, indexed by bits 2-7 of a type value.
constexpr std::array<uint32_t, 64> kRunTable = [] {
  std::array<uint32_t, 64> runs{};
  for (uint32_t i = 0; i < 59; ++i) runs[i] = i + 1;
  runs[59] = 128;
  runs[60] = 256;
  runs[61] = 512;
  runs[62] = 1024;
  runs[63] = 2048;
  return runs;
}();

constexpr uint32_t type_value(uint32_t kind, uint32_t run_index, uint32_t colour = 0) {
  return kind | (run_index << 2) | (colour << 8);
}
constexpr uint32_t block_kind(uint32_t type) { return type & 3; }
constexpr uint32_t block_run(uint32_t type) { return kRunTable[(type >> 2) & 63]; }

// Palette parts: a 6-bit component becomes 8 bits as (v x 4) + (v / 16).
constexpr uint8_t expand_component(uint32_t v) { return static_cast<uint8_t>(v * 4 + v / 16); }
constexpr uint32_t kPaletteEntries = 256;
constexpr uint32_t kPaletteBytes = 3 * kPaletteEntries;  // red, green, blue per entry
constexpr uint8_t kPaletteKeepCommand = 0x80;            // | (count - 1), count 1 to 128
constexpr uint8_t kPaletteCopyCommand = 0x40;            // | (count - 1), count 1 to 64, then the first source entry
constexpr uint8_t kMaxComponent = 63;                    // a set command is three components 0 to 63

// Movie-flag bits 1-2 choose how stored lines reach the output.
enum class SkarnLayout { kNormal, kInterlaced, kLineDoubled };
constexpr SkarnLayout layout_from_movie_flags(uint32_t movie_flags) {
  switch (movie_flags & 6) {
    case 2: return SkarnLayout::kInterlaced;
    case 4: return SkarnLayout::kLineDoubled;
    default: return SkarnLayout::kNormal;
  }
}

}  // namespace vidkit::skarn
