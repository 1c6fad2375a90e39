// Helper of the vidconv packet test:
//   skp_tool wave OUT.wav RATE BITS CHANNELS FRAMES   writes music-like test sound
//   skp_tool decode IN.skp OUT.pcm                      decodes a sound-packet file ("SKP1", the
//       track descriptor, the frame rate numerator and denominator, then one packet per frame)
//       with the test packet reader; prints the header, the packet count and the bytes
//   skp_tool compare IN.wav DECODED.pcm LIMIT          compares the wave's samples with decoded
//       ones: every sample within LIMIT, or with LIMIT "snr" a signal to noise ratio of 20 dB
// Exit code 1 when a file is malformed or a comparison fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "packet_reader.h"
#include "test_sound.h"

namespace {

std::vector<uint8_t> read_file(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_file(const char* name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

int decode(const char* in_name, const char* out_name) {
  std::vector<uint8_t> file = read_file(in_name);
  if (file.size() < 16 || std::memcmp(file.data(), "SKP1", 4) != 0) {
    std::fprintf(stderr, "skp_tool: not a sound-packet file\n");
    return 1;
  }
  const uint32_t descriptor = packet_reader::load32(&file[4]);
  packet_reader::Format format;
  format.rate = descriptor & 0x00FFFFFF;
  format.channels = descriptor & 0x10000000 ? 2 : 1;
  format.alternative = (descriptor & 0x04000000) != 0;
  format.coding = !(descriptor & 0x80000000) ? packet_reader::Coding::kPlain
                  : descriptor & 0x0C000000  ? packet_reader::Coding::kZerva
                                             : packet_reader::Coding::kSkarn;
  packet_reader::Decoded decoded =
      packet_reader::read_packets(std::vector<uint8_t>(file.begin() + 16, file.end()), format);
  std::printf("descriptor 0x%08X rate %u/%u packets %zu bytes %zu\n", descriptor, packet_reader::load32(&file[8]),
              packet_reader::load32(&file[12]), decoded.packets.size(), decoded.pcm.size());
  if (!decoded.ok) {
    std::fprintf(stderr, "skp_tool: malformed packet\n");
    return 1;
  }
  return write_file(out_name, decoded.pcm) ? 0 : 1;
}

// The data chunk of a wave file the tool wrote (a plain 44-byte header), and its sample bits.
int compare(const char* wave_name, const char* pcm_name, const std::string& limit) {
  std::vector<uint8_t> wave = read_file(wave_name);
  std::vector<uint8_t> pcm = read_file(pcm_name);
  if (wave.size() < 44) return std::fprintf(stderr, "skp_tool: no wave\n"), 1;
  const uint32_t bits = wave[34];
  std::vector<uint8_t> samples(wave.begin() + 44, wave.begin() + 44 + packet_reader::load32(&wave[40]));
  if (samples.size() != pcm.size()) {
    std::fprintf(stderr, "skp_tool: %zu bytes decoded, %zu expected\n", pcm.size(), samples.size());
    return 1;
  }
  if (limit == "snr") {
    const double snr = test_sound::snr_db(samples, pcm);
    std::printf("snr %.1f dB\n", snr);
    return snr >= 20.0 ? 0 : 1;
  }
  const int32_t worst = test_sound::largest_error(samples, pcm, bits);
  std::printf("largest error %d\n", worst);
  return worst <= std::atoi(limit.c_str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "wave" && argc == 7) {
    const uint32_t rate = std::atoi(argv[3]), bits = std::atoi(argv[4]), channels = std::atoi(argv[5]);
    std::vector<uint8_t> pcm = test_sound::music(std::atoi(argv[6]), rate, bits, channels);
    return write_file(argv[2], test_sound::wave(rate, bits, channels, pcm)) ? 0 : 1;
  }
  if (command == "decode" && argc == 4) return decode(argv[2], argv[3]);
  if (command == "compare" && argc == 5) return compare(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: skp_tool wave OUT.wav RATE BITS CHANNELS FRAMES | decode IN.skp OUT.pcm | "
               "compare IN.wav DECODED.pcm LIMIT|snr\n");
  return 2;
}
