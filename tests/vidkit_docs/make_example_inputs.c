/* Writes the inputs the examples run on, with the library itself, into the folder given:
     anim.flc   64 x 48, 6 frames, a moving pattern over a palette of 256 colours
     tone.wav   1 s of a 16-bit stereo ramp at 22050 Hz (88200 bytes of samples) */
#include <stdio.h>
#include <string.h>

#include "vidkit/vidkit.h"

enum { WIDTH = 64, HEIGHT = 48, FRAMES = 6, RATE = 22050 };

static int write_flic(const char* name) {
  QELOFlic* flic = QELOFlicCreate(name, WIDTH, HEIGHT, -6667); /* 15 frames per second */
  if (flic == NULL) return 0;
  static uint8_t pixels[WIDTH * HEIGHT];
  static uint8_t palette[768];
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = (uint8_t)i;
    palette[3 * i + 1] = (uint8_t)(255 - i);
    palette[3 * i + 2] = (uint8_t)(i * 7);
  }
  int ok = 1;
  for (int frame = 0; frame < FRAMES && ok; ++frame) {
    for (int y = 0; y < HEIGHT; ++y)
      for (int x = 0; x < WIDTH; ++x) pixels[y * WIDTH + x] = (uint8_t)((x + y + frame * 9) & 0xFF);
    ok = QELOFlicPutNext(flic, pixels, frame == 0 ? palette : NULL) != 0;
  }
  return QELOFlicClose(flic) > 128 && ok;
}

static int write_wave(const char* name) {
  QELFile* wave = QELFileCreate(65536, name);
  if (wave == NULL) return 0;
  const uint32_t data_bytes = RATE * 4;
  QELFilePut(wave, "RIFF", 4);
  QELFilePut32(wave, 36 + data_bytes);
  QELFilePut(wave, "WAVEfmt ", 8);
  QELFilePut32(wave, 16);
  QELFilePut16(wave, 1);
  QELFilePut16(wave, 2);
  QELFilePut32(wave, RATE);
  QELFilePut32(wave, RATE * 4);
  QELFilePut16(wave, 4);
  QELFilePut16(wave, 16);
  QELFilePut(wave, "data", 4);
  QELFilePut32(wave, data_bytes);
  for (uint32_t i = 0; i < RATE; ++i) {
    QELFilePut16(wave, (uint16_t)(int16_t)((i * 64) % 32768 - 16384)); /* left */
    QELFilePut16(wave, (uint16_t)(int16_t)(16384 - (i * 32) % 32768)); /* right */
  }
  QELFileFlush(wave, 0);
  int ok = wave->write_failed == 0;
  QELFileClose(wave);
  return ok;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  char name[1024];
  snprintf(name, sizeof name, "%s/anim.flc", argv[1]);
  if (!write_flic(name)) {
    fprintf(stderr, "cannot write %s\n", name);
    return 1;
  }
  snprintf(name, sizeof name, "%s/tone.wav", argv[1]);
  if (!write_wave(name)) {
    fprintf(stderr, "cannot write %s\n", name);
    return 1;
  }
  return 0;
}
