// Media types and format blocks into picture and sound geometry, the sink's type check, and the
// timing rules (frame count, rate, target times, sound length).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vidkit/input/platform/media_types/frame_timing.h"
#include "vidkit/input/platform/media_types/media_types.h"

namespace {

using namespace vidkit::media;

// Writes v as four little-endian bytes starting at `at`. b must already hold at + 4 bytes, because
// nothing here grows it or checks its size.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
// The two-byte little-endian counterpart of put32, with the same size precondition.
void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}

// A video-info block: frame time, bitmap header, and `colours` table entries after it.
std::vector<uint8_t> video_info(int32_t width, int32_t height, uint16_t bits, uint32_t image_size = 0,
                                int64_t frame_time = 666667, uint32_t colours = 0, uint32_t colours_used = 0) {
  // Zero-filled, so every header field not written below reads as 0. The colour table starts right
  // at kVideoInfoSize, 4 bytes an entry.
  std::vector<uint8_t> b(kVideoInfoSize + colours * 4, 0);
  // The 64-bit frame time goes out as its low half at offset 40 and its high half at 44; 666667
  // leaves the high half 0.
  put32(b, 40, uint32_t(frame_time));
  put32(b, 44, uint32_t(uint64_t(frame_time) >> 32));
  // The bitmap header begins at 48 with its own size, 40. Width, height, planes (1), bit depth,
  // image size and colours used follow at the offsets below.
  put32(b, 48, 40);
  put32(b, 52, uint32_t(width));
  put32(b, 56, uint32_t(height));
  put16(b, 60, 1);
  put16(b, 62, bits);
  put32(b, 68, image_size);
  put32(b, 80, colours_used);
  // Each entry is written blue, green, red, reserved, with the values i, 2i and 3i, so a read
  // entry can be checked against its index: entry 10 is 10, 20, 30.
  for (uint32_t i = 0; i < colours; ++i) {
    b[kVideoInfoSize + 4 * i] = uint8_t(i);          // blue
    b[kVideoInfoSize + 4 * i + 1] = uint8_t(2 * i);  // green
    b[kVideoInfoSize + 4 * i + 2] = uint8_t(3 * i);  // red
    b[kVideoInfoSize + 4 * i + 3] = 0x55;            // reserved byte: never carried over
  }
  return b;
}

// The view only points into block, so block must outlive every use of the returned view.
MediaTypeView video_type(const Guid& subtype, const std::vector<uint8_t>& block) {
  MediaTypeView t;
  t.major_type = kMajorVideo;
  t.subtype = subtype;
  t.format_type = kFormatVideoInfo;
  t.format = block.data();
  t.format_size = block.size();
  return t;
}

// memcmp against raw bytes checks how each identifier lies in memory, not just that two constants
// are equal. Only the first 8 bytes of the 24-bit subtype are pinned.
TEST(MediaTypes, IdentifiersLieInMemoryAsTheFrameworkStoresThem) {
  const uint8_t video[16] = {'v', 'i', 'd', 's', 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  EXPECT_EQ(std::memcmp(kMajorVideo.bytes, video, 16), 0);
  const uint8_t rgb24[8] = {0x7D, 0xEB, 0x36, 0xE4, 0x4F, 0x52, 0xCE, 0x11};
  EXPECT_EQ(std::memcmp(kSubtypeRgb24.bytes, rgb24, 8), 0);
  EXPECT_TRUE(Guid{}.is_null());
  EXPECT_FALSE(kSubtypePcm.is_null());
}

// row_bytes is width times bits rounded up to a whole 4-byte step. For example, 24 bits at width 5
// is 15 bytes, which becomes 16; 1 bit at width 33 is 5 bytes, which becomes 8; 4 bits at width 3
// is 2 bytes, which becomes 4.
TEST(MediaTypes, EveryAcceptedSubtypeGivesItsDepthRowStepAndAlpha) {
  struct Case {
    const Guid* subtype;
    uint16_t bits;
    int32_t width;
    uint32_t delivered_bits;
    uint32_t row_bytes;
    bool alpha;
  } cases[] = {
      {&kSubtypeRgb1, 1, 7, 1, 4, false},       // 7 pixels need a byte: never a row of 0 bytes
      {&kSubtypeRgb1, 1, 33, 1, 8, false},
      {&kSubtypeRgb4, 4, 3, 4, 4, false},
      {&kSubtypeRgb8, 8, 5, 8, 8, false},
      {&kSubtypeRgb565, 16, 3, 16, 8, false},
      {&kSubtypeRgb555, 16, 2, 16, 4, false},
      {&kSubtypeRgb24, 24, 3, 24, 12, false},
      {&kSubtypeRgb24, 24, 5, 24, 16, false},
      {&kSubtypeRgb32, 32, 3, 32, 12, false},
      {&kSubtypeArgb32, 32, 3, 32, 12, true},
  };
  // Height 6 is positive, so every case is bottom-up, and image size 0 in the block makes
  // image_bytes equal to row_bytes times 6.
  for (const Case& c : cases) {
    std::vector<uint8_t> block = video_info(c.width, 6, c.bits);
    PictureFormat f;
    ASSERT_TRUE(read_picture_format(video_type(*c.subtype, block), &f)) << c.bits << " bits, width " << c.width;
    EXPECT_EQ(f.bits, c.delivered_bits);
    EXPECT_EQ(f.row_bytes, c.row_bytes) << c.bits << " bits, width " << c.width;
    EXPECT_EQ(f.image_bytes, c.row_bytes * 6);
    EXPECT_EQ(f.has_alpha, c.alpha);
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, 6);
    EXPECT_TRUE(f.bottom_up);
    // A bottom-up picture steps by minus the row size, so moving to the next shown row goes back
    // in memory.
    EXPECT_EQ(f.row_step(), -int32_t(c.row_bytes));
    EXPECT_EQ(f.average_frame_time, 666667);
  }
}

// An image size of 160 over 4 rows gives 40 bytes a row, which covers the 30 that 10 pixels of 3
// bytes need, so 40 is taken. An image size of 80 gives 20, too few, so the computed 30 rounded up
// to 32 is used instead.
TEST(MediaTypes, RowStepComesFromTheImageSizeOnlyWhenThatHoldsEveryRow) {
  PictureFormat f;
  std::vector<uint8_t> padded = video_info(10, 4, 24, 4 * 40);  // rows padded to 40 bytes
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb24, padded), &f));
  EXPECT_EQ(f.row_bytes, 40u);
  std::vector<uint8_t> too_small = video_info(10, 4, 24, 4 * 20);  // 20 < 30 bytes a row needs
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb24, too_small), &f));
  EXPECT_EQ(f.row_bytes, 32u);
  // A negative height marks a top-down picture: the height is kept as its magnitude and the step
  // becomes positive.
  std::vector<uint8_t> top_down = video_info(10, -4, 24);
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb24, top_down), &f));
  EXPECT_FALSE(f.bottom_up);
  EXPECT_EQ(f.height, 4);
  EXPECT_EQ(f.row_step(), 32);
}

// Entries keep the block's byte order, so index 0 holds the blue value i and index 2 the red value
// 3i. The fourth byte is 0 rather than the block's 0x55.
TEST(MediaTypes, IndexedPicturesTakeTheBlocksColoursOrAGreyRamp) {
  PictureFormat f;
  std::vector<uint8_t> with_table = video_info(4, 4, 8, 0, 666667, 256);
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb8, with_table), &f));
  EXPECT_EQ(f.palette[10][0], 10);
  EXPECT_EQ(f.palette[10][1], 20);
  EXPECT_EQ(f.palette[10][2], 30);
  EXPECT_EQ(f.palette[10][3], 0);

  // With colours_used 16 only 16 entries are read: entry 15 has red 45 (3 times 15) and entry 16
  // stays 0.
  std::vector<uint8_t> short_table = video_info(4, 4, 8, 0, 666667, 16, 16);  // 16 colours used
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb8, short_table), &f));
  EXPECT_EQ(f.palette[15][2], 45);
  EXPECT_EQ(f.palette[16][2], 0);

  // With no table, a 4-bit picture gets 16 grey levels 17 apart, from 0 to 255, so entry i holds i
  // times 17 in each channel.
  std::vector<uint8_t> no_table = video_info(4, 4, 4);
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb4, no_table), &f));
  for (int i : {0, 5, 15}) {
    EXPECT_EQ(f.palette[i][0], i * 17);
    EXPECT_EQ(f.palette[i][2], i * 17);
  }
  // A 1-bit picture without a table gets black and white.
  std::vector<uint8_t> one_bit = video_info(8, 1, 1);
  ASSERT_TRUE(read_picture_format(video_type(kSubtypeRgb1, one_bit), &f));
  EXPECT_EQ(f.palette[0][1], 0);
  EXPECT_EQ(f.palette[1][1], 255);
}

// good has no colour table, so dropping one byte leaves it just under kVideoInfoSize.
TEST(MediaTypes, PictureTypesTheReaderCannotTakeAreRefused) {
  PictureFormat f;
  std::vector<uint8_t> good = video_info(8, 8, 24);
  std::vector<uint8_t> short_block(good.begin(), good.end() - 1);
  EXPECT_FALSE(read_picture_format(video_type(kSubtypeRgb24, short_block), &f));
  MediaTypeView null_block = video_type(kSubtypeRgb24, good);
  null_block.format = nullptr;
  EXPECT_FALSE(read_picture_format(null_block, &f));
  // A 32-bit header under the 24-bit subtype is refused, because depth and subtype must agree.
  std::vector<uint8_t> bits_disagree = video_info(8, 8, 32);
  EXPECT_FALSE(read_picture_format(video_type(kSubtypeRgb24, bits_disagree), &f));
  for (int32_t width : {0, -3, kLargestPictureSide + 1}) {
    std::vector<uint8_t> b = video_info(width, 8, 24);
    EXPECT_FALSE(read_picture_format(video_type(kSubtypeRgb24, b), &f)) << width;
  }
  // Negative heights are otherwise allowed as top-down, so the side limit is checked for both
  // signs.
  for (int32_t height : {0, kLargestPictureSide + 1, -kLargestPictureSide - 1}) {
    std::vector<uint8_t> b = video_info(8, height, 24);
    EXPECT_FALSE(read_picture_format(video_type(kSubtypeRgb24, b), &f)) << height;
  }
  // Rows padded past 1 GiB of picture.
  std::vector<uint8_t> huge = video_info(kLargestPictureSide, kLargestPictureSide, 32, kLargestPictureSide * 65540u);
  EXPECT_FALSE(read_picture_format(video_type(kSubtypeRgb32, huge), &f));
  // An image size near the 32-bit limit for an 8 by 8 picture is refused rather than read as a
  // huge row size.
  std::vector<uint8_t> image_size_too_big = video_info(8, 8, 24, 0xFFFFFFF0u);
  EXPECT_FALSE(read_picture_format(video_type(kSubtypeRgb24, image_size_too_big), &f));
  // The same good block under another format type, a sound subtype or the sound major type is
  // refused each time, so each of those fields is checked.
  MediaTypeView wrong_format = video_type(kSubtypeRgb24, good);
  wrong_format.format_type = kFormatVideoInfo2;
  EXPECT_FALSE(read_picture_format(wrong_format, &f));
  EXPECT_FALSE(read_picture_format(video_type(kSubtypePcm, good), &f));
  MediaTypeView audio = video_type(kSubtypeRgb24, good);
  audio.major_type = kMajorAudio;
  EXPECT_FALSE(read_picture_format(audio, &f));
}

// Only the low half of the frame time at offset 40 is set. The block is kVideoInfo2Size long,
// enough for all four format types. The major type and subtype are left default, since only the
// format type and size are read.
TEST(MediaTypes, AverageFrameTimeFromEveryVideoBlockThatCarriesOne) {
  std::vector<uint8_t> block(kVideoInfo2Size, 0);
  put32(block, 40, 400000);
  MediaTypeView t;
  t.format = block.data();
  for (const Guid* type : {&kFormatVideoInfo, &kFormatVideoInfo2, &kFormatMpegVideo, &kFormatMpeg2Video}) {
    t.format_type = *type;
    t.format_size = block.size();
    EXPECT_EQ(read_average_frame_time(t), 400000);
  }
  // One byte short of its own block size, the type yields 0, the same as a sound format type that
  // carries no frame time.
  t.format_type = kFormatVideoInfo2;
  t.format_size = kVideoInfo2Size - 1;
  EXPECT_EQ(read_average_frame_time(t), 0);
  t.format_type = kFormatWaveFormatEx;
  t.format_size = block.size();
  EXPECT_EQ(read_average_frame_time(t), 0);
}

// Builds a sound block of tag, channels, rate, byte rate, block alignment and bits. block_align -1
// means channels times bits over 8, and a size below 18 cuts the trailing bytes off.
std::vector<uint8_t> wave(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, size_t size = 18,
                          int block_align = -1) {
  std::vector<uint8_t> b(size < 18 ? 18 : size, 0);
  put16(b, 0, tag);
  put16(b, 2, channels);
  put32(b, 4, rate);
  // The byte rate is computed in 32 bits: stereo 16-bit at 22050 gives 88200.
  put32(b, 8, rate * channels * bits / 8);
  put16(b, 12, uint16_t(block_align < 0 ? channels * bits / 8 : block_align));
  put16(b, 14, bits);
  // Resizing to 16 drops the two trailing zero bytes; 15 also cuts into the bits field.
  b.resize(size);
  return b;
}

// The refused rows are: 15 bytes, 24 bits, 3 or 0 channels, rate 0, tag 3, and a block alignment
// of 2 where stereo 16-bit needs 4.
TEST(MediaTypes, SoundTypesArePlainPcmOfEightOrSixteenBitsOneOrTwoChannels) {
  struct Case {
    std::vector<uint8_t> block;
    bool accepted;
  } cases[] = {
      {wave(1, 2, 22050, 16), true},
      {wave(1, 1, 8000, 8, 16), true},  // the 16-byte PCM form
      {wave(1, 1, 8000, 8, 15), false},
      {wave(1, 2, 44100, 24), false},
      {wave(1, 3, 44100, 16), false},
      {wave(1, 0, 44100, 16), false},
      {wave(1, 2, 0, 16), false},
      {wave(3, 2, 44100, 16), false},
      {wave(1, 2, 44100, 16, 18, 2), false},  // block alignment that is not a sample frame
  };
  for (const Case& c : cases) {
    MediaTypeView t;
    t.major_type = kMajorAudio;
    t.subtype = kSubtypePcm;
    t.format_type = kFormatWaveFormatEx;
    t.format = c.block.data();
    t.format_size = c.block.size();
    SoundFormat f;
    // &c - cases gives the index of the failing row.
    EXPECT_EQ(read_sound_format(t, &f), c.accepted) << &c - cases;
    if (c.accepted) {
      EXPECT_EQ(f.block_bytes(), f.channels * f.bits / 8);
    }
  }
  std::vector<uint8_t> good = wave(1, 2, 22050, 16);
  // Aggregate order is major type, subtype, format type, format pointer, format size.
  MediaTypeView t{kMajorAudio, kSubtypePcm, kFormatWaveFormatEx, good.data(), good.size()};
  SoundFormat f;
  ASSERT_TRUE(read_sound_format(t, &f));
  EXPECT_EQ(f.rate, 22050u);
  EXPECT_EQ(f.channels, 2u);
  EXPECT_EQ(f.bits, 16u);
  t.major_type = kMajorVideo;
  EXPECT_FALSE(read_sound_format(t, &f));
}

// A null subtype in an entry takes any subtype, but a null major type takes nothing, and format
// types must match exactly. The two blocks differ only in height, 8 against 9, which is enough for
// an entry with a block to refuse the other.
TEST(MediaTypes, TheSinksTypeCheckFollowsItsEntries) {
  std::vector<uint8_t> block = video_info(8, 8, 24), other = video_info(8, 9, 24);
  const MediaTypeView rgb24{kMajorVideo, kSubtypeRgb24, kFormatVideoInfo, block.data(), block.size()};
  const MediaTypeView rgb24_other{kMajorVideo, kSubtypeRgb24, kFormatVideoInfo, other.data(), other.size()};
  const MediaTypeView entry_plain{kMajorVideo, kSubtypeRgb24, kFormatVideoInfo, nullptr, 0};
  const MediaTypeView entry_any_subtype{kMajorVideo, Guid{}, kFormatVideoInfo, nullptr, 0};
  const MediaTypeView entry_null_major{Guid{}, Guid{}, Guid{}, nullptr, 0};
  const MediaTypeView entry_other_format{kMajorVideo, kSubtypeRgb24, kFormatVideoInfo2, nullptr, 0};
  const MediaTypeView entry_any_format{kMajorVideo, kSubtypeRgb24, Guid{}, nullptr, 0};
  struct Case {
    const MediaTypeView* entry;
    const MediaTypeView* proposed;
    bool accepted;
  } cases[] = {
      {&entry_plain, &rgb24, true},
      {&entry_any_subtype, &rgb24, true},
      {&entry_null_major, &rgb24, false},
      {&entry_other_format, &rgb24, false},
      {&entry_any_format, &rgb24, false},  // format types must be equal, zero or not
      {&rgb24, &rgb24, true},              // an entry with a block takes only itself
      {&rgb24, &rgb24_other, false},
  };
  for (const Case& c : cases) EXPECT_EQ(entry_accepts(*c.entry, *c.proposed), c.accepted) << &c - cases;

  // A block-less entry is offered with a null format type, even though the entry names one; an
  // entry with a block keeps its format type.
  MediaTypeView offered = offered_type(entry_plain);
  EXPECT_TRUE(offered.format_type.is_null());
  EXPECT_EQ(offered.subtype, kSubtypeRgb24);
  EXPECT_EQ(offered_type(rgb24).format_type, kFormatVideoInfo);
}

TEST(FrameTiming, FrameCountIsDurationTimesRateRoundedAtLeastOne) {
  // Ten frames of 1/15 s: the duration is 6666666 and the frame time 666667; truncating would
  // lose the last frame.
  MovieTiming t = movie_timing(666667, 6666666, -1);
  // 6666666 over 666667 is 9.99999 frames, rounded to 10.
  EXPECT_EQ(t.frame_count, 10u);
  EXPECT_EQ(t.rate_numerator, 10000000u);
  EXPECT_EQ(t.rate_denominator, 666667u);
  // The rate is 10000000 over the frame time, reduced by common factors. 400000 gives 25/1, while
  // 666667 shares no factor with 10000000 and stays as is.
  t = movie_timing(400000, 100000000, -1);
  EXPECT_EQ(t.rate_numerator, 25u);
  EXPECT_EQ(t.rate_denominator, 1u);
  EXPECT_EQ(t.frame_count, 250u);
  t = movie_timing(0, 0, -1);  // nothing known: 30000/1001 for one second
  EXPECT_EQ(t.rate_numerator, 30000u);
  EXPECT_EQ(t.rate_denominator, 1001u);
  EXPECT_EQ(t.duration, 10000000);
  EXPECT_EQ(t.frame_count, 30u);
  // 1000 over 400000 rounds to 0 frames and is raised to 1. A framework count of 77 replaces the
  // computed count, but a count of 0 still becomes 1.
  EXPECT_EQ(movie_timing(400000, 1000, -1).frame_count, 1u);
  EXPECT_EQ(movie_timing(400000, 1000, 77).frame_count, 77u);  // the framework counts frames
  EXPECT_EQ(movie_timing(400000, 1000, 0).frame_count, 1u);
  // Frame time 1 over the largest duration gives far more than 32 bits of frames and saturates.
  EXPECT_EQ(movie_timing(1, INT64_MAX, -1).frame_count, UINT32_MAX);
}

TEST(FrameTiming, TargetTimeIsTheLaterOfRateAndDurationShares) {
  MovieTiming t = movie_timing(666667, 6666666, -1);
  EXPECT_EQ(frame_target_time(0, t), 0);
  // For frame 6, the rate share is 6 times 666667 = 4000002 and the duration share is 6 tenths of
  // 6666666 = 3999999.6, so the larger rate share wins. Frame 2 likewise gives 1333334 against
  // 1333333.2.
  EXPECT_EQ(frame_target_time(6, t), 4000002);
  EXPECT_EQ(frame_target_time(2, t), 1333334);
  // A duration longer than count / rate: its share wins.
  MovieTiming longer = movie_timing(400000, 10000000, 20);
  // For frame 5, the rate share is 5 times 400000 = 2000000, but 5 twentieths of 10000000 is
  // 2500000, which wins.
  EXPECT_EQ(frame_target_time(5, longer), 2500000);
  // At the largest index the rate share is the larger, so the result equals that share computed
  // through multiply_divide.
  EXPECT_EQ(frame_target_time(UINT32_MAX, t), multiply_divide(int64_t(UINT32_MAX) * 666667, 1, 1, true));
}

// multiply_divide(a, b, c, round) returns a times b over c. For example, 2^40 times 2^40 over 2^50
// gives 2^30 even though the product needs 80 bits. Results beyond int64 saturate, rounding turns
// 3.5 into 4 where truncation gives 3, and a zero divisor gives 0.
TEST(FrameTiming, MultiplyDivideHasNoOverflowInBetween) {
  EXPECT_EQ(multiply_divide(INT64_MAX, 3, 3, false), INT64_MAX);
  EXPECT_EQ(multiply_divide(INT64_MAX, INT64_MAX, INT64_MAX, false), INT64_MAX);
  EXPECT_EQ(multiply_divide(int64_t(1) << 40, int64_t(1) << 40, int64_t(1) << 50, false), int64_t(1) << 30);
  EXPECT_EQ(multiply_divide(INT64_MAX, 2, 1, false), INT64_MAX);  // saturates
  EXPECT_EQ(multiply_divide(7, 1, 2, true), 4);
  EXPECT_EQ(multiply_divide(7, 1, 2, false), 3);
  EXPECT_EQ(multiply_divide(5, 5, 0, true), 0);
  // 9 times 10^18 over 7, truncated, is 1285714285714285714.
  EXPECT_EQ(multiply_divide(3000000000LL, 3000000000LL, 7, false), 1285714285714285714LL);
}

TEST(FrameTiming, SoundLengthFromTheDurationInWholeSampleFrames) {
  // Mono 16-bit at 22050 for one second is 22050 sample frames of 2 bytes, 44100 bytes.
  EXPECT_EQ(sound_length(1, 16, 22050, 10000000), 44100u);
  EXPECT_EQ(sound_length(2, 16, 22050, 6666666), 58800u);  // 14699.9985 sample frames: the last one kept
  // 22050 times 0.6666 s is 14698.53 sample frames, which becomes 14699; times 4 bytes, that is
  // 58796.
  EXPECT_EQ(sound_length(2, 16, 22050, 6666000), 58796u);
  // Thirty hours of stereo 16-bit at 48000 is 192000 bytes a second, over 2^34 bytes in all, so
  // the result must be 64-bit.
  EXPECT_EQ(sound_length(2, 16, 48000, int64_t(10000000) * 3600 * 30), uint64_t(192000) * 3600 * 30);
  // Zero channels give 0 bytes.
  EXPECT_EQ(sound_length(0, 16, 48000, 10000000), 0u);
}

}  // namespace
