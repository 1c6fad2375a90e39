// The frame reader's exports.
#include <algorithm>
#include <cstring>

#include "vidkit/input/frame_reader/detection.h"
#include "vidkit/input/frame_reader/frame_reader.h"
#include "vidkit/vidkit.h"

using vidkit::frames::FrameReader;
using vidkit::frames::frame_reader_of;

// Copies the 23 arguments into OpenArguments and opens through open_gfile. A null name or palette
// file name becomes an empty text, and a null status prefix becomes "Processing", the same default
// OpenArguments carries. Any exception thrown while opening, not only a failed allocation, is
// reported as "Out of memory" through the callback, and the answer is null.
extern "C" GFile* VIDKIT_API GFileOpen(const char* name, uint32_t flags, int32_t input_rate_numerator,
                                       int32_t input_rate_denominator, int32_t output_rate_numerator,
                                       int32_t output_rate_denominator, int32_t width_code, int32_t height_code,
                                       int32_t x, int32_t y, int32_t frame_width, int32_t frame_height,
                                       int32_t first_frame, int32_t last_frame, int32_t frames_to_analyse,
                                       int32_t first_palette_index, int32_t palette_colour_count,
                                       int32_t alternation_step, int32_t reserve_mode, int32_t pack_mode,
                                       const char* palette_file_name, const char* status_prefix,
                                       VidkitMessageCallback callback) {
  vidkit::frames::OpenArguments arguments;
  arguments.name = name != nullptr ? name : "";
  arguments.flags = flags;
  arguments.input_rate_numerator = input_rate_numerator;
  arguments.input_rate_denominator = input_rate_denominator;
  arguments.output_rate_numerator = output_rate_numerator;
  arguments.output_rate_denominator = output_rate_denominator;
  arguments.width_code = width_code;
  arguments.height_code = height_code;
  arguments.x = x;
  arguments.y = y;
  arguments.frame_width = frame_width;
  arguments.frame_height = frame_height;
  arguments.first_frame = first_frame;
  arguments.last_frame = last_frame;
  arguments.frames_to_analyse = frames_to_analyse;
  arguments.first_palette_index = first_palette_index;
  arguments.palette_colour_count = palette_colour_count;
  arguments.alternation_step = alternation_step;
  arguments.reserve_mode = reserve_mode;
  arguments.pack_mode = pack_mode;
  arguments.palette_file = palette_file_name != nullptr ? palette_file_name : "";
  arguments.status_prefix = status_prefix != nullptr ? status_prefix : "Processing";
  arguments.callback = callback;
  try {
    return vidkit::frames::open_gfile(arguments);
  } catch (...) {
    vidkit::frames::send_text(callback, "Out of memory", VIDKIT_ERROR);
    return nullptr;
  }
}

// Packs the six picture arguments and hands them to the reader's get. A null record, or one with
// no reader behind it, answers 0 without reading, and so does any exception thrown while reading.
extern "C" int32_t VIDKIT_API GFileGet(GFile* file, int32_t median, uint32_t softening, int32_t contrast,
                                       int32_t brightness, float gamma, int32_t threshold) {
  FrameReader* reader = frame_reader_of(file);
  if (reader == nullptr) return 0;
  vidkit::palette::PictureArguments arguments{median, softening, contrast, brightness, gamma, threshold};
  try {
    return reader->get(arguments);
  } catch (...) {
    return 0;
  }
}

// Does nothing for a record with no reader. An exception thrown by reset is swallowed and nothing
// is sent through the callback.
extern "C" void VIDKIT_API GFileReset(GFile* file) {
  FrameReader* reader = frame_reader_of(file);
  if (reader == nullptr) return;
  try {
    reader->reset();
  } catch (...) {
  }
}

// Deletes the reader first, while the record and its output buffer are still whole. Then it frees
// the output buffer, zeroes the record and frees it. A null record is ignored.
extern "C" void VIDKIT_API GFileClose(GFile* file) {
  if (file == nullptr) return;
  try {
    // frame_reader_of answers null for a null record, and deleting null does nothing.
    delete frame_reader_of(file);
  } catch (...) {
    // Closing goes on whatever a reader throws.
  }
  utilfree(file->output_buffer);
  std::memset(file, 0, sizeof(GFile));
  utilfree(file);
}

// A null record or a null palette buffer answers 0 before anything is read. The previous frame's
// window, row step and placement are gathered into PreviousFrame, which reaches best_palette only
// when previous_frame is non-null; otherwise best_palette gets null.
extern "C" int32_t VIDKIT_API GFileBestPalette(GFile* reader, uint8_t* palette, const uint8_t* previous_frame,
                                               int32_t visible_width, int32_t visible_height, int32_t row_step,
                                               int32_t left_offset, int32_t top_offset, int32_t right_overhang,
                                               int32_t bottom_overhang, int32_t median, uint32_t softening,
                                               int32_t contrast, int32_t brightness, float gamma, int32_t threshold) {
  FrameReader* frame_reader = frame_reader_of(reader);
  if (frame_reader == nullptr || palette == nullptr) return 0;
  vidkit::palette::PreviousFrame previous;
  previous.window = previous_frame;
  previous.row_step = row_step;
  previous.placement.visible_width = visible_width;
  previous.placement.visible_height = visible_height;
  previous.placement.left_offset = left_offset;
  previous.placement.top_offset = top_offset;
  previous.placement.right_overhang = right_overhang;
  previous.placement.bottom_overhang = bottom_overhang;
  // Unlike GFileGet, contrast is capped at 128 here: 200 becomes 128, while 90 or a negative value
  // passes unchanged. The other picture arguments pass as given.
  vidkit::palette::PictureArguments arguments{median, softening, std::min(contrast, 128), brightness, gamma, threshold};
  try {
    return frame_reader->best_palette(palette, previous_frame != nullptr ? &previous : nullptr, arguments);
  } catch (...) {
    return 0;
  }
}
