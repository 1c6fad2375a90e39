// A compressed sound writer over files in memory: the input written as a wave (or raw) file, the
// packets written to an output file, the library's texts collected, and the packets read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "packet_reader.h"
#include "test_sound.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/output/compressed_sound/csfile_writer.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace writer_fixture {

inline std::vector<std::string>& messages() {
  static std::vector<std::string> texts;
  return texts;
}
inline uint32_t VIDKIT_CALLBACK collect(const char* text, uint32_t severity) {
  if (severity != VIDKIT_PROGRESS && severity != VIDKIT_FIRST_PROGRESS) messages().push_back(text ? text : "");
  return 0;
}

struct Written {
  CSFile* writer = nullptr;
  std::vector<uint8_t> bytes;          // the output file
  std::vector<uint32_t> sound_bytes;   // U of each packet, as the record told
  std::vector<uint32_t> packet_bytes;  // S of each packet
  uint32_t total_sound_bytes = 0, total_packet_bytes = 0;
};

struct Fixture {
  vidkit::MemoryFiles files;
  QELFile* out = nullptr;
  CSFile* writer = nullptr;

  Fixture() { messages().clear(); }
  ~Fixture() {
    vidkit::compressed_sound::close_writer(writer);
    if (out) QELFileClose(out);
  }

  CSFile* open(const std::vector<uint8_t>& file, vidkit::compressed_sound::WriterArguments arguments,
               const char* name = "in.wav") {
    files.put(name, file);
    arguments.callback = collect;
    writer = vidkit::compressed_sound::open_writer(files.ops(), name, arguments);
    if (writer) {
      out = vidkit::bit_file_create(files.ops(), 4096, "out.skp", false);
      vidkit::compressed_sound::set_output(writer, out);
    }
    return writer;
  }

  // Packets of `bytes` until one comes out empty, at most max_packets of them.
  Written write(uint32_t bytes, uint32_t max_packets = 100000) {
    Written w;
    for (uint32_t i = 0; i < max_packets; ++i) {
      vidkit::compressed_sound::put_packet(writer, bytes);
      if (writer->last_packet_bytes == 0) break;
      w.sound_bytes.push_back(writer->last_sound_bytes);
      w.packet_bytes.push_back(writer->last_packet_bytes);
    }
    w.total_sound_bytes = writer->total_sound_bytes;
    w.total_packet_bytes = writer->total_packet_bytes;
    QELFileClose(out);
    out = nullptr;
    w.bytes = files.bytes("out.skp");
    return w;
  }

  packet_reader::Format format() const {
    packet_reader::Format f;
    f.coding = writer->plain                                ? packet_reader::Coding::kPlain
               : vidkit::compressed_sound::uses_zerva(writer) ? packet_reader::Coding::kZerva
                                                            : packet_reader::Coding::kSkarn;
    f.rate = writer->input->output_rate;
    f.channels = writer->input->output_channels;
    f.alternative = vidkit::compressed_sound::zerva_alternative(writer);
    return f;
  }
};

// What the writer should deliver: passes of lead-in silence then the total (the input, looped or
// followed by silence), repeated when asked, cut to `length` bytes.
inline std::vector<uint8_t> expected_sound(const std::vector<uint8_t>& input, uint8_t silence, uint64_t lead,
                                           uint64_t total, bool loop, bool repeat, uint64_t length) {
  std::vector<uint8_t> out;
  do {
    out.insert(out.end(), lead, silence);
    for (uint64_t i = 0; i < total; ++i) {
      if (i < input.size())
        out.push_back(input[i]);
      else if (loop && !input.empty())
        out.push_back(input[i % input.size()]);
      else
        out.push_back(silence);
    }
  } while (repeat && out.size() < length && lead + total > 0);
  if (out.size() > length) out.resize(length);
  return out;
}

}  // namespace writer_fixture
