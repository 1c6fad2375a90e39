// The compressed sound writer's exports.
#include "vidkit/output/compressed_sound/csfile_writer.h"
#include "vidkit/util/switches.h"
#include "vidkit/vidkit.h"

#if defined(_WIN32) && defined(__i386__)
// The 32-bit layout the tools read.
static_assert(offsetof(CSFile, output) == 52);
// Each of these fields must stay at the byte offset shown, or the 32-bit Windows build fails to
// compile.
static_assert(offsetof(CSFile, encoders) == 56);
static_assert(offsetof(CSFile, last_sound_bytes) == 72);
static_assert(offsetof(CSFile, total_packet_bytes) == 84);
#endif

namespace cs = vidkit::compressed_sound;

extern "C" {

CSFile* VIDKIT_API CSFileOpen(const char* name, int32_t quality, uint32_t loop, uint32_t repeat, uint32_t lead_in,
                              uint32_t total, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                              int32_t end, uint32_t track, uint32_t raw_sound_word, uint32_t raw_offset,
                              VidkitMessageCallback callback) {
  // Each argument is copied into the writer's arguments unchanged: lead_in and total go into the
  // millisecond fields. The writer is then opened through the platform's file operations.
  cs::WriterArguments arguments;
  arguments.quality = quality;
  arguments.loop = loop;
  arguments.repeat = repeat;
  arguments.lead_in_ms = lead_in;
  arguments.total_ms = total;
  arguments.rate = rate;
  arguments.bits = bits;
  arguments.channels = channels;
  arguments.start = start;
  arguments.end = end;
  arguments.track = track;
  arguments.raw_sound_word = raw_sound_word;
  arguments.raw_offset = raw_offset;
  arguments.callback = callback;
  return cs::open_writer(vidkit::platform_file_ops(), name, arguments);
}

void VIDKIT_API CSFileSetOutput(CSFile* file, QELFile* output) { cs::set_output(file, output); }
void VIDKIT_API CSFilePut(CSFile* file, uint32_t bytes) { cs::put_packet(file, bytes); }
void VIDKIT_API CSFileClose(CSFile* file) { cs::close_writer(file); }

int32_t VIDKIT_API CSFileCommandline(char* line, int32_t* quality, uint32_t* packet_flag, uint32_t* rate,
                                     uint32_t* bits, uint32_t* channels, int32_t* start, int32_t* end,
                                     uint32_t* track, uint32_t* raw_sound_word, uint32_t* raw_offset) {
  // A null line answers 0, and none of the output pointers is written.
  if (!line) return 0;
  // Each output here is written only when its pointer is non-null. The quality comes from the L
  // switch, with 104 passed as GetSwitchNum's third argument.
  if (quality) *quality = GetSwitchNum(line, 'L', 104);
  // Only the low 8 bits of the P switch's value are kept.
  if (packet_flag) *packet_flag = static_cast<uint32_t>(GetSwitch(line, 'P')) & 0xFF;
  // The remaining fields are filled by SFileCommandLine, and its result is this function's answer.
  return SFileCommandLine(line, rate, bits, channels, start, end, track, raw_sound_word, raw_offset);
}

}  // extern "C"
