// Skarn sound parts: the data, stereo and size bits, one ignored flag bit per delta tree, the first
// sample frame in reverse byte order, delta decoding with wrap-around, and exactly U bytes.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "tests/vidkit_skarn_decode/skarn_bit_writer.h"
#include "vidkit/input/skarn/sound_part.h"

namespace {

using namespace skarn_test;
using namespace vidkit::skarn;

// Fill value for every output byte before decoding, so a byte the decoder writes where it should
// not shows up as a difference.
constexpr uint8_t kUntouched = 0xCD;

// Builds a sound part through one BitWriter. start() must come first: it writes the header bits, a
// flag bit and a byte tree for each entry of trees, then the first frame. Each delta() then
// appends the code of one value.
struct SoundStream {
  bool stereo = false, sixteen = false;
  std::vector<Codes> trees;  // in stream order
  uint32_t flag = 1;         // the bit before each tree
  // Written in the order given. The expected outputs show the decoder places these bytes reversed,
  // so {10, 20} in 8-bit stereo comes out as 20, 10.
  std::vector<uint8_t> first;  // the first frame's fields as stored
  BitWriter w;

  SoundStream(bool s, bool b, std::vector<Codes> t, std::vector<uint8_t> f) : stereo(s), sixteen(b), trees(std::move(t)), first(std::move(f)) {}
  // Header, trees and first frame; the codes follow with delta().
  SoundStream& start() {
    w.bit(1);
    w.bit(stereo);
    w.bit(sixteen);
    for (const Codes& t : trees) {
      // The same flag value goes before every tree, so a test can switch all of them at once.
      w.bit(flag);
      write_byte_tree(w, t);
    }
    for (uint8_t v : first) w.put(v, 8);
    return *this;
  }
  SoundStream& delta(size_t tree, uint32_t v) {
    // Trees are indexed in stream order. In 16-bit stereo that is left low, left high, right low,
    // right high, so the low and high bytes of one delta go to different trees.
    w.code(code_of(trees[tree], v));
    return *this;
  }
};

struct Decoded {
  SoundResult result;
  std::vector<uint8_t> bytes;
  SoundStreamFormat format;
};

// The workspace is one static buffer reused by every call. room sets the output size, and zero
// means exactly unpacked bytes. The stream is copied into a vector of its own size.
Decoded decode(const std::vector<uint8_t>& stream, uint32_t unpacked, size_t room = 0) {
  alignas(16) static uint8_t workspace[kSoundWorkspaceBytes];
  std::vector<uint8_t> exact(stream);
  Decoded d;
  // Every byte starts as kUntouched. When room is above unpacked, the bytes past U show whether
  // the decoder stopped at U.
  d.bytes.assign(room ? room : unpacked, kUntouched);
  d.result = decode_sound_part(exact.data(), exact.size(), unpacked, workspace, d.bytes.data(), &d.format);
  return d;
}

TEST(SkarnSoundPart, DataBitZeroWritesNothing) {
  BitWriter w;
  w.put(0b110, 3);  // data 0: the stereo and size bits after it are never read
  Decoded d = decode(w.bytes(), 8);
  EXPECT_EQ(d.result, SoundResult::kNoSound);
  EXPECT_EQ(d.bytes, std::vector<uint8_t>(8, kUntouched));
  EXPECT_FALSE(d.format.has_data);
  // An empty stream also counts as no sound.
  EXPECT_EQ(decode({}, 8).result, SoundResult::kNoSound);
}

TEST(SkarnSoundPart, DecodesEachFormat) {
  struct Case {
    const char* name;
    SoundStream stream;
    std::function<void(SoundStream&)> codes;
    uint32_t unpacked;
    std::vector<uint8_t> expected;
  };
  const Codes one_or_two = {{"0", 1}, {"1", 2}};
  // Trace of the wrap case: 254, then +1 gives 255, +2 gives 257, which wraps to 1, and +1 gives
  // 2. In the carry case the first frame {0x00, 0xFF} is the sample 0x00FF, output low byte first
  // as 0xFF, 0x00. The low delta 1 wraps it to 0x00 and carries into the high byte, giving 0x00,
  // 0x01. Single-leaf trees need no codes, and once the codes run out the bits read as zeros,
  // which select the leaf "0".
  Case cases[] = {
      {"8-bit mono, one leaf of 0, first sample 128", SoundStream(false, false, {single_leaf(0)}, {128}),
       [](SoundStream&) {}, 6, std::vector<uint8_t>(6, 128)},
      {"8-bit mono wraps around", SoundStream(false, false, {one_or_two}, {254}),
       [](SoundStream& s) { s.delta(0, 1).delta(0, 2).delta(0, 1); }, 4, {254, 255, 1, 2}},
      {"16-bit mono carries into the high byte", SoundStream(false, true, {single_leaf(1), single_leaf(0)}, {0x00, 0xFF}),
       [](SoundStream&) {}, 6, {0xFF, 0x00, 0x00, 0x01, 0x01, 0x01}},
      {"16-bit mono: -1 is 255, 255; 0xFFFF + 1 wraps to 0",
       SoundStream(false, true, {Codes{{"0", 255}, {"1", 1}}, Codes{{"0", 255}, {"1", 0}}}, {0x00, 0x00}),
       [](SoundStream& s) { s.delta(0, 255).delta(1, 255).delta(0, 1).delta(1, 0); }, 6, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
      {"8-bit stereo: right then left first, left then right after",
       SoundStream(true, false, {single_leaf(1), single_leaf(255)}, {10, 20}), [](SoundStream&) {}, 6,
       {20, 10, 21, 9, 22, 8}},
      {"16-bit stereo: trees left low, left high, right low, right high",
       SoundStream(true, true, {one_or_two, single_leaf(0), Codes{{"0", 16}, {"1", 32}}, single_leaf(1)},
                   {0x12, 0x34, 0x56, 0x78}),
       [](SoundStream& s) { s.delta(0, 2).delta(2, 32).delta(0, 1).delta(2, 16); }, 12,
       {0x78, 0x56, 0x34, 0x12, 0x7A, 0x56, 0x54, 0x13, 0x7B, 0x56, 0x64, 0x14}},
      {"a cut sample frame", SoundStream(true, true, {single_leaf(1), single_leaf(0), single_leaf(2), single_leaf(0)},
                                         {0, 0, 0, 0}),
       [](SoundStream&) {}, 7, {0, 0, 0, 0, 1, 0, 2}},
      {"fewer bytes than the first frame", SoundStream(true, true, {one_or_two, one_or_two, one_or_two, one_or_two},
                                                       {1, 2, 3, 4}),
       [](SoundStream&) {}, 1, {4}},
      {"codes run out: zero bits go on", SoundStream(false, false, {Codes{{"0", 1}, {"1", 5}}}, {100}),
       [](SoundStream& s) { s.delta(0, 5).delta(0, 5); }, 6, {100, 105, 110, 111, 112, 113}},
  };
  for (auto& c : cases) {
    c.stream.start();
    c.codes(c.stream);
    // Four spare bytes beyond U.
    Decoded d = decode(c.stream.w.bytes(), c.unpacked, c.unpacked + 4);
    EXPECT_EQ(d.result, SoundResult::kDecoded) << c.name;
    std::vector<uint8_t> expected = c.expected;
    expected.resize(c.unpacked + 4, kUntouched);  // nothing past U bytes
    EXPECT_EQ(d.bytes, expected) << c.name;
    EXPECT_EQ(d.format.stereo, c.stream.stereo) << c.name;
    EXPECT_EQ(d.format.sixteen_bit, c.stream.sixteen) << c.name;

    // The flag bit before each tree is read and ignored.
    SoundStream zero_flags(c.stream.stereo, c.stream.sixteen, c.stream.trees, c.stream.first);
    zero_flags.flag = 0;
    zero_flags.start();
    c.codes(zero_flags);
    EXPECT_EQ(decode(zero_flags.w.bytes(), c.unpacked, c.unpacked + 4).bytes, expected) << c.name << " (flags 0)";
  }
}

TEST(SkarnSoundPart, NothingWrittenForUZeroOrAMalformedTree) {
  SoundStream good(false, false, {single_leaf(3)}, {7});
  good.start();
  // A U of 0 gives no sound and writes nothing, even though the stream is valid.
  Decoded none = decode(good.w.bytes(), 0, 4);
  EXPECT_EQ(none.result, SoundResult::kNoSound);
  EXPECT_EQ(none.bytes, std::vector<uint8_t>(4, kUntouched));

  BitWriter closing;
  closing.put(0b111, 3);
  closing.bit(1);
  write_byte_tree(closing, single_leaf(0), 1);
  // A depth-8 flat tree with its first code split into two longer ones, giving one leaf more than
  // the flat tree has.
  Codes too_many = flat_tree(8);
  too_many.erase(flat_code(0, 8));
  too_many[flat_code(0, 8) + "0"] = 1;
  too_many[flat_code(0, 8) + "1"] = 2;
  BitWriter big;
  big.put(0b001, 3);
  big.bit(1);
  write_byte_tree(big, too_many);
  // Both streams are rejected as malformed, and no byte is written.
  for (const auto& stream : {closing.bytes(), big.bytes()}) {
    Decoded d = decode(stream, 16);
    EXPECT_EQ(d.result, SoundResult::kMalformed);
    EXPECT_EQ(d.bytes, std::vector<uint8_t>(16, kUntouched));
  }
}

TEST(SkarnSoundPart, RandomSixteenBitStereoSurvivesFlatTrees) {
  std::mt19937 rng(710);
  std::vector<int16_t> samples(2 * 300);
  for (auto& s : samples) s = static_cast<int16_t>(rng());
  // The first frame goes in as right high, right low, left high, left low. That is the reverse of
  // the little-endian, left-then-right order the output uses.
  SoundStream s(true, true, {flat_tree(8), flat_tree(8), flat_tree(8), flat_tree(8)},
                {static_cast<uint8_t>(samples[1] >> 8), static_cast<uint8_t>(samples[1]), static_cast<uint8_t>(samples[0] >> 8),
                 static_cast<uint8_t>(samples[0])});
  s.start();
  for (size_t f = 1; f < samples.size() / 2; ++f)
    for (int c = 0; c < 2; ++c) {
      // The uint16_t cast takes the difference modulo 65536, so the decoder's wrap-around restores
      // the sample. The low byte goes to the channel's low tree and the high byte to its high
      // tree. With flat 8-bit trees every byte value has a code.
      const uint16_t d = static_cast<uint16_t>(samples[2 * f + c] - samples[2 * (f - 1) + c]);
      s.delta(2 * c, d & 0xFF).delta(2 * c + 1, d >> 8);
    }
  // 300 frames of two 16-bit samples make 1200 bytes.
  Decoded d = decode(s.w.bytes(), static_cast<uint32_t>(samples.size() * 2));
  ASSERT_EQ(d.result, SoundResult::kDecoded);
  std::vector<uint8_t> expected(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    // Each sample is expected little-endian, left then right within a frame.
    expected[2 * i] = static_cast<uint8_t>(samples[i]);
    expected[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
  }
  EXPECT_EQ(d.bytes, expected);
}

}  // namespace
