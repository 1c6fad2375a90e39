// The FLIC writer: its files read back by the reader frame by frame (pictures and palettes, the
// closing frame included), the sub-chunk kind chosen per case, the header, and failures. The
// delta encoders are also checked against the decoder on constructed pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "flic_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/flic/flic_decode.h"
#include "vidkit/input/flic/flic_reader.h"
#include "vidkit/output/flic/flic_encode.h"
#include "vidkit/output/flic/flic_writer.h"

namespace {

namespace fb = flic_builder;
using fb::Bytes;
using namespace vidkit::flic;

// One picture handed to the writer: pixels holds width times height bytes, row after row with no
// padding, and palette holds 256 colours of three bytes each.
struct Frame {
  Bytes pixels;
  Bytes palette;  // empty: none given
};

// Colour c gets c + shift in all three channels, wrapping modulo 256; with shift 0, entry 5
// (colour 1, blue) is 1.
Bytes grey_palette(uint32_t shift = 0) {
  Bytes p(768);
  for (uint32_t i = 0; i < 768; ++i) p[i] = uint8_t(i / 3 + shift);
  return p;
}

// A moving square over a gradient, with palette changes and an unchanged frame on the way.
std::vector<Frame> animation(uint32_t w, uint32_t h, uint32_t count, uint32_t seed) {
  // Seeded, so the same w, h, count and seed always give the same frames, and a failing size can
  // be reproduced.
  std::mt19937 random(seed);
  std::vector<Frame> frames;
  Bytes palette = grey_palette();
  for (uint32_t n = 0; n < count; ++n) {
    Bytes p(size_t{w} * h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) p[size_t{y} * w + x] = uint8_t((x / 8 + y / 4) % 16);
    // Side of the square: for 320 x 200 it is 200 / 3 + 1 = 67; it moves one line down and two
    // columns right per frame and is clipped at the picture's edges.
    const uint32_t s = std::min(w, h) / 3 + 1;
    for (uint32_t y = 0; y < s && y + n < h; ++y)
      for (uint32_t x = 0; x < s && x + 2 * n < w; ++x) p[size_t{y + n} * w + x + 2 * n] = uint8_t(200 + (x + y) % 3);
    // Frames 3, 8, 13 and so on get random bytes on about a quarter of their pixels, which makes
    // deltas costly for them.
    if (n % 5 == 3)
      for (auto& v : p)
        if (random() % 4 == 0) v = uint8_t(random());
    // Frame 4 repeats frame 3, the first noisy frame, so the writer meets an unchanged picture.
    if (n == 4 && !frames.empty()) p = frames.back().pixels;  // unchanged
    Frame f{p, {}};
    // A palette goes with frame 0 and frames 2, 5, 8 and 11. Each time one more red level is
    // flipped with 0x5A, and the changes add up, so each palette differs from the one before it.
    if (n == 0 || n % 3 == 2) {
      palette[(n * 7 % 256) * 3] ^= 0x5A;
      f.palette = palette;
    }
    frames.push_back(f);
  }
  return frames;
}

struct Writer : ::testing::Test {
  vidkit::MemoryFiles files;

  // The file is created as "out" and read back as "out.flc", so the writer adds that extension to
  // a bare name. When size is given, it receives what flic_close_writer returns.
  Bytes write(uint32_t w, uint32_t h, const std::vector<Frame>& frames, int32_t code = -4000,
              uint32_t* size = nullptr) {
    QELOFlic* writer = flic_create(files.ops(), "out", w, h, code);
    EXPECT_NE(writer, nullptr);
    if (!writer) return {};
    for (const Frame& f : frames)
      EXPECT_TRUE(flic_put_next(writer, f.pixels.data(), f.palette.empty() ? nullptr : f.palette.data()));
    const uint32_t closed = flic_close_writer(writer);
    if (size) *size = closed;
    EXPECT_EQ(files.open_handles(), 0u);
    return files.bytes("out.flc");
  }

  // Reads the file back and compares every frame; with the closing frame, the frame after the
  // last is read too (the header's count raised by one) and must be frame 0 again.
  void expect_round_trip(const Bytes& file, uint32_t w, uint32_t h, const std::vector<Frame>& frames) {
    // Bytes 6 and 7 hold the little-endian frame count. Raising it by one makes the reader also
    // decode the closing frame that the writer appends, and that frame must equal frame 0.
    Bytes patched = file;
    const uint32_t count = uint32_t(frames.size());
    patched[6] = uint8_t(count + 1), patched[7] = uint8_t((count + 1) >> 8);
    files.put("check.flc", patched);
    QELFlic* flic = flic_open(files.ops(), "check.flc");
    ASSERT_NE(flic, nullptr);
    // The reader's rows are row_step bytes apart and there are buffer_height of them, both
    // possibly larger than w and h. Only the first w bytes of the first h rows are compared below.
    Bytes buffer(size_t{flic->row_step} * flic->buffer_height);
    Bytes palette(768, 0), first_palette(768, 0);
    // The expected palette carries over between frames until a frame gives a new one. For n equal
    // to count, the frame compared is frames[0] and the palette is the one in force after frame 0.
    for (uint32_t n = 0; n <= count; ++n) {
      SCOPED_TRACE("frame " + std::to_string(n));
      const Frame& f = frames[n % count];
      if (!f.palette.empty() && n < count) palette = f.palette;
      if (n == 0) first_palette = palette;
      const uint32_t result = flic_get_next(flic, buffer.data());
      ASSERT_NE(result, 0u);
      for (uint32_t y = 0; y < h; ++y)
        ASSERT_TRUE(std::equal(f.pixels.begin() + y * w, f.pixels.begin() + (y + 1) * w, buffer.begin() + y * flic->row_step))
            << "line " << y;
      ASSERT_EQ(Bytes(flic->palette, flic->palette + 768), n == count ? first_palette : palette);
    }
    flic_close(flic);
  }
};

TEST_F(Writer, FilesReadBackFrameByFrame) {
  const struct {
    uint32_t w, h, frames;
  } sizes[] = {{320, 200, 12}, {64, 48, 12}, {18, 5, 9}, {2, 1, 4}, {640, 480, 6}};
  for (auto s : sizes) {
    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
    const std::vector<Frame> frames = animation(s.w, s.h, s.frames, s.w);
    const Bytes file = write(s.w, s.h, frames);
    expect_round_trip(file, s.w, s.h, frames);
    // One chunk per frame plus the closing one, while the header still counts only the frames
    // given.
    const auto chunks = fb::chunks(file);
    ASSERT_EQ(chunks.size(), s.frames + 1);
    EXPECT_EQ(fb::get16(file, 6), s.frames);
  }
}

// Which sub-chunks each frame got: "4+7" is a palette and a word delta, "" an empty frame.
std::vector<std::string> kinds(const Bytes& file) {
  // Sub-chunk kinds of each frame chunk, in file order, the closing chunk included.
  std::vector<std::string> out;
  for (const auto& c : fb::chunks(file)) {
    std::string k;
    for (const auto& s : c.subs) k += (k.empty() ? "" : "+") + std::to_string(s.type);
    out.push_back(k);
  }
  return out;
}

TEST_F(Writer, SubChunkKindPerCase) {
  std::mt19937 random(5);
  auto noise = [&](size_t n) {
    Bytes b(n);
    for (auto& v : b) v = uint8_t(random());
    return b;
  };
  const Bytes flat(320 * 200, 7), palette = grey_palette();
  Bytes line10 = flat;
  std::fill(line10.begin() + 10 * 320 + 5, line10.begin() + 10 * 320 + 9, 3);
  {
    SCOPED_TRACE("320 x 200: byte run, byte delta of line 10, copy of noise, closing byte delta");
    const Bytes file = write(320, 200, {{flat, palette}, {line10, {}}, {noise(64000), {}}});
    // The flat frame 0 becomes a palette and a byte run, the one-line change a byte delta, and the
    // noise a full copy. The closing frame goes back from noise to flat with a byte delta; it
    // carries no palette sub-chunk because frame 0's palette never changed.
    EXPECT_EQ(kinds(file), (std::vector<std::string>{"4+15", "12", "16", "12"}));
    const Bytes delta = fb::chunks(file)[1].subs[0].data;
    // The byte delta opens with the first changed line (10) and the number of lines that follow
    // (1).
    EXPECT_EQ(fb::get16(delta, 0), 10u);
    EXPECT_EQ(fb::get16(delta, 2), 1u);
  }
  {
    SCOPED_TRACE("640 x 480: word delta, an unchanged frame with no sub-chunk, palette only");
    Bytes big(640 * 480, 1), changed = big;
    changed[1000] = 2;
    Bytes other = palette;
    other[17 * 3 + 1] ^= 1;
    const Bytes file = write(640, 480, {{big, palette}, {changed, palette}, {changed, {}}, {changed, other}});
    // At this size the changed pixel is sent as a word delta. Giving the same palette again adds
    // no palette sub-chunk. The unchanged frame is a bare chunk, only the frame is changed between
    // the last two frames, and the closing frame restores both the palette and the picture.
    EXPECT_EQ(kinds(file), (std::vector<std::string>{"4+15", "7", "", "4", "4+7"}));
    EXPECT_EQ(fb::chunks(file)[2].size, 16u);
    // Colour 17 alone: one packet, skip 17, count 1; the sub-chunk is 13 bytes, unpadded.
    const fb::Sub sub = fb::chunks(file)[3].subs[0];
    // Packet count 1, skip 17, count 1, then the three bytes of colour 17.
    EXPECT_EQ(sub.data, (Bytes{1, 0, 17, 1, other[51], other[52], other[53]}));
    // The header's offset-84 field points at frame 1. Adding the sizes of frames 1 and 2 reaches
    // frame 3, and the 16-byte frame header then leads to its first sub-chunk's size field: 6
    // header bytes plus 7 data bytes. The odd total stays unpadded.
    EXPECT_EQ(fb::get32(file, fb::get32(file, 84) + fb::chunks(file)[1].size + fb::chunks(file)[2].size + 16), 13u);
  }
  {
    SCOPED_TRACE("noise: frame 0 a copy, a noisy change no delta");
    const Bytes file = write(64, 48, {{noise(64 * 48), palette}, {noise(64 * 48), {}}});
    // Noise defeats both the byte run and the deltas, so every frame is a full copy, the closing
    // one too.
    EXPECT_EQ(kinds(file), (std::vector<std::string>{"4+16", "16", "16"}));
  }
}

TEST_F(Writer, HeaderFields) {
  const struct {
    int32_t code;
    uint32_t speed;
    int32_t precise;
  } cases[] = {{-4000, 40, -4000}, {-4099, 40, -4099}, {66, 66, 0}, {-50, 0, -50}, {0, 0, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.code);
    const Bytes file = write(4, 2, {{Bytes(8, 1), {}}}, c.code);
    EXPECT_EQ(fb::get32(file, 16), c.speed);
    EXPECT_EQ(int32_t(fb::get32(file, 26)), c.precise);
  }
  uint32_t size = 0;
  const std::vector<Frame> frames = animation(320, 200, 10, 1);
  const Bytes file = write(320, 200, frames, -6667, &size);
  // flic_close_writer returns the final file size, which also appears in the header's first field.
  EXPECT_EQ(size, file.size());
  EXPECT_EQ(fb::get32(file, 0), file.size());
  EXPECT_EQ(fb::get16(file, 4), 0xAF12u);
  EXPECT_EQ(fb::get16(file, 6), 10u);
  EXPECT_EQ(fb::chunks(file).size(), 11u);
  EXPECT_EQ(fb::get16(file, 8), 320u);
  EXPECT_EQ(fb::get16(file, 10), 200u);
  EXPECT_EQ(fb::get16(file, 12), 8u);
  EXPECT_EQ(fb::get16(file, 14), 3u);
  // 320 x 200 is written with aspect fields 6 and 5. The 322-wide file below gets 1 and 1.
  EXPECT_EQ(fb::get16(file, 38), 6u);
  EXPECT_EQ(fb::get16(file, 40), 5u);
  EXPECT_EQ(fb::get32(file, 80), 128u);
  // Offset 80 holds frame 0's position right after the 128-byte header, and offset 84 holds frame
  // 1's position.
  EXPECT_EQ(fb::get32(file, 84), 128u + fb::chunks(file)[0].size);
  for (const auto& c : fb::chunks(file)) EXPECT_EQ(c.type, 0xF1FA);
  const Bytes other = write(322, 200, {{Bytes(322 * 200, 1), {}}});
  EXPECT_EQ(fb::get16(other, 38), 1u);
  EXPECT_EQ(fb::get16(other, 40), 1u);
  // The reader gets the frame time back.
  files.put("t.flc", file);
  QELFlic* flic = flic_open(files.ops(), "t.flc");
  ASSERT_NE(flic, nullptr);
  // The reader gets the precise time back unchanged, not the rounded speed.
  EXPECT_EQ(flic->frame_time_code, -6667);
  flic_close(flic);
}

TEST_F(Writer, CreationFailures) {
  const struct {
    uint32_t w, h;
  } bad[] = {{321, 200}, {0, 10}, {10, 0}, {8194, 2}, {2, 8193}};
  for (auto b : bad) EXPECT_EQ(flic_create(files.ops(), "x.flc", b.w, b.h, -4000), nullptr) << b.w << "x" << b.h;
  EXPECT_EQ(files.open_handles(), 0u);
  // A refused creation leaves no file and no open handle behind.
  EXPECT_FALSE(files.exists("x.flc"));
  // The name keeps its own extension.
  QELOFlic* w = flic_create(files.ops(), "x.anim", 8192, 2, -4000);
  ASSERT_NE(w, nullptr);
  flic_close_writer(w);
  EXPECT_TRUE(files.exists("x.anim"));
}

TEST_F(Writer, ClosingWithoutFramesWritesOneBlackFrame) {
  const Bytes file = write(6, 2, {});
  // With no frames the header count stays 0, yet one chunk is written.
  EXPECT_EQ(fb::get16(file, 6), 0u);
  const auto chunks = fb::chunks(file);
  ASSERT_EQ(chunks.size(), 1u);
  ASSERT_EQ(chunks[0].subs.size(), 2u);
  EXPECT_EQ(chunks[0].subs[0].type, 4);
  // One palette packet with skip 0 and count 0, which is read as all 256 colours, each of them
  // black.
  EXPECT_EQ(chunks[0].subs[0].data, fb::cat({{1, 0, 0, 0}, Bytes(768, 0)}));
  EXPECT_EQ(chunks[0].subs[1].type, 15);
  files.put("b.flc", file);
  QELFlic* flic = flic_open(files.ops(), "b.flc");
  ASSERT_NE(flic, nullptr);
  // For a 6 x 2 picture the reader's buffer is 8 x 4. It is filled with 9 so the test can see that
  // the cleared rows and the margins come out 0.
  Bytes buffer(8 * 4, 9);
  for (int i = 0; i < 2; ++i) {
    // A frame count of 0 makes every call decode frame 0 again, and each time the answer is 2, for
    // a palette plus a picture.
    EXPECT_EQ(flic_get_next(flic, buffer.data()), 2u);
    EXPECT_EQ(buffer, Bytes(32, 0));
  }
  flic_close(flic);
}

TEST_F(Writer, FrameZeroWithoutPalette) {
  const Bytes later(768, 5);
  const std::vector<Frame> frames = {{Bytes(16, 1), {}}, {Bytes(16, 2), later}};
  const Bytes file = write(4, 4, frames);
  // Frame 0 has no palette sub-chunk; the closing frame goes back to the zero palette.
  EXPECT_EQ(kinds(file), (std::vector<std::string>{"15", "4+15", "4+15"}));
  const auto closing = fb::chunks(file)[2].subs[0].data;
  EXPECT_EQ(closing, fb::cat({{1, 0, 0, 0}, Bytes(768, 0)}));
  expect_round_trip(file, 4, 4, frames);
}

TEST_F(Writer, WriteFailuresAreReported) {
  // Each noisy 64 x 48 frame is a 3072-byte copy, so a 3000-byte store fills within the first
  // frames.
  files.set_capacity(3000);
  QELOFlic* writer = flic_create(files.ops(), "full.flc", 64, 48, -4000);
  ASSERT_NE(writer, nullptr);
  std::mt19937 random(3);
  bool failed = false;
  for (int n = 0; n < 80 && !failed; ++n) {
    Bytes p(64 * 48);
    for (auto& v : p) v = uint8_t(random());
    failed = !flic_put_next(writer, p.data(), nullptr);
  }
  EXPECT_TRUE(failed);
  // After a failed write, error stays 1 and every later flic_put_next also fails. Closing still
  // releases the file handle.
  EXPECT_EQ(writer->error, 1u);
  EXPECT_FALSE(flic_put_next(writer, Bytes(64 * 48).data(), nullptr));
  flic_close_writer(writer);
  EXPECT_EQ(files.open_handles(), 0u);
}

TEST_F(Writer, StopsAtTheHeadersFrameLimit) {
  QELOFlic* writer = flic_create(files.ops(), "many.flc", 2, 1, -4000);
  ASSERT_NE(writer, nullptr);
  const uint8_t pixels[2] = {1, 2};
  // Frames up to kMaxFrames are accepted; the next put fails and sets error, while the closing
  // frame is still appended.
  for (uint32_t n = 0; n < kMaxFrames; ++n) ASSERT_TRUE(flic_put_next(writer, pixels, nullptr)) << n;
  EXPECT_FALSE(flic_put_next(writer, pixels, nullptr));
  EXPECT_EQ(writer->error, 1u);
  flic_close_writer(writer);
  const Bytes file = files.bytes("many.flc");
  EXPECT_EQ(fb::get16(file, 6), kMaxFrames);
  EXPECT_EQ(fb::chunks(file).size(), kMaxFrames + 1);
}

// The delta encoders against the decoder: the previous picture plus the delta gives the picture.
Bytes apply(const Bytes& previous, uint32_t w, uint32_t h, uint16_t type, const Bytes& data) {
  // The data is wrapped in one sub-chunk header: a 32-bit size that includes the 6 header bytes,
  // then the 16-bit kind. It is decoded as a frame body of one sub-chunk over a copy of previous,
  // with a scratch 768-byte palette.
  Bytes body;
  fb::put32(body, uint32_t(data.size() + 6));
  fb::put16(body, type);
  body.insert(body.end(), data.begin(), data.end());
  Bytes picture = previous;
  decode_frame_body(body.data(), body.size(), 1, {picture.data(), w, w, h}, Bytes(768).data());
  return picture;
}

TEST(FlicEncoders, DeltasDecodeToThePicture) {
  std::mt19937 random(11);
  const struct {
    uint32_t w, h;
  } sizes[] = {{320, 200}, {600, 3}, {2, 2}, {40, 7}, {1000, 2}};
  for (auto s : sizes) {
    for (int pattern = 0; pattern < 6; ++pattern) {
      SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " pattern " + std::to_string(pattern));
      const size_t n = size_t{s.w} * s.h;
      Bytes previous(n), picture(n);
      // Levels 0 to 3 make equal neighbours and unchanged pixels common, so the encoders' skip,
      // repeat and literal paths are all exercised.
      for (auto& v : previous) v = uint8_t(random() % 4);
      picture = previous;
      for (size_t i = 0; i < n; ++i) {
        const size_t x = i % s.w;
        switch (pattern) {
          case 0: if (random() % 9 == 0) picture[i] = uint8_t(random()); break;  // sparse changes
          case 1: if (x > 3 && x < s.w - 1) picture[i] = 9; break;                // long runs
          // Columns 300 and 301 only exist in the 320-, 600- and 1000-wide pictures, where they
          // force skips of about 300 bytes.
          case 2: if (x == s.w - 1 || x == 300 || x == 301) picture[i] ^= 0x80; break;  // long skips, the line end
          case 3: picture[i] = uint8_t(x % 2 ? 5 : 6); break;                     // repeated pairs
          case 4: if ((x / 3) % 2) picture[i] = previous[i] ^ 1; break;           // changes between unchanged runs
          case 5: picture[i] = uint8_t(random()); break;                          // noise
        }
      }
      Bytes out(n * 4 + 64);
      const size_t byte_size = encode_byte_delta(picture.data(), previous.data(), s.w, s.h, out.data(), out.size());
      ASSERT_NE(byte_size, kGaveUp);
      EXPECT_EQ(apply(previous, s.w, s.h, 12, Bytes(out.begin(), out.begin() + byte_size)), picture) << "byte delta";
      const size_t word_size = encode_word_delta(picture.data(), previous.data(), s.w, s.h, out.data(), out.size());
      ASSERT_NE(word_size, kGaveUp);
      EXPECT_EQ(apply(previous, s.w, s.h, 7, Bytes(out.begin(), out.begin() + word_size)), picture) << "word delta";
      const size_t run_size = encode_byte_run(picture.data(), s.w, s.h, out.data(), out.size());
      ASSERT_NE(run_size, kGaveUp);
      // A byte run rewrites the whole picture, so it is applied over a 0xEE fill to show that no
      // old byte leaks through.
      EXPECT_EQ(apply(Bytes(n, 0xEE), s.w, s.h, 15, Bytes(out.begin(), out.begin() + run_size)), picture) << "byte run";
      // Each gives up at a limit it cannot stay under.
      EXPECT_EQ(encode_word_delta(picture.data(), previous.data(), s.w, s.h, out.data(), word_size), kGaveUp);
      EXPECT_EQ(encode_byte_run(picture.data(), s.w, s.h, out.data(), run_size), kGaveUp);
    }
  }
}

TEST(FlicEncoders, PacketShapes) {
  // A byte-delta line: 300 unchanged bytes give a skip of 255, then a packet on unchanged bytes.
  Bytes previous(320 * 200, 0), picture = previous;
  picture[5 * 320 + 310] = 4;
  Bytes out(64000);
  size_t size = encode_byte_delta(picture.data(), previous.data(), 320, 200, out.data(), out.size());
  ASSERT_NE(size, kGaveUp);
  // First line 5, one line, two packets: skip 255 and a run of one unchanged byte (4 equal bytes
  // start there; the unchanged window after it stops it), then skip 54 and the changed byte.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), (Bytes{5, 0, 1, 0, 2, 255, 0xFF, 0, 54, 1, 4}));
  // A word-delta run: 200 equal changed pairs become a run of 128 and a run of 72.
  Bytes wp(400, 0), wc(400, 3);
  size = encode_word_delta(wc.data(), wp.data(), 400, 1, out.data(), out.size());
  // 0x80 and 0xB8 are -128 and -72 as signed bytes: repeats of the pair 3, 3, adding up to 200
  // pairs or 400 bytes.
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), (Bytes{1, 0, 2, 0, 0, 0x80, 3, 3, 0, 0xB8, 3, 3}));
  // Lines skipped before a stored line take one word.
  Bytes lp(4 * 5, 0), lc = lp;
  lc[3 * 4 + 1] = 7;
  size = encode_word_delta(lc.data(), lp.data(), 4, 5, out.data(), out.size());
  EXPECT_EQ(Bytes(out.begin(), out.begin() + size), (Bytes{1, 0, 0xFD, 0xFF, 1, 0, 0, 0xFF, 0, 7}));
}

}  // namespace
