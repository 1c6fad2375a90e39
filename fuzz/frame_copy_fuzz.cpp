// The frame copy with any picture size, rectangle, destination position, flags and block map:
// it must stay inside the planes and inside a destination sized for the copy it was asked for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/display/frame_copy.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  uint32_t byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  uint32_t word() { return byte() | byte() << 8 | byte() << 16 | byte() << 24; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zerva;
  Input in{data, size};
  const uint32_t width = 1 + in.byte() % 96, height = 1 + in.byte() % 64;
  const bool alpha = in.byte() & 1;
  ZervaFrameBuffers fb{};
  fb.set_count = 1;
  fb.luma_width = luma_plane_size(width);
  fb.luma_height = luma_plane_size(height);
  fb.colour_width = colour_plane_size(width);
  fb.colour_height = colour_plane_size(height);
  std::vector<uint8_t> planes[4];
  for (int i = 0; i < 4; ++i) {
    if (i == kPlaneAlpha && !alpha) continue;
    const bool colour = i == kPlaneColour1 || i == kPlaneColour2;
    const uint32_t w = colour ? fb.colour_width : fb.luma_width;
    const uint32_t h = colour ? fb.colour_height : fb.luma_height;
    planes[i].assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(in.byte()));
    fb.sets[0][i] = ZervaPlane{1, planes[i].data(), static_cast<int32_t>(w)};
  }

  FrameCopy copy{};
  copy.buffers = &fb;
  copy.source_x = in.byte() % 128;
  copy.source_y = in.byte() % 80;
  copy.source_width = in.byte() % 128;
  copy.source_height = in.byte() % 80;
  copy.destination_x = static_cast<int32_t>(in.byte() % 16);
  copy.destination_y = static_cast<int32_t>(in.byte() % 16);
  copy.copy_flags = in.word();
  copy.open_flags = in.word();
  const uint32_t cpu_choice = in.byte() % 3;
  copy.cpu_features = cpu_choice == 0   ? kCpuDetected
                      : cpu_choice == 1 ? detected_cpu_features() & ~kCpuAvx2
                                        : detected_cpu_features();
  const bool bottom_up = in.byte() & 1;

  // A destination big enough for the rectangle at its largest scale; the height given is the
  // buffer's, so rows past it must not be written.
  const int32_t pitch = (copy.destination_x + 2 * 128) * 4 + 2;
  const uint32_t rows = 1 + in.byte() % 200;
  const size_t luma_bytes = static_cast<size_t>(pitch) * rows;
  std::vector<uint8_t> destination(luma_bytes + static_cast<size_t>(pitch / 2) * (rows / 2) * 2);
  copy.destination = destination.data();
  copy.pitch = bottom_up ? -pitch : pitch;
  copy.destination_height = rows;

  const uint32_t map_row = (width + 15) / 16;
  std::vector<uint8_t> map(static_cast<size_t>(map_row) * ((height + 15) / 16));
  for (auto& b : map) b = static_cast<uint8_t>(in.byte() & 1);

  if (in.byte() & 1)
    copy_changed_areas(copy, map.data(), map_row);
  else
    copy_whole_rectangle(copy);
  return 0;
}
