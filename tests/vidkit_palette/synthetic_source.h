// A frame source over generated frames, for the analysis and the palette choice.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vidkit/input/palette/frame_source.h"

namespace palette_test {

using namespace vidkit::palette;

struct SyntheticFrame {
  std::vector<uint8_t> pixels;  // rows top-down, `width * bits / 8` bytes each
  int32_t bits = 32;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768);
  bool new_palette = false;
};

// A 32-bit frame of the given colours (red, green, blue), one pixel each.
inline SyntheticFrame true_colour_frame(const std::vector<std::array<uint8_t, 3>>& colours) {
  SyntheticFrame frame;
  for (auto& c : colours) frame.pixels.insert(frame.pixels.end(), {c[2], c[1], c[0], 0});
  return frame;
}

class SyntheticSource : public FrameSource {
 public:
  std::vector<SyntheticFrame> frames;
  int32_t width = 1, height = 1;
  FramePlacement place;
  PaletteOptions options;
  int32_t bits = 32;
  VidkitMessageCallback message = nullptr;
  std::string prefix = "Analyzing colors in";

  size_t next = 0;          // the next frame to read
  bool ahead = false;       // frame `next - 1` is read ahead
  std::vector<PictureArguments> reads;  // the arguments of every read

  bool read_ahead(const PictureArguments& arguments) override {
    if (ahead) return true;
    if (next >= frames.size()) return false;
    reads.push_back(arguments);
    ++next;
    ahead = true;
    return true;
  }
  PictureView frame() const override {
    const SyntheticFrame& f = frames[next - 1];
    PictureView view;
    view.pixels = f.pixels.data();
    view.bits = f.bits;
    view.row_step = ptrdiff_t(width) * f.bits / 8;
    if (f.bits == 4) view.row_step = (width + 1) / 2;
    view.width = width;
    view.height = height;
    view.palette_rgb = f.palette.data();
    return view;
  }
  bool frame_brings_new_palette() const override { return frames[next - 1].new_palette; }
  void take_frame() override { ahead = false; }
  bool at_end() const override { return !ahead && next >= frames.size(); }
  FramePlacement placement() const override { return place; }
  int32_t source_bits() const override { return bits; }
  PaletteOptions palette_options() const override { return options; }
  VidkitMessageCallback callback() const override { return message; }
  const char* status_prefix() const override { return prefix.c_str(); }
  int32_t current_frame_number() const override { return int32_t(next); }
  int32_t last_frame_number() const override { return int32_t(frames.size()); }
};

}  // namespace palette_test
