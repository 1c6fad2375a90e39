// vidconv: one command over vidkit's exported interface. This build reads every input the frame
// reader opens (information, and "dump" for the frames); conversions come with the frame writer.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vidconv/command_line.h"
#include "tools/vidconv/conversion.h"
#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/dump.h"
#include "vidkit/vidkit.h"

using vidconv::CommandSwitches;
using vidconv::PictureArguments;
using vidconv::SoundArguments;

namespace {

const char kUsage[] =
    "usage: vidconv IN [OUT] [picture switches] [+ sound switches]\n"
    "       vidconv dump INPUT --frames DIR [--bits 8|32] [--size WxH] [--rate N/D]\n"
    "       vidconv dump INPUT --sound OUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [+ /S /E /T]\n"
    "\n"
    "vidconv IN prints what the frame reader finds in IN: kind, sizes, bits, rates, counts.\n"
    "vidconv IN OUT converts IN into OUT (not available yet: this build has no frame writer).\n"
    "vidconv dump writes every frame the reader delivers as DIR/NNNN.bgra (blue, green, red,\n"
    "alpha; top row first), with --bits 8 also DIR/NNNN.idx and DIR/NNNN.pal (256 x R, G, B).\n"
    "\n"
    "IN: any input the frame reader opens: Zerva and Skarn movies, FLIC, AVI, BMP, PCX, TGA, GIF,\n"
    "TIF, JPEG and PNG stills, RLA images, raw frame files, wave files (blank pictures), list files\n"
    "(.lst) and numbered names (img??.bmp, img??.bmp*5-20). Names with blanks go in quotes.\n"
    "\n"
    "Picture switches (before a lone +):\n"
    "  /Zn      0 true colour; n = palette mode + 1 for 8-bit frames; +100 triangle filter,\n"
    "           +200 box filter, +1000 keep the input's alpha\n"
    "  /;n      field mode: 1 first field, 2 second field, +8 mixed\n"
    "  /Fn      input rate in frames per second (25, 29.97, 30000;1001); negative: a frame time,\n"
    "           -1 to -1500 in milliseconds, below in 10-microsecond units\n"
    "  /An      output rate, the same way\n"
    "  /(w /)h  width and height: pixels; -1 keeps the aspect; -2 or -0.5 times the size\n"
    "  /Xn /Yn  position of the frame window on the scaled picture (may be negative)\n"
    "  /Wn /Hn  frame window size (default: the scaled size)\n"
    "  /Sn /En  first and last frame (from 1)\n"
    "  /~n      median filter        /:n  softening       /{n  contrast (up to 128)\n"
    "  /[n      brightness (percent, default 100)         /]n  gamma (default 1)\n"
    "  /}n      threshold\n"
    "  /Un      frames analysed per palette (default all)\n"
    "  /Qn      palette colours (default 256)             /In  first palette index\n"
    "  /$n      alternation step     /Dn  reserve mode    /Tn  pack mode (0, 1, 2)\n"
    "  /&name   take the palette from this input\n"
    "  /-X      cancels every earlier /X\n"
    "Sound switches (after a lone +): read once the sound reader is in this build.\n"
    "\n"
    "Command switches (either group):\n"
    "  /O       overwrite without asking      /M   no progress texts\n"
    "  /Vfourcc AVI compressor (/V0 uncompressed)   /Gn  key-frame interval\n"
    "  /Jn      quality                       /N   no sound\n"
    "\n"
    "Ctrl+C stops at the next frame. Exit codes: 0 done, 1 an error was reported or a call\n"
    "failed, 2 usage error.\n";

void take_command_switches(vidconv::SwitchGroup& group, CommandSwitches* switches) {
  char* line = group.line();
  std::vector<char> value(std::strlen(line) + 1);
  if (GetSwitch(line, 'O')) switches->overwrite = true;
  if (GetSwitch(line, 'M')) switches->quiet = true;
  if (GetSwitch(line, 'N')) switches->no_sound = true;
  if (GetSwitchStr(line, 'V', value.data(), "")) switches->compressor = value.data();
  switches->key_interval = GetSwitchNum(line, 'G', switches->key_interval);
  switches->quality = GetSwitchNum(line, 'J', switches->quality);
}

PictureArguments take_picture_switches(vidconv::SwitchGroup& group) {
  PictureArguments a;
  char* line = group.line();
  std::vector<char> palette(std::strlen(line) + 1);
  std::vector<char> probe(line, line + std::strlen(line) + 1);
  a.palette_switch_given = GetSwitch(probe.data(), 'Z') != 0;
  GFileCommandLine(line, &a.flags, &a.input_rate[0], &a.input_rate[1], &a.output_rate[0], &a.output_rate[1],
                   &a.median, &a.softening, &a.contrast, &a.brightness, &a.gamma, &a.threshold, &a.width_code,
                   &a.height_code, &a.x, &a.y, &a.frame_width, &a.frame_height, &a.first_frame, &a.last_frame,
                   &a.frames_to_analyse, &a.first_palette_index, &a.palette_colour_count, &a.alternation_step,
                   &a.reserve_mode, &a.pack_mode, palette.data());
  a.palette_file_name = palette.data();
  return a;
}

// The sound group: CSFileCommandline's switches for packet output, SFileCommandLine's otherwise.
SoundArguments take_sound_switches(vidconv::SwitchGroup& group, bool packet_output) {
  SoundArguments a;
  char* line = group.line();
  if (packet_output) {
    CSFileCommandline(line, &a.quality, &a.packet_flag, &a.rate, &a.bits, &a.channels, &a.start, &a.end, &a.track,
                      &a.raw_sound_word, &a.raw_offset);
  } else {
    SFileCommandLine(line, &a.rate, &a.bits, &a.channels, &a.start, &a.end, &a.track, &a.raw_sound_word,
                     &a.raw_offset);
  }
  return a;
}

bool has_extension(const std::string& name, const char* extension) {
  const size_t length = std::strlen(extension);
  if (name.size() < length) return false;
  for (size_t at = 0; at < length; ++at) {
    if (std::tolower(static_cast<unsigned char>(name[name.size() - length + at])) != extension[at]) return false;
  }
  return true;
}

int convert(const vidconv::Conversion& conversion) {
  const std::string& output = conversion.output;
  if (has_extension(output, ".wav")) return vidconv::write_wave_output(conversion);
  if (has_extension(output, ".zrv")) return vidconv::write_zerva_output(conversion);
  if (has_extension(output, ".skp")) return vidconv::write_packet_output(conversion);
  return vidconv::convert_with_frame_writer(conversion);
}

// Takes every token left in the group: the first two file names are IN and OUT; anything else
// (a switch no parser knew, a third name) is returned as leftover text, in its order.
void take_names(vidconv::SwitchGroup& group, const vidconv::ArgumentJoiner& joiner, std::string* input,
                std::string* output, std::string* leftover) {
  std::vector<char> token(std::strlen(group.line()) + 1);
  for (;;) {
    GetAndRemoveFirstQuoted(token.data(), group.line());
    if (token[0] == '\0') break;
    std::string* name = input->empty() ? input : output->empty() ? output : nullptr;
    if (name && joiner.is_file_name(token.data())) {
      *name = joiner.restore(token.data());
    } else {
      if (!leftover->empty()) *leftover += ' ';
      *leftover += joiner.restore(token.data());
    }
  }
}

// Every token left in a group, in its order.
std::string take_leftover(vidconv::SwitchGroup& group, const vidconv::ArgumentJoiner& joiner) {
  std::vector<char> token(std::strlen(group.line()) + 1);
  std::string leftover;
  for (;;) {
    GetAndRemoveFirstQuoted(token.data(), group.line());
    if (token[0] == '\0') return leftover;
    if (!leftover.empty()) leftover += ' ';
    leftover += joiner.restore(token.data());
  }
}

const char* yes_no(uint32_t value) { return value ? "yes" : "no"; }

int show_information(const std::string& input, const PictureArguments& a) {
  vidconv::Conversion conversion;
  conversion.input = input;
  conversion.picture = a;
  GFile* file = vidconv::open_frames(conversion);
  vidconv::end_progress_line();
  if (!file) {
    if (!vidconv::error_reported()) std::fprintf(stderr, "Error opening: %s\n", input.c_str());
    return 1;
  }
  char size_text[32];
  CommaNum(size_text, file->file_size);
  std::printf("input         %s\n", file->name);
  std::printf("format        %s (code %u)\n", file->format_code == GFILE_RAW ? "raw frames" : file->format_text,
              file->format_code);
  std::printf("source        %u x %u, %u bits\n", file->source_width, file->source_height,
              file->bits_before_scaling);
  std::printf("scaled        %u x %u\n", file->scaled_width, file->scaled_height);
  std::printf("frame         %d x %u, %s\n", file->frame_width, file->frame_height,
              file->true_colour_output ? "32 bits" : "8 bits with a palette");
  std::printf("file rate     %d/%d\n", file->file_rate_numerator, file->file_rate_denominator);
  std::printf("input rate    %d/%d\n", file->input_rate_numerator, file->input_rate_denominator);
  std::printf("output rate   %d/%d\n", file->output_rate_numerator, file->output_rate_denominator);
  std::printf("frames        %u in the source, %u in the range, %u delivered\n", file->total_frames,
              file->source_frame_count, file->output_frame_count);
  std::printf("has sound     %s\n", yes_no(file->has_sound));
  std::printf("has alpha     %s\n", yes_no(file->has_alpha));
  std::printf("file size     %s bytes\n", size_text);
  GFileClose(file);
  return vidconv::error_reported() ? 1 : 0;
}

int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    std::fputs(kUsage, stdout);
    return 2;
  }
  if (arguments[0] == "dump") return vidconv::run_dump({arguments.begin() + 1, arguments.end()});

  const vidconv::ArgumentJoiner joiner(arguments);
  vidconv::CommandLine line = joiner.join();
  if (line.too_many_groups) {
    std::fprintf(stderr, "vidconv: only one lone + may separate the picture and the sound switches\n");
    return 2;
  }
  CommandSwitches switches;
  take_command_switches(line.picture, &switches);
  take_command_switches(line.sound, &switches);
  RemoveMinusSwitches(line.picture.line());
  RemoveMinusSwitches(line.sound.line());
  const PictureArguments picture = take_picture_switches(line.picture);
  std::string input, output, leftover;
  take_names(line.picture, joiner, &input, &output, &leftover);
  if (!leftover.empty()) {
    std::fprintf(stderr, "vidconv: unknown switch or extra text: %s\n", leftover.c_str());
    return 1;
  }
  if (input.empty()) {
    std::fprintf(stderr, "vidconv: no input given\n%s", kUsage);
    return 2;
  }
  if (output.empty()) {
    Trim(line.sound.line());
    if (line.sound.line()[0] != '\0') {
      std::fprintf(stderr, "vidconv: sound switches need an output: %s\n", joiner.restore(line.sound.line()).c_str());
      return 2;
    }
    vidconv::start_console_messages(!switches.quiet);
    return show_information(input, picture);
  }
  vidconv::Conversion conversion;
  conversion.input = input;
  conversion.output = output;
  conversion.switches = switches;
  conversion.picture = picture;
  conversion.sound = take_sound_switches(line.sound, has_extension(output, ".skp"));
  const std::string sound_leftover = take_leftover(line.sound, joiner);
  if (!sound_leftover.empty()) {
    std::fprintf(stderr, "vidconv: unknown sound switch or extra text: %s\n", sound_leftover.c_str());
    return 1;
  }
  vidconv::start_console_messages(!switches.quiet);
  return convert(conversion);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int at = 1; at < argc; ++at) arguments.emplace_back(argv[at]);
  return run(arguments);
}
