// GFileCommandLine: the frame reader's switches off a tool's command line, into the arguments of
// GFileOpen and GFileGet. A switch whose pointer is null is not read and stays in the line.
#include <cstring>

#include "vidkit/input/frame_reader/command_line/rate_codes.h"
#include "vidkit/util/switches.h"
#include "vidkit/vidkit.h"

namespace {

// value starts at the default, so the default comes back unless take_number_switch stores the
// switch's number.
int32_t number_switch(char* line, char letter, int32_t default_value) {
  int32_t value = default_value;
  vidkit::take_number_switch(line, letter, &value);
  return value;
}

// The defaults are written only when the switch is absent; a found switch keeps whatever
// take_fraction_switch stored.
void fraction_switch(char* line, char letter, int32_t* numerator, int32_t* denominator, int32_t default_numerator,
                     int32_t default_denominator) {
  if (vidkit::take_fraction_switch(line, letter, numerator, denominator).found) return;
  *numerator = default_numerator;
  *denominator = default_denominator;
}

void store_number(char* line, char letter, int32_t default_value, int32_t* target) {
  if (target) *target = number_switch(line, letter, default_value);
}

// With no switch the fraction stays 0/0, which convert_rate_code leaves as is, so both targets get
// 0; a frame time such as -40/1 becomes 25/1 frames per second.
void store_rate(char* line, char letter, int32_t* numerator_target, int32_t* denominator_target) {
  if (!numerator_target && !denominator_target) return;
  int32_t numerator = 0, denominator = 0;
  fraction_switch(line, letter, &numerator, &denominator, 0, 0);
  vidkit::convert_rate_code(&numerator, &denominator);
  if (numerator_target) *numerator_target = numerator;
  if (denominator_target) *denominator_target = denominator;
}

// With no switch the fraction 0/0 gives size code 0.
void store_size_code(char* line, char letter, int32_t* target) {
  if (!target) return;
  int32_t numerator = 0, denominator = 0;
  fraction_switch(line, letter, &numerator, &denominator, 0, 0);
  *target = vidkit::size_code_from_fraction(numerator, denominator);
}

}  // namespace

extern "C" void VIDKIT_API GFileCommandLine(
    char* line, uint32_t* flags, int32_t* input_rate_numerator, int32_t* input_rate_denominator,
    int32_t* output_rate_numerator, int32_t* output_rate_denominator, int32_t* median, uint32_t* softening,
    int32_t* contrast, int32_t* brightness, float* gamma, int32_t* threshold, int32_t* width_code,
    int32_t* height_code, int32_t* x, int32_t* y, int32_t* frame_width, int32_t* frame_height,
    int32_t* first_frame, int32_t* last_frame, int32_t* frames_to_analyse, int32_t* first_palette_index,
    int32_t* palette_colour_count, int32_t* alternation_step, int32_t* reserve_mode, int32_t* pack_mode,
    char* palette_file_name) {
  char empty_line[1] = {'\0'};
  if (!line) line = empty_line;  // every target still gets its default

  // The text value first: a quoted palette file name may hold what looks like other switches.
  if (palette_file_name) {
    if (!vidkit::take_text_switch(line, '&', palette_file_name).found) palette_file_name[0] = '\0';
  }

  if (flags) {
    // Once flags is wanted, both flag switches are taken from the line.
    const int32_t palette_switch = number_switch(line, 'Z', 0);
    const int32_t field_switch = number_switch(line, ';', 0);
    *flags = vidkit::open_flags_from_switches(palette_switch, field_switch);
  }
  store_rate(line, 'F', input_rate_numerator, input_rate_denominator);
  store_rate(line, 'A', output_rate_numerator, output_rate_denominator);

  store_number(line, '~', 0, median);
  if (softening) *softening = static_cast<uint32_t>(number_switch(line, ':', 0));
  store_number(line, '{', 0, contrast);
  // Brightness defaults to 100, while every other plain number here defaults to 0.
  store_number(line, '[', 100, brightness);
  if (gamma) {
    // With no switch gamma is 1/1 = 1.0, and a fraction of 1/2 gives 0.5.
    int32_t numerator = 1, denominator = 1;
    fraction_switch(line, ']', &numerator, &denominator, 1, 1);
    *gamma = static_cast<float>(numerator) / static_cast<float>(denominator);
  }
  store_number(line, '}', 0, threshold);

  store_size_code(line, '(', width_code);
  store_size_code(line, ')', height_code);
  store_number(line, 'X', 0, x);
  store_number(line, 'Y', 0, y);
  store_number(line, 'W', 0, frame_width);
  store_number(line, 'H', 0, frame_height);
  store_number(line, 'S', 0, first_frame);
  store_number(line, 'E', 0, last_frame);

  if (frames_to_analyse) {
    // The -1 given when the switch is absent is kept, and 0 or anything above 65536 becomes 65536.
    const int32_t frames = number_switch(line, 'U', -1);
    *frames_to_analyse = (frames == 0 || frames > 65536) ? 65536 : frames;
  }
  // The colour count comes first: the first index's default and limit depend on it.
  if (palette_colour_count || first_palette_index) {
    int32_t count = number_switch(line, 'Q', 256);
    // A count of 0 or anything above 256 means all 256 colours.
    if (count == 0 || count > 256) count = 256;
    if (palette_colour_count) *palette_colour_count = count;
    if (first_palette_index) {
      // The default centres the colours, so 16 colours start at (256 - 16) / 2 = 120.
      int32_t index = number_switch(line, 'I', (256 - count) / 2);
      // An index that would run past 255 is pulled back, so index 250 with 16 colours becomes 240;
      // the sum is taken in 64 bits so a huge index cannot overflow.
      if (static_cast<int64_t>(index) + count > 256) index = 256 - count;
      *first_palette_index = index;
    }
  }
  store_number(line, '$', 0, alternation_step);
  store_number(line, 'D', 0, reserve_mode);
  store_number(line, 'T', 0, pack_mode);
}
