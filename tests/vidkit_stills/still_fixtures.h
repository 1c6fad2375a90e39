// Test pictures and small writers of BMP, PCX and TGA files in the variants the kit does not
// write itself. Pictures are kept top row first, one index byte or blue, green, red per pixel.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vidkit/input/stills/kit_image.h"
#include "vidkit/vidkit.h"

namespace still_fixtures {

struct Picture {
  int width = 0, height = 0;
  bool rgb = false;
  std::vector<uint8_t> pixels;  // top row first: indices, or blue, green, red
  uint8_t palette[256][4] = {};
  int colors = 0;

  const uint8_t* at(int x, int y) const { return pixels.data() + (size_t(y) * width + x) * (rgb ? 3 : 1); }
};

inline uint32_t next_random(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// Indices below `colors`, with runs so that run-length coders have work; a palette of distinct
// colours.
inline Picture indexed_picture(int width, int height, int colors, uint32_t seed = 1) {
  Picture p;
  p.width = width;
  p.height = height;
  p.colors = colors;
  p.pixels.resize(size_t(width) * height);
  uint32_t state = seed;
  for (size_t i = 0; i < p.pixels.size();) {
    uint8_t value = uint8_t(next_random(state) % colors);
    size_t run = (next_random(state) % 4 == 0) ? 1 + next_random(state) % 20 : 1;
    for (size_t k = 0; k < run && i < p.pixels.size(); ++k) p.pixels[i++] = value;
  }
  for (int i = 0; i < colors; ++i) {
    p.palette[i][0] = uint8_t(i * 7 + 3);
    p.palette[i][1] = uint8_t(255 - i);
    p.palette[i][2] = uint8_t(i * 13 + seed);
  }
  return p;
}

inline Picture rgb_picture(int width, int height, uint32_t seed = 1) {
  Picture p;
  p.width = width;
  p.height = height;
  p.rgb = true;
  p.pixels.resize(size_t(width) * height * 3);
  uint32_t state = seed;
  for (size_t i = 0; i < p.pixels.size();) {
    uint8_t bgr[3] = {uint8_t(next_random(state)), uint8_t(next_random(state)), uint8_t(next_random(state))};
    size_t run = (next_random(state) % 3 == 0) ? 1 + next_random(state) % 10 : 1;
    for (size_t k = 0; k < run && i < p.pixels.size(); ++k, i += 3) std::memcpy(&p.pixels[i], bgr, 3);
  }
  return p;
}

// A kit image of the picture (allocated with the kit's own allocation).
inline KitImage image_of(const Picture& p) {
  KitImage image;
  EXPECT_EQ(vidkit::stills::allocate_kit_image(&image, p.width, p.height, p.rgb ? 24 : 8), KIT_OK);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(image.pixels + size_t(p.height - 1 - y) * image.row_bytes, p.at(0, y), size_t(p.width) * (p.rgb ? 3 : 1));
  if (!p.rgb) {
    std::memcpy(image.palette, p.palette, sizeof image.palette);
    image.colors_used = p.colors;
  }
  return image;
}

// Pixel x, y (from the top) of a kit image: an index, or the blue, green, red bytes.
inline uint32_t image_pixel(const KitImage& image, int x, int y) {
  const uint8_t* row = image.pixels + size_t(image.height - 1 - y) * image.row_bytes;
  switch (image.bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    case 8: return row[x];
    default: return uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 | uint32_t(row[3 * x + 2]) << 16;
  }
}

inline uint32_t bgr_word(const uint8_t* bgr) { return uint32_t(bgr[0]) | uint32_t(bgr[1]) << 8 | uint32_t(bgr[2]) << 16; }

// The picture's expected value at x, y in an image of `bits`: indices stay indices, 24-bit
// images hold colours.
inline uint32_t expected_pixel(const Picture& p, int x, int y, int bits) {
  if (p.rgb) return bgr_word(p.at(x, y));
  const uint8_t index = *p.at(x, y);
  return bits == 24 ? bgr_word(p.palette[index]) : index;
}

// Fails on the first pixel of the picture's area that differs; checks the palette of indexed
// images too.
inline ::testing::AssertionResult image_holds(const KitImage& image, const Picture& p) {
  for (int y = 0; y < p.height && y < image.height; ++y)
    for (int x = 0; x < p.width && x < image.width; ++x) {
      const uint32_t want = expected_pixel(p, x, y, image.bits), got = image_pixel(image, x, y);
      if (want != got)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << ": 0x" << std::hex << got << ", expected 0x" << want;
    }
  if (!p.rgb && image.bits != 24) {
    for (int i = 0; i < p.colors && i < (1 << image.bits); ++i)
      if (std::memcmp(image.palette[i], p.palette[i], 3) != 0)
        return ::testing::AssertionFailure() << "palette entry " << i;
  }
  return ::testing::AssertionSuccess();
}

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
inline void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

// ---- BMP ----

struct BmpFile {
  uint32_t header_size = 40;  // 12 core, 16..64 OS/2 2.x, 40, 52, 56, 108, 124
  int width = 0, height = 0;
  bool top_down = false;
  int bits = 8;
  uint32_t compression = 0;
  uint32_t colors_used = 0;     // the header's field
  uint32_t palette_entries = 0; // entries written
  const uint8_t (*palette)[4] = nullptr;
  uint32_t masks[3] = {};       // written for bit fields (after a 40-byte header, else inside)
  bool zero_pixel_offset = false;
  std::vector<uint8_t> pixels;  // as stored
};

inline std::vector<uint8_t> write_bmp(const BmpFile& f) {
  std::vector<uint8_t> out = {'B', 'M'};
  put32(out, 0);
  put32(out, 0);
  put32(out, 0);  // pixel offset, set below
  std::vector<uint8_t> header(f.header_size, 0);
  set32(header, 0, f.header_size);
  if (f.header_size == 12) {
    header[4] = uint8_t(f.width), header[5] = uint8_t(f.width >> 8);
    header[6] = uint8_t(f.height), header[7] = uint8_t(f.height >> 8);
    header[8] = 1;
    header[10] = uint8_t(f.bits);
  } else {
    set32(header, 4, uint32_t(f.width));
    set32(header, 8, uint32_t(f.top_down ? -f.height : f.height));
    header[12] = 1;
    header[14] = uint8_t(f.bits);
    if (f.header_size >= 20) set32(header, 16, f.compression);
    if (f.header_size >= 36) set32(header, 32, f.colors_used);
    if (f.compression == 3 && f.header_size >= 52)
      for (int i = 0; i < 3; ++i) set32(header, 40 + 4 * i, f.masks[i]);
  }
  out.insert(out.end(), header.begin(), header.end());
  if (f.compression == 3 && f.header_size == 40)
    for (uint32_t m : f.masks) put32(out, m);
  for (uint32_t i = 0; i < f.palette_entries; ++i) {
    const uint8_t* e = f.palette ? f.palette[i % 256] : nullptr;
    out.push_back(e ? e[0] : 0);
    out.push_back(e ? e[1] : 0);
    out.push_back(e ? e[2] : 0);
    if (f.header_size != 12) out.push_back(0);
  }
  set32(out, 10, f.zero_pixel_offset ? 0 : uint32_t(out.size()));
  out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  set32(out, 2, uint32_t(out.size()));
  return out;
}

// Rows padded to 4 bytes, in the file's order; `pixel` writes pixel x of picture row y.
template <typename PutPixel>
std::vector<uint8_t> bmp_rows(int width, int height, int bits, bool top_down, PutPixel pixel) {
  const size_t stride = (size_t(width) * bits + 31) / 32 * 4;
  std::vector<uint8_t> out(stride * height, 0);
  for (int r = 0; r < height; ++r) {
    const int y = top_down ? r : height - 1 - r;
    for (int x = 0; x < width; ++x) pixel(out.data() + r * stride, x, y);
  }
  return out;
}

inline std::vector<uint8_t> bmp_indexed_rows(const Picture& p, int bits, bool top_down) {
  return bmp_rows(p.width, p.height, bits, top_down, [&](uint8_t* row, int x, int y) {
    const uint8_t v = *p.at(x, y);
    if (bits == 8) row[x] = v;
    else if (bits == 4) row[x / 2] |= uint8_t(v << ((x & 1) ? 0 : 4));
    else row[x / 8] |= uint8_t(v << (7 - x % 8));
  });
}

// ---- PCX ----

struct PcxFile {
  uint8_t version = 5;
  bool run_length = true;
  int bits = 8, planes = 1;
  int width = 0, height = 0;
  int x_min = 0, y_min = 0;
  int bytes_per_line = 0;
  uint8_t header_palette[48] = {};
  std::vector<std::vector<uint8_t>> lines;  // planes x bytes_per_line each, top line first
  const uint8_t (*tail_palette)[4] = nullptr;  // written as the 256-colour palette
};

// Plain run-length coding of one line (runs up to 63, bytes of 0xC0 and above as runs of one).
inline void pcx_code_line(const std::vector<uint8_t>& line, std::vector<uint8_t>& out) {
  for (size_t i = 0; i < line.size();) {
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
}

inline std::vector<uint8_t> write_pcx(const PcxFile& f) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;
  out[1] = f.version;
  out[2] = f.run_length ? 1 : 0;
  out[3] = uint8_t(f.bits);
  auto set16 = [&](size_t at, int v) {
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
  };
  set16(4, f.x_min);
  set16(6, f.y_min);
  set16(8, f.x_min + f.width - 1);
  set16(10, f.y_min + f.height - 1);
  std::memcpy(&out[16], f.header_palette, 48);
  out[65] = uint8_t(f.planes);
  set16(66, f.bytes_per_line);
  set16(68, 1);
  for (const auto& line : f.lines) {
    if (f.run_length)
      pcx_code_line(line, out);
    else
      out.insert(out.end(), line.begin(), line.end());
  }
  if (f.tail_palette) {
    out.push_back(0x0C);
    for (int i = 0; i < 256; ++i) {
      out.push_back(f.tail_palette[i][2]);
      out.push_back(f.tail_palette[i][1]);
      out.push_back(f.tail_palette[i][0]);
    }
  }
  return out;
}

// ---- TGA ----

struct TgaFile {
  uint8_t type = 2;
  int pixel_bits = 24;
  uint8_t descriptor = 0;
  int width = 0, height = 0;
  std::string id;
  bool has_map = false;
  int map_first = 0, map_entry_bits = 24;
  std::vector<uint8_t> map;  // entries as stored
  int map_length = 0;
  std::vector<uint8_t> pixels;  // as stored (already run-length coded for types 9 to 11)
};

inline std::vector<uint8_t> write_tga(const TgaFile& f) {
  std::vector<uint8_t> out;
  out.push_back(uint8_t(f.id.size()));
  out.push_back(f.has_map ? 1 : 0);
  out.push_back(f.type);
  put16(out, uint32_t(f.map_first));
  put16(out, uint32_t(f.map_length));
  out.push_back(uint8_t(f.has_map ? f.map_entry_bits : 0));
  put16(out, 0);
  put16(out, 0);
  put16(out, uint32_t(f.width));
  put16(out, uint32_t(f.height));
  out.push_back(uint8_t(f.pixel_bits));
  out.push_back(f.descriptor);
  out.insert(out.end(), f.id.begin(), f.id.end());
  out.insert(out.end(), f.map.begin(), f.map.end());
  out.insert(out.end(), f.pixels.begin(), f.pixels.end());
  return out;
}

// Stored pixels of `size` bytes in the file's order for the descriptor's origin bits.
template <typename PutPixel>
std::vector<uint8_t> tga_stored(int width, int height, int size, uint8_t descriptor, PutPixel pixel) {
  std::vector<uint8_t> out(size_t(width) * height * size);
  const bool top = descriptor & 0x20, right_to_left = descriptor & 0x10;
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int y = top ? r : height - 1 - r, x = right_to_left ? width - 1 - c : c;
      pixel(&out[(size_t(r) * width + c) * size], x, y);
    }
  return out;
}

// Run-length packets over the whole pixel stream (packets run on across rows).
inline std::vector<uint8_t> tga_run_length(const std::vector<uint8_t>& stored, int size) {
  std::vector<uint8_t> out;
  const size_t count = stored.size() / size;
  auto same = [&](size_t a, size_t b) { return std::memcmp(&stored[a * size], &stored[b * size], size) == 0; };
  for (size_t i = 0; i < count;) {
    size_t run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run > 1) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), &stored[i * size], &stored[i * size] + size);
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) ++raw;
    out.push_back(uint8_t(raw - 1));
    out.insert(out.end(), &stored[i * size], &stored[(i + raw) * size]);
    i += raw;
  }
  return out;
}

}  // namespace still_fixtures
