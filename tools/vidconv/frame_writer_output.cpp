// Converting into everything the frame writer writes: AVI (with the input's sound), FLIC, and
// numbered BMP, JPEG, TGA, TIF, PCX, GIF and PNG sequences. Frames come from the frame reader
// with the picture group's settings and go to the writer one by one; an AVI gets one sound
// amount and one sound write per frame.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/conversion.h"
#include "tools/vidconv/output_support.h"

namespace vidconv {

namespace {

struct GFileCloser {
  void operator()(GFile* file) const { GFileClose(file); }
};
struct SFileCloser {
  void operator()(SFile* file) const { SFileClose(file); }
};

// FLIC, GIF and PCX store 8-bit frames only.
bool needs_palette(const std::string& output) {
  return has_extension(output, ".flc") || has_extension(output, ".gif") || has_extension(output, ".pcx");
}

// The compressor preset of /V (with /J and /G) for an AVI. Without /V the Windows build shows the
// compressor dialog; natively there is neither a dialog nor a compressor, so frames are stored
// uncompressed and only /V0 is accepted. Answers 0, or the exit code of a refused /V.
int set_compressor(const CommandSwitches& switches) {
  // /J is a percentage for every output; the compressor's quality runs to 10000.
  const int32_t quality = switches.quality < 0 ? -1 : switches.quality > 100 ? 10000 : switches.quality * 100;
  const std::string& text = switches.compressor;
  uint32_t fourcc = 0;
  if (text.empty()) {
#ifdef _WIN32
    return 0;
#endif
  } else if (text != "0") {
    if (text.size() > 4) {
      std::fprintf(stderr, "vidconv: /V needs a compressor's four-character code, or 0: /V%s\n", text.c_str());
      return 2;
    }
    for (size_t at = 0; at < 4; ++at) {
      const uint8_t c = at < text.size() ? static_cast<uint8_t>(text[at]) : ' ';
      fourcc |= uint32_t{c} << (8 * at);
    }
#ifndef _WIN32
    std::fprintf(stderr,
                 "vidconv: /V%s refused: this build has no compressors; its AVI frames are stored uncompressed "
                 "(/V0)\n",
                 text.c_str());
    return 1;
#endif
  }
  OGFileSetCompressor(fourcc, quality, switches.key_interval);
  return 0;
}

// Reads up to `bytes` of sound (fewer at its end).
uint32_t read_sound(SFile* sound, std::vector<uint8_t>& buffer, uint32_t bytes) {
  if (buffer.size() < bytes) buffer.resize(bytes);
  uint32_t got = 0;
  while (got < bytes && !sound->at_end) {
    const uint32_t piece = SFileGet(sound, buffer.data() + got, bytes - got);
    if (piece == 0) break;
    got += piece;
  }
  return got;
}

}  // namespace

int convert_with_frame_writer(const Conversion& request) {
  const uint32_t started = QELTimerRead();
  Conversion conversion = request;
  const std::string& output = conversion.output;
  if (needs_palette(output) && !conversion.picture.palette_switch_given) {
    conversion.picture.flags = (conversion.picture.flags & ~7u) | 1u;
    std::fprintf(stderr, "%s takes 8-bit frames: converting with /Z1 (a palette chosen for the frames)\n",
                 output.c_str());
  }
  const bool avi = has_extension(output, ".avi");
  if (avi) {
    if (const int refused = set_compressor(conversion.switches)) return refused;
  }

  std::unique_ptr<GFile, GFileCloser> frames(open_frames(conversion));
  if (!frames) {
    report_unopened(conversion.input);
    return 1;
  }
  std::unique_ptr<SFile, SFileCloser> sound;
  if (avi && !conversion.switches.no_sound && frames->has_sound) {
    sound.reset(open_sound(conversion));
    if (!sound) {
      report_unopened(conversion.input);
      return 1;
    }
  }

  const bool true_colour = frames->true_colour_output != 0;
  const uint32_t width = static_cast<uint32_t>(frames->frame_width);
  const uint32_t height = frames->frame_height;
  const uint32_t row_length = true_colour ? frames->output_pitch / 4 : frames->output_pitch;
  const uint32_t palette_mode = true_colour ? 0 : (frames->open_flags & 7u);
  const uint32_t total = frames->output_frame_count;
  end_progress_line();  // the overwrite question starts a line of its own
  OGFile* writer = OGFileCreate(nullptr, output.c_str(), total, uint32_t(frames->output_rate_numerator),
                                uint32_t(frames->output_rate_denominator), width, height, row_length,
                                console_callback(), conversion.switches.overwrite ? OGFILE_NEVER_ASK : 0,
                                palette_mode);
  if (!writer) {
    end_progress_line();
    if (!error_reported()) std::fprintf(stderr, "Cannot create %s\n", output.c_str());
    return 1;
  }

  const PictureArguments& p = conversion.picture;
  std::vector<uint8_t> samples;
  const char* failure = nullptr;
  uint32_t written = 0;
  while (frames->output_frames_delivered < total) {
    if (!GFileGet(frames.get(), p.median, p.softening, p.contrast, p.brightness, p.gamma, p.threshold)) {
      failure = cancelled() ? "Cancelled" : "Reading failed";
      break;
    }
    OGFilePut(writer, frames->output_buffer, true_colour ? nullptr : &frames->output_palette[0][0]);
    ++written;
    if (sound) {
      const uint32_t due = OGFilePutSoundAmount(writer, sound->output_rate, sound->output_bits,
                                                sound->output_channels);
      OGFilePutSound(writer, samples.data(), read_sound(sound.get(), samples, due));
    }
    if (writer->error) {
      failure = "Error writing";
      break;
    }
    if (error_reported()) {
      failure = "Errors were reported";
      break;
    }
  }
  // What the picture's length still covers of the sound (the sound leads the picture).
  while (!failure && sound && !sound->at_end) {
    const uint32_t due = OGFilePutSoundAmount(writer, sound->output_rate, sound->output_bits, sound->output_channels);
    const uint32_t got = due ? read_sound(sound.get(), samples, due) : 0;
    if (got == 0) break;
    OGFilePutSound(writer, samples.data(), got);
  }
  end_progress_line();
  if (!failure && writer->error) failure = "Error writing";
  if (!failure && error_reported()) failure = "Errors were reported";

  const std::string description = writer->description[0] ? writer->description : output;
  const uint32_t stored_bits = writer->stored_bits;
  const bool with_sound = writer->sound_stream != nullptr;
  const uint64_t size = OGFileClose(writer);
  if (failure) {
    std::fprintf(stderr, "%s: %s is incomplete (%u of %u frames written)\n", failure, description.c_str(), written,
                 total);
    return 1;
  }
  char size_text[32];
  CommaNum(size_text, size);
  char took[48];
  GetElapsedTime(took, QELTimerRead() - started);
  std::string sound_text = "no sound";
  if (with_sound) {
    char text[80];
    std::snprintf(text, sizeof text, "sound %u Hz, %u bits, %u channel%s", sound->output_rate, sound->output_bits,
                  sound->output_channels, sound->output_channels == 1 ? "" : "s");
    sound_text = text;
  }
  std::printf("%s: %u frames of %u x %u, %u bits, %d/%d per second, %s, %s bytes (%s)\n", description.c_str(),
              written, width, height, stored_bits, frames->output_rate_numerator, frames->output_rate_denominator,
              sound_text.c_str(), size_text, took);
  return 0;
}

}  // namespace vidconv
