// The frame copy against a pixel-by-pixel oracle: every format, scaling mode, start parity and
// option, whole rectangles and changed areas, top-down and bottom-up destinations.
#include "decoder/display/frame_copy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "tests/display/reference_model.h"
#include "tests/display/test_picture.h"

namespace zerva {
namespace {

using test::bytes_per_pixel;
using test::make_picture;
using test::TestPicture;

// Every destination byte starts as this value, so any byte the copy writes where the oracle does
// not shows up as a difference.
constexpr uint8_t kSentinel = 0xA5;
// A feature word with no vector instruction set: the plain converters.
constexpr uint32_t kPlainCpu = kCpuDetected;

// A source rectangle (sx, sy, width, height) in picture pixels and its destination origin (dx, dy)
// in destination pixels.
struct Geometry {
  uint32_t sx, sy, width, height;
  int32_t dx, dy;
};

struct Destination {
  std::vector<uint8_t> bytes;
  int32_t pitch = 0;
  uint32_t rows = 0;
};

// Modes 3, 4 and 5 write each source pixel twice across. Modes 0 and 3 move down one destination
// row per source row, and all other modes move down two.
int horizontal_scale(int mode) { return (mode == 3 || mode == 4 || mode == 5) ? 2 : 1; }
int row_step(int mode) { return (mode == 0 || mode == 3) ? 1 : 2; }

// Example with g {5, 3, 20, 11, 1, 2}, mode 0 and 4 bytes per pixel: pitch (1 + 20) * 4 + 6 = 90,
// already even. rows = 2 + 22 + 2 = 26, leaving room for modes that write two rows per source row.
Destination make_destination(int format, int mode, const Geometry& g) {
  Destination d;
  const int bpp = bytes_per_pixel(format);
  d.pitch = (g.dx + static_cast<int32_t>(g.width) * horizontal_scale(mode)) * bpp + 6;
  d.pitch += d.pitch & 1;  // YV12 colour planes take half the pitch
  d.rows = g.dy + g.height * 2 + 2;
  size_t size = static_cast<size_t>(d.pitch) * d.rows;
  // For YV12, two colour planes, each with half the pitch and half the rows, follow the luma
  // plane.
  if (format == kFormatYv12) size += static_cast<size_t>(d.pitch / 2) * (d.rows / 2) * 2;
  d.bytes.assign(size, kSentinel);
  return d;
}

// The oracle: writes what the copy must write, pixel by pixel, into a top-down destination.
void reference_copy(TestPicture& pic, const Geometry& g, uint32_t flags, const uint8_t* map,
                    uint32_t map_row, Destination* d) {
  // Alpha-as-luma is dropped when the picture has no alpha plane, matching the option case that
  // expects it to be ignored.
  const bool has_alpha = !pic.planes[3].empty();
  if (!has_alpha) flags &= ~kCopyAlphaAsLuma;
  const int format = flags & 15;
  int mode = (flags >> 28) & 7;
  // Mode 7 is treated the same as mode 0.
  if (mode == 7) mode = 0;
  const int hs = horizontal_scale(mode), step = row_step(mode);
  // Modes 1 and 4 write each source row into two destination rows. Mode 6 takes every other source
  // row into consecutive steps.
  const bool repeat = mode == 1 || mode == 4, half = mode == 6;
  const bool swap = flags & kCopyAlphaAsLuma, grey = flags & kCopyGrey;
  // Colour 1 normally feeds Cr (plane 1). With kCopyColour1IsCb, plane 2 feeds Cr, and Cb always
  // takes the other of planes 1 and 2.
  const int cr_plane = (flags & kCopyColour1IsCb) ? 2 : 1, cb_plane = 3 - cr_plane;
  const int bpp = bytes_per_pixel(format);
  const uint32_t rows = half ? g.height / 2 : g.height;
  uint8_t* colour_planes[2] = {nullptr, nullptr};
  const int32_t colour_pitch = d->pitch / 2;
  if (format == kFormatYv12) {
    colour_planes[0] = d->bytes.data() + static_cast<size_t>(d->pitch) * d->rows;
    colour_planes[1] = colour_planes[0] + static_cast<size_t>(colour_pitch) * (d->rows / 2);
  }
  for (uint32_t i = 0; i < rows; ++i) {
    // In half mode the source starts on the even row at or above sy and steps by two. Its colour
    // row is 2 * (r / 4), so r = 6 reads colour row 2.
    const uint32_t r = half ? (g.sy & ~1u) + 2 * i : g.sy + i;
    const uint32_t dest_row = g.dy + i * step;
    const uint32_t colour_row = half ? 2 * (r / 4) : r / 2;
    for (uint32_t x = g.sx; x < g.sx + g.width; ++x) {
      // The map holds one byte per 16 by 16 area, map_row bytes per area row. Pixels in a zero
      // area are skipped entirely.
      if (map && !map[(r / 16) * map_row + x / 16]) continue;
      const int y = swap ? pic.alpha(x, r) : pic.luma(x, r);
      // -1 tells reference_rgb that there is no alpha. With alpha as luma, the luma and alpha
      // values trade places.
      const int a = !has_alpha ? -1 : swap ? pic.luma(x, r) : pic.alpha(x, r);
      const int cr = grey ? 128 : pic.colour(cr_plane, x / 2, colour_row);
      const int cb = grey ? 128 : pic.colour(cb_plane, x / 2, colour_row);
      for (uint32_t dr = dest_row; dr <= dest_row + (repeat ? 1 : 0); ++dr) {
        uint8_t* row = d->bytes.data() + static_cast<size_t>(dr) * d->pitch;
        for (int k = 0; k < hs; ++k) {
          const uint32_t column = g.dx + (x - g.sx) * hs + k;
          uint8_t* px = row + column * bpp;
          // Formats 0 to 12 take their value from reference_rgb, stored lowest byte first across
          // bpp bytes.
          if (format <= 12) {
            const uint32_t v = test::reference_rgb(format, y, cr, cb, a, x, r);
            for (int b = 0; b < bpp; ++b) px[b] = static_cast<uint8_t>(v >> (8 * b));
          } else if (format == kFormatYuy2 || format == kFormatUyvy) {
            // In a packed YUV pair the first pixel carries Cb and the second Cr. When width is
            // doubled, k picks the half; otherwise the source column's parity does.
            const bool second = hs == 2 ? k == 1 : (x & 1) != 0;
            const uint8_t c = static_cast<uint8_t>(second ? cr : cb);
            px[format == kFormatYuy2 ? 0 : 1] = static_cast<uint8_t>(y);
            px[format == kFormatYuy2 ? 1 : 0] = c;
          } else {
            px[0] = static_cast<uint8_t>(y);
            // Colour is written from even source rows only, unless each source row gets its own
            // two-row step. A pair's colour is written at its even column, or at the rectangle's
            // first column even if that column is odd.
            const bool carries = step == 2 || !(r & 1);
            const bool pair_start = hs == 2 || !(x & 1) || x == g.sx;
            if (carries && pair_start && k == 0) {
              colour_planes[0][(dr / 2) * colour_pitch + column / 2] = static_cast<uint8_t>(cr);
              colour_planes[1][(dr / 2) * colour_pitch + column / 2] = static_cast<uint8_t>(cb);
            }
          }
        }
      }
    }
  }
}

// open_flags stays zero here; tests that need it set it afterwards.
FrameCopy make_copy(TestPicture& pic, const Geometry& g, Destination* d, uint32_t flags,
                    uint32_t cpu) {
  FrameCopy c{};
  c.buffers = &pic.buffers;
  c.destination = d->bytes.data();
  c.pitch = d->pitch;
  c.destination_height = d->rows;
  c.destination_x = g.dx;
  c.destination_y = g.dy;
  c.source_x = g.sx;
  c.source_y = g.sy;
  c.source_width = g.width;
  c.source_height = g.height;
  c.copy_flags = flags;
  c.cpu_features = cpu;
  return c;
}

// Names the row and byte of the first mismatch, or returns an empty string when the vectors match.
// got must be at least as long as want.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want,
                             int32_t pitch) {
  for (size_t i = 0; i < want.size(); ++i)
    if (got[i] != want[i])
      return "first difference at row " + std::to_string(i / pitch) + " byte " +
             std::to_string(i % pitch) + ": got " + std::to_string(got[i]) + ", want " +
             std::to_string(want[i]);
  return "";
}

// All four geometries fit the 37 by 29 test picture used with them.
const Geometry kGeometries[] = {
    {0, 0, 37, 29, 0, 0},  // whole picture
    {5, 3, 20, 11, 1, 2},  // odd start column and row, odd destination
    {8, 1, 17, 6, 3, 1},   // even start, width ending mid pair
    {1, 2, 1, 3, 0, 0},    // a single odd column
};

struct Options {
  const char* name;
  uint32_t copy_flags;
  uint32_t open_flags;
  bool alpha_plane;
};

// grey and colour-1-is-Cb travel in the open flags, while alpha-as-luma is a copy flag. The oracle
// receives both flag sets combined.
const Options kOptions[] = {
    {"plain", 0, 0, true},
    {"grey", 0, kCopyGrey, true},
    {"alpha as luma", kCopyAlphaAsLuma, 0, true},
    {"colour 1 is Cb", 0, kCopyColour1IsCb, true},
    {"no alpha plane, alpha as luma ignored", kCopyAlphaAsLuma, 0, false},
};

// Runs 5 options, 16 formats, 7 modes and 4 geometries, each checked byte for byte against the
// oracle.
TEST(FrameCopy, WholeRectangleMatchesOracleForEveryFormatModeAndOption) {
  for (const Options& o : kOptions) {
    TestPicture pic = make_picture(37, 29, o.alpha_plane, 7);
    for (int format = 0; format < 16; ++format)
      for (int mode = 0; mode <= 6; ++mode)
        for (const Geometry& g : kGeometries) {
          const uint32_t scale = static_cast<uint32_t>(mode) << 28;
          Destination got = make_destination(format, mode, g), want = got;
          // The scaling mode arrives with the open flags, as the open movie passes it.
          FrameCopy c = make_copy(pic, g, &got, o.copy_flags | format, kPlainCpu);
          c.open_flags = o.open_flags | scale;
          ASSERT_TRUE(copy_whole_rectangle(c));
          reference_copy(pic, g, o.copy_flags | o.open_flags | scale | format, nullptr, 0, &want);
          ASSERT_EQ(got.bytes, want.bytes)
              << o.name << ", format " << format << ", mode " << mode << ", source x " << g.sx
              << ": " << first_difference(got.bytes, want.bytes, got.pitch);
        }
  }
}

TEST(FrameCopy, ChangedAreasConvertOnlyMarkedAreas) {
  // A 70 by 40 picture spans 5 by 3 areas of 16 pixels, the last column and row partly filled.
  TestPicture pic = make_picture(70, 40, true, 11);
  // Areas: 5 columns, 3 rows.
  const uint8_t map[] = {1, 0, 1, 1, 0,  //
                         0, 1, 0, 0, 1,  //
                         1, 1, 0, 1, 0};
  const Geometry geometries[] = {
      {8, 0, 62, 40, 0, 0},  // x = 8: pixels 8-15 belong to area column 0
      {3, 5, 50, 30, 2, 1},
      {17, 17, 9, 20, 0, 0},  // inside one area column
  };
  for (int format = 0; format < 16; ++format)
    for (int mode : {0, 1, 4, 6})
      for (const Geometry& g : geometries) {
        const uint32_t flags = format | (static_cast<uint32_t>(mode) << 28);
        Destination got = make_destination(format, mode, g), want = got;
        FrameCopy c = make_copy(pic, g, &got, flags, kPlainCpu);
        // The 5 is the number of map bytes per area row.
        ASSERT_TRUE(copy_changed_areas(c, map, 5));
        reference_copy(pic, g, flags, map, 5, &want);
        ASSERT_EQ(got.bytes, want.bytes) << "format " << format << ", mode " << mode << ", x "
                                         << g.sx << ": "
                                         << first_difference(got.bytes, want.bytes, got.pitch);
      }
}

// A bottom-up destination holds the same rows in the opposite order (each YV12 plane in its
// own place).
TEST(FrameCopy, NegativePitchWritesBottomUp) {
  TestPicture pic = make_picture(37, 29, true, 5);
  const Geometry g{5, 3, 20, 11, 1, 2};
  for (int format : {0, 3, 10, 13, 15})
    for (int mode : {0, 1, 2}) {
      const uint32_t flags = format | (static_cast<uint32_t>(mode) << 28);
      Destination top = make_destination(format, mode, g), bottom = top;
      ASSERT_TRUE(copy_whole_rectangle(make_copy(pic, g, &top, flags, kPlainCpu)));
      FrameCopy c = make_copy(pic, g, &bottom, flags, kPlainCpu);
      // Copies the same rectangle with the pitch negated, leaving the destination pointer
      // unchanged.
      c.pitch = -bottom.pitch;
      ASSERT_TRUE(copy_whole_rectangle(c));
      auto flip = [](const uint8_t* src, uint8_t* dst, int32_t pitch, uint32_t rows) {
        for (uint32_t r = 0; r < rows; ++r)
          std::memcpy(dst + static_cast<size_t>(rows - 1 - r) * pitch,
                      src + static_cast<size_t>(r) * pitch, pitch);
      };
      std::vector<uint8_t> flipped(bottom.bytes.size());
      flip(bottom.bytes.data(), flipped.data(), bottom.pitch, bottom.rows);
      // Each YV12 colour plane is flipped on its own, with half the pitch and half the rows, at
      // its offset after the luma plane.
      if (format == kFormatYv12) {
        const size_t luma = static_cast<size_t>(bottom.pitch) * bottom.rows;
        const size_t colour = static_cast<size_t>(bottom.pitch / 2) * (bottom.rows / 2);
        flip(bottom.bytes.data() + luma, flipped.data() + luma, bottom.pitch / 2, bottom.rows / 2);
        flip(bottom.bytes.data() + luma + colour, flipped.data() + luma + colour,
             bottom.pitch / 2, bottom.rows / 2);
      }
      EXPECT_EQ(flipped, top.bytes) << "format " << format << ", mode " << mode;
    }
}

// Single-pixel values that pin the conversion constants.
TEST(FrameCopy, KnownColoursInFormat3) {
  struct Case {
    uint8_t y, cr, cb;
    uint8_t red, green, blue;
  };
  const Case cases[] = {
      {235, 128, 128, 253, 255, 254},  // the offsets -2, +1, -1 at full luma
      {16, 128, 128, 0, 1, 0},
      {255, 128, 128, 253, 255, 254},   // luma clipped at 235
      {126, 255, 128, 255, 27, 127},    // C[255] = 51: red clipped, green 128 - 102 + 1
      {126, 254, 128, 255, 27, 127},    // C[254] = 51 as well
      {126, 128, 0, 126, 181, 0},       // C[0] = -52: green 128 + 52 + 1
  };
  for (const Case& k : cases) {
    TestPicture pic = make_picture(2, 2, false, 1);
    for (auto& b : pic.planes[0]) b = k.y;
    for (auto& b : pic.planes[1]) b = k.cr;
    for (auto& b : pic.planes[2]) b = k.cb;
    // A single pixel at the origin, so bytes 0 to 3 hold blue, green, red and the fourth byte.
    Destination d = make_destination(kFormatBgr0, 0, {0, 0, 1, 1, 0, 0});
    ASSERT_TRUE(copy_whole_rectangle(make_copy(pic, {0, 0, 1, 1, 0, 0}, &d, kFormatBgr0, kPlainCpu)));
    EXPECT_EQ(d.bytes[2], k.red) << int(k.y) << "/" << int(k.cr) << "/" << int(k.cb);
    EXPECT_EQ(d.bytes[1], k.green) << int(k.y) << "/" << int(k.cr) << "/" << int(k.cb);
    EXPECT_EQ(d.bytes[0], k.blue) << int(k.y) << "/" << int(k.cr) << "/" << int(k.cb);
    // The fourth byte of this format is always written as 0.
    EXPECT_EQ(d.bytes[3], 0);
  }
}

// An odd start column is the second pixel of a pair: YUY2 writes it as Y, Cr with the colour of
// column (x - 1) / 2, and a row ending on an even column ends with Y, Cb.
TEST(FrameCopy, PackedYuvLonePixelsAtOddStartAndEvenEnd) {
  TestPicture pic = make_picture(8, 2, false, 3);
  for (uint32_t x = 0; x < 8; ++x) pic.luma(x, 0) = static_cast<uint8_t>(10 + x);
  for (uint32_t c = 0; c < 4; ++c) {
    pic.colour(1, c, 0) = static_cast<uint8_t>(100 + c);  // Cr
    pic.colour(2, c, 0) = static_cast<uint8_t>(200 + c);  // Cb
  }
  const Geometry g{3, 0, 3, 1, 1, 0};  // columns 3, 4, 5: lone, then a pair
  Destination d = make_destination(kFormatYuy2, 0, g);
  ASSERT_TRUE(copy_whole_rectangle(make_copy(pic, g, &d, kFormatYuy2, kPlainCpu)));
  // Destination x 1 starts at byte 2. Column 3 is a lone second half, giving Y 13 and Cr 101 from
  // colour column 1. Columns 4 and 5 then form a pair: Y 14, Cb 202, Y 15, Cr 102.
  const uint8_t want[] = {13, 101, 14, 202, 15, 102};
  EXPECT_EQ(0, std::memcmp(d.bytes.data() + 2, want, sizeof(want)));
  const Geometry tail{3, 0, 2, 1, 1, 0};  // columns 3, 4: lone second half, lone first half
  Destination e = make_destination(kFormatUyvy, 0, tail);
  ASSERT_TRUE(copy_whole_rectangle(make_copy(pic, tail, &e, kFormatUyvy, kPlainCpu)));
  // UYVY puts the colour byte first: Cr 101 then Y 13, and Cb 202 then Y 14.
  const uint8_t want_uyvy[] = {101, 13, 202, 14};
  EXPECT_EQ(0, std::memcmp(e.bytes.data() + 2, want_uyvy, sizeof(want_uyvy)));
}

TEST(FrameCopy, GreyYuvCarriesNeutralColour) {
  TestPicture pic = make_picture(16, 4, false, 9);
  const Geometry g{0, 0, 16, 4, 0, 0};
  // With kCopyGrey, every colour byte must be 128 in each YUV layout.
  for (int format : {kFormatYuy2, kFormatUyvy, kFormatYv12}) {
    Destination d = make_destination(format, 0, g);
    ASSERT_TRUE(copy_whole_rectangle(make_copy(pic, g, &d, format | kCopyGrey, kPlainCpu)));
    if (format == kFormatYv12) {
      const uint8_t* colour = d.bytes.data() + static_cast<size_t>(d.pitch) * d.rows;
      for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 8; ++col) {
          EXPECT_EQ(colour[row * d.pitch / 2 + col], 128);
          EXPECT_EQ(colour[(d.rows / 2 + row) * (d.pitch / 2) + col], 128);
        }
    } else {
      // YUY2 keeps colour in odd bytes and UYVY in even bytes. The bool adds 1 only for YUY2.
      for (int i = 0; i < 16; ++i) EXPECT_EQ(d.bytes[i * 2 + (format == kFormatYuy2)], 128);
    }
  }
}

// Each refused copy must return false and leave the destination unchanged.
TEST(FrameCopy, RefusesWhatItCannotCopy) {
  TestPicture pic = make_picture(16, 16, false, 2);
  Destination d = make_destination(kFormatBgr0, 0, {0, 0, 16, 16, 0, 0});
  const std::vector<uint8_t> untouched = d.bytes;
  const struct {
    const char* name;
    Geometry g;
  } cases[] = {
      {"zero width", {0, 0, 0, 4, 0, 0}},
      {"zero height", {0, 0, 4, 0, 0, 0}},
      {"outside the picture", {16, 0, 4, 4, 0, 0}},
      {"negative destination x", {0, 0, 4, 4, -1, 0}},
  };
  for (const auto& k : cases) {
    EXPECT_FALSE(copy_whole_rectangle(make_copy(pic, k.g, &d, kFormatBgr0, kPlainCpu))) << k.name;
    EXPECT_EQ(d.bytes, untouched) << k.name;
  }
  FrameCopy no_planes = make_copy(pic, {0, 0, 4, 4, 0, 0}, &d, kFormatBgr0, kPlainCpu);
  // A zeroed buffer set has no planes to read from.
  ZervaFrameBuffers empty{};
  no_planes.buffers = &empty;
  EXPECT_FALSE(copy_whole_rectangle(no_planes));
  EXPECT_EQ(d.bytes, untouched);
}

// Rows past the destination height are never written, whatever the rectangle asks for.
TEST(FrameCopy, StopsAtTheDestinationHeight) {
  TestPicture pic = make_picture(16, 16, false, 4);
  for (int pitch_sign : {1, -1}) {
    // 8 rows of 64 bytes plus 32 guard bytes before and after. Mode 1 would need 32 rows for 16
    // source rows, far more than the 8 allowed.
    std::vector<uint8_t> buffer(16 * 4 * 8 + 64, kSentinel);
    FrameCopy c{};
    c.buffers = &pic.buffers;
    c.destination = buffer.data() + 32;
    c.pitch = pitch_sign * 64;
    c.destination_height = 8;
    c.destination_y = 2;
    c.source_width = 16;
    c.source_height = 16;
    c.copy_flags = kFormatBgr0 | (1u << 28);
    c.cpu_features = kPlainCpu;
    ASSERT_TRUE(copy_whole_rectangle(c));
    // For either pitch sign, both 32-byte guards must still hold the sentinel.
    for (int i = 0; i < 32; ++i) {
      EXPECT_EQ(buffer[i], kSentinel);
      EXPECT_EQ(buffer[buffer.size() - 1 - i], kSentinel);
    }
  }
}

TEST(FrameCopy, ConverterChoiceFollowsFormatAlphaAndProcessor) {
  // SSE2 with its prerequisites. The last case shows that MMX alone falls back to the plain
  // converters.
  const uint32_t sse2 = kCpuDetected | kCpuMmx | kCpuSse | kCpuSse2;
  const struct {
    uint32_t flags;
    bool alpha;
    uint32_t cpu;
    const char* name;
  } cases[] = {
      {kFormatBgra, true, kPlainCpu, "plain 32-bit with alpha"},
      {kFormatBgra, false, kPlainCpu, "plain 24/32-bit"},
      {kFormat1555, true, kPlainCpu, "plain 16-bit with alpha"},
      {kFormat565, true, kPlainCpu, "plain 16-bit"},
      {kFormatUyvy, false, kPlainCpu, "plain packed YUV"},
      {kFormatYv12, false, sse2, "planar YUV"},
      {kFormatPalette332, false, kPlainCpu, "plain palettised"},
      {kFormatBgra, true, sse2, "vector 32-bit with alpha"},
      {kFormatRgb24, false, sse2, "vector 24/32-bit"},
      {kFormat4444, true, sse2, "vector 16-bit with alpha"},
      {kFormat466, false, sse2, "vector 16-bit"},
      {kFormatYuy2, false, sse2, "vector packed YUV"},
      {kFormatPalette332, false, sse2, "vector palettised"},
      // Vector routines need SSE2; MMX alone gets the plain ones.
      {kFormatBgr0, false, kCpuDetected | kCpuMmx, "plain 24/32-bit"},
  };
  for (const auto& k : cases) {
    // converter_name reports which routine a copy would pick for these flags, alpha presence and
    // feature word.
    const char* name = converter_name(k.flags, k.alpha, k.cpu);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, k.name) << "flags " << k.flags;
  }
}

}  // namespace
}  // namespace zerva
