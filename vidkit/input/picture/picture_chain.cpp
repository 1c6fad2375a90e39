/*
 * Runs each source picture through the chain's steps and caches what they need between pictures.
 * plan_resampling turns the scaled size and softening into at most two resampling stages.
 * prepare_resamplers rebuilds those stages only when the seven-value key changes. prepare_buffers
 * grows the two work buffers and the step scratch. run_picture_chain then runs each active step
 * from the current picture into the other work buffer. destroy_picture_chain releases everything
 * the runs kept.
 */
#include "vidkit/input/picture/picture_chain.h"

#include <cstring>

#include "decoder/base/allocator.h"
#include "vidkit/input/picture/double_precision.h"
#include "vidkit/input/picture/picture_steps.h"

namespace vidkit::picture {

// 0x1000 overwrites the 1 from 0x800, and 0x2000 is ORed in afterwards. Example: 0x2800 gives 9,
// and 0x3800 gives 10.
int32_t field_mode_from_flags(uint32_t open_flags) {
  int32_t mode = 0;
  if (open_flags & 0x800) mode = 1;
  if (open_flags & 0x1000) mode = 2;
  if (open_flags & 0x2000) mode |= 8;
  return mode;
}

int32_t filter_kind_from_flags(uint32_t open_flags) {
  if (open_flags & 0x4000) return kFilterTriangle;
  if (open_flags & 0x8000) return kFilterBox;
  return kFilterCubic;
}

namespace {

constexpr int32_t kWhole = 25600;  // 100 % in 1/256 percent
constexpr int32_t kLargestAmount = kWhole - 1;

// The relative size change in 1/256 percent. Example: 640 to 320 gives 320 x 25600 / 640 = 12800
// (50 %). from must be nonzero.
int64_t change_amount(int32_t from, int32_t to) {
  const int64_t diff = to > from ? int64_t(to) - from : int64_t(from) - to;
  return diff * kWhole / from;
}

// Example: 320 with amount 6400 gives 320 x 19200 / 25600 = 240. The result never exceeds size and
// never drops below 1, so every intermediate stage fits the scaled-size work buffers.
int32_t softened_size(int32_t size, int32_t amount) {
  const int64_t s = int64_t(size) * (kWhole - amount) / kWhole;
  return s < 1 ? 1 : int32_t(s);
}

}  // namespace

// Example: 640 x 480 to 640 x 480 with no softening and field mode 8. Horizontal becomes 0, since
// a change of 0 is at least 0. Vertical is raised to 12800 and survives, because the change of 0
// is smaller. mid_h = 240, which gives two stages: 640 x 480 to 640 x 240, and 640 x 240 to 640 x
// 480.
ResamplePlan plan_resampling(int32_t source_width, int32_t source_height, int32_t scaled_width,
                             int32_t scaled_height, uint32_t softening, int32_t field_mode) {
  ResamplePlan plan{};
  int32_t horizontal = int32_t(softening & 0xFFFF);
  int32_t vertical = int32_t(softening >> 16);
  if (horizontal > kLargestAmount) horizontal = kLargestAmount;
  if (vertical > kLargestAmount) vertical = kLargestAmount;
  // A size change at least as large as the amount softens the picture already.
  if (change_amount(source_width, scaled_width) >= horizontal) horizontal = 0;
  // Only a field mode of exactly 8 (mixing without choosing a field) forces at least 50 % vertical
  // softening. Modes 9 and 10 are left to the field rebuild.
  if (field_mode == 8 && vertical < kWhole / 2) vertical = kWhole / 2;
  if (change_amount(source_height, scaled_height) >= vertical) vertical = 0;
  plan.horizontal_amount = horizontal;
  plan.vertical_amount = vertical;

  // Skipping identity stages keeps the stages packed from index 0, so resamplers[i] always matches
  // stages[i]. Softening can still yield a single stage, for example when a size of 1 cannot
  // shrink.
  auto add_stage = [&plan](int32_t in_w, int32_t in_h, int32_t out_w, int32_t out_h) {
    if (in_w == out_w && in_h == out_h) return;
    plan.stages[plan.stage_count++] = {in_w, in_h, out_w, out_h};
  };
  if (horizontal != 0 || vertical != 0) {
    // Shrinking by the amount and enlarging again softens the picture by it.
    const int32_t mid_w = softened_size(scaled_width, horizontal);
    const int32_t mid_h = softened_size(scaled_height, vertical);
    add_stage(source_width, source_height, mid_w, mid_h);
    add_stage(mid_w, mid_h, scaled_width, scaled_height);
  } else {
    add_stage(source_width, source_height, scaled_width, scaled_height);
  }
  return plan;
}

namespace {

// Clears every slot, including ones a plan never used, and marks the set as unbuilt.
void release_resamplers(PictureChain* chain) {
  for (Resampler*& r : chain->resamplers) {
    destroy_resampler(r);
    r = nullptr;
  }
  chain->built = false;
}

// Builds the resampling stages for these sizes and arguments unless they are built already.
bool prepare_resamplers(PictureChain* chain, const ResamplePlan& plan, const int32_t key[7],
                        int32_t filter_kind) {
  // The key holds the raw softening, the field mode and the normalised filter kind, so any change
  // among them rebuilds. Two option sets that plan the same stages still rebuild if their keys
  // differ.
  if (chain->built && std::memcmp(chain->built_for, key, sizeof chain->built_for) == 0) return true;
  release_resamplers(chain);
  for (int32_t i = 0; i < plan.stage_count; ++i) {
    const ResampleStage& s = plan.stages[i];
    chain->resamplers[i] =
        create_resampler(filter_kind, s.in_width, s.in_height, s.out_width, s.out_height);
    // On a partial failure, the stages already built are released too, so built is never true for
    // an incomplete set.
    if (!chain->resamplers[i]) {
      release_resamplers(chain);
      return false;
    }
  }
  std::memcpy(chain->built_for, key, sizeof chain->built_for);
  chain->built = true;
  return true;
}

bool prepare_buffers(PictureChain* chain, int32_t width, int32_t height) {
  // Four bytes per pixel plus four spare bytes. Work buffers are sized for the scaled size only,
  // because every stage writes at most the scaled size.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4 + 4;
  // Step scratch is kStepScratchRows rows of the scaled width. rebuild_fields uses four such rows
  // and apply_median three.
  const uint64_t pixels = uint64_t(kStepScratchRows) * uint64_t(width);
  if (bytes > (uint64_t(1) << 31) || pixels * 4 > (uint64_t(1) << 31)) return false;
  // Both work buffers are reallocated together, even if only one is missing, so they always share
  // work_bytes.
  if (!chain->work[0] || !chain->work[1] || chain->work_bytes < bytes) {
    for (uint8_t*& w : chain->work) {
      zerva::release(w);
      w = static_cast<uint8_t*>(zerva::allocate(size_t(bytes)));
    }
    chain->work_bytes = chain->work[0] && chain->work[1] ? bytes : 0;
    if (!chain->work_bytes) return false;
  }
  if (!chain->scratch || chain->scratch_pixels < pixels) {
    zerva::release(chain->scratch);
    chain->scratch = static_cast<uint32_t*>(zerva::allocate(size_t(pixels) * 4));
    chain->scratch_pixels = chain->scratch ? pixels : 0;
    if (!chain->scratch) return false;
  }
  return true;
}

}  // namespace

// Uses the same plan and step tests as run_picture_chain, so the two agree on when the source
// comes back unchanged.
bool picture_chain_is_identity(int32_t source_width, int32_t source_height, int32_t scaled_width,
                               int32_t scaled_height, const ChainOptions& options) {
  const ResamplePlan plan = plan_resampling(source_width, source_height, scaled_width, scaled_height,
                                            options.softening, options.field_mode);
  const bool fields = (options.field_mode & 3) != 0 && scaled_height > 1;
  return plan.stage_count == 0 && !fields && gamma_is_neutral(options.gamma) &&
         threshold_is_neutral(options.threshold) && contrast_is_neutral(options.contrast) &&
         brightness_is_neutral(options.brightness) && options.median == 0;
}

bool run_picture_chain(PictureChain* chain, const PictureView& source, int32_t scaled_width,
                       int32_t scaled_height, const ChainOptions& options, PictureView* result) {
  *result = source;
  // The zero-size checks also keep change_amount from dividing by zero.
  if (!chain || source.width < 1 || source.height < 1 || scaled_width < 1 || scaled_height < 1 ||
      !source.start || !is_supported_depth(source.bits) || (source.bits == 8 && !source.palette))
    return false;
  // Held for the whole run, including resampler creation and the table builds; the destructor
  // restores the caller's control word on every return.
  DoublePrecisionScope precision;

  // Unknown kinds become cubic here, so they share cached resamplers with cubic.
  const int32_t kind = options.filter_kind == kFilterTriangle || options.filter_kind == kFilterBox
                           ? options.filter_kind
                           : kFilterCubic;
  const ResamplePlan plan = plan_resampling(source.width, source.height, scaled_width,
                                            scaled_height, options.softening, options.field_mode);
  const bool fields = (options.field_mode & 3) != 0 && scaled_height > 1;
  const bool gamma = !gamma_is_neutral(options.gamma);
  const bool threshold = !threshold_is_neutral(options.threshold);
  const bool contrast = !contrast_is_neutral(options.contrast);
  const bool brightness = !brightness_is_neutral(options.brightness);
  const bool median = options.median != 0;
  // Returns before any allocation, leaving result equal to the source with its own depth, row step
  // and palette.
  if (picture_chain_is_identity(source.width, source.height, scaled_width, scaled_height, options)) return true;

  const int32_t key[7] = {source.width, source.height, scaled_width, scaled_height,
                          int32_t(options.softening), options.field_mode, kind};
  if (!prepare_resamplers(chain, plan, key, kind) ||
      !prepare_buffers(chain, scaled_width, scaled_height))
    return false;

  // current may be the source itself until the first step runs. Steps after resampling therefore
  // rely on the source already being the scaled size when no stage ran.
  PictureView current = source;
  int next = 0;
  // The step just run wrote a width x height picture into work[next].
  auto advance = [&](int32_t width, int32_t height) {
    // Every step reads current from the source or one buffer and writes the other buffer, so no
    // step reads and writes the same memory.
    current = PictureView{chain->work[next], intptr_t(width) * 4, 32, nullptr, width, height};
    next ^= 1;
  };
  for (int32_t i = 0; i < plan.stage_count; ++i) {
    const ResampleStage& s = plan.stages[i];
    apply_resampler(chain->resamplers[i], current, chain->work[next], intptr_t(s.out_width) * 4);
    advance(s.out_width, s.out_height);
  }
  const int32_t w = scaled_width, h = scaled_height;
  // Shared by gamma, contrast and brightness; each refills it completely before its own step uses
  // it.
  uint8_t table[256];
  if (fields) {
    rebuild_fields(current, options.field_mode, chain->work[next], chain->scratch);
    advance(w, h);
  }
  if (gamma) {
    gamma_table(options.gamma, table);
    apply_channel_table(current, table, chain->work[next], chain->scratch);
    advance(w, h);
  }
  if (threshold) {
    apply_threshold(current, options.threshold, chain->work[next], chain->scratch);
    advance(w, h);
  }
  if (contrast) {
    contrast_table(options.contrast, table);
    apply_channel_table(current, table, chain->work[next], chain->scratch);
    advance(w, h);
  }
  if (brightness) {
    brightness_table(options.brightness, table);
    apply_channel_table(current, table, chain->work[next], chain->scratch);
    advance(w, h);
  }
  if (median) {
    apply_median(current, chain->work[next], chain->scratch);
    advance(w, h);
  }
  *result = current;
  return true;
}

// Resets every field to its default, so the same chain can be run again and will rebuild
// everything.
void destroy_picture_chain(PictureChain* chain) {
  if (!chain) return;
  release_resamplers(chain);
  for (uint8_t* w : chain->work) zerva::release(w);
  zerva::release(chain->scratch);
  zerva::release(chain->repacked);
  zerva::release(chain->repack_scratch);
  *chain = PictureChain{};
}

}  // namespace vidkit::picture
