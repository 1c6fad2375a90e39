/* Example 3: write an AVI of generated frames with the sound of an input, one sound write per
   frame, then read it back through the frame reader.

     ex3_avi_with_sound SOUND_INPUT OUTPUT.avi [FRAMES]

   The frames (64 x 48, 15 per second, 30 by default) are a moving colour ramp. The compressor is
   preset to "uncompressed", so no dialog appears; OGFileSetCompressor with a codec's fourcc
   (and a quality from 0 to 10000) would compress instead, where the platform has that codec. */
#include <stdio.h>
#include <stdlib.h>

#include "example_messages.h"
#include "vidkit/vidkit.h"

enum { WIDTH = 64, HEIGHT = 48, RATE = 15 };

static void draw_frame(uint8_t* pixels, uint32_t frame) {
  for (uint32_t y = 0; y < HEIGHT; ++y) {
    for (uint32_t x = 0; x < WIDTH; ++x) {
      uint8_t* pixel = pixels + 4 * (y * WIDTH + x);
      pixel[0] = (uint8_t)(x * 4);           /* blue */
      pixel[1] = (uint8_t)(y * 5);           /* green */
      pixel[2] = (uint8_t)(frame * 8);       /* red */
      pixel[3] = 0;
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    fprintf(stderr, "usage: ex3_avi_with_sound SOUND_INPUT OUTPUT.avi [FRAMES]\n");
    return 2;
  }
  uint32_t frame_count = argc == 4 ? (uint32_t)atoU32(argv[3]) : 30;

  SFile* sound = SFileOpen(argv[1], 0, 0, 0, 0, 0, 0, 0, 0, 0, print_message);
  if (sound == NULL) return 1;

  OGFileSetCompressor(0, -1, 0);
  OGFile* avi = OGFileCreate(NULL, argv[2], frame_count, RATE, 1, WIDTH, HEIGHT, WIDTH, print_message,
                             OGFILE_NEVER_ASK, 0);
  if (avi == NULL) {
    SFileClose(sound);
    return 1;
  }

  uint8_t* pixels = (uint8_t*)utilmalloc(WIDTH * HEIGHT * 4);
  uint32_t capacity = 0;
  uint8_t* sound_block = NULL;
  uint64_t sound_written = 0;
  int failed = pixels == NULL;
  for (uint32_t frame = 0; frame < frame_count && !failed; ++frame) {
    /* The sound due now: whole sample frames, ahead of the picture by three quarters of a
       second, never past the picture's length. */
    uint32_t due = OGFilePutSoundAmount(avi, sound->output_rate, sound->output_bits, sound->output_channels);
    if (due > capacity) {
      utilfree(sound_block);
      sound_block = (uint8_t*)utilmalloc(due);
      capacity = sound_block ? due : 0;
      if (sound_block == NULL) {
        failed = 1;
        break;
      }
    }
    uint32_t got = 0;
    while (got < due && !sound->at_end) {
      uint32_t piece = SFileGet(sound, sound_block + got, due - got);
      if (piece == 0) break;
      got += piece;
    }
    /* Once per frame, also with 0 bytes: the calls count the picture's time. */
    sound_written += OGFilePutSound(avi, sound_block, got);
    draw_frame(pixels, frame);
    OGFilePut(avi, pixels, NULL);
    failed = avi->error != 0;
  }
  utilfree(sound_block);
  utilfree(pixels);
  SFileClose(sound);
  uint64_t bytes = OGFileClose(avi);
  if (failed) return 1;
  printf("%u frames and %llu bytes of sound written to %s (%llu bytes)\n", (unsigned)frame_count,
         (unsigned long long)sound_written, argv[2], (unsigned long long)bytes);

  /* Read it back: neutral settings, the file's own size and rate. */
  GFile* check = GFileOpen(argv[2], GFILE_TRUE_COLOUR, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 256, 0, 0, 0,
                           NULL, NULL, print_message);
  if (check == NULL) return 1;
  printf("reads back as \"%s\": %u frames of %d x %u, sound %s\n", check->format_text,
         (unsigned)check->output_frame_count, (int)check->frame_width, (unsigned)check->frame_height,
         check->has_sound ? "yes" : "no");
  int same = check->output_frame_count == frame_count && check->frame_width == WIDTH && check->frame_height == HEIGHT;
  GFileClose(check);
  return same ? 0 : 1;
}
