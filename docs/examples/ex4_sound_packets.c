/* Example 4: write compressed sound packets, one per movie frame, and report their sizes.

     ex4_sound_packets SOUND_INPUT OUTPUT.pkt [QUALITY [FRAMES_PER_SECOND]]

   QUALITY is CSFileOpen's: quality % 100 is the Skarn coding's step (0 lossless), 100 and above
   ask for the Zerva coding (16-bit sound of 16000 Hz or more); the default is 4. Each packet
   holds one frame's worth of sound (15 frames per second by default). */
#include <stdio.h>
#include <stdlib.h>

#include "example_messages.h"
#include "vidkit/vidkit.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) {
    fprintf(stderr, "usage: ex4_sound_packets SOUND_INPUT OUTPUT.pkt [QUALITY [FRAMES_PER_SECOND]]\n");
    return 2;
  }
  int32_t quality = argc >= 4 ? atoU32(argv[3]) : 4;
  uint32_t rate = argc >= 5 ? (uint32_t)atoU32(argv[4]) : 15;
  if (rate == 0) return 2;

  CSFile* writer = CSFileOpen(argv[1], quality, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, print_message);
  if (writer == NULL) return 1;
  QELFile* packets = QELFileCreate(65536, argv[2]);
  if (packets == NULL) {
    fprintf(stderr, "error: cannot create %s\n", argv[2]);
    CSFileClose(writer);
    return 1;
  }
  CSFileSetOutput(writer, packets);

  /* One frame of sound, in whole sample frames. */
  const SFile* input = writer->input;
  uint32_t frame_bytes = input->output_frame_bytes;
  uint32_t per_packet = (uint32_t)((uint64_t)input->output_rate / rate * frame_bytes);
  if (per_packet == 0) per_packet = frame_bytes;

  uint32_t count = 0;
  for (;;) {
    CSFilePut(writer, per_packet);
    if (writer->last_sound_bytes == 0) break; /* nothing left (or a failed write, reported) */
    ++count;
    printf("packet %u: %u bytes holding %u bytes of sound\n", (unsigned)count, (unsigned)writer->last_packet_bytes,
           (unsigned)writer->last_sound_bytes);
  }
  printf("%u packets: %u bytes of sound in %u bytes\n", (unsigned)count, (unsigned)writer->total_sound_bytes,
         (unsigned)writer->total_packet_bytes);
  CSFileClose(writer);
  QELFileFlush(packets, 0);
  int failed = packets->write_failed != 0 || count == 0;
  QELFileClose(packets);
  return failed ? 1 : 0;
}
