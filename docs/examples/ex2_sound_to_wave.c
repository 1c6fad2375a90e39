/* Example 2: read the sound of any input the sound reader opens into a PCM wave file.

     ex2_sound_to_wave INPUT OUTPUT.wav [RATE BITS CHANNELS]

   Without RATE, BITS and CHANNELS (or with 0) the source's own format is kept. The wave file is
   written through the bit file: header, the samples as SFileGet delivers them, then the two
   sizes filled in. */
#include <stdio.h>
#include <stdlib.h>

#include "example_messages.h"
#include "vidkit/vidkit.h"

static void put_tag(QELFile* file, const char* tag) { QELFilePut(file, tag, 4); }

int main(int argc, char** argv) {
  if (argc != 3 && argc != 6) {
    fprintf(stderr, "usage: ex2_sound_to_wave INPUT OUTPUT.wav [RATE BITS CHANNELS]\n");
    return 2;
  }
  uint32_t rate = argc == 6 ? (uint32_t)atoU32(argv[3]) : 0;
  uint32_t bits = argc == 6 ? (uint32_t)atoU32(argv[4]) : 0;
  uint32_t channels = argc == 6 ? (uint32_t)atoU32(argv[5]) : 0;

  SFile* sound = SFileOpen(argv[1], rate, bits, channels, 0, 0, 0, 0, 0, 0, print_message);
  if (sound == NULL) return 1;
  if (!CheckForDup(argv[1], argv[2]) || !overwrite(argv[2], 0)) {
    SFileClose(sound);
    return 1;
  }
  QELFile* wave = QELFileCreate(65536, argv[2]);
  if (wave == NULL) {
    fprintf(stderr, "error: cannot create %s\n", argv[2]);
    SFileClose(sound);
    return 1;
  }

  put_tag(wave, "RIFF");
  QELFilePut32(wave, 0); /* filled in at the end */
  put_tag(wave, "WAVE");
  put_tag(wave, "fmt ");
  QELFilePut32(wave, 16);
  QELFilePut16(wave, 1); /* PCM */
  QELFilePut16(wave, sound->output_channels);
  QELFilePut32(wave, sound->output_rate);
  QELFilePut32(wave, sound->output_rate * sound->output_frame_bytes);
  QELFilePut16(wave, sound->output_frame_bytes);
  QELFilePut16(wave, sound->output_bits);
  put_tag(wave, "data");
  QELFilePut32(wave, 0);

  uint8_t block[16384];
  uint64_t data_bytes = 0;
  while (!sound->at_end) {
    uint32_t got = SFileGet(sound, block, sizeof block);
    if (got == 0) break;
    QELFilePut(wave, block, got);
    data_bytes += got;
  }
  if (data_bytes & 1) QELFilePut8(wave, 0); /* chunks are padded to even sizes */
  QELFileSetPos(wave, 4);
  QELFilePut32(wave, (uint32_t)(36 + data_bytes + (data_bytes & 1)));
  QELFileSetPos(wave, 40);
  QELFilePut32(wave, (uint32_t)data_bytes);
  QELFileFlush(wave, 0);
  int failed = wave->write_failed != 0; /* QELFileClose cannot report a failed write */
  QELFileClose(wave);

  printf("%llu bytes of sound at %u Hz, %u bits, %u channels written to %s\n", (unsigned long long)data_bytes,
         (unsigned)sound->output_rate, (unsigned)sound->output_bits, (unsigned)sound->output_channels, argv[2]);
  SFileClose(sound);
  if (failed) fprintf(stderr, "error: writing %s failed\n", argv[2]);
  return failed ? 1 : 0;
}
