// Packets stored unchanged as the audio parts of a Skarn movie, one per frame, with the track
// descriptor that names their coding, and read back through the sound reader (the Skarn movie
// reader underneath): the sound that went in comes out.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "skarn_builder.h"
#include "test_sound.h"
#include "vidkit/input/sound/sfile_state.h"
#include "writer_fixture.h"

namespace {

namespace cs = vidkit::compressed_sound;
namespace sb = skarn_builder;

TEST(CSFilePacketsInSkarnMovies, ReadBackThroughTheSoundReader) {
  const struct {
    const char* what;
    int32_t quality;
    uint32_t descriptor_coding;
  } cases[] = {
      {"Skarn coding, lossless", 0, 0x80000000u},
      {"Zerva coding, alternative transform", 104, 0x84000000u},
      {"Zerva coding, standard transform", 204, 0x88000000u},
  };
  // 22050 × 4 / 10 gives 8820 bytes, 100 ms of 16-bit stereo a frame, so the input is 12 × 8820 /
  // 4 = 26460 sample frames.
  constexpr uint32_t kRate = 22050, kFrames = 12;
  constexpr uint32_t kFrameBytes = kRate * 4 / 10;  // 100 ms a frame, 16-bit stereo
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    writer_fixture::Fixture fx;
    std::vector<uint8_t> input = test_sound::music(kFrames * kFrameBytes / 4, kRate, 16, 2);
    CSFile* writer = fx.open(test_sound::wave(kRate, 16, 2, input), {.quality = c.quality});
    ASSERT_NE(writer, nullptr);

    sb::Movie movie;
    movie.frame_count = kFrames;
    movie.frame_rate = 100;
    // The descriptor joins the coding bits each case names with the rate in its low bits.
    movie.track_descriptors[0] = c.descriptor_coding | 0x30000000u | kRate;
    for (uint32_t f = 0; f < kFrames; ++f) {
      // The position before the packet marks where its bytes start in the output file.
      const uint64_t start = QELFileGetPos(fx.out);
      cs::put_packet(writer, kFrameBytes);
      ASSERT_NE(writer->last_packet_bytes, 0u) << f;
      // Without the flush the file would not yet hold the packet just written.
      QELFileFlush(fx.out, 0);
      std::vector<uint8_t> packets = fx.files.bytes("out.skp");
      sb::Frame frame;
      frame.picture.assign(16 * 16, 0);
      frame.runs = sb::runs_of(sb::kSolid, 16);
      // The 4-byte size word is dropped and the rest of the packet, its sound-byte count and coded
      // stream, becomes the frame's audio part.
      frame.audio[0].assign(packets.begin() + start + 4, packets.begin() + start + writer->last_packet_bytes);
      frame.has_audio[0] = true;
      movie.frames.push_back(frame);
    }
    sb::Built built = sb::build(movie);
    ASSERT_EQ(built.error, "");
    fx.files.put("movie.skn", built.bytes);

    SFile* sound = vidkit::sound::open_sound(fx.files.ops(), "movie.skn", {});
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->output_rate, kRate);
    // The 4096 spare bytes let a reader that returns too much show up as a length mismatch instead
    // of being cut off.
    std::vector<uint8_t> back(input.size() + 4096);
    uint32_t got = 0;
    while (uint32_t n = SFileGet(sound, back.data() + got, uint32_t(back.size() - got))) got += n;
    SFileClose(sound);
    back.resize(got);
    ASSERT_EQ(back.size(), input.size());
    // Quality 0 must give back the input exactly; the Zerva cases only need a signal-to-noise
    // ratio above 20 dB.
    if (c.quality == 0)
      EXPECT_TRUE(back == input);
    else
      EXPECT_GT(test_sound::snr_db(input, back), 20.0);
  }
}

}  // namespace
