// The compressed sound writer through the library's exports on real files: natively on the
// static library, in the Windows trees through the DLL under wine64.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packet_reader.h"
#include "test_sound.h"
#include "tests/core/temp_files.h"
#include "vidkit/vidkit.h"

namespace {

// Reads the whole file as bytes; a missing file gives an empty vector.
std::vector<uint8_t> read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct Written {
  std::vector<uint8_t> bytes;
  uint32_t packets = 0, sound_bytes = 0;
  bool zerva = false;
};

// Opens the writer on the wave file with only the quality set, sends its packets to a new file,
// asks for `packet_bytes` a packet until a packet of 0 bytes comes back, then returns the file's
// bytes with the counts and whether a Zerva encoder was made.
Written write_packets(const std::string& wave, const std::string& out_name, int32_t quality, uint32_t packet_bytes) {
  Written w;
  CSFile* writer = CSFileOpen(wave.c_str(), quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_NE(writer, nullptr);
  if (!writer) return w;
  w.zerva = writer->zerva_encoder != nullptr;
  QELFile* out = QELFileCreate(65536, out_name.c_str());
  EXPECT_NE(out, nullptr);
  CSFileSetOutput(writer, out);
  // The closing packet of 0 bytes ends the loop and is not counted.
  for (;;) {
    CSFilePut(writer, packet_bytes);
    if (writer->last_packet_bytes == 0) break;
    ++w.packets;
  }
  w.sound_bytes = writer->total_sound_bytes;
  // The output position must equal every packet byte the writer reports, before the flush and
  // close.
  EXPECT_EQ(writer->total_packet_bytes, QELFileGetPos(out));
  QELFileFlush(out, 0);
  EXPECT_EQ(out->write_failed, 0u);
  QELFileClose(out);
  CSFileClose(writer);
  w.bytes = read_file(out_name);
  return w;
}

TEST(CSFileExports, SkarnPacketsRoundTripLosslessly) {
  temp_files::TempDir dir;
  std::vector<uint8_t> pcm = test_sound::music(22050, 22050, 16, 2);
  std::string wave = dir.write("music.wav", test_sound::wave(22050, 16, 2, pcm));
  // 22050 frames of 16-bit stereo are 88200 bytes, and 88200 / 5880 gives exactly 15 packets.
  Written w = write_packets(wave, dir.file("music.skp"), 0, 5880);
  EXPECT_FALSE(w.zerva);
  EXPECT_EQ(w.packets, 15u);
  packet_reader::Format format;
  format.coding = packet_reader::Coding::kSkarn;
  auto decoded = packet_reader::read_packets(w.bytes, format);
  ASSERT_TRUE(decoded.ok);
  EXPECT_TRUE(decoded.pcm == pcm);
  // Quality 0 is lossless Skarn, so the samples must match byte for byte while the packets stay
  // smaller than the PCM.
  EXPECT_LT(w.bytes.size(), pcm.size());
}

TEST(CSFileExports, ZervaPacketsRoundTrip) {
  temp_files::TempDir dir;
  std::vector<uint8_t> pcm = test_sound::music(22050, 22050, 16, 2);
  std::string wave = dir.write("music.wav", test_sound::wave(22050, 16, 2, pcm));
  // Quality 104 on 16-bit sound at 22050 Hz selects Zerva coding with the alternative transform,
  // which the reader's format repeats.
  Written w = write_packets(wave, dir.file("music.skp"), 104, 5880);
  EXPECT_TRUE(w.zerva);
  packet_reader::Format format{packet_reader::Coding::kZerva, 22050, 2, true};
  auto decoded = packet_reader::read_packets(w.bytes, format);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.pcm.size(), pcm.size());
  // Zerva is lossy, so only the length is exact and the decoded sound is held to a signal-to-noise
  // ratio above 20 dB.
  EXPECT_GT(test_sound::snr_db(pcm, decoded.pcm), 20.0);
}

TEST(CSFileExports, OpenFailsWithoutInputAndCommandLineParses) {
  temp_files::TempDir dir;
  EXPECT_EQ(CSFileOpen(dir.file("missing.wav").c_str(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr);
  // The parser takes "/L30" as quality 30 and "/B8" as 8 bits; every other output is null.
  char line[] = "in.wav /L30 /B8";
  int32_t quality = 0;
  uint32_t bits = 0;
  EXPECT_EQ(CSFileCommandline(line, &quality, nullptr, nullptr, &bits, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr),
            1);
  EXPECT_EQ(quality, 30);
  EXPECT_EQ(bits, 8u);
}

}  // namespace
