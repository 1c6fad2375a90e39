// A compressed sound writer round trip: the first 12 bytes choose the sound format, rate,
// quality, lead-in, total, loop, repeat and packet size; the rest is the PCM, written as a wave
// file in memory. Every packet is read back (Skarn sound decoder, audio decompressor, plain) and
// compared with the sound it should carry: exact or within the error limit for Skarn and plain
// packets, the right length for Zerva ones.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/vidkit_compressed_sound/writer_fixture.h"
#include "vidkit/output/compressed_sound/quality.h"

namespace cs = vidkit::compressed_sound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  static const uint32_t rates[8] = {8000, 11025, 15999, 16000, 22050, 32000, 44100, 48000};
  const uint32_t bits = data[0] & 1 ? 16 : 8;
  const uint32_t channels = data[0] & 2 ? 2 : 1;
  const uint32_t rate = rates[(data[0] >> 2) & 7];
  const int32_t quality = static_cast<int8_t>(data[1]) * 3;  // -384 to 381
  cs::WriterArguments arguments;
  arguments.quality = quality;
  arguments.lead_in_ms = data[2] * 2u;
  arguments.total_ms = (data[3] | (data[4] & 3) << 8) * 2u;  // 0: the whole input
  arguments.loop = data[0] >> 5 & 1;
  arguments.repeat = data[0] >> 6 & 1;
  const uint32_t packet_bytes = data[5] | data[6] << 8 | (data[7] & 1) << 16;
  const size_t pcm_bytes = std::min<size_t>(size - 12, 1 << 16) / (bits / 8 * channels) * (bits / 8 * channels);
  std::vector<uint8_t> pcm(data + 12, data + 12 + pcm_bytes);

  writer_fixture::Fixture fx;
  CSFile* writer = fx.open(test_sound::wave(rate, bits, channels, pcm), arguments);
  if (!writer) std::abort();  // a valid wave file always opens
  const uint32_t max_packets = arguments.repeat ? 20 : 2000;
  writer_fixture::Written w = fx.write(packet_bytes, max_packets);
  packet_reader::Decoded decoded = packet_reader::read_packets(w.bytes, fx.format());
  if (!decoded.ok || decoded.pcm.size() != w.total_sound_bytes) std::abort();

  const uint64_t lead = writer->lead_in_length, total = writer->total_length;
  if (!arguments.repeat && packet_bytes >= bits / 8 * channels && decoded.pcm.size() != lead + total) std::abort();
  if (cs::uses_zerva(writer)) return 0;
  const uint8_t silence = bits == 8 ? 0x80 : 0;
  std::vector<uint8_t> expected =
      writer_fixture::expected_sound(pcm, silence, lead, total, arguments.loop, arguments.repeat, decoded.pcm.size());
  if (expected.size() != decoded.pcm.size()) std::abort();
  const uint32_t limit = writer->error_limit;
  if (test_sound::largest_error(expected, decoded.pcm, bits) > int32_t(limit)) std::abort();
  return 0;
}
