// Sound tracks for the movie writer: packets per frame, the track table entry, and wave files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder/core/movie_format.h"
#include "tests/audio/test_signals.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/wav_file.h"
#include "vidkit/output/audio_encoder.h"

namespace zrvenc {
namespace {

struct TrackCase {
  uint32_t rate, channels;
  bool alternative;
  uint32_t fps_num, fps_den;
  // Counted in sample frames, not samples: each frame holds one sample per channel.
  size_t frames;  // sound length in sample frames
};

TEST(AudioTrackTest, PacketsHoldWholeBlocksUpToEachFramesEnd) {
  // The cases cover a whole second at 30 fps, a fractional frame rate with the alternative
  // transform, and a sound that ends inside a block's overlap. The last case is shorter than one
  // block.
  const TrackCase cases[] = {
      {44100, 2, false, 30, 1, 44100},          {22050, 1, true, 30000, 1001, 22050 + 777},
      {44100, 1, false, 15, 1, 2048 + 2 * 1920}, // ends where a block's overlap still holds sound
      {22050, 2, false, 60, 1, 300},           // shorter than one block
  };
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " Hz x" << c.channels << ", " << c.frames << " frames of sound");
    std::vector<int16_t> sound = zerva::test::make_signal(zerva::test::Signal::kChirp, c.rate, c.channels,
                                                          static_cast<double>(c.frames) / c.rate);
    // Trims the signal to exactly c.frames sample frames, whatever length make_signal returned.
    sound.resize(c.frames * c.channels);
    AudioTrackOptions options;
    options.rate = c.rate;
    options.channels = c.channels;
    options.alternative = c.alternative;
    options.id = 7;
    AudioTrack track;
    // An empty string means success. Any other text is the error.
    ASSERT_EQ(encode_audio_track(sound.data(), sound.size(), options, c.fps_num, c.fps_den, &track), "");
    zerva::AudioLayout layout = zerva::audio_layout(c.rate, c.channels, c.alternative);
    const uint64_t total = sound.size() * 2, frame_bytes = 2 * c.channels;
    uint64_t delivered = 0;
    uint32_t largest = 0;
    for (size_t f = 0; f < track.packets.size(); ++f) {
      const FrameSpec::Audio& packet = track.packets[f];
      // Bytes of sound due by the end of picture f, rounded up to a whole sample frame. At 44100
      // Hz stereo and 30 fps, picture 0 needs (44100 + 29) / 30 = 1470 frames, which is 5880
      // bytes.
      uint64_t frame_end = ((f + 1) * c.rate * c.fps_den + c.fps_num - 1) / c.fps_num * frame_bytes;
      // The sound runs 750 ms ahead of the picture.
      const uint64_t lead = (uint64_t{c.rate} * frame_bytes * 3 / 4) & ~uint64_t{3};
      // Clamping to the total keeps the last pictures from asking for sound past the end.
      uint64_t target = std::min(total, frame_end + lead);
      // A packet may be empty only if earlier packets already reached this picture's target.
      if (packet.empty) {
        EXPECT_GE(delivered, target) << "frame " << f << " lacks sound";
        continue;
      }
      EXPECT_EQ(packet.data.size() % 4, 0u);
      // Subtracts one layout.delivered_bytes() from what this packet brings, to check the target
      // was not already met without that last part. The min stops the unsigned sum from wrapping
      // when a packet decodes fewer bytes than that.
      EXPECT_LT(delivered + packet.decoded_bytes - std::min<uint64_t>(packet.decoded_bytes, layout.delivered_bytes()),
                target)
          << "frame " << f << " carries a block it does not need";
      delivered += packet.decoded_bytes;
      largest = std::max(largest, packet.decoded_bytes);
      EXPECT_GE(delivered, target) << "frame " << f;
    }
    // The decoded-byte counts must add up exactly, with no padding counted past the end.
    EXPECT_EQ(delivered, total) << "the decoded-byte counts end the sound at its true end";
    // sound_need is two seconds of bytes plus the largest packet, rounded up to 256. At 44100 Hz
    // stereo that starts from 352800 bytes.
    EXPECT_EQ(track.track.sound_need, (c.rate * frame_bytes * 2 + largest + 255) / 256 * 256);
    // The sample rate is ORed together with the stereo, 16-bit and transform flags.
    EXPECT_EQ(track.track.format, c.rate | (c.channels == 2 ? zerva::kTrackStereo : 0) | zerva::kTrack16Bit |
                                      (c.alternative ? zerva::kTrackAlternative : zerva::kTrackStandard));
    EXPECT_EQ(track.track.id, 7u);
  }
}

TEST(AudioTrackTest, AttachingFillsEveryFrameAndNoSoundMeansNoPackets) {
  AudioTrack none;
  AudioTrackOptions options;
  options.rate = 22050;
  // No sound at a valid rate succeeds and yields no packets. Default options, whose rate is 0, are
  // refused with a message.
  ASSERT_EQ(encode_audio_track(nullptr, 0, options, 30, 1, &none), "");
  EXPECT_TRUE(none.packets.empty());
  EXPECT_NE(encode_audio_track(nullptr, 0, AudioTrackOptions{}, 30, 1, &none), "") << "rate 0";

  // 2205 samples of a constant value, a tenth of a second at 22050 Hz if mono.
  std::vector<int16_t> sound(22050 / 10, 1000);
  AudioTrack track;
  ASSERT_EQ(encode_audio_track(sound.data(), sound.size(), options, 30, 1, &track), "");
  MovieSpec movie;
  movie.frames.resize(10);
  // The movie already holds one track, so the attached track becomes the second. Each frame must
  // then carry an audio entry for both tracks.
  movie.tracks.push_back({});
  attach_audio_track(track, 1, &movie);
  ASSERT_EQ(movie.tracks.size(), 2u);
  for (size_t f = 0; f < movie.frames.size(); ++f) {
    ASSERT_EQ(movie.frames[f].audio.size(), 2u);
    EXPECT_TRUE(movie.frames[f].audio[0].empty);
    // Frames past the end of the packet list must get empty entries.
    EXPECT_EQ(movie.frames[f].audio[1].empty, f >= track.packets.size() || track.packets[f].empty) << f;
  }
}

TEST(AudioEncoderTest, FloatFieldsKeepTheirValue) {
  for (float v : {0.0f, 0.3f, -1.5f, 1023.4f, 1023.99f, 32767.6f, -65535.4f, 2.0e6f, 1.0e9f}) {
    uint32_t field = zerva::audio_float_field(v);
    // Bits 5 to 27 hold the mantissa and the low 5 bits hold an exponent offset by 23; a nonzero
    // value above bit 27 means negative. A mantissa of 0x400000 with exponent field 24 reads back
    // as 2^23.
    float back = std::ldexp(static_cast<float>((field >> 5) & 0x7FFFFF), static_cast<int>(field & 31) - 23);
    if (field >> 28) back = -back;
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-6 + 1e-6) << v;
  }
}

TEST(AudioEncoderTest, SilentBlocksAreWidthZeroRunsAndBandIndexesMayPass95) {
  // 44100 Hz mono: 25 bands, 2046 coefficients = 255 groups + 6: runs of 64, 64, 64, 32, 16, 15
  // (the rest of the groups) and 1 group... each a few bits.
  zerva::AudioEncoder* e = zerva::audio_encoder_create(44100, 1, false);
  uint32_t room;
  uint8_t* input = zerva::audio_encoder_input(e, &room);
  // room is a byte count, which is how memset uses it below.
  EXPECT_EQ(room, 4096u);
  std::memset(input, 0, room);
  zerva::AudioEncodedBlock block = zerva::audio_encode_block(e, room, 99);
  // The block reports 256 bytes less sound than it was given.
  EXPECT_EQ(block.sound_bytes, 4096u - 256u);
  // Two zero floats, 25 indexes, then only run headers: far less than one bit per coefficient.
  EXPECT_LE(block.bytes, (58 + 25 * 8 + 10 * 9 + 31) / 32 * 4u);
  EXPECT_EQ(zerva::load_le32(block.bits), 0u) << "the first float is 0";
  // The band floor lifts the lowest band (hearing threshold about 23 dB) to an index above 95
  // at step 99: (48 + 23 + 0.33) x 1.506.
  uint64_t bits = 0;
  // Loads 64 bits from byte 4. Like load_le32, this reads them as little-endian. The first band
  // index then starts at bit 26 of the loaded value.
  std::memcpy(&bits, block.bits + 4, 8);
  uint32_t band0 = static_cast<uint32_t>(bits >> (58 - 32)) & 0xFF;
  // The comment's product is 1.506 × 71.33, about 107.
  EXPECT_GT(band0, 95u);
  zerva::audio_encoder_destroy(e);
}

TEST(WavFileTest, ReadsWhatTheWriterWrites) {
  PcmSound sound{32000, 2, {1, -2, 300, -32768, 32767, 0}};
  std::vector<uint8_t> bytes = make_wav(sound);
  PcmSound back;
  ASSERT_EQ(parse_wav(bytes.data(), bytes.size(), &back), "");
  EXPECT_EQ(back.rate, 32000u);
  EXPECT_EQ(back.channels, 2u);
  EXPECT_EQ(back.samples, sound.samples);
}

// Builds a minimal RIFF file with its size field left at 0 and a fixed rate of 11025. A nonzero
// claimed_data replaces the true data size. extra_chunk puts a 3-byte LIST chunk, padded to 4
// bytes, before the format.
std::vector<uint8_t> wav_of(uint16_t format, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& data,
                            uint32_t claimed_data = 0, bool extra_chunk = false) {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { w.push_back(static_cast<uint8_t>(v)); w.push_back(static_cast<uint8_t>(v >> 8)); };
  if (extra_chunk) {
    w.insert(w.end(), {'L', 'I', 'S', 'T'});
    put32(3);
    w.insert(w.end(), {1, 2, 3, 0});  // odd length, padded
  }
  w.insert(w.end(), {'f', 'm', 't', ' '});
  put32(16);
  put16(format);
  put16(channels);
  put32(11025);
  // Byte rate and block align follow from channels and bits. For 12 bits mono they come to 16537
  // and 1.
  put32(11025u * channels * bits / 8);
  put16(static_cast<uint16_t>(channels * bits / 8));
  put16(bits);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(claimed_data ? claimed_data : static_cast<uint32_t>(data.size()));
  w.insert(w.end(), data.begin(), data.end());
  return w;
}

TEST(WavFileTest, SampleFormatsAndDamagedFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<int16_t> samples;
  };
  const float half = 0.5f;
  std::vector<uint8_t> float_bytes(4);
  std::memcpy(float_bytes.data(), &half, 4);
  // 8-bit samples are unsigned: 255 becomes (255 − 128) × 256 = 32512. The 24-bit bytes read
  // little-endian as 0x123411, whose top 16 bits are 0x1234. The float 0.5 scales to 16384. The
  // oversized data claim keeps the two whole stereo samples and drops the odd byte.
  const Case cases[] = {
      {"8-bit", wav_of(1, 1, 8, {0, 128, 255}), {-32768, 0, 32512}},
      {"24-bit keeps the top 16 bits", wav_of(1, 1, 24, {0x11, 0x34, 0x12}), {0x1234}},
      {"32-bit float", wav_of(3, 1, 32, float_bytes), {16384}},
      {"a padded chunk before the format", wav_of(1, 1, 16, {1, 0}, 0, true), {1}},
      {"data longer than the file", wav_of(1, 2, 16, {1, 0, 2, 0, 3}, 1000), {1, 2}},
  };
  for (const Case& c : cases) {
    PcmSound sound;
    EXPECT_EQ(parse_wav(c.file.data(), c.file.size(), &sound), "") << c.what;
    EXPECT_EQ(sound.samples, c.samples) << c.what;
  }
  // These are refused: format 2 at 4 bits, three channels, 12-bit samples, a form type other than
  // WAVE, and a WAVE file with no chunks at all.
  const std::vector<uint8_t> refused[] = {
      wav_of(2, 1, 4, {0, 0}), wav_of(1, 3, 16, {0, 0, 0, 0, 0, 0}), wav_of(1, 1, 12, {0, 0}),
      {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}};
  for (const auto& file : refused) {
    PcmSound sound;
    EXPECT_NE(parse_wav(file.data(), file.size(), &sound), "");
  }
}

}  // namespace
}  // namespace zrvenc
