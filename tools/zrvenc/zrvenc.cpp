// zrvenc: writes a movie from raw BGRA frames or the built-in test sequence, with sound tracks
// from wave files. Prints the movie's size and bitrate.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "tools/zrvenc/wav_file.h"

namespace {

// Printed after the errors for a missing output file and an unknown option.
const char kUsage[] =
    "usage: zrvenc OUT.zrv (--test | --input FILE) [options]\n"
    "  --test               the built-in test sequence (default 640x480, 90 frames)\n"
    "  --input FILE         raw BGRA frames, rows top-down; - reads standard input\n"
    "  --size WxH           picture size (needed with --input)\n"
    "  --frames N           number of frames (needed with --input)\n"
    "  --rate N[/D]         frames per second (default 30)\n"
    "  --quality Q          0 (smallest) to 100 (finest), default 75\n"
    "  --key N              a key frame every N frames (default 30; 0: only the first)\n"
    "  --version L          version letter f, g, h or i (default i)\n"
    "  --alpha              code the frames' alpha bytes as an alpha plane\n"
    "  --grey               luma only\n"
    "  --scaling M          the movie's default scaling mode, 0 to 6\n"
    "  --wav FILE           a sound track (may be given more than once)\n"
    "  --audio-quality S    audio quality step, 0 (finest) to 99 (default 20)\n";

// Returns 1 so that main can end with "return fail(...)".
int fail(const std::string& message) {
  std::fprintf(stderr, "zrvenc: %s\n", message.c_str());
  return 1;
}

// The whole text must be a decimal number from low to high. Trailing characters such as "12x" are
// refused, and so is an empty or null text. strtol clamps an overflowing number to LONG_MAX, which
// then fails the high test. On failure *value is left as it was.
bool parse_number(const char* text, long low, long high, long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*end || v < low || v > high) return false;
  *value = v;
  return true;
}

// Splits at the first separator: "640x480" gives 640 and 480, and "30000/1001" gives 30000 and
// 1001. Without a separator *b becomes 1, so "--rate 25" means 25/1, but only when second_optional
// is set. Each part must be from 1 to 1000000.
bool parse_pair(const char* text, char separator, long* a, long* b, bool second_optional) {
  if (!text) return false;
  const char* split = std::strchr(text, separator);
  if (!split) {
    *b = 1;
    return second_optional && parse_number(text, 1, 1000000, a);
  }
  std::string first(text, split);
  return parse_number(first.c_str(), 1, 1000000, a) && parse_number(split + 1, 1, 1000000, b);
}

// "-" reads standard input, which is left open. The buffer is zero-filled to the full size, and
// *got reports how much was actually read; the caller checks for a short read. The answer is false
// only when the file cannot be opened.
bool read_input(const std::string& path, size_t bytes, std::vector<uint8_t>* out, size_t* got) {
  FILE* file = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
  if (!file) return false;
  out->assign(bytes, 0);
  *got = std::fread(out->data(), 1, bytes, file);
  if (file != stdin) std::fclose(file);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return fail(std::string("no output file given\n") + kUsage);
  zrvenc::EncoderSettings settings;
  std::string output, input;
  bool test = false;
  // frames stays -1 when --frames is not given, which selects the default for the test sequence.
  long frames = -1, width = 0, height = 0, audio_quality = 20;
  std::vector<std::string> wavs;

  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // value is the next argument or null, and take() steps past it. Options whose parser refuses
    // null pass take() directly. --input and --wav check value first, because they store the text
    // without parsing it.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto take = [&]() {
      ++i;
      return value;
    };
    long n = 0, d = 0;
    if (arg == "--test") {
      test = true;
    } else if (arg == "--input") {
      if (!value) return fail("--input needs a file name");
      input = take();
    } else if (arg == "--size") {
      if (!parse_pair(take(), 'x', &width, &height, false)) return fail("--size needs WIDTHxHEIGHT, each 1 to 16384");
      // parse_pair allows up to 1000000, so the 16384 limit is checked separately.
      if (width > 16384 || height > 16384) return fail("--size needs WIDTHxHEIGHT, each 1 to 16384");
    } else if (arg == "--frames") {
      if (!parse_number(take(), 1, 1000000, &frames)) return fail("--frames needs a count from 1 to 1000000");
    } else if (arg == "--rate") {
      if (!parse_pair(take(), '/', &n, &d, true)) return fail("--rate needs N or N/D, positive whole numbers");
      settings.rate_numerator = static_cast<uint32_t>(n);
      settings.rate_denominator = static_cast<uint32_t>(d);
    } else if (arg == "--quality") {
      if (!parse_number(take(), 0, 100, &n)) return fail("--quality needs a number from 0 to 100");
      settings.quality = static_cast<int>(n);
    } else if (arg == "--key") {
      if (!parse_number(take(), 0, 1000000, &n)) return fail("--key needs a frame count (0 for only the first)");
      settings.key_interval = static_cast<uint32_t>(n);
    } else if (arg == "--version") {
      const char* v = take();
      if (!v || std::strlen(v) != 1 || !std::strchr("fghi", v[0])) return fail("--version needs f, g, h or i");
      settings.version = v[0];
    } else if (arg == "--alpha") {
      settings.alpha = true;
    } else if (arg == "--grey") {
      settings.grey = true;
    } else if (arg == "--scaling") {
      if (!parse_number(take(), 0, 6, &n)) return fail("--scaling needs a mode from 0 to 6");
      settings.scaling_mode = static_cast<uint32_t>(n);
    } else if (arg == "--wav") {
      if (!value) return fail("--wav needs a file name");
      wavs.push_back(take());
    } else if (arg == "--audio-quality") {
      if (!parse_number(take(), 0, 99, &audio_quality)) return fail("--audio-quality needs a step from 0 to 99");
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return fail("unknown option " + arg + "\n" + kUsage);
    } else if (output.empty()) {
      output = arg;
    } else {
      return fail("more than one output file given: " + output + " and " + arg);
    }
  }
  if (output.empty()) return fail(std::string("no output file given\n") + kUsage);
  // Exactly one source is allowed: giving both --test and --input fails, and so does giving
  // neither.
  if (test == !input.empty()) return fail("give either --test or --input");
  if (test) {
    // The test sequence falls back to 640 x 480 and 90 frames for whatever was not given.
    settings.width = static_cast<uint32_t>(width ? width : zrvenc::kTestSequenceWidth);
    settings.height = static_cast<uint32_t>(height ? height : zrvenc::kTestSequenceHeight);
    if (frames < 0) frames = 90;
  } else {
    // --size always sets width and height together, so testing width alone is enough.
    if (!width) return fail("--input needs --size WIDTHxHEIGHT");
    if (frames < 0) return fail("--input needs --frames N");
    settings.width = static_cast<uint32_t>(width);
    settings.height = static_cast<uint32_t>(height);
  }
  std::string error = zrvenc::check_settings(settings);
  if (!error.empty()) return fail(error);

  // For example, 640 x 480 gives 1228800 bytes a frame.
  const size_t frame_bytes = size_t{settings.width} * settings.height * 4;
  std::vector<uint8_t> raw;
  if (!test) {
    size_t got = 0;
    // All input frames are read into memory at once. For example, 90 frames of 640 x 480 take
    // 110592000 bytes.
    if (!read_input(input, frame_bytes * static_cast<size_t>(frames), &raw, &got)) return fail("cannot open " + input);
    if (got < raw.size())
      return fail(input + " holds " + std::to_string(got / frame_bytes) + " whole frames of " + std::to_string(width) + " x " +
                  std::to_string(height) + "; " + std::to_string(frames) + " were asked");
  }

  zrvenc::VideoEncoder encoder(settings);
  // The movie description is taken from the encoder before any frame is encoded, and the coded
  // frames are appended to it in order.
  zrvenc::MovieSpec movie = encoder.movie();
  for (long f = 0; f < frames; ++f) {
    // The picture is declared inside the loop, so pixels stays valid until encode has used it.
    zrvenc::BgraPicture picture;
    const uint8_t* pixels;
    if (test) {
      picture = zrvenc::test_sequence_frame(static_cast<uint32_t>(f), settings.width, settings.height);
      pixels = picture.bytes.data();
    } else {
      pixels = raw.data() + static_cast<size_t>(f) * frame_bytes;
    }
    zrvenc::FrameSpec frame;
    error = encoder.encode(pixels, size_t{settings.width} * 4, &frame);
    // Frames are numbered from 1 in messages.
    if (!error.empty()) return fail("frame " + std::to_string(f + 1) + ": " + error);
    movie.frames.push_back(std::move(frame));
  }

  // Each wave file becomes one track. Its id and its attachment index are its position among the
  // --wav options, its rate and channels come from the file, and the video frame rate is passed to
  // the audio encoder.
  for (size_t t = 0; t < wavs.size(); ++t) {
    zrvenc::PcmSound sound;
    error = zrvenc::read_wav_file(wavs[t], &sound);
    if (!error.empty()) return fail(wavs[t] + ": " + error);
    zrvenc::AudioTrackOptions options;
    options.rate = sound.rate;
    options.channels = sound.channels;
    options.quality_step = static_cast<int>(audio_quality);
    options.id = static_cast<uint32_t>(t);
    zrvenc::AudioTrack track;
    error = zrvenc::encode_audio_track(sound.samples.data(), sound.samples.size(), options, settings.rate_numerator,
                                       settings.rate_denominator, &track);
    if (!error.empty()) return fail(wavs[t] + ": " + error);
    zrvenc::attach_audio_track(track, t, &movie);
  }

  const std::vector<uint8_t> bytes = zrvenc::write_movie(movie);
  if (!zrvenc::write_file(output, bytes)) return fail("cannot write " + output);
  // For example, 90 frames at 30/1 last 3 seconds. Both rate parts are at least 1, and frames is
  // at least 1, so seconds is never zero.
  const double seconds = static_cast<double>(frames) * settings.rate_denominator / settings.rate_numerator;
  std::printf("%s: %ld frames of %u x %u, %zu bytes, %.1f kbit/s\n", output.c_str(), frames, settings.width, settings.height,
              bytes.size(), static_cast<double>(bytes.size()) * 8 / seconds / 1000);
  return 0;
}
