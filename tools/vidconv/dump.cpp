// vidconv dump INPUT --frames DIR [--bits 8|32] [--size WxH] [--rate N/D]
// vidconv dump INPUT --sound OUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] [+ sound switches]
//
// Opens INPUT with neutral picture settings (source size, no placement, the whole range, the
// input's own rate) and writes every delivered frame as DIR/NNNN.bgra: width x height pixels of
// blue, green, red, alpha, top row first, no padding. Alpha is the input's own when it has one,
// else 0. With --bits 8 also DIR/NNNN.idx (the palette indexes) and DIR/NNNN.pal (256 x red,
// green, blue), the .bgra file then being the indexes through that palette.
//
// --sound opens INPUT with the sound reader in the source's own format (or the rate, bits and
// channels asked for), with the track and range the sound switches after a lone "+" give, and
// writes everything it delivers into a PCM wave file.
#include "tools/vidconv/dump.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/wave_file_writer.h"
#include "vidkit/vidkit.h"

namespace vidconv {

namespace {

// bits stays 32 for --frames unless given; for --sound it becomes 0 (the source's) or the value
// given.
struct DumpRequest {
  std::string input;
  std::string directory;
  std::string sound_file;   // --sound: the wave file to write
  std::string sound_switches;  // after a lone "+"
  int32_t channels = 0;     // --channels; 0: the source's
  int bits = 32;
  int32_t width = 0, height = 0;                       // 0: the source size
  int32_t rate_numerator = 0, rate_denominator = 0;    // 0: the input's own rate
};

// Returns 2, the usage exit code, so that callers can pass its answer straight on.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "vidconv dump: %s\n", text.c_str());
  std::fprintf(stderr, "usage: vidconv dump INPUT --frames DIR [--bits 8|32] [--size WxH] [--rate N/D]\n");
  std::fprintf(stderr,
               "       vidconv dump INPUT --sound OUT.wav [--rate HZ] [--bits 8|16] [--channels 1|2] "
               "[+ sound switches]\n");
  return 2;
}

bool parse_positive(const std::string& text, int32_t* value) {
  // Nine digits at most keeps the value within int32_t; signs, blanks and zero are refused.
  if (text.empty() || text.size() > 9) return false;
  int32_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  if (result <= 0) return false;
  *value = result;
  return true;
}

// Splits at the first separator: "640x480" gives 640 and 480. Without the separator, "25" gives 25
// and 1 when the second part is optional, and fails otherwise.
bool parse_pair(const std::string& text, char separator, bool second_optional, int32_t* first, int32_t* second) {
  const size_t at = text.find(separator);
  if (at == std::string::npos) {
    if (!second_optional) return false;
    *second = 1;
    return parse_positive(text, first);
  }
  return parse_positive(text.substr(0, at), first) && parse_positive(text.substr(at + 1), second);
}

// Answers 0 when the request is complete, else the usage error's exit code.
int parse_request(const std::vector<std::string>& arguments, DumpRequest* request) {
  // The options' values are checked once the output (frames or sound) is known.
  std::string bits, rate, size, channels;
  for (size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    const bool has_value = at + 1 < arguments.size();
    if (argument == "+") {
      // Each argument after the lone "+" is added with one blank after it; "--" options there are
      // not read.
      for (size_t rest = at + 1; rest < arguments.size(); ++rest) request->sound_switches += arguments[rest] + " ";
      break;
    }
    if (argument == "--frames" || argument == "--sound" || argument == "--bits" || argument == "--size" ||
        argument == "--rate" || argument == "--channels") {
      if (!has_value) return usage_error(argument + " needs a value");
      // The next argument is taken even if it looks like an option: "--frames --bits" names a
      // folder "--bits".
      const std::string& value = arguments[++at];
      if (argument == "--frames") request->directory = value;
      else if (argument == "--sound") request->sound_file = value;
      else if (argument == "--bits") bits = value;
      else if (argument == "--size") size = value;
      else if (argument == "--rate") rate = value;
      else channels = value;
    } else if (argument.size() > 1 && argument[0] == '-' && argument[1] == '-') {
      // A single "-x" is not caught here and counts as the input.
      return usage_error("unknown option " + argument);
    } else if (request->input.empty()) {
      request->input = argument;
    } else {
      return usage_error("more than one input given: " + argument);
    }
  }
  if (request->input.empty()) return usage_error("no input given");
  // Exactly one of the two outputs must be given; both, or neither, is refused.
  if (request->directory.empty() == request->sound_file.empty())
    return usage_error("give the output folder with --frames DIR or the wave file with --sound OUT.wav");
  if (!request->sound_file.empty()) {
    if (!size.empty()) return usage_error("--size is for --frames");
    if (!bits.empty() && bits != "8" && bits != "16") return usage_error("--bits needs 8 or 16");
    if (!channels.empty() && channels != "1" && channels != "2") return usage_error("--channels needs 1 or 2");
    int32_t one = 0;
    // parse_pair sets one to 1 when there is no slash, so "22050" passes; "22050/2" fails the
    // check after this one.
    if (!rate.empty() && !parse_pair(rate, '/', true, &request->rate_numerator, &one))
      return usage_error("--rate needs HZ");
    if (!rate.empty() && one != 1) return usage_error("--rate needs HZ");
    request->bits = bits.empty() ? 0 : std::atoi(bits.c_str());
    request->channels = channels.empty() ? 0 : std::atoi(channels.c_str());
    return 0;
  }
  if (!channels.empty()) return usage_error("--channels is for --sound");
  if (!request->sound_switches.empty()) return usage_error("sound switches are for --sound");
  if (!bits.empty() && bits != "8" && bits != "32") return usage_error("--bits needs 8 or 32");
  if (!bits.empty()) request->bits = std::atoi(bits.c_str());
  if (!size.empty() && !parse_pair(size, 'x', false, &request->width, &request->height))
    return usage_error("--size needs WIDTHxHEIGHT");
  if (!rate.empty() && !parse_pair(rate, '/', true, &request->rate_numerator, &request->rate_denominator))
    return usage_error("--rate needs N or N/D");
  return 0;
}

// Only the rate pair, the size, and one argument passed as 65536 for 8-bit dumps and 0 otherwise
// come from the request.
GFile* open_for_dump(const DumpRequest& request, uint32_t flags) {
  const bool palette = request.bits == 8;
  return GFileOpen(request.input.c_str(), flags, 0, 0, request.rate_numerator, request.rate_denominator,
                   request.width, request.height, 0, 0, 0, 0, 0, 0, palette ? 65536 : 0, 0, 256, 0, 0, 0, nullptr,
                   nullptr, console_callback());
}

bool write_file(const std::filesystem::path& path, const uint8_t* bytes, size_t size) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  // A file counts as written only if every byte went out and fclose also succeeded, since buffered
  // data can still fail at close.
  return std::fclose(file) == 0 && written;
}

std::string frame_name(uint32_t number, const char* extension) {
  char name[32];
  // Frame 7 gives "0007.bgra"; numbers above 9999 just get more digits.
  std::snprintf(name, sizeof name, "%04u%s", number, extension);
  return name;
}

// Writes the frame just delivered; false (after a message) when a file cannot be written.
bool write_frame(const GFile& file, const std::filesystem::path& directory, uint32_t number) {
  // A negative frame_width becomes 0, which gives empty files.
  const size_t width = file.frame_width > 0 ? static_cast<size_t>(file.frame_width) : 0;
  const size_t height = file.frame_height;
  std::vector<uint8_t> bgra(width * height * 4);
  std::vector<uint8_t> indexes;
  if (file.true_colour_output) {
    for (size_t y = 0; y < height; ++y) {
      // Rows are read at output_pitch, which may be wider than the picture; the .bgra rows are
      // packed at width * 4.
      const uint8_t* row = file.output_buffer + y * file.output_pitch;
      uint8_t* out = bgra.data() + y * width * 4;
      for (size_t x = 0; x < width; ++x) {
        out[x * 4 + 0] = row[x * 4 + 0];
        out[x * 4 + 1] = row[x * 4 + 1];
        out[x * 4 + 2] = row[x * 4 + 2];
        out[x * 4 + 3] = file.keep_alpha ? row[x * 4 + 3] : 0;
      }
    }
  } else {
    indexes.resize(width * height);
    for (size_t y = 0; y < height; ++y) {
      const uint8_t* row = file.output_buffer + y * file.output_pitch;
      for (size_t x = 0; x < width; ++x) {
        const uint8_t index = row[x];
        indexes[y * width + x] = index;
        uint8_t* out = bgra.data() + (y * width + x) * 4;
        // Palette entries are held red, green, blue and are reversed here into blue, green, red;
        // the .pal file keeps the held order.
        out[0] = file.output_palette[index][2];
        out[1] = file.output_palette[index][1];
        out[2] = file.output_palette[index][0];
        out[3] = 0;
      }
    }
  }
  const std::filesystem::path picture = directory / frame_name(number, ".bgra");
  if (!write_file(picture, bgra.data(), bgra.size())) {
    end_progress_line();
    std::fprintf(stderr, "Cannot write %s\n", picture.string().c_str());
    return false;
  }
  if (file.true_colour_output) return true;
  const std::filesystem::path index_file = directory / frame_name(number, ".idx");
  const std::filesystem::path palette_file = directory / frame_name(number, ".pal");
  if (!write_file(index_file, indexes.data(), indexes.size()) ||
      !write_file(palette_file, &file.output_palette[0][0], sizeof file.output_palette)) {
    end_progress_line();
    std::fprintf(stderr, "Cannot write the palette files of frame %u in %s\n", number, directory.string().c_str());
    return false;
  }
  return true;
}

struct GFileCloser {
  void operator()(GFile* file) const { GFileClose(file); }
};

struct SFileCloser {
  void operator()(SFile* file) const { SFileClose(file); }
};

int run_sound_dump(const DumpRequest& request) {
  // The track and range of the sound switches; the format comes from the options.
  std::vector<char> line(request.sound_switches.begin(), request.sound_switches.end());
  line.push_back('\0');
  int32_t start = 0, end = 0;
  uint32_t track = 0;
  // Only start, end and track are asked for; the other outputs are passed as null, because rate,
  // bits and channels come from the options.
  SFileCommandLine(line.data(), nullptr, nullptr, nullptr, &start, &end, &track, nullptr, nullptr);
  Trim(line.data());
  if (line[0] != '\0') return usage_error(std::string("unknown sound switch or extra text: ") + line.data());

  std::unique_ptr<SFile, SFileCloser> file(SFileOpen(request.input.c_str(), uint32_t(request.rate_numerator),
                                                     uint32_t(request.bits), uint32_t(request.channels), start,
                                                     end, track, 0, 0, 0, console_callback()));
  if (!file) {
    end_progress_line();
    if (!error_reported()) std::fprintf(stderr, "Error opening: %s\n", request.input.c_str());
    return 1;
  }
  WaveFileWriter wave;
  // The wave header takes its format from the opened reader's output fields, not from the
  // request's zeros.
  if (!wave.create(request.sound_file, file->output_rate, file->output_bits, file->output_channels)) {
    end_progress_line();
    std::fprintf(stderr, "Cannot write %s\n", request.sound_file.c_str());
    return 1;
  }
  std::vector<uint8_t> piece(65536);
  // Reading stops when the reader reports its end or delivers nothing.
  while (!file->at_end) {
    const uint32_t got = SFileGet(file.get(), piece.data(), static_cast<uint32_t>(piece.size()));
    if (got == 0) break;
    // Any failure of put is reported as the sound being too long.
    if (!wave.put(piece.data(), got)) {
      end_progress_line();
      std::fprintf(stderr, "%s: the sound is too long for a wave file\n", request.input.c_str());
      return 1;
    }
  }
  end_progress_line();
  if (!wave.finish()) {
    std::fprintf(stderr, "Cannot write %s\n", request.sound_file.c_str());
    return 1;
  }
  // Errors the library reported while reading make the exit code 1, even though the file was
  // finished.
  if (error_reported()) {
    std::fprintf(stderr, "%s written, with errors\n", request.sound_file.c_str());
    return 1;
  }
  std::printf("%s: %llu bytes of %u Hz, %u bits, %u channels written to %s\n", request.input.c_str(),
              static_cast<unsigned long long>(wave.data_bytes()), file->output_rate, file->output_bits,
              file->output_channels, request.sound_file.c_str());
  return 0;
}

}  // namespace

int run_dump(const std::vector<std::string>& arguments) {
  DumpRequest request;
  if (const int code = parse_request(arguments, &request); code != 0) return code;
  // Progress is always asked for here, but it is drawn only when standard error is a terminal.
  start_console_messages(true);
  if (!request.sound_file.empty()) return run_sound_dump(request);

  const std::filesystem::path directory(request.directory);
  std::error_code error;
  // Errors from create_directories are ignored; the is_directory check decides, so an existing
  // folder passes and a file in its place is refused.
  std::filesystem::create_directories(directory, error);
  if (!std::filesystem::is_directory(directory, error)) {
    std::fprintf(stderr, "Cannot make the folder %s\n", request.directory.c_str());
    return 1;
  }

  // 1 is the same low-bit palette mode the frame-writer conversion sets as /Z1.
  const uint32_t flags = request.bits == 8 ? 1u : 0u;
  std::unique_ptr<GFile, GFileCloser> file(open_for_dump(request, flags));
  // The first open tells whether the input has alpha; only 32-bit dumps of such inputs are
  // reopened. A failed reopen is caught by the check below.
  if (file && request.bits == 32 && file->has_alpha) {
    // The input's alpha comes through only when asked for: open again keeping it.
    file.reset();
    file.reset(open_for_dump(request, flags | GFILE_KEEP_ALPHA));
  }
  if (!file) {
    end_progress_line();
    if (!error_reported()) std::fprintf(stderr, "Error opening: %s\n", request.input.c_str());
    return 1;
  }

  uint32_t written = 0;
  while (file->output_frames_delivered < file->output_frame_count) {
    // Neutral processing: median 0, softening 0, contrast 0, brightness 100, gamma 1.0 and
    // threshold 0, the PictureArguments defaults.
    if (!GFileGet(file.get(), 0, 0, 0, 100, 1.0f, 0)) {
      end_progress_line();
      std::fprintf(stderr, "%s after %u frames written to %s\n", cancelled() ? "Cancelled" : "Failed", written,
                   request.directory.c_str());
      return 1;
    }
    // write_frame has already named the failed file; this line adds how many frames were complete.
    if (!write_frame(*file, directory, written + 1)) {
      std::fprintf(stderr, "%u frames written to %s\n", written, request.directory.c_str());
      return 1;
    }
    ++written;
  }
  end_progress_line();
  // Errors reported during reading give exit code 1 for a dump that is otherwise complete.
  if (error_reported()) {
    std::fprintf(stderr, "%u frames written to %s, with errors\n", written, request.directory.c_str());
    return 1;
  }
  std::printf("%s: %u frames of %d x %u (%s) written to %s\n", request.input.c_str(), written, file->frame_width,
              file->frame_height, file->true_colour_output ? "32 bits" : "8 bits", request.directory.c_str());
  return 0;
}

}  // namespace vidconv
