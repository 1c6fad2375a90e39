/* Example 1: convert any input the frame reader opens into a numbered PNG sequence.

     ex1_to_png_sequence INPUT OUTPUT.png [frame reader switches...]

   The switches are those of GFileCommandLine (for instance /(160 /)120 to scale to 160 x 120,
   /Z1 for 8-bit frames with an optimal palette). OUTPUT.png with N frames is written as
   OUTPUT0.png ... OUTPUT<N-1>.png (the frame writer gives the number as many digits as N needs). */
#include <stdio.h>
#include <string.h>

#include "example_messages.h"
#include "vidkit/vidkit.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: ex1_to_png_sequence INPUT OUTPUT.png [switches]\n");
    return 2;
  }
  /* The switches as one mutable line, as a tool's command line is. */
  char line[2048] = "";
  for (int i = 3; i < argc; ++i) {
    if (strlen(line) + strlen(argv[i]) + 2 > sizeof line) return 2;
    strcat(line, argv[i]);
    strcat(line, " ");
  }
  uint32_t flags = 0;
  int32_t input_rate_numerator = 0, input_rate_denominator = 0;
  int32_t output_rate_numerator = 0, output_rate_denominator = 0;
  int32_t median = 0, contrast = 0, brightness = 100, threshold = 0;
  uint32_t softening = 0;
  float gamma = 1.0f;
  int32_t width_code = 0, height_code = 0, x = 0, y = 0, frame_width = 0, frame_height = 0;
  int32_t first_frame = 0, last_frame = 0, frames_to_analyse = 0, first_index = 0, colour_count = 256;
  int32_t alternation_step = 0, reserve_mode = 0, pack_mode = 0;
  char palette_file[2048] = "";
  GFileCommandLine(line, &flags, &input_rate_numerator, &input_rate_denominator, &output_rate_numerator,
                   &output_rate_denominator, &median, &softening, &contrast, &brightness, &gamma, &threshold,
                   &width_code, &height_code, &x, &y, &frame_width, &frame_height, &first_frame, &last_frame,
                   &frames_to_analyse, &first_index, &colour_count, &alternation_step, &reserve_mode, &pack_mode,
                   palette_file);
  Trim(line);
  if (line[0] != '\0') {
    fprintf(stderr, "unknown switches: %s\n", line);
    return 2;
  }

  GFile* input = GFileOpen(argv[1], flags, input_rate_numerator, input_rate_denominator, output_rate_numerator,
                           output_rate_denominator, width_code, height_code, x, y, frame_width, frame_height,
                           first_frame, last_frame, frames_to_analyse, first_index, colour_count, alternation_step,
                           reserve_mode, pack_mode, palette_file, "Converting", print_message);
  if (input == NULL) return 1; /* the reason went to print_message */

  /* 32-bit frames are rows of output_pitch / 4 pixels; 8-bit frames rows of output_pitch
     indices with the frame's palette (red, green, blue), as OGFilePut takes them. */
  int true_colour = input->true_colour_output != 0;
  uint32_t row_length = true_colour ? input->output_pitch / 4 : input->output_pitch;
  OGFile* output = OGFileCreate(NULL, argv[2], input->output_frame_count, (uint32_t)input->output_rate_numerator,
                                (uint32_t)input->output_rate_denominator, (uint32_t)input->frame_width,
                                input->frame_height, row_length, print_message, OGFILE_NEVER_ASK,
                                true_colour ? 0 : 1);
  if (output == NULL) {
    GFileClose(input);
    return 1;
  }

  uint32_t written = 0;
  while (written < input->output_frame_count) {
    if (!GFileGet(input, median, softening, contrast, brightness, gamma, threshold)) break; /* cancelled */
    OGFilePut(output, input->output_buffer, true_colour ? NULL : &input->output_palette[0][0]);
    if (output->error) break;
    ++written;
  }
  int failed = output->error != 0 || written < input->output_frame_count;
  char first_file[sizeof output->first_file];
  strcpy(first_file, output->first_file);
  uint64_t bytes = OGFileClose(output);
  printf("%u frames of %d x %u written (%llu bytes), the first as %s\n", (unsigned)written, (int)input->frame_width,
         (unsigned)input->frame_height, (unsigned long long)bytes, first_file);
  GFileClose(input);
  return failed ? 1 : 0;
}
