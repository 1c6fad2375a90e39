/*
 * Decodes one video part into the caller's buffer. make_skarn_output checks that the picture fits
 * and derives the line step and block counts. decode_video_part then picks the plain or
 * line-doubled writer. decode_picture reads type values from the type tree, each giving a block
 * kind and a run length, cuts runs at row ends and hands each piece to decode_blocks, which draws
 * values from the colour, map and full trees. All trees share one bit reader and one set of recent
 * values for the whole part, so values must be drawn in stream order.
 */
#include "vidkit/input/skarn/video_part.h"

#include <algorithm>

#include "vidkit/input/skarn/bit_reader.h"
#include "vidkit/input/skarn/block_pixels.h"

namespace vidkit::skarn {
namespace {

// What every tree lookup shares during one part: the bit reader and the recent values carry over
// from block to block and from run to run.
struct VideoDecode {
  const SkarnCodeTables& tables;
  SkarnBitReader bits;
  RecentValues recent;

  uint32_t value(int tree) { return decode_value(tables, tree, bits, recent); }
};

FullMode read_full_mode(SkarnBitReader& bits) {
  if (bits.bit()) return FullMode::kDouble;
  return bits.bit() ? FullMode::kHalf : FullMode::kFull;
}

// `count` blocks of one kind, all in one block row, starting at `block`.
template <bool kDoubled>
void decode_blocks(VideoDecode& d, const BlockWriter<kDoubled>& out, uint32_t kind, uint32_t type, FullMode mode,
                   uint8_t* block, uint32_t count) {
  using Writer = BlockWriter<kDoubled>;
  switch (kind) {
    case kMonoBlocks:
      for (uint32_t n = 0; n < count; ++n, block += 4) {
        // The colours go into a local first because the order in which a call's arguments are
        // evaluated is unspecified, and the colour value comes before the map value in the stream.
        const uint32_t colours = d.value(kColourTree);
        out.mono(block, colours, d.value(kMapTree));
      }
      break;
    case kFullBlocks:
      for (uint32_t n = 0; n < count; ++n, block += 4) {
        if (mode == FullMode::kFull) {
          for (int y = 0; y < 4; ++y) {
            // Each line takes two full-tree values, the first read in its own statement for the
            // same ordering reason, so a block takes eight values.
            const uint32_t a = d.value(kFullTree);
            out.line(block, y, Writer::pair_line(a, d.value(kFullTree)));
          }
        } else if (mode == FullMode::kDouble) {
          // Double mode: two values, each widened by doubled_line and written to two lines, a for
          // the top half and b for the bottom.
          const uint32_t a = d.value(kFullTree);
          const uint32_t b = d.value(kFullTree);
          out.line(block, 0, Writer::doubled_line(a));
          out.line(block, 1, Writer::doubled_line(a));
          out.line(block, 2, Writer::doubled_line(b));
          out.line(block, 3, Writer::doubled_line(b));
        } else {
          const uint32_t a = d.value(kFullTree);
          const uint32_t top = Writer::pair_line(a, d.value(kFullTree));
          const uint32_t c = d.value(kFullTree);
          const uint32_t bottom = Writer::pair_line(c, d.value(kFullTree));
          out.line(block, 0, top);
          out.line(block, 1, top);
          out.line(block, 2, bottom);
          out.line(block, 3, bottom);
        }
      }
      break;
    // Skip blocks write nothing, yet decode_picture still counts them against the run and the row.
    case kSkipBlocks:
      break;
    case kSolidBlocks:
      // A solid block's colour is the type value from bit 8 up.
      for (uint32_t n = 0; n < count; ++n, block += 4) out.solid(block, type >> 8);
      break;
  }
}

template <bool kDoubled>
void decode_picture(VideoDecode& d, const SkarnOutput& output) {
  const BlockWriter<kDoubled> out{output.line_step};
  const uint32_t per_row = output.blocks_per_row;
  // Counted in 64 bits so that blocks per row times block rows cannot wrap.
  uint64_t blocks_left = uint64_t{per_row} * output.block_rows;
  uint8_t* row = output.destination;
  uint32_t column = 0;
  while (blocks_left > 0) {
    const uint32_t type = d.value(kTypeTree);
    const uint32_t kind = block_kind(type);
    // The mode bits come before the run's first block, however short the run turns out.
    const FullMode mode = kind == kFullBlocks && output.version4 ? read_full_mode(d.bits) : FullMode::kFull;
    // A run longer than the blocks left is cut: run index 63 (2048 blocks) with 100 blocks left
    // decodes only 100.
    uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(block_run(type), blocks_left));
    blocks_left -= run;
    while (run > 0) {
      // A run may cross row ends: with 80 blocks per row, column 70 and a run of 25, 10 blocks
      // finish this row and 15 start the next.
      const uint32_t count = std::min(run, per_row - column);
      decode_blocks(d, out, kind, type, mode, row + 4 * size_t{column}, count);
      run -= count;
      column += count;
      if (column == per_row) {
        column = 0;
        row += out.block_row_step();
      }
    }
  }
}

}  // namespace

bool make_skarn_output(uint8_t* buffer, uint32_t pitch, uint32_t lines, uint32_t left, uint32_t top,
                       uint32_t width, uint32_t stored_height, SkarnLayout layout, bool version4,
                       SkarnOutput* output) {
  const uint64_t reported_height = layout == SkarnLayout::kNormal ? uint64_t{stored_height} : 2 * uint64_t{stored_height};
  // The sums are taken in 64 bits so they cannot wrap; an interlaced movie of stored height 100
  // needs 200 lines from top.
  if (!buffer || uint64_t{left} + width > pitch || uint64_t{top} + reported_height > lines) return false;
  output->destination = buffer + size_t{top} * pitch + left;
  const ptrdiff_t line = static_cast<ptrdiff_t>(pitch);  // pictures of 32-bit processes stay below 2 GB
  output->line_step = layout == SkarnLayout::kInterlaced ? 2 * line : line;
  // Partial blocks are dropped: a width of 322 gives 80 blocks, and the last two columns are never
  // written.
  output->blocks_per_row = width / 4;
  output->block_rows = stored_height / 4;
  output->line_doubled = layout == SkarnLayout::kLineDoubled;
  output->version4 = version4;
  return true;
}

void decode_video_part(const uint8_t* part, size_t bytes, const SkarnCodeTables& tables, const SkarnOutput& output) {
  VideoDecode d{tables, SkarnBitReader(part, bytes), RecentValues{}};
  if (output.line_doubled)
    decode_picture<true>(d, output);
  else
    decode_picture<false>(d, output);
}

}  // namespace vidkit::skarn
