// Every vector row converter against its plain twin (byte for byte, on random planes, every
// start parity, row parity and length), and the vector copies against the exact plain copies
// within the stated bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/display/frame_copy.h"
#include "decoder/display/row_converters.h"
#include "tests/display/reference_model.h"
#include "tests/display/test_picture.h"

namespace zerva {
namespace {

constexpr uint32_t kPlainCpu = kCpuDetected;

std::vector<uint8_t> random_bytes(size_t n, std::mt19937* rng) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>((*rng)());
  return v;
}

int destination_bytes(const VectorRowEntry& e, int format) {
  return e.doubled ? 4 : test::bytes_per_pixel(format);
}

TEST(VectorRows, EveryKernelMatchesItsPlainTwin) {
  const VectorRowEntry* entries;
  const int count = vector_row_entries(&entries);
  const uint32_t cpu = detected_cpu_features();
  int checked = 0;
  std::mt19937 rng(1234);
  for (int i = 0; i < count; ++i) {
    const VectorRowEntry& e = entries[i];
    if ((cpu & e.needs) != e.needs) continue;  // this processor cannot run it
    for (int format = 0; format < 16; ++format) {
      if (!vector_entry_accepts(e, format)) continue;
      const int bytes = destination_bytes(e, format);
      for (int row_parity = 0; row_parity < 2; ++row_parity) {
        RowContext ctx;
        build_row_context(format, row_parity, &ctx);
        for (int length : {0, 1, 2, 15, 16, 17, 31, 32, 33, 47, 63, 64, 100, 256}) {
          for (int odd = 0; odd < 2; ++odd) {
            const std::vector<uint8_t> y = random_bytes(300, &rng), a = random_bytes(300, &rng),
                                       cr = random_bytes(160, &rng), cb = random_bytes(160, &rng);
            const RowSource in{y.data() + 1, cr.data() + 1, cb.data() + 1,
                               e.with_alpha ? a.data() + 1 : nullptr};
            // Guard bytes on both sides catch writes outside the run.
            std::vector<uint8_t> got(length * bytes + 64, 0x5A), want = got;
            e.vector(in, got.data() + 32, odd, length, ctx);
            e.twin(in, want.data() + 32, odd, length, ctx);
            size_t at = 0;
            while (at < got.size() && got[at] == want[at]) ++at;
            ASSERT_EQ(at, got.size())
                << e.name << ", format " << format << ", length " << length << ", odd start "
                << odd << ", row parity " << row_parity << ": first difference at byte "
                << static_cast<int>(at) - 32;
            ++checked;
          }
        }
      }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no vector instruction set on this processor";
}

// The many-row converters against their one-row twins row by row: colour rows shared by each
// even row and the odd row below it, even and odd row contexts, rows a stride apart.
TEST(VectorRows, EveryManyRowKernelMatchesItsTwinOnEachRow) {
  const VectorRowEntry* entries;
  const int count = vector_row_entries(&entries);
  const uint32_t cpu = detected_cpu_features();
  int checked = 0;
  std::mt19937 rng(4321);
  constexpr int kStride = 300, kColourStride = 160, kMaxRows = 5;
  for (int i = 0; i < count; ++i) {
    const VectorRowEntry& e = entries[i];
    if (!e.rows || (cpu & e.needs) != e.needs) continue;
    for (int format = 0; format < 16; ++format) {
      if (!vector_entry_accepts(e, format)) continue;
      const int bytes = destination_bytes(e, format);
      RowContext ctx[2];
      build_row_context(format, 0, &ctx[0]);
      build_row_context(format, 1, &ctx[1]);
      for (int rows : {1, 2, 3, kMaxRows})
        for (int length : {0, 1, 2, 31, 32, 33, 63, 64, 65, 100, 256})
          for (int odd = 0; odd < 2; ++odd) {
            const std::vector<uint8_t> y = random_bytes(kStride * kMaxRows, &rng),
                                       a = random_bytes(kStride * kMaxRows, &rng),
                                       cr = random_bytes(kColourStride * 3, &rng),
                                       cb = random_bytes(kColourStride * 3, &rng);
            const RowsSource in{{y.data() + 1, cr.data() + 1, cb.data() + 1,
                                 e.with_alpha ? a.data() + 1 : nullptr},
                                kStride, kStride, kColourStride};
            // Destination rows with guard bytes around each run.
            const intptr_t pitch = length * bytes + 64;
            std::vector<uint8_t> got(pitch * rows, 0x5A), want = got;
            e.rows(in, got.data() + 32, pitch, odd, length, rows, ctx);
            for (int r = 0; r < rows; ++r) {
              RowSource row = in.first;
              row.y += r * kStride;
              if (row.a) row.a += r * kStride;
              row.cr += (r / 2) * kColourStride;
              row.cb += (r / 2) * kColourStride;
              e.twin(row, want.data() + r * pitch + 32, odd, length, ctx[r & 1]);
            }
            size_t at = 0;
            while (at < got.size() && got[at] == want[at]) ++at;
            ASSERT_EQ(at, got.size())
                << e.name << ", format " << format << ", rows " << rows << ", length " << length
                << ", odd start " << odd << ": first difference in row " << at / pitch
                << " at byte " << static_cast<int>(at % pitch) - 32;
            ++checked;
          }
    }
  }
  if (checked == 0) GTEST_SKIP() << "no many-row converter on this processor";
}

// A channel of an RGB pixel in 8-bit units, read from the bits the format gives it.
int channel8(uint32_t pixel, int format, int channel) {
  const test::ReferenceFormat& f = test::reference_format(format);
  const int width = 8 - f.drop[channel];
  return static_cast<int>((pixel >> f.shift[channel]) & ((1u << width) - 1)) << f.drop[channel];
}

struct CopyPair {
  std::vector<uint8_t> vector, plain;
};

CopyPair copy_both(test::TestPicture& pic, uint32_t flags, int bytes, uint32_t cpu) {
  CopyPair out;
  const int32_t pitch = static_cast<int32_t>(pic.width) * bytes * 2 + 8;
  const uint32_t rows = pic.height * 2;
  const size_t size = static_cast<size_t>(pitch) * rows * 2;
  out.vector.assign(size, 0x33);
  out.plain.assign(size, 0x33);
  for (int pass = 0; pass < 2; ++pass) {
    FrameCopy c{};
    c.buffers = &pic.buffers;
    c.destination = (pass ? out.plain : out.vector).data();
    c.pitch = pitch;
    c.destination_height = rows;
    c.destination_x = 1;
    c.source_x = 1;
    c.source_width = pic.width - 1;
    c.source_height = pic.height;
    c.copy_flags = flags;
    c.cpu_features = pass ? kPlainCpu : cpu;
    EXPECT_TRUE(copy_whole_rectangle(c));
  }
  return out;
}

// Each vector instruction set on its own: the best one, and SSE2 without the later ones.
std::vector<uint32_t> vector_feature_words() {
  std::vector<uint32_t> words;
  const uint32_t cpu = detected_cpu_features();
  if (cpu & kCpuSse2) words.push_back(cpu);
  if (cpu & kCpuAvx2) words.push_back(cpu & ~(kCpuAvx2 | kCpuSsse3 | kCpuSse41));
  return words;
}

// The vector arithmetic is not the plain one: for luma 16-235 and colour 16-240 a channel lies
// between 4 below and 6 above the plain channel; the narrower formats add one step of each
// side's quantisation. Outside those ranges the plain luma clip makes it reach 28.
TEST(VectorRows, VectorCopiesStayWithinBoundsOfPlainCopies) {
  if (!(detected_cpu_features() & kCpuSse2)) GTEST_SKIP() << "no SSE2";
  struct Range {
    const char* name;
    int luma_low, luma_high, colour_low, colour_high;
    int below, above;  // for 8 bits per channel
  };
  const Range ranges[] = {{"nominal", 16, 235, 16, 240, 4, 6}, {"full", 0, 255, 0, 255, 22, 28}};
  for (const Range& range : ranges) {
    test::TestPicture pic = test::make_picture(67, 21, true, 77, range.luma_low, range.luma_high);
    test::TestPicture colour = test::make_picture(67, 21, true, 78, range.colour_low,
                                                  range.colour_high);
    pic.planes[1] = colour.planes[1];
    pic.planes[2] = colour.planes[2];
    pic.planes[3] = colour.planes[3];
    for (int i = 1; i < 4; ++i) pic.buffers.sets[1][i].pixels = pic.planes[i].data();
    for (int format = 0; format <= 12; ++format) {
      const test::ReferenceFormat& f = test::reference_format(format);
      const int m = std::max({f.drop[0], f.drop[1], f.drop[2]});
      for (uint32_t cpu : vector_feature_words()) {
      const CopyPair copies = copy_both(pic, format, f.bytes, cpu);
      for (size_t at = 0; at + f.bytes <= copies.plain.size(); at += f.bytes) {
        uint32_t v = 0, p = 0;
        for (int b = 0; b < f.bytes; ++b) {
          v |= static_cast<uint32_t>(copies.vector[at + b]) << (8 * b);
          p |= static_cast<uint32_t>(copies.plain[at + b]) << (8 * b);
        }
        for (int channel = 0; channel < 3; ++channel) {
          const int quantisation = f.drop[channel] ? (1 << f.drop[channel]) + (1 << m) + 1 : 0;
          const int diff = channel8(v, format, channel) - channel8(p, format, channel);
          ASSERT_GE(diff, -range.below - quantisation)
              << range.name << ", format " << format << ", channel " << channel;
          ASSERT_LE(diff, range.above + quantisation)
              << range.name << ", format " << format << ", channel " << channel;
        }
        if (f.drop[3] < 8) {
          const uint32_t mask = ((0xFFu >> f.drop[3]) << f.shift[3]);
          ASSERT_EQ(v & mask, p & mask) << "alpha, format " << format;
        }
      }
      }
    }
  }
}

// Where both paths are exact (packed and planar YUV) the vector copy equals the plain one, in
// every scaling mode.
TEST(VectorRows, VectorYuvCopiesEqualPlainCopies) {
  if (!(detected_cpu_features() & kCpuSse2)) GTEST_SKIP() << "no SSE2";
  test::TestPicture pic = test::make_picture(83, 19, false, 5);
  for (uint32_t cpu : vector_feature_words())
    for (int format : {13, 14, 15})
      for (int mode = 0; mode <= 6; ++mode) {
        const uint32_t flags = format | (static_cast<uint32_t>(mode) << 28);
        const CopyPair copies = copy_both(pic, flags, 2, cpu);
        EXPECT_EQ(copies.vector, copies.plain)
            << "format " << format << ", mode " << mode << ", features " << cpu;
      }
}

// A rectangle converted by the many-row form equals the same rectangle copied one row at a time
// (each copy of a single row uses the one-row converter): odd and even first rows, odd first
// columns, bottom-up destinations and rows cut off by the destination height.
TEST(VectorRows, ManyRowCopiesEqualCopiesRowByRow) {
  if (!(detected_cpu_features() & kCpuSse2)) GTEST_SKIP() << "no SSE2";
  struct Geometry {
    uint32_t sx, sy, width, height;
    int32_t dx, dy;
    uint32_t destination_rows;
  };
  const Geometry geometries[] = {
      {0, 0, 83, 19, 0, 0, 19},   // whole picture, odd height
      {1, 1, 77, 14, 2, 1, 15},   // odd first column and row
      {3, 2, 64, 17, 0, 3, 12},   // cut off by the destination height
  };
  test::TestPicture pic = test::make_picture(83, 19, true, 11);
  for (uint32_t cpu : vector_feature_words())
    for (int format : {kFormatBgr0, kFormatRgb0, kFormatBgra, kFormatRgba, kFormatYuy2,
                       kFormatUyvy})
      for (const Geometry& g : geometries)
        for (int pitch_sign : {1, -1}) {
          const int bytes = test::bytes_per_pixel(format);
          const int32_t pitch = static_cast<int32_t>((g.dx + g.width) * bytes + 8);
          std::vector<uint8_t> whole(static_cast<size_t>(pitch) * g.destination_rows, 0x33);
          std::vector<uint8_t> by_rows = whole;
          FrameCopy c{};
          c.buffers = &pic.buffers;
          c.pitch = pitch_sign * pitch;
          c.destination_height = g.destination_rows;
          c.destination_x = g.dx;
          c.source_x = g.sx;
          c.source_width = g.width;
          c.copy_flags = static_cast<uint32_t>(format);
          c.cpu_features = cpu;
          c.destination = whole.data();
          c.destination_y = g.dy;
          c.source_y = g.sy;
          c.source_height = g.height;
          ASSERT_TRUE(copy_whole_rectangle(c));
          c.destination = by_rows.data();
          c.source_height = 1;
          for (uint32_t i = 0; i < g.height; ++i) {
            c.source_y = g.sy + i;
            c.destination_y = g.dy + static_cast<int32_t>(i);
            copy_whole_rectangle(c);
          }
          EXPECT_EQ(whole, by_rows) << "format " << format << ", source row " << g.sy
                                    << ", pitch sign " << pitch_sign << ", features " << cpu;
        }
}

}  // namespace
}  // namespace zerva
