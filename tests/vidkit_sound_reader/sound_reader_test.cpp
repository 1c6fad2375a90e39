// The sound reader through its exports, on files the tests write: wave and raw sound, Skarn
// movies from the test builder, Zerva movies from the movie writer, AVI files from the AVI
// writer, movies appended to a program; conversions, ranges, reset, progress and switches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/zerva.h"
#include "skarn_builder.h"
#include "tests/core/temp_files.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvpack/pe_image_builder.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/list/list_walk.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace {

namespace sb = skarn_builder;

// ---- fixtures ----

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
void put_tag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A chunk's id is written as four bytes. A stated_size of 0xFFFFFFFF means the real data size is
// written, so a stated size of exactly 0xFFFFFFFF cannot be built.
struct Chunk {
  std::string id;
  std::vector<uint8_t> data;
  uint32_t stated_size = 0xFFFFFFFF;  // the size word when it should lie
};

// Builds the 16-byte format body: tag, channels, rate, bytes per second, bytes per frame and bits.
// For example, 8000 Hz 16-bit stereo gives 32000 and 4.
std::vector<uint8_t> fmt_data(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
  std::vector<uint8_t> f;
  put16(f, tag);
  put16(f, channels);
  put32(f, rate);
  put32(f, rate * channels * bits / 8);
  put16(f, channels * bits / 8);
  put16(f, bits);
  return f;
}

// Writes each chunk as id, size word and data, plus a zero pad after odd data that the size word
// does not count. The RIFF size covers "WAVE" and all chunks; for example, "JUNK" with 5 bytes
// takes 4 + 4 + 5 + 1 = 14 bytes.
std::vector<uint8_t> riff(const std::vector<Chunk>& chunks) {
  std::vector<uint8_t> body;
  put_tag(body, "WAVE");
  for (const Chunk& c : chunks) {
    put_tag(body, c.id.c_str());
    put32(body, c.stated_size != 0xFFFFFFFF ? c.stated_size : uint32_t(c.data.size()));
    body.insert(body.end(), c.data.begin(), c.data.end());
    if (c.data.size() & 1) body.push_back(0);
  }
  std::vector<uint8_t> out;
  put_tag(out, "RIFF");
  put32(out, uint32_t(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Plain PCM (tag 1): "fmt " then "data", nothing else.
std::vector<uint8_t> wave(uint32_t rate, uint32_t bits, uint32_t channels, const std::vector<uint8_t>& samples) {
  return riff({{"fmt ", fmt_data(1, channels, rate, bits)}, {"data", samples}});
}

std::vector<uint8_t> samples16(const std::vector<int16_t>& values) {
  std::vector<uint8_t> out;
  for (int16_t v : values) put16(out, uint16_t(v));
  return out;
}

// Reads pairs low byte first; a last odd byte is dropped.
std::vector<int16_t> as16(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
  return out;
}

// Byte i is i x (7 + seed) + i / 251 modulo 256. The second term makes bytes 256 apart differ by 1
// or 2, so data read 256 bytes off does not match.
std::vector<uint8_t> ramp(size_t bytes, uint32_t seed = 0) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(i * (7 + seed) + i / 251);
  return out;
}

// Messages the reader sent, in order.
struct Messages {
  std::vector<std::pair<std::string, uint32_t>> list;
  // Needs an exact match on both text and severity.
  bool has(const std::string& text, uint32_t severity) const {
    for (const auto& m : list)
      if (m.first == text && m.second == severity) return true;
    return false;
  }
};
Messages* g_messages = nullptr;
// A null text is recorded as an empty string.
uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  if (g_messages) g_messages->list.emplace_back(text ? text : "", severity);
  return 0;
}

struct Fixture : ::testing::Test {
  temp_files::TempDir dir;
  Messages messages;
  void SetUp() override { g_messages = &messages; }
  void TearDown() override { g_messages = nullptr; }

  // Passes record_message to every open. raw_offset is split into its low and high 32-bit words;
  // for example, 1 << 33 goes as low 0, high 2.
  SFile* open(const std::string& name, uint32_t rate = 0, uint32_t bits = 0, uint32_t channels = 0,
              int32_t start = 0, int32_t end = 0, uint32_t track = 0, uint32_t raw = 0, uint64_t raw_offset = 0) {
    return SFileOpen(name.c_str(), rate, bits, channels, start, end, track, raw, uint32_t(raw_offset),
                     uint32_t(raw_offset >> 32), record_message);
  }
};

// Everything the reader delivers, in requests of `step` bytes.
std::vector<uint8_t> read_all(SFile* file, uint32_t step = 1000) {
  std::vector<uint8_t> out, piece(step);
  // The guard bounds the number of requests, so a reader that never returns 0 still ends the loop.
  for (int guard = 0; guard < 1000000; ++guard) {
    uint32_t got = SFileGet(file, piece.data(), step);
    if (got == 0) break;
    out.insert(out.end(), piece.begin(), piece.begin() + got);
  }
  return out;
}

// ---- wave files and conversions ----

TEST_F(Fixture, WaveFilesComeBackInTheirOwnFormat) {
  struct Case {
    uint32_t rate, bits, channels;
  };
  for (Case c : {Case{8000, 8, 1}, Case{22050, 16, 2}, Case{11025, 8, 2}, Case{44100, 16, 1}}) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.bits << " " << c.channels);
    // Makes 777 whole frames; for example, 22050 Hz 16-bit stereo gives 4 x 777 = 3108 bytes, so
    // output_frames_made should be 777.
    std::vector<uint8_t> sound = ramp(c.channels * c.bits / 8 * 777);
    std::string name = dir.write("w.wav", wave(c.rate, c.bits, c.channels, sound));
    SFile* file = open(name);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->format_text, "Wave");
    EXPECT_EQ(file->source_kind, uint32_t(SFILE_WAVE));
    EXPECT_EQ(file->output_rate, c.rate);
    EXPECT_EQ(file->output_bits, c.bits);
    EXPECT_EQ(file->output_channels, c.channels);
    EXPECT_EQ(file->total_bytes, sound.size());
    EXPECT_EQ(read_all(file, 333), sound);
    EXPECT_EQ(file->at_end, 1u);
    EXPECT_EQ(file->output_frames_made, 777u);
    SFileClose(file);
  }
}

TEST_F(Fixture, ConversionsGiveTheDefinedSamples) {
  struct Case {
    const char* what;
    uint32_t rate, bits, channels;
    std::vector<uint8_t> source;
    uint32_t out_rate, out_bits, out_channels;
    std::vector<uint8_t> expected;
  };
  // Each case follows the rule its name gives. 8-bit 0x00 becomes (0 - 128) x 256 = -32768 and
  // 0xFF becomes 32512. In 16-to-8, -256 becomes -256 / 256 + 128 = 127, while -255 truncates to 0
  // and gives 128. (100 + 301) / 2 = 200. (3 + 6 + 9) / 3 = 6. In the first case, -3000 and -5001
  // average to -4000 under truncation.
  const std::vector<Case> cases = {
      {"44100 16-bit stereo to 22050 8-bit mono: pairs averaged, then the channels", 44100, 16, 2,
       samples16({1000, 3000, 2000, 5000, -1000, -3000, -2000, -5001}), 22050, 8, 1,
       // (1500 + 4000) / 2 = 2750 -> 2750 / 256 + 128; (-1500 + -4000) / 2 = -2750 -> -10 + 128
       {uint8_t(2750 / 256 + 128), uint8_t(-2750 / 256 + 128)}},
      {"22050 to 44100: one value between each pair", 22050, 16, 1, samples16({0, 1024, 2048, 3072}), 44100, 16,
       1, samples16({0, 1024, 1536, 2048, 2560, 3072})},
      {"8-bit mono to 16-bit stereo", 8000, 8, 1, {0x80, 0x81, 0x00, 0xFF}, 8000, 16, 2,
       samples16({0, 0, 256, 256, -32768, -32768, 32512, 32512})},
      {"16 to 8 bits truncates toward zero", 8000, 16, 1, samples16({-1, -255, -256, -32768, 32767, 255, 256}),
       8000, 8, 1, {128, 128, 127, 0, 255, 128, 129}},
      {"stereo to mono halves the sum", 8000, 16, 2, samples16({100, 301, -100, -301}), 8000, 16, 1,
       samples16({200, -200})},
      {"three to one averages three", 24000, 16, 1, samples16({3, 6, 9, 30, 60, 90, 1, 1}), 8000, 16, 1,
       samples16({6, 60, 1})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = dir.write("c.wav", wave(c.rate, c.bits, c.channels, c.source));
    SFile* file = open(name, c.out_rate, c.out_bits, c.out_channels);
    ASSERT_NE(file, nullptr);
    // Bytes per output frame: 4 for 16-bit stereo, 1 for 8-bit mono.
    EXPECT_EQ(file->output_frame_bytes, c.out_channels * c.out_bits / 8);
    EXPECT_EQ(read_all(file, 64), c.expected);
    EXPECT_EQ(file->at_end, 1u);
    SFileClose(file);
  }
}

TEST_F(Fixture, RisingRatesStayBetweenNeighboursOverALongSound) {
  // A long slow ramp read at a higher rate never leaves the source's range and keeps rising.
  std::vector<int16_t> source;
  // Reads a ramp 0..19999 at 11025 Hz. Raising it to 44100 Hz should give about 80000 samples,
  // never falling and ending on the last source value.
  for (int i = 0; i < 20000; ++i) source.push_back(int16_t(i));
  std::string name = dir.write("r.wav", wave(11025, 16, 1, samples16(source)));
  SFile* file = open(name, 44100, 16, 1);
  ASSERT_NE(file, nullptr);
  std::vector<int16_t> out = as16(read_all(file, 4096));
  EXPECT_NEAR(double(out.size()), 20000.0 * 4, 8.0);
  for (size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]) << i;
  EXPECT_EQ(out.front(), 0);
  EXPECT_EQ(out.back(), 19999);
  SFileClose(file);
}

TEST_F(Fixture, ArgumentsOutsideTheirValuesKeepTheSourcesFormat) {
  std::string name = dir.write("k.wav", wave(8000, 16, 2, ramp(400)));
  // Rate 0 keeps the source's rate, and 12 bits and 3 channels are not accepted values, so all
  // three stay at the source's 8000 Hz 16-bit stereo.
  SFile* file = open(name, 0, 12, 3);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->output_rate, 8000u);
  EXPECT_EQ(file->output_bits, 16u);
  EXPECT_EQ(file->output_channels, 2u);
  uint8_t out[8];
  EXPECT_EQ(SFileGet(file, out, 5), 4u) << "whole output frames only";
  // A 3-byte request is smaller than one 4-byte frame and gets nothing, although 396 bytes remain.
  EXPECT_EQ(SFileGet(file, out, 3), 0u);
  SFileClose(file);
}

TEST_F(Fixture, WaveHeaderWalk) {
  const std::vector<uint8_t> sound = ramp(101);
  // Chunks before "fmt " (an odd size, padded), a chunk between "fmt " and "data", a long "fmt ".
  std::vector<uint8_t> long_fmt = fmt_data(1, 1, 8000, 8);
  // 18 bytes: the 16-byte format plus two zero bytes the reader has to step over.
  long_fmt.resize(18, 0);
  // "JUNK" (5 bytes) and "LIST" (9 bytes) have odd sizes, so each is followed by a pad byte; the
  // 101-byte data gets one too.
  std::string name = dir.write("h.wav", riff({{"JUNK", ramp(5)}, {"fmt ", long_fmt}, {"LIST", ramp(9)}, {"data", sound}}));
  SFile* file = open(name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(file), sound);
  SFileClose(file);
  // A "data" size running past the file is cut to the file.
  name = dir.write("long.wav", riff({{"fmt ", fmt_data(1, 1, 8000, 8)}, {"data", sound, 100000}}));
  file = open(name);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->total_bytes, 102u) << "the pad byte is in the file";
  SFileClose(file);
}

TEST_F(Fixture, FilesThatAreNotReadableWaveFiles) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* first_text;
  };
  // first_text is null where only the final error message is checked.
  const std::vector<Case> cases = {
      {"no data chunk", riff({{"fmt ", fmt_data(1, 1, 8000, 8)}}), nullptr},
      {"no fmt chunk", riff({{"data", ramp(10)}}), nullptr},
      {"not RIFF", ramp(64), nullptr},
      {"24 bits", wave(8000, 24, 1, ramp(30)), "Only 8-bit and 16-bit mono or stereo PCM sound can be read."},
      {"three channels", wave(8000, 16, 3, ramp(30)), "Only 8-bit and 16-bit mono or stereo PCM sound can be read."},
      {"extensible", riff({{"fmt ", fmt_data(0xFFFE, 2, 8000, 16)}, {"data", ramp(8)}}),
       "Only 8-bit and 16-bit mono or stereo PCM sound can be read."},
      {"rate 0", wave(0, 8, 1, ramp(30)), "Only 8-bit and 16-bit mono or stereo PCM sound can be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.list.clear();
    std::string name = dir.write("bad.wav", c.bytes);
    // Whatever the failure, the last message is the general open error at VIDKIT_ERROR.
    EXPECT_EQ(open(name), nullptr);
    ASSERT_FALSE(messages.list.empty());
    if (c.first_text) {
      EXPECT_EQ(messages.list.front().first, c.first_text);
    }
    EXPECT_EQ(messages.list.back().first, "Error opening the audio input file.");
    EXPECT_EQ(messages.list.back().second, uint32_t(VIDKIT_ERROR));
  }
  // A file that does not exist fails with the same error.
  EXPECT_EQ(open(dir.file("missing.wav")), nullptr);
  EXPECT_TRUE(messages.has("Error opening the audio input file.", VIDKIT_ERROR));
}

TEST_F(Fixture, MissingExtensionBecomesWav) {
  std::vector<uint8_t> sound = ramp(50);
  dir.write("plain.wav", wave(8000, 8, 1, sound));
  // "plain" has no extension, so ".wav" is added before the open.
  SFile* file = open(dir.file("plain"));
  ASSERT_NE(file, nullptr);
  // The stored name is compared only up to 127 characters.
  EXPECT_EQ(std::string(file->name), dir.file("plain.wav").substr(0, 127));
  EXPECT_EQ(read_all(file), sound);
  SFileClose(file);
}

TEST_F(Fixture, RawSound) {
  std::vector<uint8_t> bytes = ramp(1000);
  std::string name = dir.write("s.raw", bytes);
  struct Case {
    const char* what;
    uint32_t word;
    uint64_t offset;
    uint32_t rate, bits, channels;
    size_t first;  // the first byte delivered
  };
  // Each raw word is rate x 8 plus a low value that these cases pair with a layout: 0 gives 8-bit
  // mono, 1 gives 8-bit stereo, 3 gives 16-bit stereo. Offsets past the 1000-byte file, including
  // one above 4 GB that needs the high word, start at the last byte.
  for (Case c : {Case{"8-bit mono", 11025 * 8, 0, 11025, 8, 1, 0},
                 Case{"16-bit stereo from an offset", 22050 * 8 + 3, 100, 22050, 16, 2, 100},
                 Case{"8-bit stereo", 8000 * 8 + 1, 1, 8000, 8, 2, 1},
                 Case{"an offset past the end: the last byte", 8000 * 8, 5000, 8000, 8, 1, 999},
                 Case{"an offset above 4 GB", 8000 * 8, uint64_t{1} << 33, 8000, 8, 1, 999}}) {
    SCOPED_TRACE(c.what);
    SFile* file = open(name, 0, 0, 0, 0, 0, 0, c.word, c.offset);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->source_rate, c.rate);
    EXPECT_EQ(file->source_bits, c.bits);
    EXPECT_EQ(file->source_channels, c.channels);
    const size_t frame = c.bits * c.channels / 8;
    // Counts bytes from the first one to the end, rounded down to whole frames: 16-bit stereo from
    // 100 gives 900 / 4 x 4 = 900, and 8-bit stereo from 1 gives 999 / 2 x 2 = 998.
    const size_t whole = (bytes.size() - c.first) / frame * frame;
    EXPECT_EQ(read_all(file, 128), std::vector<uint8_t>(bytes.begin() + c.first, bytes.begin() + c.first + whole));
    SFileClose(file);
  }
}

// ---- ranges, reset, progress ----

TEST_F(Fixture, RangesCutWaveSound) {
  // 1000 Hz 8-bit mono: one byte per millisecond.
  std::vector<uint8_t> sound = ramp(2000);
  std::string name = dir.write("r.wav", wave(1000, 8, 1, sound));
  struct Case {
    const char* what;
    int32_t start, end;
    size_t from, to;
  };
  // Times in ms equal byte offsets here. Negative values without a movie count as milliseconds, an
  // end past the sound stops at its end, and an end before the start is ignored.
  for (Case c : {Case{"whole", 0, 0, 0, 2000}, Case{"start and end", 100, 300, 100, 300},
                 Case{"end 0 runs to the end", 1500, 0, 1500, 2000}, Case{"end only", 0, 10, 0, 10},
                 Case{"frames without a movie: the sign is dropped", -100, -300, 100, 300},
                 Case{"an end past the sound", 1990, 5000, 1990, 2000},
                 Case{"an end before the start cuts nothing", 500, 200, 500, 2000}}) {
    SCOPED_TRACE(c.what);
    SFile* file = open(name, 0, 0, 0, c.start, c.end);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(read_all(file, 77), std::vector<uint8_t>(sound.begin() + c.from, sound.begin() + c.to));
    SFileClose(file);
  }
  messages.list.clear();
  // A start of 2500 ms lies past the 2000 ms sound. The open still succeeds, but at_end is already
  // set, a warning is sent and no bytes come.
  SFile* file = open(name, 0, 0, 0, 2500, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->at_end, 1u);
  EXPECT_TRUE(messages.has("The start time lies beyond the end of the sound.", VIDKIT_WARNING));
  uint8_t out[16];
  EXPECT_EQ(SFileGet(file, out, 16), 0u);
  SFileClose(file);
}

TEST_F(Fixture, ResetStartsTheRangeAgainAndCountersRunOn) {
  std::vector<uint8_t> sound = samples16({10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
  std::string name = dir.write("z.wav", wave(1000, 16, 1, sound));
  // 12 samples at 1000 Hz 16-bit mono, read as 2000 Hz 8-bit stereo from 2 to 10 ms.
  SFile* file = open(name, 2000, 8, 2, 2, 10);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> first = read_all(file, 6);
  EXPECT_FALSE(first.empty());
  const uint32_t made = file->output_frames_made;
  // A reset replays the same range without clearing the output frame counter.
  SFileReset(file);
  EXPECT_EQ(file->at_end, 0u);
  std::vector<uint8_t> second = read_all(file, 6);
  EXPECT_EQ(second.size(), first.size());
  EXPECT_EQ(file->output_frames_made, 2 * made) << "output counters keep running";
  SFileClose(file);
}

TEST_F(Fixture, ProgressTexts) {
  // The staging buffer takes 16384 source bytes at a time: each request below uses up one fill.
  std::string name = dir.write("p.wav", wave(1000, 8, 1, ramp(4 * 16384)));
  SFile* file = open(name);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> out(16384);
  messages.list.clear();
  // Five requests give five texts, from 0% to 100% in steps of a quarter of the 65536 source
  // bytes.
  for (int i = 0; i < 5; ++i) SFileGet(file, out.data(), 16384);
  ASSERT_EQ(messages.list.size(), 5u);
  const char* texts[] = {"Processing sound data (0%)...", "Processing sound data (25%)...",
                         "Processing sound data (50%)...", "Processing sound data (75%)...",
                         "Processing sound data (100%)..."};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(messages.list[i].first, texts[i]);
    EXPECT_EQ(messages.list[i].second, i == 0 ? 1u : 0u) << "severity 1 on the first call only";
  }
  SFileClose(file);
}

TEST_F(Fixture, RatesOutOfRange) {
  std::string name = dir.write("q.wav", wave(8000, 8, 1, ramp(10)));
  // 768000 Hz is accepted and 768001 Hz refused.
  EXPECT_EQ(open(name, 768001), nullptr);
  EXPECT_TRUE(messages.has("The sound rate is out of range.", VIDKIT_ERROR));
  SFile* file = open(name, 768000);
  EXPECT_NE(file, nullptr);
  SFileClose(file);
}

// ---- switches ----

TEST(SFileCommandLineTest, SwitchesBecomeArguments) {
  // Each case gives the expected value of every output after parsing, the result, and what is left
  // of the line once switches are cut out and it is trimmed.
  struct Case {
    const char* line;
    bool with_raw;
    uint32_t rate, bits, channels;
    int32_t start, end;
    uint32_t track, raw, offset;
    int32_t result;
    const char* left;
  };
  // Rate, bits, channels, start, end and track that no switch names are set to 0. The result is 1
  // when a switch was taken and 0 when none was. Without a raw pointer, /Y and /D stay in the line
  // and the offset is untouched. /Y4 /D22050 and /Y176403 both give 176403, and in the second case
  // /K5 stays in the line.
  const Case cases[] = {
      {"in.wav /R22050 /B8 /C1 /S-10 /E2000 /T3", true, 22050, 8, 1, -10, 2000, 3, 0, 0, 1, "in.wav"},
      {"a /Y4 /D22050", true, 0, 0, 0, 0, 0, 0, 176403, 0, 1, "a"},
      {"a /Y1 /K300", true, 0, 0, 0, 0, 0, 0, 11025 * 8, 300, 1, "a"},
      {"a /Y5 /D8000", true, 0, 0, 0, 0, 0, 0, 8000 * 8 + 4, 0, 1, "a"},
      {"a /Y176403 /K5", true, 0, 0, 0, 0, 0, 0, 176403, 0, 1, "a  /K5"},
      {"a /Y4 /D22050", false, 0, 0, 0, 0, 0, 0, 0xDEAD, 0xBEEF, 0, "a /Y4 /D22050"},
      {"nothing here", true, 0, 0, 0, 0, 0, 0, 0, 0, 0, "nothing here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[128];
    std::strcpy(line, c.line);
    // Outputs start at values no switch gives, so a field the parser leaves alone keeps them: with
    // no raw pointer, raw and offset stay 0xDEAD and 0xBEEF.
    uint32_t rate = 9, bits = 9, channels = 9, track = 9, raw = 0xDEAD, offset = 0xBEEF;
    int32_t start = 9, end = 9;
    int32_t result = SFileCommandLine(line, &rate, &bits, &channels, &start, &end, &track,
                                      c.with_raw ? &raw : nullptr, &offset);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(rate, c.rate);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(track, c.track);
    EXPECT_EQ(raw, c.raw);
    EXPECT_EQ(offset, c.offset);
    char trimmed[128];
    std::strcpy(trimmed, line);
    // Switches are cut out of line in place and Trim removes spaces only at the ends, so "a  /K5"
    // keeps its double space.
    Trim(trimmed);
    EXPECT_STREQ(trimmed, c.left);
  }
  char line[] = "/R8000";
  // Null output pointers are allowed: the switch is still recognized and the result is 1.
  EXPECT_EQ(SFileCommandLine(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

// ---- Skarn movies ----

// A movie of `frames` frames at 100 ms each whose track 0 (or `track`) carries plain sound of
// 1000 Hz 8-bit mono: 100 bytes per frame.
sb::Movie skarn_movie(uint32_t frames, const std::vector<uint8_t>& sound, uint32_t descriptor = 1000,
                      uint32_t track = 0) {
  // Each frame gets per_frame bytes. Descriptor bit 0x80000000 selects a coded part, with bits
  // 0x10000000 and 0x20000000 passed as its two flags; both are set in the 16-bit stereo case
  // below. Without that bit, the part is plain.
  sb::Movie m;
  m.width = 16;
  m.stored_height = 16;
  m.frame_count = frames;
  m.frame_rate = 100;
  m.track_descriptors[track] = descriptor;
  // sound.size() / frames rounds down, so bytes after the last whole share are left out.
  const size_t per_frame = sound.size() / frames;
  for (uint32_t f = 0; f < frames; ++f) {
    sb::Frame frame;
    frame.picture.assign(16 * 16, uint8_t(f));
    frame.runs = sb::runs_of(sb::kSolid, 16);
    std::vector<uint8_t> part(sound.begin() + f * per_frame, sound.begin() + (f + 1) * per_frame);
    frame.audio[track] = (descriptor & 0x80000000u)
                             ? sb::skarn_sound_part(part, descriptor & 0x10000000u, descriptor & 0x20000000u)
                             : sb::plain_part(part);
    frame.has_audio[track] = true;
    m.frames.push_back(frame);
  }
  return m;
}

std::string write_skarn(const temp_files::TempDir& dir, const std::string& name, const sb::Movie& m) {
  sb::Built built = sb::build(m);
  // An empty error means the builder accepted the recipe.
  EXPECT_EQ(built.error, "");
  return dir.write(name, built.bytes);
}

TEST_F(Fixture, SkarnTracksPlainAndCoded) {
  struct Case {
    const char* what;
    uint32_t descriptor;
    uint32_t frame_bytes;
  };
  // frame_bytes is bytes per sample frame, so the sound is 20 frames x 100 ms x 1000 Hz x
  // frame_bytes.
  for (Case c : {Case{"plain 8-bit mono", 1000, 1}, Case{"Skarn-coded 8-bit mono", 0x80000000u | 1000, 1},
                 Case{"Skarn-coded 16-bit stereo", 0xB0000000u | 1000, 4}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> sound = ramp(20 * 100 * c.frame_bytes, 3);
    std::string name = write_skarn(dir, "m.skn", skarn_movie(20, sound, c.descriptor));
    SFile* file = open(name);
    ASSERT_NE(file, nullptr);
    EXPECT_STREQ(file->format_text, "Skarn");
    EXPECT_EQ(file->source_kind, uint32_t(SFILE_SKARN));
    // Track 0 holds the sound, and its bit is 0x2000.
    EXPECT_EQ(file->skarn_track_bit, 0x2000u);
    EXPECT_EQ(file->total_bytes, sound.size()) << "bytes per second x frames x frame time";
    EXPECT_EQ(read_all(file, 333), sound);
    SFileReset(file);
    EXPECT_EQ(read_all(file, 4096), sound) << "after a reset";
    SFileClose(file);
  }
}

TEST_F(Fixture, SkarnRangesCountMovieFrames) {
  std::vector<uint8_t> sound = ramp(20 * 100, 5);
  std::string name = write_skarn(dir, "f.skn", skarn_movie(20, sound));
  // Start -10 at 100 ms per frame starts at 900 ms; end -10 ends at 1000 ms: frame 10's sound.
  SFile* file = open(name, 0, 0, 0, -10, -10);
  ASSERT_NE(file, nullptr);
  // 900 ms at one byte per millisecond.
  EXPECT_EQ(file->skip_bytes, 900u);
  EXPECT_EQ(read_all(file, 64), std::vector<uint8_t>(sound.begin() + 900, sound.begin() + 1000));
  SFileReset(file);
  EXPECT_EQ(read_all(file, 64), std::vector<uint8_t>(sound.begin() + 900, sound.begin() + 1000));
  SFileClose(file);
  // Positive times are milliseconds: 250 ms is byte 250.
  file = open(name, 0, 0, 0, 250, 0);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(file), std::vector<uint8_t>(sound.begin() + 250, sound.end()));
  SFileClose(file);
}

TEST_F(Fixture, SkarnTrackChoice) {
  std::vector<uint8_t> sound = ramp(5 * 100, 1);
  // Only track 2 has sound.
  std::string name = write_skarn(dir, "t.skn", skarn_movie(5, sound, 1000, 2));
  SFile* file = open(name);
  ASSERT_NE(file, nullptr) << "track 0: the first track with sound";
  // The bit for track 2 is 0x2000 shifted left by 2.
  EXPECT_EQ(file->skarn_track_bit, 0x2000u << 2);
  EXPECT_EQ(read_all(file), sound);
  SFileClose(file);
  // Argument 3 reads the sound of the movie's track 2, and argument 1 finds the empty track 0, so
  // nonzero arguments count from 1.
  file = open(name, 0, 0, 0, 0, 0, 3);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(file), sound);
  SFileClose(file);
  EXPECT_EQ(open(name, 0, 0, 0, 0, 0, 1), nullptr);
  EXPECT_TRUE(messages.has("No sound found in the specified Skarn track.", VIDKIT_ERROR));
  EXPECT_EQ(open(name, 0, 0, 0, 0, 0, 9), nullptr) << "8 and above: track 7";

  // The same movie with its only descriptor cleared has no track with sound.
  sb::Movie silent = skarn_movie(3, ramp(300), 1000);
  silent.track_descriptors[0] = 0;
  name = write_skarn(dir, "s.skn", silent);
  messages.list.clear();
  EXPECT_EQ(open(name), nullptr);
  EXPECT_TRUE(messages.has("No sound found in the Skarn file.", VIDKIT_ERROR));
}

TEST_F(Fixture, SkarnWithoutExtensionAndConverted) {
  std::vector<uint8_t> sound(10 * 100, 0x80 + 4);  // 4 x 256 in the sample model
  write_skarn(dir, "movie.skn", skarn_movie(10, sound));
  // No "movie.wav" exists, so the open finds the ".skn" file, read as 2000 Hz 16-bit stereo.
  SFile* file = open(dir.file("movie"), 2000, 16, 2);
  ASSERT_NE(file, nullptr);
  std::vector<int16_t> out = as16(read_all(file));
  // 1 second at 2000 Hz stereo is 4000 samples, and a constant source gives 1024 in every one,
  // whatever the resampling does.
  EXPECT_NEAR(double(out.size()), 2.0 * 2 * 1000, 4);
  for (int16_t v : out) ASSERT_EQ(v, 1024);
  SFileClose(file);
}

TEST_F(Fixture, SkarnPartsTooLargeAndMoviesWithoutTiming) {
  // Frame 1's part claims 20 MB of sound: it is skipped with one warning, the others play.
  std::vector<uint8_t> sound = ramp(3 * 100, 4);
  sb::Movie m = skarn_movie(3, sound, 0x80000000u | 1000);
  std::vector<uint8_t> middle(sound.begin() + 100, sound.begin() + 200);
  // The last argument makes this part claim 20 << 20 bytes; the other frames keep their 100 bytes
  // each.
  m.frames[1].audio[0] = sb::skarn_sound_part(middle, false, false, 20u << 20);
  std::string name = write_skarn(dir, "big.skn", m);
  SFile* file = open(name);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> expected(sound.begin(), sound.begin() + 100);
  expected.insert(expected.end(), sound.begin() + 200, sound.end());
  EXPECT_EQ(read_all(file), expected);
  EXPECT_TRUE(messages.has("A sound part is too large and is skipped.", VIDKIT_WARNING));
  SFileClose(file);

  // Frame rate 0: 15 frames per second, so 15 frames hold 1000 x 15 x 6666 / 100000 bytes,
  // rounded down to 4.
  sb::Movie untimed = skarn_movie(15, ramp(15 * 100, 6));
  untimed.frame_rate = 0;
  name = write_skarn(dir, "untimed.skn", untimed);
  file = open(name);
  ASSERT_NE(file, nullptr);
  // 1000 x 15 x 6666 = 99990000; / 100000 gives 999, and rounding down to a multiple of 4 gives
  // 996.
  EXPECT_EQ(file->total_bytes, 996u);
  EXPECT_EQ(read_all(file).size(), 996u);
  SFileClose(file);
}

// ---- Zerva movies ----

// Interleaved sawtooth sound, different per channel.
std::vector<int16_t> saw(uint32_t channels, uint32_t count) {
  // Each value is (i x 37 + c x 1000) mod 8000 - 4000, within -4000..3999, and the 1000 per
  // channel makes the channels differ.
  std::vector<int16_t> s;
  for (uint32_t i = 0; i < count; ++i)
    for (uint32_t c = 0; c < channels; ++c) s.push_back(int16_t((i * 37 + c * 1000) % 8000 - 4000));
  return s;
}

std::vector<uint8_t> zerva_movie(uint32_t frames, uint32_t rate, uint32_t channels) {
  zrvenc::MovieSpec recipe;
  recipe.width = 16;
  recipe.height = 16;
  recipe.rate_numerator = 10;
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::VideoPacketSpec video;
    video.width = 16;
    video.height = 16;
    video.luma.blocks.assign(4, zrvenc::blocks::fill(uint8_t(16 + n)));
    video.colour1.blocks.assign(1, zrvenc::blocks::fill(100));
    video.colour2.blocks.assign(1, zrvenc::blocks::fill(150));
    zrvenc::FrameSpec frame;
    EXPECT_EQ(zrvenc::write_video_packet(video, &frame.video), "");
    recipe.frames.push_back(frame);
  }
  // Gives rate x frames / 10 sample frames per channel; for example, 20 frames at 22050 Hz gives
  // 44100, the 2 seconds ZervaTracks expects.
  std::vector<int16_t> sound = saw(channels, rate * frames / 10);
  zrvenc::AudioTrackOptions options;
  options.rate = rate;
  options.channels = channels;
  zrvenc::AudioTrack track;
  EXPECT_EQ(zrvenc::encode_audio_track(sound.data(), sound.size(), options, 10, 1, &track), "");
  zrvenc::attach_audio_track(track, 0, &recipe);
  return zrvenc::write_movie(recipe);
}

// The track as the decoder's own track reader gives it, frame by frame.
std::vector<uint8_t> decoder_track(const std::string& name) {
  ZervaMovie* movie = ZervaOpen(name.c_str(), kZervaNoReadingThread | kZervaUseTracks);
  EXPECT_NE(movie, nullptr);
  if (!movie) return {};
  ZervaTrackReader* reader = ZervaOpenTrack(movie, 0);
  std::vector<uint8_t> sound, frame(reader->buffer_size);
  // Reads each frame's data, moving to the next frame between reads but not after the last.
  for (uint32_t n = 1; n <= movie->frame_count; ++n) {
    uint32_t got = ZervaGetTrackData(reader, frame.data());
    sound.insert(sound.end(), frame.begin(), frame.begin() + got);
    if (n < movie->frame_count) ZervaNextFrame(movie);
  }
  ZervaCloseTrack(reader);
  ZervaClose(movie);
  return sound;
}

TEST_F(Fixture, ZervaTracks) {
  std::string name = dir.write("z.zrv", zerva_movie(20, 22050, 2));
  // The decoder's own track is the reference, and the reader must match it wherever both produce
  // bytes.
  const std::vector<uint8_t> reference = decoder_track(name);
  ASSERT_FALSE(reference.empty());
  SFile* file = open(dir.file("z"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->source_kind, uint32_t(SFILE_ZERVA));
  EXPECT_STREQ(file->format_text, "");
  EXPECT_EQ(file->source_rate, 22050u);
  EXPECT_EQ(file->source_channels, 2u);
  EXPECT_EQ(file->source_bits, 16u);
  // 2 seconds of 22050 Hz 16-bit stereo.
  EXPECT_EQ(file->total_bytes, 22050u * 4 * 2);
  std::vector<uint8_t> got = read_all(file, 5000);
  const size_t common = std::min(got.size(), reference.size());
  // The reader stops at total_bytes or where the track ends, whichever comes first.
  EXPECT_EQ(got.size(), std::min<size_t>(reference.size(), file->total_bytes));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + common, reference.begin()));
  SFileReset(file);
  EXPECT_EQ(read_all(file, 4096), got) << "after a reset";
  SFileClose(file);

  // Start at frame 5 (400 ms), end with frame 6 (600 ms): skip bytes, then 200 ms.
  file = open(name, 0, 0, 0, -5, -6);
  ASSERT_NE(file, nullptr);
  std::vector<uint8_t> part = read_all(file, 1000);
  // Frame 5 starts at 400 ms: 22050 x 4 bytes x 0.4 = 35280.
  const size_t from = 22050 * 4 * 4 / 10;
  // 200 ms of 22050 Hz 16-bit stereo is 17640 bytes.
  ASSERT_EQ(part.size(), 22050u * 4 * 2 / 10);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), reference.begin() + from));
  SFileClose(file);

  // The movie has only track 0 with sound.
  EXPECT_EQ(open(name, 0, 0, 0, 0, 0, 1), nullptr);
  EXPECT_TRUE(messages.has("No sound found in the Zerva file.", VIDKIT_ERROR));
}

// ---- AVI ----

TEST_F(Fixture, AviSoundStreams) {
  std::vector<uint8_t> sound = ramp(4 * 3000, 9);
  std::string name = dir.file("a.avi");
  {
    std::unique_ptr<vidkit::avi::AviWriter> writer;
    ASSERT_EQ(vidkit::avi::AviWriter::create(vidkit::platform_file_ops(), name.c_str(), {}, {}, &writer),
              vidkit::avi::AviStatus::kOk);
    vidkit::avi::SoundStreamSettings settings;
    settings.channels = 2;
    settings.samples_per_second = 8000;
    settings.bits_per_sample = 16;
    ASSERT_EQ(writer->add_sound_stream(settings), vidkit::avi::AviStatus::kOk);
    // Writes 12000 bytes in three 4000-byte pieces: 375 ms at 32000 bytes per second.
    for (size_t at = 0; at < sound.size(); at += 4000)
      ASSERT_EQ(writer->write_sound(sound.data() + at, 4000), vidkit::avi::AviStatus::kOk);
    ASSERT_EQ(writer->close(), vidkit::avi::AviStatus::kOk);
  }
  SFile* file = open(dir.file("a"));  // ".wav" does not exist, ".avi" is appended by its kind
  ASSERT_NE(file, nullptr);
#ifdef _WIN32
  // DirectShow comes before AVI, and reads this file where the platform's splitters do.
  const bool through_directshow = file->source_kind == uint32_t(SFILE_DIRECTSHOW);
  EXPECT_STREQ(file->format_text, through_directshow ? "DirectShow" : "AVI");
  if (!through_directshow) {
    EXPECT_EQ(file->source_kind, uint32_t(SFILE_AVI));
  }
#else
  const bool through_directshow = false;
  EXPECT_STREQ(file->format_text, "AVI");
  EXPECT_EQ(file->source_kind, uint32_t(SFILE_AVI));
#endif
  EXPECT_EQ(file->total_bytes, sound.size());
  EXPECT_EQ(read_all(file, 999), sound);
  SFileClose(file);
  // A range moves the stream position: 8000 Hz x 4 bytes, 100 ms = 3200 bytes.
  file = open(name, 0, 0, 0, 100, 200);
  ASSERT_NE(file, nullptr);
  // DirectShow cannot move its start: it throws the bytes away.
  EXPECT_EQ(file->skip_bytes, through_directshow ? 3200u : 0u);
  // 100 to 200 ms is bytes 3200 to 6400 at 32000 bytes per second.
  EXPECT_EQ(read_all(file), std::vector<uint8_t>(sound.begin() + 3200, sound.begin() + 6400));
  SFileReset(file);
  EXPECT_EQ(read_all(file), std::vector<uint8_t>(sound.begin() + 3200, sound.begin() + 6400));
  SFileClose(file);
  // DirectShow counts tracks from 1 (0 and 1 are the first); the AVI layer from 0.
  EXPECT_EQ(open(name, 0, 0, 0, 0, 0, through_directshow ? 2 : 1), nullptr) << "no second sound stream";
}

// ---- appended movies ----

TEST_F(Fixture, MoviesAppendedToAProgram) {
  std::vector<uint8_t> sound = ramp(6 * 100, 2);
  sb::Built skarn = sb::build(skarn_movie(6, sound));
  ASSERT_EQ(skarn.error, "");
  std::vector<uint8_t> zerva = zerva_movie(10, 11025, 1);
  std::string zerva_name = dir.write("ref.zrv", zerva);
  const std::vector<uint8_t> zerva_sound = decoder_track(zerva_name);
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind == 0 ? "Skarn" : "Zerva");
    // The offset is written as fixed-width digits so that the image's size does not change.
    zrvpack::TestImageSpec image_layout;
    image_layout.strings = {"/l", ":0000000000 /q"};
    std::vector<uint8_t> image = zrvpack::build_test_image(image_layout);
    // The first build, with ten zero digits, gives the image's size. Writing that size as ten
    // digits keeps the length, which the assertion checks.
    std::string offset = std::to_string(image.size());
    offset.insert(0, 10 - offset.size(), '0');
    image_layout.strings[1] = ":" + offset + " /q";
    image = zrvpack::build_test_image(image_layout);
    ASSERT_EQ(std::to_string(image.size()), std::to_string(std::stoull(offset)));
    const std::vector<uint8_t>& movie = kind == 0 ? skarn.bytes : zerva;
    image.insert(image.end(), movie.begin(), movie.end());
    // Only the extension differs between the two files (.exe and .SCR); both are read with the
    // movie found after the image.
    std::string name = dir.write(kind == 0 ? "play.exe" : "play.SCR", image);
    SFile* file = open(name);
    ASSERT_NE(file, nullptr);
    // appended_movie_handle is set once the movie is found after the image.
    EXPECT_NE(file->appended_movie_handle, nullptr);
    std::vector<uint8_t> got = read_all(file);
    if (kind == 0) {
      EXPECT_STREQ(file->format_text, "Skarn");
      EXPECT_EQ(got, sound);
    } else {
      EXPECT_EQ(file->source_kind, uint32_t(SFILE_ZERVA));
      ASSERT_LE(got.size(), zerva_sound.size());
      EXPECT_TRUE(std::equal(got.begin(), got.end(), zerva_sound.begin()));
      // The Zerva sound is a prefix of the decoder's track and exactly total_bytes long.
      EXPECT_EQ(got.size(), file->total_bytes);
    }
    SFileClose(file);
  }
}


// ---- list files through the list walk ----

TEST_F(Fixture, ListFilesThroughTheListWalk) {
  // Skipped when the build's list walk does not recognize ".lst" names.
  if (!vidkit::list::is_list_file_name("probe.lst")) GTEST_SKIP() << "this build has no list walk";
  // 1000 Hz 8-bit mono (one byte per millisecond), then 2000 Hz 16-bit stereo read as the first.
  const std::vector<uint8_t> one = ramp(500, 1), two = ramp(2000 * 4 / 2, 2);
  const std::string first = dir.write("one.wav", wave(1000, 8, 1, one));
  const std::string second = dir.write("two.wav", wave(2000, 16, 2, two));
  // A comment line, the first file quoted with /S100 /E300, a blank line, then the second file
  // unquoted.
  const std::string text = "# sound for the test\n\"" + first + "\" /S100 /E300\n\n" + second + "\n";
  const std::string list = dir.write("sound.lst", std::vector<uint8_t>(text.begin(), text.end()));
  SFile* file = open(list);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->format_text, "List");
  EXPECT_EQ(file->output_rate, 1000u);
  // 200 ms of the first file plus 500 ms of the second, at one byte per millisecond.
  EXPECT_EQ(file->total_bytes, 200u + 500u);
  // The second file converted alone to the list's format gives the expected tail.
  SFile* converted = open(second, 1000, 8, 1);
  ASSERT_NE(converted, nullptr);
  std::vector<uint8_t> expected(one.begin() + 100, one.begin() + 300);
  const std::vector<uint8_t> tail = read_all(converted);
  expected.insert(expected.end(), tail.begin(), tail.end());
  SFileClose(converted);
  EXPECT_EQ(read_all(file, 64), expected);
  SFileReset(file);
  EXPECT_EQ(read_all(file, 1000), expected);
  SFileClose(file);
}

}  // namespace
