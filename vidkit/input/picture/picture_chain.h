// The picture chain: every source picture the frame reader reads passes these steps, in this
// order, before it is delivered or analysed for a palette:
//   1. resampling to the scaled size, with optional softening (one or two resampling stages);
//   2. field rebuild (field mode 1 or 2, mixed with the other field when 8 is added);
//   3. gamma, 4. threshold, 5. contrast, 6. brightness, 7. median.
// Every step whose argument is neutral is skipped. Each step that runs reads the current
// picture and writes a 32-bit picture (blue, green, red, fourth byte; rows 4 x scaled width
// bytes apart) into one of the chain's two work buffers, the first step into buffer 0, the next
// into buffer 1, and so on in turn; that picture becomes the current one. When no step runs the
// result is the source picture itself, unchanged (its depth, row step and palette).
//
// The frame reader owns one PictureChain per reader, runs it once per source picture and then,
// when its pack mode asks for it, repacks the visible rectangle of the result (pack_repack.h).
// Resamplers and work buffers are kept between pictures and rebuilt only when a size or an
// argument of the resampler set-up changes; destroy_picture_chain releases them.
//
// All arithmetic is in IEEE double precision; on 32-bit x86 the entry points hold the x87
// precision control at 53 bits while they run.
#pragma once

#include <cstdint>

#include "vidkit/input/picture/picture.h"
#include "vidkit/input/picture/resampler.h"

namespace vidkit::picture {

// The field mode from the frame reader's open flags: 0x800 gives 1, 0x1000 gives 2 (both: 2),
// 0x2000 adds 8.
int32_t field_mode_from_flags(uint32_t open_flags);
// The filter kind from the open flags: 0x4000 triangle (it wins over 0x8000), 0x8000 box, else
// cubic.
int32_t filter_kind_from_flags(uint32_t open_flags);

struct ChainOptions {
  int32_t filter_kind = kFilterCubic;  // 0 cubic, 1 triangle, 2 box; other values act as 0
  // Low half: horizontal amount, high half: vertical amount, each in 1/256 percent (25600 is
  // 100 %); amounts above 25599 act as 25599.
  uint32_t softening = 0;
  int32_t field_mode = 0;    // 1 or 2 rebuild from one field (3 acts as 2); + 8 mixes
  int32_t median = 0;        // nonzero applies the median
  int32_t contrast = 0;      // 0 neutral; taken within 0 .. 128
  int32_t brightness = 100;  // percent; 100 neutral, below 0 acts as 0
  float gamma = 1.0f;        // neutral within 0.0001 of 1, and when not a finite positive number
  int32_t threshold = 0;     // 0 (or below) neutral; pixels with every channel <= it turn black
};

// The resampling plan of one picture: W x H -> (w' x h') -> w x h.
struct ResampleStage {
  int32_t in_width, in_height, out_width, out_height;
};
struct ResamplePlan {
  int32_t horizontal_amount, vertical_amount;  // softening left after the size change
  int32_t stage_count;                         // 0, 1 or 2
  ResampleStage stages[2];
};
ResamplePlan plan_resampling(int32_t source_width, int32_t source_height, int32_t scaled_width,
                             int32_t scaled_height, uint32_t softening, int32_t field_mode);

struct PictureChain {
  // The resampling stages now built (null when not needed) and what they were built for.
  Resampler* resamplers[2] = {nullptr, nullptr};
  int32_t built_for[7] = {};  // source w, h, scaled w, h, softening, field mode, filter kind
  bool built = false;
  // Two 32-bit work buffers of scaled width x scaled height x 4 + 4 bytes, and step scratch.
  uint8_t* work[2] = {nullptr, nullptr};
  uint64_t work_bytes = 0;
  uint32_t* scratch = nullptr;
  uint64_t scratch_pixels = 0;
  // The pack-mode repack's output and its scratch rows (pack_repack.h).
  uint8_t* repacked = nullptr;
  uint64_t repacked_bytes = 0;
  uint32_t* repack_scratch = nullptr;
  uint64_t repack_scratch_pixels = 0;
};

// Runs the chain on source (width x height, any fetchable depth; 8-bit pictures need their
// palette) for a scaled size of scaled_width x scaled_height and puts the current picture into
// result. Answers false, with result the source unchanged, when an argument is outside what the
// chain takes (sizes below 1, another depth, an 8-bit picture without palette) or memory runs out.
bool run_picture_chain(PictureChain* chain, const PictureView& source, int32_t scaled_width,
                       int32_t scaled_height, const ChainOptions& options, PictureView* result);

// Whether the chain hands a source_width x source_height picture back unchanged for this scaled
// size and these options: no resampling, field rebuild or colour step to run.
bool picture_chain_is_identity(int32_t source_width, int32_t source_height, int32_t scaled_width,
                               int32_t scaled_height, const ChainOptions& options);

// Releases the resamplers and buffers and leaves the chain empty.
void destroy_picture_chain(PictureChain* chain);

}  // namespace vidkit::picture
