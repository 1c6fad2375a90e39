// The FLIC reader on hand-built files: every decoded sub-chunk kind, the header rules, looping
// and seeking, and damaged files that must stay inside the body and the picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flic_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/flic/flic_reader.h"

namespace {

namespace fb = flic_builder;
using fb::Bytes;
using fb::Sub;
using namespace vidkit::flic;

struct Reader : ::testing::Test {
  vidkit::MemoryFiles files;
  QELFlic* flic = nullptr;
  std::vector<uint8_t> buffer;

  QELFlic* open(const Bytes& bytes, const char* name = "a.flc", const char* open_name = nullptr) {
    files.put(name, bytes);
    flic = flic_open(files.ops(), open_name ? open_name : name);
    if (flic) buffer.assign(size_t{flic->row_step} * flic->buffer_height, 0xEE);
    return flic;
  }
  uint32_t next() { return flic_get_next(flic, buffer.data()); }
  // The width x height picture, rows of width bytes.
  Bytes picture() const {
    Bytes p;
    for (uint32_t y = 0; y < flic->height; ++y)
      p.insert(p.end(), buffer.begin() + y * flic->row_step, buffer.begin() + y * flic->row_step + flic->width);
    return p;
  }
  void TearDown() override {
    flic_close(flic);
    EXPECT_EQ(files.open_handles(), 0u);
  }
};

Bytes ramp(size_t n, uint8_t start = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(start + i);
  return b;
}

// An 8 x 4 picture of 1 .. 32, the base of the delta cases.
Sub base_copy() { return {16, ramp(32)}; }

struct DecodeCase {
  const char* name;
  std::vector<Sub> subs;
  Bytes expected;  // 8 x 4, rows of 8
};

Bytes with(Bytes b, std::initializer_list<std::pair<int, uint8_t>> changes) {
  for (auto [at, v] : changes) b[at] = v;
  return b;
}

std::vector<DecodeCase> decode_cases() {
  const Bytes base = ramp(32);
  return {
      {"copy", {base_copy()}, base},
      {"black after copy", {base_copy(), {13, {}}}, Bytes(32, 0)},
      {"byte run: repeats and literals per line",
       {{15, fb::cat({{0, 3, 7, 0xFB, 1, 2, 3, 4, 5}, {0, 8, 9}, {0, 0xF8, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 4, 1, 4, 2}})}},
       fb::cat({{7, 7, 7, 1, 2, 3, 4, 5}, Bytes(8, 9), ramp(8), {1, 1, 1, 1, 2, 2, 2, 2}})},
      {"byte delta: first line, copies and repeats",
       {base_copy(), {12, {1, 0, 2, 0, /*line 1*/ 2, 1, 2, 0x90, 0x91, 2, 0xFD, 5, /*line 2*/ 0}}},
       with(base, {{9, 0x90}, {10, 0x91}, {13, 5}, {14, 5}, {15, 5}})},
      {"word delta: line skip, last pixel, pair copies and repeats",
       {base_copy(),
        {7, fb::cat({{2, 0}, {0xFF, 0xFF}, {1, 0}, {2, 1, 0xA1, 0xA2}, {0x33, 0x80}, {1, 0}, {0, 0xFE, 4, 5}})}},
       with(base, {{10, 0xA1}, {11, 0xA2}, {16, 4}, {17, 5}, {18, 4}, {19, 5}, {23, 0x33}})},
      {"word delta: a packet writing the last column wins over the last-pixel word",
       {base_copy(), {7, fb::cat({{1, 0}, {0x33, 0x80}, {1, 0}, {6, 1, 0x44, 0x55}})}},
       with(base, {{6, 0x44}, {7, 0x55}})},
      {"word delta: top bits 01 are a packet count",
       {base_copy(), {7, fb::cat({{1, 0}, {1, 0x40}, {0, 1, 9, 9}})}},
       with(base, {{0, 9}, {1, 9}})},
      {"several picture sub-chunks apply in order, unknown kinds are skipped",
       {{99, {1, 2, 3}}, {13, {}}, base_copy(), {12, {0, 0, 1, 0, 1, 0, 1, 0x77}}},
       with(base, {{0, 0x77}})},
  };
}

TEST_F(Reader, DecodesEverySubChunkKind) {
  for (const DecodeCase& c : decode_cases()) {
    SCOPED_TRACE(c.name);
    Bytes f = fb::header({});
    Bytes body;
    for (const Sub& s : c.subs) {
      fb::put32(body, uint32_t(s.data.size() + 6));
      fb::put16(body, s.type);
      body.insert(body.end(), s.data.begin(), s.data.end());
    }
    fb::put32(f, uint32_t(body.size() + 16));
    fb::put16(f, 0xF1FA);
    fb::put16(f, uint32_t(c.subs.size()));
    f.resize(f.size() + 8, 0);
    f.insert(f.end(), body.begin(), body.end());
    ASSERT_NE(open(f), nullptr);
    EXPECT_EQ(next(), 1u);
    EXPECT_EQ(picture(), c.expected);
    flic_close(flic);
    flic = nullptr;
  }
}

TEST_F(Reader, PaletteSubChunks) {
  Bytes p4 = {2, 0, /*skip*/ 1, 2, 10, 20, 30, 40, 50, 60, /*skip*/ 3, 1, 1, 2, 3};
  Bytes p11 = {1, 0, 0, 2, 63, 32, 1, 0, 16, 255};
  ASSERT_NE(open(fb::file({.frames = 2}, {fb::frame({{4, p4}}), fb::frame({{11, p11}})})), nullptr);
  EXPECT_EQ(next(), 2u);
  Bytes expected(768, 0);
  const uint8_t colours[] = {10, 20, 30, 40, 50, 60};
  std::copy(colours, colours + 6, expected.begin() + 3);
  expected[18] = 1, expected[19] = 2, expected[20] = 3;
  EXPECT_EQ(Bytes(flic->palette, flic->palette + 768), expected);
  EXPECT_EQ(next(), 2u);
  // Six-bit levels: (v x 4) | (v / 16) of the low six bits.
  const uint8_t six[] = {255, 130, 4, 0, 65, 255};
  std::copy(six, six + 6, expected.begin());
  EXPECT_EQ(Bytes(flic->palette, flic->palette + 768), expected);
}

TEST_F(Reader, PaletteOf256ColoursAndColoursPast255) {
  Bytes all = {1, 0, 0, 0};
  for (int i = 0; i < 768; ++i) all.push_back(uint8_t(i / 3));
  // Skip 250, then 10 colours: 250 .. 255 are stored, the other four are read and dropped.
  Bytes past = {2, 0, 250, 10};
  for (int i = 0; i < 30; ++i) past.push_back(200);
  past.insert(past.end(), {0, 1, 9, 9, 9});  // a second packet starting past 255: nothing stored
  ASSERT_NE(open(fb::file({.frames = 2}, {fb::frame({{4, all}}), fb::frame({{4, past}})})), nullptr);
  EXPECT_EQ(next(), 2u);
  for (int c = 0; c < 256; ++c) ASSERT_EQ(flic->palette[c * 3 + 2], c);
  EXPECT_EQ(next(), 2u);
  for (int c = 0; c < 250; ++c) ASSERT_EQ(flic->palette[c * 3], c) << c;
  for (int c = 250; c < 256; ++c) ASSERT_EQ(flic->palette[c * 3], 200) << c;
}

struct SpeedCase {
  uint16_t type;
  uint32_t speed;
  int32_t precise;
  int32_t code;
};

TEST_F(Reader, FrameTimeCodes) {
  const SpeedCase cases[] = {
      {0xAF12, 0, 0, -20000},          {0xAF12, 40, -4000, -4000},     {0xAF12, 40, -4099, -4099},
      {0xAF12, 40, -4100, -4000},      {0xAF12, 40, 4000, -4000},      {0xAF12, 0, -20050, -20050},
      {0xAF12, 30001, 0, -20000},      {0xAF12, 30000, 0, -3000000},   {0xAF11, 5, 0, -7142},
      {0xAF11, 0, 0, -20000},          {0xAF11, 0xFFFFFFFF, 0, -20000}, {0xAF11, 70, -1, -100000},
  };
  for (const SpeedCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " speed " + std::to_string(c.speed) + " precise " + std::to_string(c.precise));
    ASSERT_NE(open(fb::file({.type = c.type, .speed = c.speed, .precise_time = c.precise}, {})), nullptr);
    EXPECT_EQ(flic->frame_time_code, c.code);
    flic_close(flic);
    flic = nullptr;
  }
}

TEST_F(Reader, HeaderFieldsAndSizes) {
  ASSERT_NE(open(fb::file({.frames = 7, .width = 318, .height = 199, .frame0_offset = 140},
                          {Bytes(12, 0), fb::frame({})})),
            nullptr);
  EXPECT_EQ(flic->row_step, 320u);
  EXPECT_EQ(flic->buffer_height, 200u);
  EXPECT_EQ(flic->width, 318u);
  EXPECT_EQ(flic->height, 199u);
  EXPECT_EQ(flic->frame_count, 7u);
  EXPECT_EQ(flic->first_frame_offset, 140u);
  EXPECT_EQ(flic->file_size, 128u + 12 + 16);
  flic_close(flic);
  // ".fli" files start at 128 whatever the offset-80 field says.
  ASSERT_NE(open(fb::file({.type = 0xAF11, .frame0_offset = 999}, {})), nullptr);
  EXPECT_EQ(flic->first_frame_offset, 128u);
}

TEST_F(Reader, RefusedHeaders) {
  struct Case {
    const char* name;
    fb::Header header;
    size_t cut = 0;
  } cases[] = {
      {"unknown type", {.type = 0xAF13}},
      {"short header", {}, 1},
      {"flc depth 16", {.depth = 16}},
      {"flc width 8193", {.width = 8193}},
      {"flc height 8193", {.height = 8193}},
      {"fli width 9000", {.type = 0xAF11, .width = 9000}},
      {"width 0", {.width = 0}},
      {"fli height 0", {.type = 0xAF11, .height = 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = fb::header(c.header);
    b.resize(b.size() - c.cut);
    EXPECT_EQ(open(b), nullptr);
    EXPECT_EQ(files.open_handles(), 0u);
  }
  EXPECT_EQ(open(Bytes{}, "b.flc", "missing.flc"), nullptr);
  // The depth of ".fli" files is not checked; 8192 is still accepted.
  EXPECT_NE(open(fb::header({.type = 0xAF11, .width = 8192, .depth = 16})), nullptr);
}

TEST_F(Reader, NamesWithoutExtensionTryFlcThenFli) {
  files.put("anim.fli", fb::file({.type = 0xAF11}, {}));
  ASSERT_NE(open(fb::file({}, {}), "other.flc", "anim"), nullptr);
  EXPECT_STREQ(QELFileGetName(flic->file, nullptr), "anim.fli");
  flic_close(flic);
  files.put("anim.flc", fb::file({}, {}));
  flic = flic_open(files.ops(), "anim");
  ASSERT_NE(flic, nullptr);
  EXPECT_STREQ(QELFileGetName(flic->file, nullptr), "anim.flc");
  flic_close(flic);
  // A name with an extension is taken as it stands.
  files.put("movie", fb::file({}, {}));
  flic = flic_open(files.ops(), "movie");
  EXPECT_EQ(flic, nullptr);
  files.put("movie.dat", fb::file({}, {}));
  flic = flic_open(files.ops(), "movie.dat");
  EXPECT_NE(flic, nullptr);
}

// Three frames of a 6 x 3 picture: 1s, then a byte run of 2s, then a palette only.
Bytes three_frames(uint16_t frames = 3) {
  return fb::file({.frames = frames, .width = 6, .height = 3},
                  {fb::frame({{16, Bytes(18, 1)}}), fb::frame({{15, {0, 6, 2, 0, 6, 2, 0, 6, 2}}}),
                   fb::frame({{4, {1, 0, 5, 1, 9, 9, 9}}})});
}

TEST_F(Reader, MarginsStayZeroAndPassesStartCleared) {
  ASSERT_NE(open(three_frames()), nullptr);
  EXPECT_EQ(flic->row_step, 8u);
  EXPECT_EQ(next(), 1u);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      ASSERT_EQ(buffer[y * 8 + x], x < 6 && y < 3 ? 1 : 0) << x << "," << y;
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(picture(), Bytes(18, 2));
  EXPECT_EQ(next(), 2u);
  EXPECT_EQ(flic->current_frame, 3u);
  // Past the last frame: frame 0 again on a cleared buffer, the palette kept.
  buffer.assign(buffer.size(), 0x55);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(flic->current_frame, 1u);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x) ASSERT_EQ(buffer[y * 8 + x], x < 6 && y < 3 ? 1 : 0);
  EXPECT_EQ(flic->palette[15], 9);
}

TEST_F(Reader, GotoRewindsAndReportsPalettes) {
  ASSERT_NE(open(three_frames()), nullptr);
  EXPECT_EQ(flic_goto(flic, 3, buffer.data()), 2u);
  EXPECT_EQ(flic->current_frame, 3u);
  // Back to frame 2: rewinds and decodes two frames without a palette.
  EXPECT_EQ(flic_goto(flic, 2, buffer.data()), 1u);
  EXPECT_EQ(picture(), Bytes(18, 2));
  // A number above the count is the count; the walk passes the palette frame.
  EXPECT_EQ(flic_goto(flic, 99, buffer.data()), 2u);
  EXPECT_EQ(flic->current_frame, 3u);
  EXPECT_EQ(flic_goto(flic, 0, buffer.data()), 1u);
  EXPECT_EQ(flic->current_frame, 0u);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(picture(), Bytes(18, 1));
}

TEST_F(Reader, GotoStopsAtTheFirstFailedFrame) {
  // Four frames announced, three in the file: the fourth header is missing.
  ASSERT_NE(open(three_frames(4)), nullptr);
  EXPECT_EQ(flic_goto(flic, 4, buffer.data()), 0u);
  EXPECT_EQ(flic->current_frame, 4u);
}

TEST_F(Reader, ShortFramesAndCountZero) {
  // A frame size below 16 answers 0 and still counts; a short header answers 0 and counts.
  Bytes tiny = fb::frame({});
  tiny[0] = 8;
  ASSERT_NE(open(fb::cat({fb::header({.frames = 3}), tiny, Bytes(5, 0)})), nullptr);
  EXPECT_EQ(next(), 0u);
  EXPECT_EQ(flic->current_frame, 1u);
  EXPECT_EQ(next(), 0u);  // five bytes left: a short header
  EXPECT_EQ(next(), 0u);
  EXPECT_EQ(next(), 0u);  // round again
  EXPECT_EQ(flic->current_frame, 1u);
  flic_close(flic);
  // Frame count 0 opens; every call decodes the first frame on a cleared buffer.
  ASSERT_NE(open(three_frames(0)), nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(next(), 1u);
    EXPECT_EQ(picture(), Bytes(18, 1));
  }
}

TEST_F(Reader, BodyCutByTheEndOfTheFileIsDecodedAsFarAsItGoes) {
  // Announces a pad byte it never wrote, and then a second frame cut inside its copy.
  Bytes f1 = fb::frame({{4, {1, 0, 0, 1, 7, 8, 9}}, {16, Bytes(18, 3)}}, 1);
  Bytes f2 = fb::frame({{16, Bytes(18, 4)}});
  f2.resize(f2.size() - 6);  // lines 0 and 1 are whole
  ASSERT_NE(open(fb::cat({fb::header({.frames = 2, .width = 6, .height = 3}), f1})), nullptr);
  EXPECT_EQ(next(), 2u);
  EXPECT_EQ(picture(), Bytes(18, 3));
  flic_close(flic);
  ASSERT_NE(open(fb::cat({fb::header({.frames = 2, .width = 6, .height = 3}), fb::frame({{16, Bytes(18, 3)}}), f2})),
            nullptr);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(picture(), fb::cat({Bytes(12, 4), Bytes(6, 3)}));
}

// Damaged sub-chunks: nothing is read outside the body, nothing stored outside the picture.
struct DamageCase {
  const char* name;
  std::vector<Sub> subs;
  Bytes expected;  // 6 x 3
};

TEST_F(Reader, DamagedSubChunksStayInsideBodyAndPicture) {
  const Bytes ones(18, 1);
  const DamageCase cases[] = {
      {"byte delta literal crossing the line end is clipped",
       {{16, ones}, {12, {0, 0, 2, 0, 1, 4, 3, 5, 6, 7, 0}}},
       with(ones, {{4, 5}, {5, 6}})},
      {"byte delta repeat crossing the line end is clipped", {{16, ones}, {12, {0, 0, 1, 0, 1, 3, 0xF6, 8}}},
       with(ones, {{3, 8}, {4, 8}, {5, 8}})},
      {"lines past the height and skips past the width are dropped",
       {{16, ones}, {12, {2, 0, 2, 0, 2, 0, 1, 9, 200, 2, 5, 5, 1, 0, 1, 9}}},
       with(ones, {{12, 9}})},
      {"literal longer than the body stores nothing", {{16, ones}, {12, {0, 0, 1, 0, 1, 0, 50, 1, 2, 3}}}, ones},
      {"repeat whose byte lies past the body is not done", {{16, ones}, {15, {0, 0xFC, 5, 5, 5, 5, 0, 2}}},
       with(ones, {{0, 5}, {1, 5}, {2, 5}, {3, 5}})},
      {"counts of 0 read nothing further", {{16, ones}, {15, {0, 0, 0, 6, 7}}}, with(ones, {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}})},
      {"word delta pair repeat past the width is clipped", {{16, ones}, {7, {1, 0, 1, 0, 4, 0xFD, 2, 3}}},
       with(ones, {{4, 2}, {5, 3}})},
      {"word delta line skip past the height", {{16, ones}, {7, {1, 0, 0x00, 0xC0, 1, 0, 0, 1, 9, 9}}}, ones},
      {"copy cut short keeps whole lines only", {{16, ones}, {16, Bytes(8, 4)}}, with(ones, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}})},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = fb::header({.width = 6, .height = 3});
    Bytes body;
    for (const Sub& s : c.subs) {
      fb::put32(body, uint32_t(s.data.size() + 6));
      fb::put16(body, s.type);
      body.insert(body.end(), s.data.begin(), s.data.end());
    }
    fb::put32(f, uint32_t(body.size() + 16));
    fb::put16(f, 0xF1FA);
    fb::put16(f, uint32_t(c.subs.size()));
    f.resize(f.size() + 8, 0);
    f.insert(f.end(), body.begin(), body.end());
    ASSERT_NE(open(f), nullptr);
    EXPECT_EQ(next(), 1u);
    EXPECT_EQ(picture(), c.expected);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 8; ++x)
        if (x >= 6 || y >= 3) {
          ASSERT_EQ(buffer[y * 8 + x], 0) << "margin " << x << "," << y;
        }
    flic_close(flic);
    flic = nullptr;
  }
}

TEST_F(Reader, SubChunkSizesAndTheLoopOverThem) {
  // Declared too small: the copy still reads its bytes from the rest of the body, and the next
  // sub-chunk is taken at offset + declared size, inside the copy's bytes (size and kind 0x0101:
  // skipped, and past the body), so the black sub-chunk is never met.
  ASSERT_NE(open(fb::file({.width = 6, .height = 3}, {fb::frame({{16, Bytes(18, 1), -10}, {13, {}}})})), nullptr);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(picture(), Bytes(18, 1));
  flic_close(flic);
  // A sub-chunk header that does not fit in the body ends the loop.
  Bytes cut = fb::frame({{16, Bytes(18, 2)}});
  cut[6] = 2;
  cut.insert(cut.end(), {6, 0, 0, 0});
  cut[0] = uint8_t(cut.size());
  ASSERT_NE(open(fb::file({.width = 6, .height = 3}, {cut})), nullptr);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(picture(), Bytes(18, 2));
  flic_close(flic);
  // A size below its own header ends it after that sub-chunk.
  ASSERT_NE(open(fb::file({.width = 6, .height = 3}, {fb::frame({{13, {}, -6}, {16, Bytes(18, 2)}})})), nullptr);
  EXPECT_EQ(next(), 1u);
  EXPECT_EQ(picture(), Bytes(18, 0));
}

}  // namespace
