// The native frame-codec table: the built-in decoders and nothing more, no compressors, no dialog.
#include <gtest/gtest.h>

#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/input/platform/avi_layer_start.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::avi;

// Packs the first character into the lowest byte: fourcc('m','r','l','e') has 'm' in bits 0-7 and
// 'e' in bits 24-31.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// A 32 x 16 picture format; depths of 8 or less get a full palette count, 2 entries at 1 bit and
// 256 at 8, though the colours themselves are not set.
BitmapFormat picture_format(uint16_t bits, uint32_t compression) {
  BitmapFormat format;
  format.width = 32;
  format.height = 16;
  format.bit_count = bits;
  format.compression = compression;
  format.size_image = uint32_t(dib_row_bytes(32, bits) * 16);
  if (bits <= 8) format.colour_count = format.colours_used = 1u << bits;
  if (compression == kBiBitfields) {
    // A bitfields format carries its three masks in the colour slots: red 5 bits, green 6, blue 5.
    format.colours[0] = 0xF800, format.colours[1] = 0x07E0, format.colours[2] = 0x001F;
    format.colour_count = 3;
  }
  return format;
}

TEST(NativeCodecs, NoCompressorIsOfferedAndNoPresetButUncompressedIsTaken) {
  const FrameCodecOps& codecs = platform_frame_codecs();
  CompressorChoice choice{fourcc('m', 'r', 'l', 'e'), 5000, 10};
  // Natively there is no dialog, so choosing fails at once, even with a null owner.
  EXPECT_EQ(codecs.choose_compressor(nullptr, &choice), ChoiceResult::kFailed);
  EXPECT_EQ(choice.handler, fourcc('m', 'r', 'l', 'e')) << "the choice is left alone";
  for (uint32_t handler : {fourcc('m', 'r', 'l', 'e'), fourcc('m', 's', 'v', 'c'), fourcc('c', 'v', 'i', 'd'), 0u}) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{24}}) {
      BitmapFormat stored;
      // Every named compressor, and handler 0 too, must be refused at both depths.
      EXPECT_EQ(codecs.open_compressor({handler, -1, 0}, picture_format(bits, kBiRgb), &stored), nullptr)
          << "handler " << handler << ", " << bits << " bits";
    }
  }
}

TEST(NativeCodecs, DecodesExactlyWhatTheBuiltInDecodersTake) {
  struct Case {
    uint16_t bits;
    uint32_t compression;
  };
  const Case cases[] = {
      {1, kBiRgb},  {4, kBiRgb},       {8, kBiRgb},       {16, kBiRgb},      {24, kBiRgb},
      {32, kBiRgb}, {16, kBiBitfields}, {32, kBiBitfields}, {8, kBiRle8},      {4, kBiRle4},
      {8, fourcc('m', 'r', 'l', 'e')},  {16, fourcc('m', 's', 'v', 'c')},      {24, fourcc('c', 'v', 'i', 'd')},
      {12, fourcc('I', '4', '2', '0')}, {16, fourcc('Y', 'U', 'Y', '2')},
  };
  const FrameCodecOps& platform = platform_frame_codecs();
  const FrameCodecOps& builtin = builtin_frame_codecs();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, compression " << c.compression);
    BitmapFormat stored = picture_format(c.bits, c.compression);
    BitmapFormat from_platform, from_builtin;
    FrameDecoder* by_platform = platform.open_decoder(stored, &from_platform);
    FrameDecoder* by_builtin = builtin.open_decoder(stored, &from_builtin);
    // The platform table must accept exactly the formats the built-in table accepts, case by case.
    EXPECT_EQ(by_platform != nullptr, by_builtin != nullptr);
    if (c.compression == kBiRgb && c.bits == 24) {
      EXPECT_NE(by_platform, nullptr) << "uncompressed frames always decode";
    }
    // Fourcc codes are numbers far above kBiBitfields, so this picks out the cases only a system
    // codec could serve.
    if (c.compression > kBiBitfields) {
      EXPECT_EQ(by_platform, nullptr) << "no platform codecs natively";
    }
    if (by_platform) {
      // Where both open, they must agree on the output depth.
      EXPECT_EQ(from_platform.bit_count, from_builtin.bit_count);
      platform.close_decoder(by_platform);
    }
    if (by_builtin) builtin.close_decoder(by_builtin);
  }
}

TEST(NativeCodecs, QelAviInitOnlyStartsTheLayer) {
  // Called twice: the second call must do no harm.
  QELAVIInit();
  QELAVIInit();
  EXPECT_TRUE(avi_layer_started());
}

}  // namespace
