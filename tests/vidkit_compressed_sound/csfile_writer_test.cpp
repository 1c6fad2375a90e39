// The compressed sound writer through its record: taking sound (lead-in, range, loop, trailing
// silence, repeat), plain, Skarn-coded and Zerva-coded packets, each read back and compared with
// the sound it should carry; the coding chosen; failures and the command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "packet_reader.h"
#include "test_sound.h"
#include "vidkit/output/compressed_sound/quality.h"
#include "writer_fixture.h"

namespace {

namespace cs = vidkit::compressed_sound;
using writer_fixture::expected_sound;
using writer_fixture::Fixture;
using writer_fixture::messages;

struct TakeCase {
  const char* name;
  uint32_t rate, bits, channels, input_frames;
  int32_t quality;
  uint32_t lead_in_ms, total_ms, loop, repeat;
  uint32_t packet_frames;
  uint32_t max_packets;  // with repeat the sound never ends
};

// Skarn-coded packets of every format against the sound they should carry: lossless where the
// error limit is 0, within it otherwise.
TEST(CSFileWriter, SkarnPacketsCarryTheTakenSound) {
  const TakeCase cases[] = {
      {"16-bit stereo, lossless, whole input", 22050, 16, 2, 10000, 0, 0, 0, 0, 0, 1470, 1000},
      {"8-bit mono, lead-in", 11025, 8, 1, 3000, 0, 100, 0, 0, 0, 735, 1000},
      {"8-bit stereo lossy, looped to a longer total", 11025, 8, 2, 5000, 50, 0, 2000, 1, 0, 1000, 1000},
      {"16-bit mono lossy, trailing silence", 22050, 16, 1, 22050, 37, 250, 1500, 0, 0, 2000, 1000},
      {"16-bit stereo, repeated passes", 8000, 16, 2, 4000, 0, 100, 300, 0, 1, 700, 12},
      {"16-bit stereo, loop inside one packet", 8000, 16, 2, 500, 0, 0, 1000, 1, 0, 8000, 1000},
      {"negative quality acts as 0", 11025, 16, 1, 2000, -7, 0, 0, 0, 0, 512, 1000},
      {"quality 104 on 8-bit sound is lossless Skarn", 22050, 8, 1, 3000, 104, 0, 0, 0, 0, 1000, 1000},
      {"lossiest step, 8-bit", 11025, 8, 1, 3000, 99, 20, 0, 0, 0, 999, 1000},
      {"lossiest step, 16-bit stereo, repeat with loop", 11025, 16, 2, 3000, 99, 0, 500, 1, 1, 2000, 9},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    std::vector<uint8_t> input = test_sound::music(c.input_frames, c.rate, c.bits, c.channels, c.input_frames);
    cs::WriterArguments arguments;
    arguments.quality = c.quality;
    arguments.lead_in_ms = c.lead_in_ms;
    arguments.total_ms = c.total_ms;
    arguments.loop = c.loop;
    arguments.repeat = c.repeat;
    CSFile* writer = fx.open(test_sound::wave(c.rate, c.bits, c.channels, input), arguments);
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(cs::uses_zerva(writer));
    const uint32_t frame_bytes = c.bits / 8 * c.channels;
    auto w = fx.write(c.packet_frames * frame_bytes, c.max_packets);
    auto decoded = packet_reader::read_packets(w.bytes, fx.format());
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.packets.size(), w.sound_bytes.size());
    for (size_t i = 0; i < decoded.packets.size(); ++i) {
      EXPECT_EQ(decoded.packets[i].sound_bytes, w.sound_bytes[i]);
      EXPECT_EQ(decoded.packets[i].size, w.packet_bytes[i]);
    }
    EXPECT_EQ(w.total_sound_bytes, std::accumulate(w.sound_bytes.begin(), w.sound_bytes.end(), 0u));
    EXPECT_EQ(w.total_packet_bytes, w.bytes.size());

    const uint64_t rate_bytes = uint64_t(c.rate) * frame_bytes;
    const uint64_t lead = (c.lead_in_ms * rate_bytes / 1000 + frame_bytes - 1) / frame_bytes * frame_bytes;
    const uint64_t total = c.total_ms ? (c.total_ms * rate_bytes / 1000 + frame_bytes - 1) / frame_bytes * frame_bytes
                                      : input.size();
    if (!c.repeat) EXPECT_EQ(decoded.pcm.size(), lead + total);
    const uint8_t silence = c.bits == 8 ? 0x80 : 0;
    std::vector<uint8_t> expected = expected_sound(input, silence, lead, total, c.loop, c.repeat, decoded.pcm.size());
    ASSERT_EQ(decoded.pcm.size(), expected.size());
    const uint32_t limit = cs::delta_quantiser(c.quality < 0 ? 0 : c.quality % 100, c.bits).limit;
    if (limit == 0)
      EXPECT_TRUE(decoded.pcm == expected);
    else
      EXPECT_LE(test_sound::largest_error(expected, decoded.pcm, c.bits), int32_t(limit));
  }
}

// Zerva-coded packets: whole blocks, the sound covered kept in step with the bytes asked, every
// byte of the sound covered by the end, and the decoded sound close to the input.
TEST(CSFileWriter, ZervaPacketsCoverTheSoundInStep) {
  const TakeCase cases[] = {
      {"22050 Hz stereo, alternative transform", 22050, 16, 2, 30000, 104, 0, 0, 0, 0, 1470, 1000},
      {"22050 Hz stereo, standard transform", 22050, 16, 2, 30000, 200, 0, 0, 0, 0, 1470, 1000},
      {"44100 Hz mono, lead-in, packets larger than a block", 44100, 16, 1, 50000, 100, 50, 0, 0, 0, 5000, 1000},
      {"16000 Hz mono, small packets", 16000, 16, 1, 9000, 150, 0, 0, 0, 0, 300, 1000},
      {"exact blocks: 22050 Hz stereo, 960 frames a packet", 22050, 16, 2, 1920 * 4, 100, 0, 0, 0, 0, 960, 1000},
  };
  for (const TakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    std::vector<uint8_t> input = test_sound::music(c.input_frames, c.rate, c.bits, c.channels, 3);
    cs::WriterArguments arguments;
    arguments.quality = c.quality;
    arguments.lead_in_ms = c.lead_in_ms;
    CSFile* writer = fx.open(test_sound::wave(c.rate, c.bits, c.channels, input), arguments);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(cs::uses_zerva(writer));
    EXPECT_EQ(cs::zerva_alternative(writer), c.quality < 200);
    const uint32_t frame_bytes = c.bits / 8 * c.channels;
    const uint32_t asked = c.packet_frames * frame_bytes;
    auto w = fx.write(asked, c.max_packets);
    auto decoded = packet_reader::read_packets(w.bytes, fx.format());
    ASSERT_TRUE(decoded.ok);
    const uint64_t lead = c.lead_in_ms * uint64_t(c.rate) * frame_bytes / 1000;
    EXPECT_EQ(decoded.pcm.size(), lead + input.size());
    EXPECT_EQ(w.total_sound_bytes, decoded.pcm.size());
    // In step: after packet k the sound covered is at least what was asked, and less than one
    // block more.
    zerva::AudioLayout layout = zerva::audio_layout(c.rate, c.channels, c.quality < 200);
    uint64_t covered = 0;
    for (size_t k = 0; k + 1 < w.sound_bytes.size(); ++k) {
      covered += w.sound_bytes[k];
      EXPECT_GE(covered, (k + 1) * uint64_t(asked));
      EXPECT_LT(covered, (k + 1) * uint64_t(asked) + layout.delivered_bytes());
    }
    std::vector<uint8_t> expected(lead, 0);
    expected.insert(expected.end(), input.begin(), input.end());
    // The noise allowed grows with the quality step: 0 to 36 dB up to step 4, more beyond.
    EXPECT_GT(test_sound::snr_db(expected, decoded.pcm), c.quality % 100 <= 4 ? 20.0 : 6.0);
  }
}

// Raw sound with a rate is read in its own format and written as plain packets carrying the
// samples unchanged; the total is the whole range whatever total is asked.
TEST(CSFileWriter, RawSoundGivesPlainPackets) {
  for (uint32_t kind : {0u, 1u, 3u}) {  // 8-bit mono, 8-bit stereo, 16-bit stereo
    SCOPED_TRACE(kind);
    Fixture fx;
    const uint32_t bits = kind & 2 ? 16 : 8, channels = kind & 1 ? 2 : 1;
    std::vector<uint8_t> header(40, 0x55);
    std::vector<uint8_t> input = test_sound::music(2001, 11025, bits, channels, 9);
    std::vector<uint8_t> file = header;
    file.insert(file.end(), input.begin(), input.end());
    cs::WriterArguments arguments;
    arguments.quality = 104;
    arguments.total_ms = 50;
    arguments.rate = 44100;  // the raw word's rate wins
    arguments.raw_sound_word = 11025 * 8 + kind;
    arguments.raw_offset = 40;
    CSFile* writer = fx.open(file, arguments, "in.raw");
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->plain, 1u);
    EXPECT_EQ(writer->input->output_rate, 11025u);
    auto w = fx.write(333 * bits / 8 * channels);
    auto decoded = packet_reader::read_packets(w.bytes, fx.format(), w.sound_bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.pcm, input);
    for (size_t i = 0; i < w.sound_bytes.size(); ++i)
      EXPECT_EQ(w.packet_bytes[i], 4 + (w.sound_bytes[i] + 3) / 4 * 4);
  }
}

TEST(CSFileWriter, ZervaCodingOnlyForSixteenBitSoundFrom16000Hz) {
  const struct {
    uint32_t rate, bits;
    int32_t quality;
    bool zerva;
  } cases[] = {
      {22050, 16, 104, true}, {16000, 16, 100, true}, {15999, 16, 104, false}, {22050, 8, 104, false},
      {44100, 16, 99, false}, {44100, 16, 299, true}, {11025, 16, 0, false},
  };
  for (const auto& c : cases) {
    Fixture fx;
    cs::WriterArguments arguments;
    arguments.quality = c.quality;
    CSFile* writer = fx.open(test_sound::wave(c.rate, c.bits, 2, test_sound::music(100, c.rate, c.bits, 2)), arguments);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(cs::uses_zerva(writer), c.zerva) << c.rate << " " << c.bits << " " << c.quality;
    EXPECT_EQ(writer->zerva_encoder != nullptr, c.zerva);
    EXPECT_EQ(writer->encoders[0] != nullptr, !c.zerva);
    EXPECT_EQ(writer->quality_step, uint32_t(c.quality % 100));
  }
}

// A lead-in of 1000 ms at 22050 Hz, 16-bit stereo: 88200 bytes of silence, then the input.
TEST(CSFileWriter, LeadInOfOneSecond) {
  Fixture fx;
  std::vector<uint8_t> input = test_sound::music(1000, 22050, 16, 2);
  cs::WriterArguments arguments;
  arguments.lead_in_ms = 1000;
  CSFile* writer = fx.open(test_sound::wave(22050, 16, 2, input), arguments);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->lead_in_length, 88200u);
  EXPECT_EQ(writer->silence_pattern, 0u);
  auto w = fx.write(100000);
  auto decoded = packet_reader::read_packets(w.bytes, fx.format());
  ASSERT_EQ(decoded.pcm.size(), 88200u + input.size());
  EXPECT_EQ(std::vector<uint8_t>(decoded.pcm.begin(), decoded.pcm.begin() + 88200), std::vector<uint8_t>(88200, 0));
  EXPECT_EQ(std::vector<uint8_t>(decoded.pcm.begin() + 88200, decoded.pcm.end()), input);
}

// Stream bytes and fields that come to 13 bytes get 3 zero bytes: three 8-bit mono frames with
// deltas 1 and 0 make a 5-byte stream (header, a two-leaf tree, the first sample, two code bits).
TEST(CSFileWriter, PacketsArePaddedToWholeWords) {
  Fixture fx;
  CSFile* writer = fx.open(test_sound::wave(11025, 8, 1, {100, 101, 101}), {});
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->silence_pattern, 0x80808080u);
  auto w = fx.write(3);
  ASSERT_EQ(w.packet_bytes, std::vector<uint32_t>({16}));
  ASSERT_EQ(w.bytes.size(), 16u);
  EXPECT_EQ(packet_reader::load32(&w.bytes[0]), 16u);
  EXPECT_EQ(packet_reader::load32(&w.bytes[4]), 3u);
  EXPECT_EQ(std::vector<uint8_t>(w.bytes.begin() + 13, w.bytes.end()), std::vector<uint8_t>(3, 0));
  EXPECT_EQ(packet_reader::read_packets(w.bytes, fx.format()).pcm, std::vector<uint8_t>({100, 101, 101}));
}

// Packet sizes are cut to whole sample frames; a packet of one frame decodes.
TEST(CSFileWriter, PacketSizesAreWholeFrames) {
  Fixture fx;
  std::vector<uint8_t> input = test_sound::music(40, 22050, 16, 2);
  CSFile* writer = fx.open(test_sound::wave(22050, 16, 2, input), {});
  ASSERT_NE(writer, nullptr);
  auto w = fx.write(7);  // one frame of 4 bytes each time
  EXPECT_EQ(w.sound_bytes, std::vector<uint32_t>(40, 4u));
  EXPECT_EQ(packet_reader::read_packets(w.bytes, fx.format()).pcm, input);
}

TEST(CSFileWriter, NothingLeftWritesNothing) {
  {
    Fixture fx;  // an empty input
    CSFile* writer = fx.open(test_sound::wave(22050, 16, 2, {}), {});
    ASSERT_NE(writer, nullptr);
    auto w = fx.write(4000);
    EXPECT_TRUE(w.bytes.empty());
    EXPECT_EQ(writer->last_sound_bytes, 0u);
  }
  {
    Fixture fx;  // after the end, and for a packet of 0 bytes
    CSFile* writer = fx.open(test_sound::wave(22050, 16, 1, test_sound::music(100, 22050, 16, 1)), {});
    ASSERT_NE(writer, nullptr);
    cs::put_packet(writer, 0);
    EXPECT_EQ(writer->last_packet_bytes, 0u);
    cs::put_packet(writer, 1000);
    EXPECT_EQ(writer->last_sound_bytes, 200u);
    cs::put_packet(writer, 1000);
    EXPECT_EQ(writer->last_sound_bytes, 0u);
    EXPECT_EQ(writer->last_packet_bytes, 0u);
    EXPECT_EQ(writer->total_sound_bytes, 200u);
  }
}

TEST(CSFileWriter, WithoutAnOutputNothingIsWritten) {
  Fixture fx;
  CSFile* writer = fx.open(test_sound::wave(22050, 16, 1, test_sound::music(100, 22050, 16, 1)), {});
  ASSERT_NE(writer, nullptr);
  cs::set_output(writer, nullptr);
  cs::put_packet(writer, 100);
  EXPECT_EQ(writer->last_packet_bytes, 0u);
  EXPECT_EQ(writer->total_packet_bytes, 0u);
  EXPECT_EQ(writer->bytes_left, 200u);  // no sound was taken
}

// An output that stops taking bytes: the packet is abandoned, its fields are 0, and the error is
// reported through the caller's callback.
TEST(CSFileWriter, WriteFailureAbandonsThePacket) {
  for (int32_t quality : {0, 104}) {
    Fixture fx;
    CSFile* writer = fx.open(test_sound::wave(22050, 16, 2, test_sound::music(20000, 22050, 16, 2)),
                             {.quality = quality});
    ASSERT_NE(writer, nullptr);
    fx.files.set_capacity(1000);
    cs::put_packet(writer, 40000);
    EXPECT_EQ(writer->last_sound_bytes, 0u);
    EXPECT_EQ(writer->last_packet_bytes, 0u);
    EXPECT_EQ(writer->total_packet_bytes, 0u);
    EXPECT_EQ(messages(), std::vector<std::string>({"Error writing a sound packet."}));
  }
}

TEST(CSFileWriter, OpenFailures) {
  {
    Fixture fx;  // no input
    EXPECT_EQ(fx.open({1, 2, 3}, {}, "other.wav"), nullptr);
    EXPECT_FALSE(messages().empty());
  }
  {
    Fixture fx;  // more than 4 GB of output sound
    CSFile* writer = fx.open(test_sound::wave(44100, 16, 2, test_sound::music(10, 44100, 16, 2)),
                             {.total_ms = 0xFFFFFFFFu});
    EXPECT_EQ(writer, nullptr);
    EXPECT_EQ(messages(), std::vector<std::string>({"The sound is too long for compressed packets."}));
  }
  {
    Fixture fx;  // a long lead-in
    EXPECT_EQ(fx.open(test_sound::wave(44100, 16, 2, test_sound::music(10, 44100, 16, 2)), {.lead_in_ms = 30000000}),
              nullptr);
  }
}

// The sound reader's conversion applies before coding: 16-bit stereo read as 8-bit mono.
TEST(CSFileWriter, CodesTheReaderOutputFormat) {
  Fixture fx;
  cs::WriterArguments arguments;
  arguments.bits = 8;
  arguments.channels = 1;
  arguments.quality = 104;  // 8-bit after conversion: Skarn
  CSFile* writer = fx.open(test_sound::wave(22050, 16, 2, test_sound::music(3000, 22050, 16, 2)), arguments);
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(cs::uses_zerva(writer));
  EXPECT_EQ(writer->total_length, 3000u);
  EXPECT_EQ(writer->silence_pattern, 0x80808080u);
  auto w = fx.write(1024);
  auto decoded = packet_reader::read_packets(w.bytes, fx.format());
  EXPECT_EQ(decoded.pcm.size(), 3000u);
}

TEST(CSFileCommandline, QualityPacketFlagAndSoundSwitches) {
  const struct {
    const char* line;
    int32_t quality;
    uint32_t packet_flag, rate;
    int32_t result;
    const char* rest;
  } cases[] = {
      {"in.wav out", 104, 0, 0, 0, "in.wav out"},
      {"in.wav /L50 out /P", 50, 1, 0, 0, "in.wav out"},
      {"/L0 /R22050 in.wav", 0, 0, 22050, 1, "in.wav"},
      {"/l204 /P /C1 in.wav", 204, 1, 0, 1, "in.wav"},
  };
  for (const auto& c : cases) {
    char line[128];
    std::snprintf(line, sizeof line, "%s", c.line);
    int32_t quality = -1;
    uint32_t packet_flag = 99, rate = 99, bits = 99, channels = 99, track = 99, raw = 99, offset = 99;
    int32_t start = 99, end = 99;
    int32_t result = CSFileCommandline(line, &quality, &packet_flag, &rate, &bits, &channels, &start, &end, &track,
                                       &raw, &offset);
    EXPECT_EQ(quality, c.quality) << c.line;
    EXPECT_EQ(rate, c.rate) << c.line;
    EXPECT_EQ(packet_flag, c.packet_flag) << c.line;
    EXPECT_EQ(result, c.result) << c.line;
    EXPECT_EQ(bits, 0u);
    std::string rest(line);
    rest.erase(0, rest.find_first_not_of(' '));
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    EXPECT_NE(rest.find("in.wav"), std::string::npos) << rest;
    EXPECT_EQ(rest.find('/'), std::string::npos) << rest;
  }
  char line[] = "/L7 x";
  EXPECT_EQ(CSFileCommandline(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr),
            0);
  EXPECT_NE(std::string(line).find("/L7"), std::string::npos);  // not taken without its output
}

}  // namespace
