// The input's frames, opened with the picture group's settings.
#include "tools/vidconv/conversion.h"
#include "tools/vidconv/console_messages.h"

namespace vidconv {

// Passes the picture group's settings to GFileOpen in its parameter order. It gives the console
// callback as the last argument. The packet writer's frame-rate probe opens the same way but with
// a null callback, to stay quiet.
GFile* open_frames(const Conversion& conversion) {
  const PictureArguments& a = conversion.picture;
  return GFileOpen(conversion.input.c_str(), a.flags, a.input_rate[0], a.input_rate[1], a.output_rate[0],
                   a.output_rate[1], a.width_code, a.height_code, a.x, a.y, a.frame_width, a.frame_height,
                   a.first_frame, a.last_frame, a.frames_to_analyse, a.first_palette_index, a.palette_colour_count,
                   a.alternation_step, a.reserve_mode, a.pack_mode, a.palette_file_name.c_str(), nullptr,
                   console_callback());
}

}  // namespace vidconv
