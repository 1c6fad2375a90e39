// vidkit's build of the decoder: the feature word follows the detected one, the library profile
// copies whole rectangles with the 32-bit sets only, and turning MMX off selects the plain
// routines without changing a pixel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/display/frame_copy.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/vidkit.h"

namespace {

using zerva::DecoderProfile;

// Every test leaves the process in the library profile with every detected feature enabled.
class DecoderBuild : public ::testing::Test {
 protected:
  // Each test starts from vidkit's decoder build, and TearDown enables every bit with an empty
  // disable mask and restores the library profile, so a test that turns features off or switches
  // to the player profile leaves nothing behind for the next test.
  void SetUp() override { vidkit::start_decoder_build(); }
  void TearDown() override {
    // Enabling 0xFFFFFFFF gives back only the detected features, as the first test checks, so this
    // restores the detected word.
    ZervaControlPlatformFeatures(0xFFFFFFFFu, 0);
    zerva::set_decoder_profile(DecoderProfile::kLibrary);
  }
};

TEST_F(DecoderBuild, TheFeatureWordFollowsTheDetectedWord) {
  // The detected word must carry VIDKIT_CPU_DETECTED (bit 31), and a call with both masks 0 only
  // reads the current enabled word.
  const uint32_t detected = zerva::detected_cpu_features();
  ASSERT_TRUE(detected & VIDKIT_CPU_DETECTED);
  EXPECT_EQ(ZervaControlPlatformFeatures(0, 0), detected) << "the enabled word starts as the detected one";

  // Each step passes its enable and disable masks in one call and expects the word that call
  // returns.
  struct Step {
    const char* what;
    uint32_t enable, disable, expected;
  };
  const uint32_t mmx = VIDKIT_CPU_MMX, sse2 = VIDKIT_CPU_SSE2;
  // The steps run in order and each expectation builds on the state the previous step left. For
  // example, step 2 still lacks MMX because step 1 disabled it, and step 6 asks for ~detected
  // after step 5 left only bit 31, so nothing is added. Step 7 then yields MMX alone plus bit 31.
  const Step steps[] = {
      {"disabling MMX", 0, mmx, (detected & ~mmx) | VIDKIT_CPU_DETECTED},
      {"both masks 0 change nothing", 0, 0, (detected & ~mmx) | VIDKIT_CPU_DETECTED},
      {"enabling everything gives back only what was detected", 0xFFFFFFFFu, 0, detected},
      {"a feature in both masks ends disabled", sse2, sse2, (detected & ~sse2) | VIDKIT_CPU_DETECTED},
      {"disabling everything leaves bit 31", 0, 0xFFFFFFFFu, VIDKIT_CPU_DETECTED},
      {"a feature the processor lacks is never enabled", ~detected, 0, VIDKIT_CPU_DETECTED},
      {"enabling MMX again", mmx, 0, (detected & mmx) | VIDKIT_CPU_DETECTED},
  };
  for (const Step& step : steps)
    EXPECT_EQ(ZervaControlPlatformFeatures(step.enable, step.disable), step.expected) << step.what;
  // The word left by the last step, MMX and bit 31 only, must also be what the decoder reads.
  EXPECT_EQ(zerva::enabled_cpu_features(), (detected & mmx) | VIDKIT_CPU_DETECTED)
      << "the decoder's routines read the same word";
}

TEST_F(DecoderBuild, OnlyTheFourThirtyTwoBitConverterSetsExist) {
  const uint32_t cpu = zerva::detected_cpu_features();
  const uint32_t no_mmx = cpu & ~zerva::kCpuMmx;
  // Codes 0 to 15, each with and without alpha, are looked up with the same feature word under
  // both profiles, switching the profile between the two calls.
  for (uint32_t code = 0; code < 16; ++code) {
    for (bool alpha : {false, true}) {
      SCOPED_TRACE("pixel format code " + std::to_string(code) + (alpha ? " with alpha" : ""));
      zerva::set_decoder_profile(DecoderProfile::kPlayer);
      const char* player = zerva::converter_name(code, alpha, cpu);
      zerva::set_decoder_profile(DecoderProfile::kLibrary);
      const char* library = zerva::converter_name(code, alpha, cpu);
      // Codes outside 3 to 6 have a player converter but none in the library profile.
      if (code < 3 || code > 6) {
        EXPECT_NE(player, nullptr);
        EXPECT_EQ(library, nullptr);
        continue;
      }
      // The same routines as the player's 24/32-bit sets, under their 32-bit names.
      ASSERT_NE(library, nullptr);
      std::string expected = player;
      // For example a player name containing "24/32-bit" becomes the same name with "32-bit"
      // there; 9 is the length of "24/32-bit".
      if (size_t at = expected.find("24/32-bit"); at != std::string::npos) expected.replace(at, 9, "32-bit");
      EXPECT_EQ(library, expected);
      // Without MMX the vector sets step aside, whatever the other bits say.
      EXPECT_EQ(std::string(zerva::converter_name(code, alpha, no_mmx)).rfind("plain 32-bit", 0), 0u);
    }
  }
}

// A small movie of the test sequence: frame 2 equals frame 1 except one 16 x 16 area, so the
// player's copy would convert only that area.
std::vector<uint8_t> movie_with_one_changed_area(uint32_t width, uint32_t height, bool alpha) {
  // A quality of 90 and a key interval of 30 over three frames.
  zrvenc::EncoderSettings settings{.width = width, .height = height, .quality = 90, .key_interval = 30, .alpha = alpha};
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(5, width, height);
  // The fill before the second frame stays in the picture, so frames 2 and 3 share the changed 16
  // x 16 area at (16, 16).
  for (int n = 0; n < 3; ++n) {
    if (n == 1) picture.fill_rect(16, 16, 16, 16, 0xFF20C040u);
    zrvenc::FrameSpec frame;
    // encode returns an empty string on success; the picture is read with a stride of width * 4
    // bytes.
    EXPECT_EQ(encoder.encode(picture.bytes.data(), size_t{width} * 4, &frame), "");
    movie.frames.push_back(std::move(frame));
  }
  return zrvenc::write_movie(movie);
}

using MoviePointer = std::unique_ptr<ZervaMovie, void (*)(ZervaMovie*)>;

// The alpha flag is added only when asked, and the pointer closes the movie with ZervaClose.
MoviePointer open_in_memory(const std::vector<uint8_t>& bytes, bool alpha) {
  return MoviePointer(vidkit::open_zerva_movie(reinterpret_cast<const char*>(bytes.data()),
                                               kZervaInMemory | (alpha ? kZervaAlpha : 0)),
                      ZervaClose);
}

TEST_F(DecoderBuild, AMovieDecodesToWholeThirtyTwoBitPictures) {
  const uint32_t width = 96, height = 64;
  const std::vector<uint8_t> bytes = movie_with_one_changed_area(width, height, true);
  MoviePointer movie = open_in_memory(bytes, true);
  ASSERT_NE(movie, nullptr) << ZervaGetError();
  // For 96 x 64 the pitch is 384 bytes and each buffer holds 384 * 64 = 24576 bytes.
  const int32_t pitch = int32_t(width) * 4;
  std::vector<uint8_t> library(size_t(pitch) * height), player(library.size()), player_plain(library.size()),
      plain(library.size());
  for (uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE("frame " + std::to_string(n));
    ASSERT_EQ(ZervaDecodeFrame(movie.get()), 0u);
    // The player's copies of the whole picture are the references: with every routine, and
    // with the plain routines alone.
    zerva::set_decoder_profile(DecoderProfile::kPlayer);
    // The buffer is zeroed before each copy, so any byte the copy skips stays 0 and shows up in
    // the comparison.
    auto player_copy = [&](std::vector<uint8_t>& out) {
      std::fill(out.begin(), out.end(), 0);
      return ZervaCopyFrame(movie.get(), out.data(), pitch, height, 0, 0, 0, 0, int32_t(width), int32_t(height),
                            zerva::kFormatBgra | zerva::kCopyWholeRectangle);
    };
    ASSERT_EQ(player_copy(player), 0u);
    // With every feature disabled the player copy uses the plain routines; everything is enabled
    // again before the library copies.
    ZervaControlPlatformFeatures(0, 0xFFFFFFFFu);
    ASSERT_EQ(player_copy(player_plain), 0u);
    ZervaControlPlatformFeatures(0xFFFFFFFFu, 0);
    // The library converts everything into a fresh buffer, even where frame 2 did not change.
    zerva::set_decoder_profile(DecoderProfile::kLibrary);
    std::fill(library.begin(), library.end(), 0);
    // A library copy at (0, 0) in BGRA must equal the player's whole-rectangle copy byte for byte.
    ASSERT_TRUE(vidkit::copy_zerva_frame(movie.get(), library.data(), pitch, height, 0, 0, zerva::kFormatBgra));
    EXPECT_TRUE(library == player);
    // Without MMX the library takes the plain routines, though SSE2 is still enabled.
    ZervaControlPlatformFeatures(0, VIDKIT_CPU_MMX);
    std::fill(plain.begin(), plain.end(), 0);
    ASSERT_TRUE(vidkit::copy_zerva_frame(movie.get(), plain.data(), pitch, height, 0, 0, zerva::kFormatBgra));
    EXPECT_TRUE(plain == player_plain);
    ZervaControlPlatformFeatures(VIDKIT_CPU_MMX, 0);
    // Moves to the next frame, which the top of the loop decodes.
    ZervaNextFrame(movie.get());
  }
}

TEST_F(DecoderBuild, ThePlayersPartialCopyDoesNotExistInTheLibrary) {
  const uint32_t width = 128, height = 96;
  const std::vector<uint8_t> bytes = movie_with_one_changed_area(width, height, false);
  const int32_t pitch = int32_t(width) * 4;
  // Each call opens a fresh movie under the given profile, decodes frames 1 and 2 in turn and
  // copies only the second into a zeroed buffer.
  auto copy_second_frame = [&](DecoderProfile profile) {
    zerva::set_decoder_profile(profile);
    MoviePointer movie(ZervaOpen(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory), ZervaClose);
    EXPECT_NE(movie, nullptr);
    std::vector<uint8_t> out(size_t(pitch) * height, 0);
    ZervaDecodeFrame(movie.get());
    ZervaNextFrame(movie.get());
    ZervaDecodeFrame(movie.get());
    ZervaCopyFrame(movie.get(), out.data(), pitch, height, 0, 0, 0, 0, int32_t(width), int32_t(height),
                   zerva::kFormatBgr0);
    size_t untouched = 0;
    // Counts pixels whose first three bytes are still 0; the fourth byte is not checked in this
    // format.
    for (size_t i = 0; i < out.size(); i += 4) untouched += out[i] == 0 && out[i + 1] == 0 && out[i + 2] == 0;
    return untouched;
  };
  // For 128 x 96 the player must leave more than 6144 of 12288 pixels untouched.
  EXPECT_GT(copy_second_frame(DecoderProfile::kPlayer), size_t{width} * height / 2)
      << "the fixture must make the player copy only the changed area";
  // The library profile writes the whole second picture, so no pixel keeps its three zero bytes.
  EXPECT_EQ(copy_second_frame(DecoderProfile::kLibrary), 0u);
}

TEST_F(DecoderBuild, CopiesWithoutAConverterSetWriteNothingAndFail) {
  const std::vector<uint8_t> bytes = movie_with_one_changed_area(32, 32, false);
  MoviePointer movie = open_in_memory(bytes, false);
  ASSERT_NE(movie, nullptr) << ZervaGetError();
  ASSERT_EQ(ZervaDecodeFrame(movie.get()), 0u);
  // These are exactly the codes the converter test found without a library set.
  for (uint32_t code : {0u, 1u, 2u, 7u, 8u, 9u, 10u, 11u, 12u, 13u, 14u, 15u}) {
    // The buffer is twice the picture size and filled with 0xA5, so a write anywhere in it, even
    // past the picture, is caught.
    std::vector<uint8_t> out(32 * 32 * 4 * 2, 0xA5);
    EXPECT_FALSE(vidkit::copy_zerva_frame(movie.get(), out.data(), 32 * 4, 32, 0, 0, code)) << "code " << code;
    EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 0xA5)) << "code " << code;
  }
  std::vector<uint8_t> out(32 * 32 * 4, 0);
  // The whole-picture flag combined with BGRA still succeeds.
  EXPECT_TRUE(vidkit::copy_zerva_frame(movie.get(), out.data(), 32 * 4, 32, 0, 0,
                                       zerva::kFormatBgra | zerva::kCopyWholeRectangle))
      << "the whole-picture flag is accepted";
  // A null movie makes the copy fail.
  EXPECT_FALSE(vidkit::copy_zerva_frame(nullptr, out.data(), 32 * 4, 32, 0, 0, zerva::kFormatBgra));
}

TEST_F(DecoderBuild, TheExportedClockAdvancesInMilliseconds) {
  const uint32_t before = QELTimerRead();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Unsigned subtraction keeps the difference right even if the counter wraps between the two
  // reads.
  const uint32_t elapsed = QELTimerRead() - before;
  // A 30 ms sleep must read as at least 25, which allows for a coarse timer; the 5000 ceiling
  // rejects a clock running in smaller units.
  EXPECT_GE(elapsed, 25u);
  EXPECT_LT(elapsed, 5000u);
}

}  // namespace
