// Random histograms and previous palettes through the colour reduction, the stable-slot matching
// and the analysis step. Invariants: at most n colours made, slots outside the free ones never
// touched, static slots holding the static colours, every result the same when run again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

#include "vidkit/input/palette/best_palette.h"
#include "vidkit/input/palette/colour_reduction.h"
#include "vidkit/input/palette/palette_matching.h"

namespace {

using namespace vidkit::palette;

// Aborting makes the fuzzer record the input whenever an invariant does not hold.
void check(bool condition) {
  if (!condition) std::abort();
}

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  // Answers uint32_t so that shifts by 8 and 16 in the callers keep every bit. Past the end it
  // answers 0.
  uint32_t byte() { return at < size ? data[at++] : 0; }
};

// One 32-bit frame of the fuzz input's pixels.
class OneFrame : public FrameSource {
 public:
  std::vector<uint8_t> pixels;
  int32_t width = 1;
  PaletteOptions options;
  FramePlacement place;
  uint8_t palette[768] = {};
  bool ahead = false, used = false;

  // Succeeds only until the frame is taken, so the analysis sees exactly one frame.
  bool read_ahead(const PictureArguments&) override {
    if (used) return false;
    ahead = true;
    return true;
  }
  PictureView frame() const override {
    // The height comes from the pixel count. 60 bytes at width 5 give 60 / 4 / 5 = 3 rows, with a
    // step of 20 bytes.
    return {pixels.data(), ptrdiff_t(width) * 4, width, int32_t(pixels.size() / 4 / size_t(width)), 32, palette};
  }
  bool frame_brings_new_palette() const override { return false; }
  // Marking the frame used makes at_end true and refuses further read-aheads.
  void take_frame() override { ahead = false, used = true; }
  bool at_end() const override { return used; }
  FramePlacement placement() const override { return place; }
  int32_t source_bits() const override { return 32; }
  PaletteOptions palette_options() const override { return options; }
  VidkitMessageCallback callback() const override { return nullptr; }
  const char* status_prefix() const override { return ""; }
  int32_t current_frame_number() const override { return 1; }
  int32_t last_frame_number() const override { return 1; }
};

void reduce_and_match(Input& in) {
  // n ranges from 0 to 256 inclusive.
  const int n = int(in.byte() % 257);
  uint8_t previous[768];
  for (auto& b : previous) b = uint8_t(in.byte());
  uint64_t use[256];
  // Each use weight is a byte times a byte plus one, from 0 up to 255 * 256 = 65280.
  for (auto& u : use) u = in.byte() * (in.byte() + 1);
  // Kept between runs (and cleared after) so that each run does not fault in a fresh megabyte.
  static std::vector<uint32_t> histogram(kKeyCount);
  // Zeroes the whole histogram when this function returns, so the next run starts empty.
  struct Clear {
    ~Clear() { std::fill(histogram.begin(), histogram.end(), 0u); }
  } clear_after;
  size_t keys = 0;
  // Each entry takes five bytes: three key bytes, then high and low. Reading stops when fewer than
  // five bytes remain or 2000 distinct keys are set.
  while (in.at + 5 <= in.size && keys < 2000) {
    const uint32_t key = (in.byte() | in.byte() << 8 | in.byte() << 16) % kKeyCount;
    const uint32_t high = in.byte(), low = in.byte();
    // A written count is never zero, so keys counts distinct keys exactly, and a repeated key adds
    // nothing.
    keys += histogram[key] == 0;
    // High bytes from 250 up give counts near the 32-bit limit, so sums of them overflow. High 250
    // with low 5 gives 0xFFFFFFFA, while high 1 with low 2 gives 0x0102 + 1 = 259.
    histogram[key] = high >= 250 ? 0xFFFFFFFFu - low : (high << 8 | low) + 1;
  }
  uint8_t colours[768], again[768];
  const int made = reduce_colours(histogram.data(), n, colours);
  // No more colours than were asked for, nor more than there are distinct keys.
  check(made >= 0 && made <= n && size_t(made) <= keys);
  // The same histogram must give the same count and the same colours.
  check(reduce_colours(histogram.data(), n, again) == made && std::memcmp(colours, again, size_t(made) * 3) == 0);

  // Match into every other slot of a range.
  uint8_t slots[256];
  int slot_count = 0;
  // Slots start at previous[0] and step by 1 or 2, up to made plus 0 to 7 of them, but never past
  // 255. Start 250 with step 2 gives only 250, 252 and 254, so there can be fewer slots than
  // colours.
  for (int s = int(previous[0]); s < 256 && slot_count < made + int(previous[1] % 8); s += 1 + previous[2] % 2)
    slots[slot_count++] = uint8_t(s);
  uint8_t palette[768], palette_again[768];
  std::memcpy(palette, previous, 768);
  std::memcpy(palette_again, previous, 768);
  // Each call must answer true, and both calls must give the same palette.
  check(match_palette(palette, slots, slot_count, colours, made, use));
  check(match_palette(palette_again, slots, slot_count, colours, made, use));
  check(std::memcmp(palette, palette_again, 768) == 0);
  bool is_slot[256] = {};
  for (int s = 0; s < slot_count; ++s) is_slot[slots[s]] = true;
  int placed = 0;
  // Unlisted slots must keep their previous colour. A listed slot that changed must hold one of
  // the made colours. placed counts the changed slots, which can be no more than made.
  for (int i = 0; i < 256; ++i) {
    if (!is_slot[i]) {
      check(std::memcmp(palette + i * 3, previous + i * 3, 3) == 0);
    } else if (std::memcmp(palette + i * 3, previous + i * 3, 3) != 0) {
      bool found = false;
      for (int c = 0; c < made && !found; ++c) found = std::memcmp(palette + i * 3, colours + c * 3, 3) == 0;
      check(found);
      ++placed;
    }
  }
  check(placed <= made);
}

void analyse(Input& in) {
  OneFrame source;
  // Widths range from 1 to 32 pixels.
  source.width = 1 + int32_t(in.byte() % 32);
  // first ranges from 0 to 255 and the count from 1 to 256, so the range can run past slot 255.
  // The checks below use its clamped form.
  const PaletteRange range{int32_t(in.byte()), int32_t(in.byte()) + 1};
  source.options.reserve_mode = int32_t(in.byte() % 4);
  source.place = {source.width, 0, int32_t(in.byte() % 3), int32_t(in.byte() % 3), int32_t(in.byte() % 3),
                  int32_t(in.byte() % 3)};
  uint8_t previous[768];
  for (auto& b : previous) b = uint8_t(in.byte());
  const size_t row_bytes = size_t(source.width) * 4;
  // Small pictures keep runs fast; their colours still fill every slot.
  const size_t rows = std::min<size_t>(64, (in.size - std::min(in.size, in.at)) / row_bytes);
  if (rows == 0) return;
  source.pixels.assign(in.data + in.at, in.data + in.at + rows * row_bytes);
  source.place.visible_height = int32_t(rows);
  // Copied before any analysis, so the second run sees the same unread frame.
  OneFrame second = source;

  uint8_t palette[768], palette_again[768];
  std::memcpy(palette, previous, 768);
  std::memcpy(palette_again, previous, 768);
  // A one-frame source must be read through to its end.
  check(best_palette(source, palette, range, nullptr, {}) == kAnalysisSourceEnded);
  check(best_palette(second, palette_again, range, nullptr, {}) == kAnalysisSourceEnded);
  check(std::memcmp(palette, palette_again, 768) == 0);
  const PaletteRange kept = clamped(range);
  const bool reserving = source.options.reserve_mode != kReserveNothing;
  for (int i = 0; i < 256; ++i) {
    const bool inside = i >= kept.first && i < kept.first + kept.count;
    if (!inside) check(std::memcmp(palette + i * 3, previous + i * 3, 3) == 0);
    // When a reserve mode is set, the static slots inside the kept range must hold the static
    // colours.
    if (inside && reserving && is_static_slot(i)) check(std::memcmp(palette + i * 3, static_colour(i), 3) == 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The low bit of the first byte chooses the test, and the rest of the bytes are its input.
  if (size < 1) return 0;
  Input in{data + 1, size - 1};
  if (data[0] & 1)
    analyse(in);
  else
    reduce_and_match(in);
  return 0;
}
