// skp_decode IN.skp OUT.pcm: reads a sound-packet file ("SKP1", the track descriptor, the frame
// rate numerator and denominator, then one packet per frame), decodes every packet with the test
// packet reader and writes the PCM. Prints the header and the packet count; exit code 1 when the
// file or a packet is malformed.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "packet_reader.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skp_decode IN.skp OUT.pcm\n");
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  if (file.size() < 16 || file[0] != 'S' || file[1] != 'K' || file[2] != 'P' || file[3] != '1') {
    std::fprintf(stderr, "skp_decode: not a sound-packet file\n");
    return 1;
  }
  const uint32_t descriptor = packet_reader::load32(&file[4]);
  const uint32_t numerator = packet_reader::load32(&file[8]);
  const uint32_t denominator = packet_reader::load32(&file[12]);
  packet_reader::Format format;
  format.rate = descriptor & 0x00FFFFFF;
  format.channels = descriptor & 0x10000000 ? 2 : 1;
  format.alternative = (descriptor & 0x04000000) != 0;
  if (!(descriptor & 0x80000000))
    format.coding = packet_reader::Coding::kPlain;
  else if (descriptor & 0x0C000000)
    format.coding = packet_reader::Coding::kZerva;
  else
    format.coding = packet_reader::Coding::kSkarn;
  std::vector<uint8_t> packets(file.begin() + 16, file.end());
  packet_reader::Decoded decoded = packet_reader::read_packets(packets, format);
  std::printf("descriptor 0x%08X rate %u/%u packets %zu bytes %zu\n", descriptor, numerator, denominator,
              decoded.packets.size(), decoded.pcm.size());
  if (!decoded.ok) {
    std::fprintf(stderr, "skp_decode: malformed packet\n");
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(decoded.pcm.data()), std::streamsize(decoded.pcm.size()));
  return out ? 0 : 1;
}
