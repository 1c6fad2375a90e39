// vidconv: one command over vidkit's exported interface: information on any input, conversions
// into every output the frame writer writes and a few of the command's own, and "dump".
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/vidconv/command_line.h"
#include "tools/vidconv/conversion.h"
#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/dump.h"
#include "tools/vidconv/output_support.h"
#include "vidkit/vidkit.h"

using vidconv::CommandSwitches;
using vidconv::PictureArguments;
using vidconv::SoundArguments;

namespace {

// Printed to standard output with exit code 2 when no arguments are given. It is also printed
// after the error line on standard error when no input name is found.
const char kUsage[] =
    "usage: vidconv IN OUT [picture switches] [+ sound switches]\n"
    "       vidconv IN [picture switches] [+ sound switches]\n"
    "       vidconv dump INPUT --frames DIR [--bits 8|32] [--size WxH] [--rate N/D]\n"
    "       vidconv dump INPUT --sound OUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [+ /S /E /T]\n"
    "\n"
    "vidconv IN OUT converts IN into OUT, the kind of output chosen by OUT's extension.\n"
    "vidconv IN prints what the frame reader finds in IN (kind, sizes, bits, rates, counts, alpha,\n"
    "file size) and, when IN has sound, what the sound reader delivers (rate, bits, channels,\n"
    "length).\n"
    "vidconv dump writes every frame the reader delivers as DIR/NNNN.bgra (blue, green, red,\n"
    "alpha; top row first), with --bits 8 also DIR/NNNN.idx and DIR/NNNN.pal (256 x R, G, B); or\n"
    "the sound as a PCM wave file.\n"
    "\n"
    "IN: any input the readers open: Zerva and Skarn movies, FLIC, AVI, BMP, PCX, TGA, GIF, TIF,\n"
    "JPEG and PNG stills, RLA images, raw frame files, wave files (blank pictures), headerless\n"
    "sound (/Y), list files (.lst) and numbered names (img??.bmp, img??.bmp*5-20). Names with\n"
    "blanks go in quotes; a file named dump is ./dump.\n"
    "\n"
    "OUT:\n"
    "  .avi     frames (24 bits, or 8 with /Z1) and the input's sound as PCM, in the sound\n"
    "           switches' format (default: the input's own)\n"
    "  .flc     a FLIC animation (8-bit frames: /Z1 unless a /Z switch is given)\n"
    "  .bmp .jpg .tga .tif .png   numbered pictures (out000.png, out001.png, ...; one picture: OUT)\n"
    "  .pcx .gif                  numbered 8-bit pictures (/Z1 unless a /Z switch is given)\n"
    "  .wav     the sound alone, as PCM\n"
    "  .zrv     a Zerva movie zervaplay plays: 32-bit frames, alpha kept, every sound track in\n"
    "           16 bits\n"
    "  .skp     sound packets: header SKP1, track descriptor, frame rate, then one compressed\n"
    "           sound packet per frame\n"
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
    "\n"
    "Sound switches (after a lone +):\n"
    "  /Rn      output rate in Hz (default: the input's)\n"
    "  /Bn      8 or 16 bits          /Cn  1 or 2 channels (default: the input's)\n"
    "  /Sn /En  start and end in milliseconds; -N: the start (/S) or end (/E) of movie frame N\n"
    "  /Tn      sound track (Skarn 1-7, 0 the first with sound)\n"
    "  /Yn      headerless sound: 1 8-bit mono, 2 8-bit stereo, 3 16-bit mono, 4 16-bit stereo;\n"
    "           /Dn its rate (default 11025), /Kn the offset of its first byte\n"
    "  /Ln      .skp only: packet quality (default 104); /P .skp only: the packet flag\n"
    "\n"
    "In either group: /-X cancels every earlier /X.\n"
    "\n"
    "Command switches (either group):\n"
    "  /O       overwrite without asking (else the question is asked on the terminal; without a\n"
    "           terminal the answer is no)\n"
    "  /Vfourcc AVI compressor (/V0 uncompressed; without /V Windows shows the compressor\n"
    "           dialog, other systems store frames uncompressed)\n"
    "  /Gn      key-frame interval       /Jn  quality 0 to 100 (AVI compressor, Zerva encoder)\n"
    "  /N       no sound                 /M   no progress texts\n"
    "\n"
    "Ctrl+C stops at the next progress text; the output is closed and named incomplete.\n"
    "Exit codes: 0 done; 1 an error was reported or a call failed (a declined overwrite too);\n"
    "2 usage error.\n";

// run calls this on the picture group and then on the sound group, with the same struct. Flags set
// in either group stay set. For /G and /J the current value is the default, so a value in the
// sound group replaces one in the picture group.
void take_command_switches(vidconv::SwitchGroup& group, CommandSwitches* switches) {
  char* line = group.line();
  // Sized to the whole line plus its terminator, so any /V value fits.
  std::vector<char> value(std::strlen(line) + 1);
  if (GetSwitch(line, 'O')) switches->overwrite = true;
  if (GetSwitch(line, 'M')) switches->quiet = true;
  if (GetSwitch(line, 'N')) switches->no_sound = true;
  if (GetSwitchStr(line, 'V', value.data(), "")) switches->compressor = value.data();
  switches->key_interval = GetSwitchNum(line, 'G', switches->key_interval);
  switches->quality = GetSwitchNum(line, 'J', switches->quality);
}

// Fills PictureArguments through GFileCommandLine and also records whether any /Z switch appeared.
PictureArguments take_picture_switches(vidconv::SwitchGroup& group) {
  PictureArguments a;
  char* line = group.line();
  // Room for the /& palette name, which cannot be longer than the line itself.
  std::vector<char> palette(std::strlen(line) + 1);
  // A copy of the line for the /Z check, so GetSwitch and GetSwitchStr work only on the copy and
  // GFileCommandLine still parses the original line.
  std::vector<char> probe(line, line + std::strlen(line) + 1);
  std::vector<char> value(probe.size());
  // True for /Z with or without a value. The usage text makes FLIC, PCX and GIF output fall back
  // to /Z1 only when no /Z switch was given.
  a.palette_switch_given = GetSwitch(probe.data(), 'Z') != 0 || GetSwitchStr(probe.data(), 'Z', value.data(), "") != 0;
  GFileCommandLine(line, &a.flags, &a.input_rate[0], &a.input_rate[1], &a.output_rate[0], &a.output_rate[1],
                   &a.median, &a.softening, &a.contrast, &a.brightness, &a.gamma, &a.threshold, &a.width_code,
                   &a.height_code, &a.x, &a.y, &a.frame_width, &a.frame_height, &a.first_frame, &a.last_frame,
                   &a.frames_to_analyse, &a.first_palette_index, &a.palette_colour_count, &a.alternation_step,
                   &a.reserve_mode, &a.pack_mode, palette.data());
  // The buffer starts zero-filled, so this stays empty unless GFileCommandLine writes a /& name
  // into it.
  a.palette_file_name = palette.data();
  return a;
}

// The sound group: CSFileCommandline's switches for packet output, SFileCommandLine's otherwise.
// *given tells whether any of them was on the line.
SoundArguments take_sound_switches(vidconv::SwitchGroup& group, bool packet_output, bool* given) {
  SoundArguments a;
  char* line = group.line();
  int32_t found = 0;
  // Only the packet parser takes the /L quality and the /P packet flag. Every other output uses
  // SFileCommandLine, which reads neither.
  if (packet_output) {
    found = CSFileCommandline(line, &a.quality, &a.packet_flag, &a.rate, &a.bits, &a.channels, &a.start, &a.end,
                              &a.track, &a.raw_sound_word, &a.raw_offset);
  } else {
    found = SFileCommandLine(line, &a.rate, &a.bits, &a.channels, &a.start, &a.end, &a.track, &a.raw_sound_word,
                             &a.raw_offset);
  }
  // given may be null. Otherwise it records whether the parser found anything, which
  // show_information uses to reject sound switches for an input without sound.
  if (given) *given = found != 0;
  return a;
}

// Chooses the writer from OUT's extension, compared without regard to case, so "CLIP.WAV" goes to
// the wave writer. Every other extension, .avi, .flc and the picture kinds among them, goes to
// convert_with_frame_writer.
int convert(const vidconv::Conversion& conversion) {
  const std::string& output = conversion.output;
  // When CheckForDup returns zero for this input and output pair, the exit code is 1 and no writer
  // runs.
  if (!CheckForDup(conversion.input.c_str(), output.c_str())) return 1;
  if (vidconv::has_extension(output, ".wav")) return vidconv::write_wave_output(conversion);
  if (vidconv::has_extension(output, ".zrv")) return vidconv::write_zerva_output(conversion);
  if (vidconv::has_extension(output, ".skp")) return vidconv::write_packet_output(conversion);
  return vidconv::convert_with_frame_writer(conversion);
}

// Takes every token left in the group: the first two file names are IN and OUT; anything else
// (a switch no parser knew, a third name) is returned as leftover text, in its order.
void take_names(vidconv::SwitchGroup& group, const vidconv::ArgumentJoiner& joiner, std::string* input,
                std::string* output, std::string* leftover) {
  // Every token is a piece of the line, so the line's length plus a terminator always holds one.
  std::vector<char> token(std::strlen(group.line()) + 1);
  for (;;) {
    // Takes the first token, honouring quotes, off the group's line. An empty token means the line
    // is used up.
    GetAndRemoveFirstQuoted(token.data(), group.line());
    if (token[0] == '\0') break;
    // Fills IN first, then OUT, and once both are set every further token is leftover. For "a.avi
    // b.flc c.bmp" this gives input a.avi, output b.flc and leftover "c.bmp".
    std::string* name = input->empty() ? input : output->empty() ? output : nullptr;
    // A token the joiner does not accept as a file name, such as a switch no parser took, goes to
    // leftover even while a name slot is still free.
    if (name && joiner.is_file_name(token.data())) {
      *name = joiner.restore(token.data());
    } else {
      // Leftover tokens are joined with single blanks, each passed back through the joiner's
      // restore, for run's error message.
      if (!leftover->empty()) *leftover += ' ';
      *leftover += joiner.restore(token.data());
    }
  }
}

// Every token left in a group, in its order.
std::string take_leftover(vidconv::SwitchGroup& group, const vidconv::ArgumentJoiner& joiner) {
  // Same sizing as in take_names: no token can be longer than the line.
  std::vector<char> token(std::strlen(group.line()) + 1);
  std::string leftover;
  for (;;) {
    GetAndRemoveFirstQuoted(token.data(), group.line());
    // Returns once GetAndRemoveFirstQuoted yields an empty token, so an empty group gives an empty
    // string.
    if (token[0] == '\0') return leftover;
    if (!leftover.empty()) leftover += ' ';
    leftover += joiner.restore(token.data());
  }
}

const char* yes_no(uint32_t value) { return value ? "yes" : "no"; }

// Names the sound reader's source kind for the report. A code not listed prints "?".
const char* sound_kind(uint32_t kind) {
  switch (kind) {
    case SFILE_WAVE: return "Wave";
    case SFILE_SKARN: return "Skarn";
    case SFILE_AVI: return "AVI";
    case SFILE_LIST: return "List";
    case SFILE_QUICKTIME: return "QuickTime";
    case SFILE_ZERVA: return "Zerva";
    case SFILE_DIRECTSHOW: return "DirectShow";
    default: return "?";
  }
}

void print_sound_format(const char* label, uint32_t rate, uint32_t bits, uint32_t channels) {
  // Plural for any count other than 1: "2 channels", and also "0 channels".
  std::printf("%s%u Hz, %u bits, %u channel%s\n", label, rate, bits, channels, channels == 1 ? "" : "s");
}

// What the sound reader reports: the format it delivers, the source's, and the length in the
// range (list lengths are counted in the delivered format).
int show_sound(const vidconv::Conversion& conversion) {
  // report_unopened stays silent about a failure the library has already reported, and the exit
  // code is still 1.
  SFile* sound = vidconv::open_sound(conversion);
  vidconv::end_progress_line();
  if (!sound) {
    vidconv::report_unopened(conversion.input);
    return 1;
  }
  const bool list = sound->source_kind == SFILE_LIST;
  // Bytes per second is rate times bytes per sample frame. A 44100 Hz source with 4-byte frames
  // gives 176400, so 1,764,000 bytes show as 10,000 ms.
  const uint64_t bytes_per_second = list ? uint64_t{sound->output_rate} * sound->output_frame_bytes
                                         : uint64_t{sound->source_rate} * sound->source_frame_bytes;
  // A zero rate or frame size gives 0 ms instead of a division by zero.
  const uint64_t milliseconds = bytes_per_second ? sound->total_bytes * 1000 / bytes_per_second : 0;
  char bytes_text[32], time_text[40];
  CommaNum(bytes_text, sound->total_bytes);
  CommaNum(time_text, milliseconds);
  std::printf("sound input   %s (%s)\n", sound->name, sound_kind(sound->source_kind));
  print_sound_format("sound         ", sound->output_rate, sound->output_bits, sound->output_channels);
  print_sound_format("sound source  ", sound->source_rate, sound->source_bits, sound->source_channels);
  std::printf("sound length  %s ms (%s bytes %s)\n", time_text, bytes_text, list ? "delivered" : "of the source");
  SFileClose(sound);
  // The report is printed in full either way, but an error the library reported while opening
  // still makes the exit code 1.
  return vidconv::error_reported() ? 1 : 0;
}

// Prints the frame reader's view of the input, then, when the input has sound, the sound reader's
// view. sound_switches is the sound group's text and is used only in the error message.
int show_information(const vidconv::Conversion& conversion, bool sound_switches_given,
                     const std::string& sound_switches) {
  // Headerless sound is no picture input: only the sound reader reads it.
  if (conversion.sound.raw_sound_word != 0) return show_sound(conversion);
  // Any failure to open goes to report_unopened with exit code 1.
  GFile* file = vidconv::open_frames(conversion);
  vidconv::end_progress_line();
  if (!file) {
    vidconv::report_unopened(conversion.input);
    return 1;
  }
  // Without an output, sound switches only have a use when the input has sound. Otherwise this is
  // a usage error, exit code 2, raised after the file is closed.
  if (sound_switches_given && !file->has_sound) {
    GFileClose(file);
    std::fprintf(stderr, "vidconv: %s has no sound: the sound switches need an output or an input with sound: %s\n",
                 conversion.input.c_str(), sound_switches.c_str());
    return 2;
  }
  char size_text[32];
  CommaNum(size_text, file->file_size);
  std::printf("input         %s\n", file->name);
  // Raw frame files print a fixed text. Other kinds print the reader's own format text, and both
  // print the numeric code.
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
  // Three counts from the reader: all frames in the source, those inside the /S to /E range, and
  // those it delivers.
  std::printf("frames        %u in the source, %u in the range, %u delivered\n", file->total_frames,
              file->source_frame_count, file->output_frame_count);
  std::printf("has sound     %s\n", yes_no(file->has_sound));
  std::printf("has alpha     %s\n", yes_no(file->has_alpha));
  std::printf("file size     %s bytes\n", size_text);
  // Read before GFileClose, so the GFile is not used after it is closed.
  const bool has_sound = file->has_sound != 0;
  GFileClose(file);
  // An error reported while the picture part was read ends with exit code 1 and skips the sound
  // report.
  if (vidconv::error_reported()) return 1;
  return has_sound ? show_sound(conversion) : 0;
}

// Returns the exit code: 0 when done, 1 for a reported error, a failed call or unknown text, and 2
// for a usage error.
int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    std::fputs(kUsage, stdout);
    return 2;
  }
  // Only a first argument of exactly "dump" changes mode, and everything after it goes to
  // run_dump. An input file named dump must therefore be given as ./dump.
  if (arguments[0] == "dump") return vidconv::run_dump({arguments.begin() + 1, arguments.end()});

  // The joiner splits the arguments into the picture and sound groups at a lone +. Later its
  // restore turns the taken tokens back into text for names and messages.
  const vidconv::ArgumentJoiner joiner(arguments);
  vidconv::CommandLine line = joiner.join();
  // More than one lone + is a usage error, exit code 2.
  if (line.too_many_groups) {
    std::fprintf(stderr, "vidconv: only one lone + may separate the picture and the sound switches\n");
    return 2;
  }
  CommandSwitches switches;
  // Command switches may sit in either group, and both groups are read for them before any other
  // parser sees the lines.
  take_command_switches(line.picture, &switches);
  take_command_switches(line.sound, &switches);
  // Applied to both groups before the picture and sound parsers read them.
  RemoveMinusSwitches(line.picture.line());
  RemoveMinusSwitches(line.sound.line());
  const PictureArguments picture = take_picture_switches(line.picture);
  std::string input, output, leftover;
  // After the picture parser, the group holds only names and whatever no parser took.
  take_names(line.picture, joiner, &input, &output, &leftover);
  // Unknown text gives exit code 1, not the usage code 2.
  if (!leftover.empty()) {
    std::fprintf(stderr, "vidconv: unknown switch or extra text: %s\n", leftover.c_str());
    return 1;
  }
  // Only the input is required. An empty output selects the information report instead of a
  // conversion.
  if (input.empty()) {
    std::fprintf(stderr, "vidconv: no input given\n%s", kUsage);
    return 2;
  }
  vidconv::Conversion conversion;
  conversion.input = input;
  conversion.output = output;
  conversion.switches = switches;
  conversion.picture = picture;
  // Captured before the sound parser and take_leftover take tokens off the group, for
  // show_information's error message.
  const std::string sound_switches = joiner.restore(line.sound.line());
  bool sound_given = false;
  // The output's extension picks the sound parser. With no output, has_extension sees an empty
  // name, returns false, and the plain sound parser is used.
  conversion.sound = take_sound_switches(line.sound, vidconv::has_extension(output, ".skp"), &sound_given);
  // Anything the sound parser did not take is an error, exit code 1.
  const std::string sound_leftover = take_leftover(line.sound, joiner);
  if (!sound_leftover.empty()) {
    std::fprintf(stderr, "vidconv: unknown sound switch or extra text: %s\n", sound_leftover.c_str());
    return 1;
  }
  // Questions and library messages on the terminal, in every build.
  StatusUseConsole(1);
  // /M turns the progress texts off. Console messages are set up only after all parsing has
  // succeeded.
  vidconv::start_console_messages(!switches.quiet);
  if (output.empty()) return show_information(conversion, sound_given, sound_switches);
  return convert(conversion);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  // argv[0], the program's name, is left out, so arguments[0] is the first word after it.
  for (int at = 1; at < argc; ++at) arguments.emplace_back(argv[at]);
  return run(arguments);
}
