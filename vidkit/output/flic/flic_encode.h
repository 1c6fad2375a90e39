// The FLIC writer's sub-chunk encoders. Each writes the sub-chunk's data (without its 6-byte
// header) into `out` and answers its size, or kGaveUp when the data would not be strictly
// smaller than `limit` bytes (out holds at least limit bytes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::flic {

constexpr size_t kGaveUp = ~size_t{0};

// Palette packets (sub-chunk 4). Whole: one packet of all 256 colours; otherwise one packet per
// run of colours that differ from `previous`. At most kMaxPaletteData bytes.
constexpr size_t kMaxPaletteData = 2 + 128 * 5 + 256;
size_t encode_palette(const uint8_t* palette, const uint8_t* previous, bool whole, uint8_t* out);

// Pictures of width x height bytes, rows of width bytes.
size_t encode_byte_run(const uint8_t* picture, uint32_t width, uint32_t height, uint8_t* out, size_t limit);
size_t encode_byte_delta(const uint8_t* picture, const uint8_t* previous, uint32_t width, uint32_t height,
                         uint8_t* out, size_t limit);
// Even widths only.
size_t encode_word_delta(const uint8_t* picture, const uint8_t* previous, uint32_t width, uint32_t height,
                         uint8_t* out, size_t limit);

}  // namespace vidkit::flic
