// Converting into Zerva movies: the input's frames through the frame reader in 32 bits (with the
// input's alpha when it has one), every sound track through the sound reader in 16 bits, encoded
// with the movie writer. The movie is built whole, written to OUT.part and renamed to OUT only
// once complete, so a failed or cancelled conversion never leaves a movie that looks good.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/conversion.h"
#include "tools/vidconv/output_support.h"
#include "tools/vidconv/zerva_sound.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/movie_writer.h"
#include "vidkit/vidkit.h"

namespace vidconv {

namespace {

namespace fs = std::filesystem;

// Lets a frame reader be held in FrameFile, so it is closed on every early return.
struct GFileCloser {
  void operator()(GFile* file) const { GFileClose(file); }
};
using FrameFile = std::unique_ptr<GFile, GFileCloser>;

// Index entries hold 32-bit offsets.
constexpr uint64_t kLargestMovie = 0xFFFFFFFEu;

// Ends any progress line first, so the message starts on a line of its own; always returns 1, so
// callers can return its result directly.
int fail(const std::string& text) {
  end_progress_line();
  std::fprintf(stderr, "vidconv: %s\n", text.c_str());
  return 1;
}

// The frames in 32 bits whatever the picture group asked; opened again keeping the alpha bytes
// when the input turns out to have them.
FrameFile open_true_colour_frames(const Conversion& conversion) {
  // Works on a copy, so the caller's picture flags, read again later for the /Z warning, stay as
  // given.
  Conversion request = conversion;
  request.picture.flags &= ~GFILE_PALETTE_MODE_MASK;
  FrameFile file(open_frames(request));
  // A second open is made only when the reader reports alpha and it was not already kept; the
  // first reader is released before the second opens, so only one is open at a time.
  if (file && file->has_alpha && !(request.picture.flags & GFILE_KEEP_ALPHA)) {
    file.reset();
    request.picture.flags |= GFILE_KEEP_ALPHA;
    file.reset(open_frames(request));
  }
  return file;
}

// Any filesystem error counts as "not the same", e.g. an output that does not exist yet compares
// as different from the input.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  return fs::equivalent(a, b, error) && !error;
}

// The encoder's settings from the frames and the command's /J and /G; empty or what is wrong.
std::string encoder_settings(const GFile& frames, const CommandSwitches& switches, zrvenc::EncoderSettings* settings) {
  // Zero or negative rate parts are rejected before the casts below turn them into unsigned
  // values.
  if (frames.output_rate_numerator <= 0 || frames.output_rate_denominator <= 0)
    return "the frame reader gives no frame rate (" + std::to_string(frames.output_rate_numerator) + "/" +
           std::to_string(frames.output_rate_denominator) + "); give one with /A";
  // -1 means /J was not given and selects the encoder's default quality; any other value must lie
  // in 0..100.
  if (switches.quality != -1 && (switches.quality < 0 || switches.quality > 100))
    return "/J gives the quality of a Zerva movie from 0 (smallest) to 100 (finest)";
  if (switches.key_interval < 0) return "/G gives the frames from one key frame to the next (1 or more)";
  // A width of zero or less becomes 0, leaving zrvenc::check_settings to reject it.
  settings->width = frames.frame_width > 0 ? static_cast<uint32_t>(frames.frame_width) : 0;
  settings->height = frames.frame_height;
  settings->rate_numerator = static_cast<uint32_t>(frames.output_rate_numerator);
  settings->rate_denominator = static_cast<uint32_t>(frames.output_rate_denominator);
  settings->quality = switches.quality == -1 ? zrvenc::kDefaultQuality : switches.quality;
  // A /G of 0 (not given) selects the encoder's default key interval; negative values were already
  // rejected above.
  settings->key_interval = switches.key_interval > 0 ? static_cast<uint32_t>(switches.key_interval)
                                                     : zrvenc::kDefaultKeyInterval;
  // Alpha is encoded only when the reader both finds alpha in the input and was opened to keep it.
  settings->alpha = frames.has_alpha && frames.keep_alpha;
  return zrvenc::check_settings(*settings);
}

// A progress text of the command's own; false when the user cancelled.
bool progress(const std::string& text) { return console_callback()(text.c_str(), VIDKIT_PROGRESS) == 0 && !cancelled(); }

// Encodes every track into the movie; empty or what is wrong.
std::string add_sound_tracks(const std::vector<PcmTrack>& tracks, const zrvenc::EncoderSettings& settings,
                             zrvenc::MovieSpec* movie) {
  // Tracks are numbered from 0 for the movie's track id and attachment slot, but from 1 in every
  // message.
  for (size_t number = 0; number < tracks.size(); ++number) {
    const PcmTrack& pcm = tracks[number];
    if (!progress("Encoding sound track " + std::to_string(number + 1) + " of " + std::to_string(tracks.size()) + "..."))
      return "cancelled while encoding the sound";
    zrvenc::AudioTrackOptions options;
    options.rate = pcm.rate;
    options.channels = pcm.channels;
    options.id = static_cast<uint32_t>(number);
    zrvenc::AudioTrack track;
    const std::string error = zrvenc::encode_audio_track(pcm.samples.data(), pcm.samples.size(), options,
                                                         settings.rate_numerator, settings.rate_denominator, &track);
    if (!error.empty())
      return "sound track " + std::to_string(number + 1) + " (" + std::to_string(pcm.rate) + " Hz, " +
             std::to_string(pcm.channels) + " channels): " + error;
    // Worked example: 480000 interleaved stereo samples at 48000 Hz last 5 s; 100 frames at 25/1
    // last 4 s, so about 1 s is reported as lost.
    if (track.packets.size() > movie->frames.size()) {
      // Sound runs ahead of the pictures; what would come after the last frame has no packet.
      const double seconds = static_cast<double>(pcm.samples.size() / pcm.channels) / pcm.rate -
                             static_cast<double>(movie->frames.size()) * settings.rate_denominator /
                                 settings.rate_numerator;
      end_progress_line();
      std::fprintf(stderr, "vidconv: sound track %zu is longer than the pictures: up to %.2f s of its end is left out\n",
                   number + 1, seconds);
    }
    // Packets beyond the movie's frame count are dropped here, since only one packet per existing
    // frame is attached.
    zrvenc::attach_audio_track(track, number, movie);
  }
  return "";
}

// Writes the movie to OUT.part, then names it OUT.
int write_movie_file(const Conversion& conversion, const std::vector<uint8_t>& bytes) {
  // The movie goes to OUT.part first, so OUT itself only ever appears complete.
  const std::string part = conversion.output + ".part";
  if (!zrvenc::write_file(part, bytes)) {
    std::error_code error;
    // A partly written .part file is removed, and any error from the removal is ignored.
    fs::remove(part, error);
    return fail("cannot write " + part + " (" + std::to_string(bytes.size()) + " bytes): " + conversion.output +
                " not written");
  }
  std::error_code error;
  // On a failed rename the complete movie is left in the .part file, as the message below tells
  // the user.
  fs::rename(part, conversion.output, error);
  if (error)
    return fail("the movie is complete in " + part + " but cannot be renamed to " + conversion.output + ": " +
                error.message());
  return 0;
}

}  // namespace

int write_zerva_output(const Conversion& conversion) {
  // The names are compared before anything opens, and compared again below with the name the frame
  // reader reports.
  if (same_file(conversion.input, conversion.output)) {
    std::fprintf(stderr, "Output filename must be different than the input filename.\n");
    return 1;
  }
  FrameFile frames = open_true_colour_frames(conversion);
  if (!frames) {
    end_progress_line();
    if (!error_reported()) std::fprintf(stderr, "Error opening: %s\n", conversion.input.c_str());
    return 1;
  }
  // The frame reader may have opened a file other than conversion.input, so that file must not be
  // overwritten either.
  if (same_file(frames->name, conversion.output)) {
    std::fprintf(stderr, "Output filename must be different than the input filename.\n");
    return 1;
  }
  // The palette switch is only warned about; the frames were already opened without it.
  if (conversion.picture.flags & GFILE_PALETTE_MODE_MASK)
    std::fprintf(stderr, "vidconv: a Zerva movie takes 32-bit frames: the palette switch /Z is not used\n");

  zrvenc::EncoderSettings settings;
  if (const std::string error = encoder_settings(*frames, conversion.switches, &settings); !error.empty())
    return fail(error);
  // Permission to overwrite is asked only once the settings are known to be valid, so a bad /J or
  // /G never prompts.
  if (!may_write(conversion, conversion.output)) return 1;

  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  const PictureArguments& p = conversion.picture;
  // Every frame is encoded into memory before any sound is read; a reader that stops early fails
  // the whole conversion, and nothing is written.
  while (frames->output_frames_delivered < frames->output_frame_count) {
    if (!GFileGet(frames.get(), p.median, p.softening, p.contrast, p.brightness, p.gamma, p.threshold)) {
      const std::string done = std::to_string(movie.frames.size()) + " frames: " + conversion.output + " not written";
      return fail(cancelled() ? "cancelled after " + done : "the frame reader stopped after " + done);
    }
    zrvenc::FrameSpec frame;
    if (const std::string error = encoder.encode(frames->output_buffer, frames->output_pitch, &frame); !error.empty())
      return fail("frame " + std::to_string(movie.frames.size() + 1) + ": " + error + ": " + conversion.output +
                  " not written");
    movie.frames.push_back(std::move(frame));
  }
  // has_sound is read before the frame reader is released, because the sound readers are opened
  // only after it is closed.
  const bool input_has_sound = frames->has_sound != 0;
  frames.reset();

  std::vector<PcmTrack> tracks;
  // Sound is read unless /N was given, and also when the input reports none but a /T track was
  // asked for.
  if (!conversion.switches.no_sound && (input_has_sound || conversion.sound.track != 0)) {
    std::string error;
    switch (read_sound_tracks(conversion, &tracks, &error)) {
      case SoundOutcome::kRead: break;
      case SoundOutcome::kCancelled:
        return fail("cancelled while reading the sound: " + conversion.output + " not written");
      case SoundOutcome::kFailed: return fail(error + ": " + conversion.output + " not written");
    }
    end_progress_line();
    if (const std::string problem = add_sound_tracks(tracks, settings, &movie); !problem.empty())
      return fail(problem + ": " + conversion.output + " not written");
  }

  if (!progress("Writing " + conversion.output + "..."))
    return fail("cancelled before writing: " + conversion.output + " not written");
  // The whole movie is assembled in memory and checked against the 32-bit offset limit before any
  // file is touched.
  const std::vector<uint8_t> bytes = zrvenc::write_movie(movie);
  if (bytes.size() > kLargestMovie)
    return fail("the movie would take " + std::to_string(bytes.size()) + " bytes, more than a Zerva movie holds: " +
                conversion.output + " not written");
  if (const int code = write_movie_file(conversion, bytes); code != 0) return code;

  end_progress_line();
  std::printf("%s: %zu frames of %u x %u%s at %u/%u frames per second, %zu sound track%s, %zu bytes\n",
              conversion.output.c_str(), movie.frames.size(), settings.width, settings.height,
              settings.alpha ? " with alpha" : "", settings.rate_numerator, settings.rate_denominator, tracks.size(),
              tracks.size() == 1 ? "" : "s", bytes.size());
  for (size_t number = 0; number < tracks.size(); ++number)
    std::printf("  sound track %zu: %u Hz, %s, %zu samples\n", number + 1, tracks[number].rate,
                tracks[number].channels == 2 ? "stereo" : "mono",
                tracks[number].samples.size() / tracks[number].channels);
  // The movie stays written, but errors reported during the run still make the exit code 1.
  if (error_reported()) {
    std::fprintf(stderr, "%s written, with errors\n", conversion.output.c_str());
    return 1;
  }
  return 0;
}

}  // namespace vidconv
