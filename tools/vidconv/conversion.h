// One conversion as the command line asks for it, and the kinds of output that carry it out.
#pragma once

#include <cstdint>
#include <string>

#include "vidkit/vidkit.h"

namespace vidconv {

// The command's own switches (letters outside both parsers' sets).
struct CommandSwitches {
  bool overwrite = false;     // /O
  bool quiet = false;         // /M
  bool no_sound = false;      // /N
  std::string compressor;     // /V fourcc; "0" uncompressed; empty: the dialog (Windows) or none
  int32_t key_interval = 0;   // /G
  int32_t quality = -1;       // /J; -1 the default
};

// GFileCommandLine's outputs (the picture group, before a lone +).
struct PictureArguments {
  uint32_t flags = 0;
  int32_t input_rate[2] = {0, 0};
  int32_t output_rate[2] = {0, 0};
  int32_t median = 0;
  uint32_t softening = 0;
  int32_t contrast = 0, brightness = 100;
  float gamma = 1.0f;
  int32_t threshold = 0;
  int32_t width_code = 0, height_code = 0, x = 0, y = 0, frame_width = 0, frame_height = 0;
  int32_t first_frame = 0, last_frame = 0;
  int32_t frames_to_analyse = 0, first_palette_index = 0, palette_colour_count = 256;
  int32_t alternation_step = 0, reserve_mode = 0, pack_mode = 0;
  std::string palette_file_name;
  bool palette_switch_given = false;  // a /Z switch was on the line
};

// SFileCommandLine's outputs (the sound group, after a lone +), with CSFileCommandline's two for
// packet output.
struct SoundArguments {
  uint32_t rate = 0, bits = 0, channels = 0;
  int32_t start = 0, end = 0;
  uint32_t track = 0, raw_sound_word = 0, raw_offset = 0;
  int32_t quality = 104;      // /L, packet output only
  uint32_t packet_flag = 0;   // /P, packet output only
};

struct Conversion {
  std::string input, output;
  CommandSwitches switches;
  PictureArguments picture;
  SoundArguments sound;
};

// Opens the input's frames with the picture group's settings (null after the library's text).
GFile* open_frames(const Conversion& conversion);

// The kinds of output, chosen by the output's extension. Each answers the exit code.
int convert_with_frame_writer(const Conversion& conversion);  // .avi .flc .bmp .jpg .tga .tif .pcx .gif .png
int write_wave_output(const Conversion& conversion);          // .wav
int write_zerva_output(const Conversion& conversion);         // .zrv
int write_packet_output(const Conversion& conversion);        // .skp

}  // namespace vidconv
