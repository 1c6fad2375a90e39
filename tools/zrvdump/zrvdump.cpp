// zrvdump MOVIE [--alpha] [--planes DIR] [--rgb DIR [--format CODE]] [--audio TRACK FILE.wav]
//               [--cpu plain|sse2|avx2|best]:
// decodes every frame and writes the planes, the block map and a line per frame, the pictures
// converted to a pixel format, or a track's sound, for checking the decoder from outside. The
// output folders are created. --cpu restricts the video kernels and the pixel converters to
// an instruction set, so that the plain and vector routines can be compared from outside.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "decoder/base/cpu_features.h"
#include "decoder/core/movie_format.h"
#include "decoder/zerva.h"
#include "tools/common/decoded_picture.h"
#include "tools/common/movie_probe.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

// Prints the message with the tool's prefix and returns 1, so callers can return it as the exit
// code.
int fail(const std::string& text) {
  std::fprintf(stderr, "zrvdump: %s\n", text.c_str());
  return 1;
}

// Zero-pads frame numbers to four digits, e.g. frame 7 becomes "0007", so file names sort in frame
// order.
std::string frame_name(uint32_t frame) {
  char name[16];
  std::snprintf(name, sizeof name, "%04" PRIu32, frame);
  return name;
}

// Restricts the processor feature word to an instruction set before anything is decoded (the
// routines are chosen on first use). "" when done, else the error.
std::string restrict_cpu(const std::string& level) {
  using namespace zerva;
  // Grouped so that "sse2" can drop only the features above SSE2, while "plain" drops every listed
  // feature.
  constexpr uint32_t kAboveSse2 = kCpuSsse3 | kCpuSse41 | kCpuAvx2;
  constexpr uint32_t kAll = kCpuMmx | kCpu3DNow | kCpuSse | kCpuSse2 | kAboveSse2;
  uint32_t detected = detected_cpu_features();
  // "best" changes nothing; "avx2" also changes nothing once the processor is confirmed to have
  // AVX2.
  if (level == "best") return "";
  if (level == "plain") {
    control_cpu_features(0, kAll);
  } else if (level == "sse2") {
    if (!(detected & kCpuSse2)) return "The processor has no SSE2.";
    control_cpu_features(0, kAboveSse2);
  } else if (level == "avx2") {
    if (!(detected & kCpuAvx2)) return "The processor has no AVX2.";
  } else {
    return "--cpu takes plain, sse2, avx2 or best.";
  }
  return "";
}

// Creates an output folder and the folders above it; "" when it is there.
std::string make_folder(const std::string& dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  // Success is judged by the folder existing afterwards, so a folder that was already there is not
  // an error.
  if (std::filesystem::is_directory(dir, error)) return "";
  return "Cannot create the folder " + dir + ".";
}

// Bytes a row of width pixels takes in a pixel format; YV12 rows count their luma only.
uint32_t row_bytes(uint32_t format, uint32_t width) {
  static const uint8_t bytes_per_pixel[16] = {1, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 2, 2, 2, 2, 1};
  // Only the low four bits of the code index the table; main limits the code to 0..15.
  return width * bytes_per_pixel[format & 15];
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  // Writes the value little-endian, lowest byte first, as RIFF needs.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds a 44-byte PCM header followed by the data; the RIFF length is the 36 header bytes after
// that field plus the data.
std::vector<uint8_t> wav_file(const std::vector<uint8_t>& data, uint32_t rate, uint32_t channels, uint32_t bits) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  put32(out, static_cast<uint32_t>(36 + data.size()));
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  put32(out, 16);
  // Packs format tag 1 and the channel count into two 16-bit little-endian words.
  put32(out, 1 | channels << 16);
  put32(out, rate);
  // Byte rate, then block alignment with bits per sample; e.g. 44100 Hz stereo 16-bit gives 176400
  // and 4.
  put32(out, rate * channels * bits / 8);
  put32(out, (channels * bits / 8) | bits << 16);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Every frame converted with the frame copy, as the player would show it.
int dump_rgb(const std::string& movie, const std::string& dir, uint32_t format, bool alpha) {
  // Each dump opens the movie on its own, so the RGB, sound and plane passes do not share decoding
  // state.
  ZervaMovie* m = ZervaOpen(movie.c_str(), kZervaNoReadingThread | (alpha ? kZervaAlpha : 0));
  if (!m) return fail(ZervaGetError());
  uint32_t pitch = row_bytes(format, m->width);
  size_t bytes = size_t{pitch} * m->height;
  // Code 15's rows count luma only, so two more planes are added, each half the pitch wide and
  // half the height tall.
  if (format == 15) bytes += 2 * size_t{pitch / 2} * (m->height / 2);
  std::vector<uint8_t> picture(bytes);
  for (uint32_t n = 1; n <= m->frame_count; ++n) {
    ZervaDecodeFrame(m);
    // The frame is decoded, copied whole into the buffer, and only then does the movie advance to
    // the next frame.
    ZervaCopyFrame(m, picture.data(), static_cast<int32_t>(pitch), m->height, 0, 0, 0, 0, static_cast<int32_t>(m->width),
                   static_cast<int32_t>(m->height), format | 0x80000000u);
    std::string name = dir + "/" + frame_name(n) + ".bgra";
    if (!zrvenc::write_file(name, picture)) {
      ZervaClose(m);
      return fail("Cannot write " + name + ".");
    }
    ZervaNextFrame(m);
  }
  ZervaClose(m);
  return 0;
}

// A track's decoded sound, frame by frame, as one wave file.
int dump_audio(const std::string& movie, uint32_t track, const std::string& file) {
  ZervaMovie* m = ZervaOpen(movie.c_str(), kZervaNoReadingThread | kZervaNoFrameBuffers);
  if (!m) return fail(ZervaGetError());
  ZervaTrackReader* reader = ZervaOpenTrack(m, track);
  if (!reader) {
    ZervaClose(m);
    return fail("The movie has no playable track " + std::to_string(track) + ".");
  }
  // The piece buffer is sized from the reader's buffer_size, which bounds what each call hands
  // back.
  std::vector<uint8_t> sound, piece(reader->buffer_size);
  for (uint32_t n = 1; n <= m->frame_count; ++n) {
    // One call per frame; the bytes it reports are appended, so the wave file holds the whole
    // track in frame order.
    uint32_t got = ZervaGetTrackData(reader, piece.data());
    sound.insert(sound.end(), piece.begin(), piece.begin() + got);
    ZervaNextFrame(m);
  }
  std::vector<uint8_t> wav = wav_file(sound, reader->sample_rate, reader->channels, reader->bits);
  ZervaCloseTrack(reader);
  ZervaClose(m);
  if (!zrvenc::write_file(file, wav)) return fail("Cannot write " + file + ".");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The picture memory limit is set before any movie is opened.
  ZervaLimitPictureMemory(tools::kToolPictureMemory);
  std::string movie, planes_dir, rgb_dir, audio_file;
  uint32_t format = 3, audio_track = 0;
  bool alpha = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--alpha")) {
      alpha = true;
    } else if (!std::strcmp(argv[i], "--rgb") && i + 1 < argc) {
      rgb_dir = argv[++i];
    } else if (!std::strcmp(argv[i], "--format") && i + 1 < argc) {
      format = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      // Codes above 15 are refused here, which keeps row_bytes and the copy within their 0..15
      // range.
      if (format > 15) return fail("The pixel format code is 0 to 15.");
    } else if (!std::strcmp(argv[i], "--audio") && i + 2 < argc) {
      audio_track = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
      audio_file = argv[++i];
    } else if (!std::strcmp(argv[i], "--planes") && i + 1 < argc) {
      planes_dir = argv[++i];
    } else if (!std::strcmp(argv[i], "--cpu") && i + 1 < argc) {
      // Applied during parsing, before any movie is opened, since the routines are chosen on first
      // use.
      std::string error = restrict_cpu(argv[++i]);
      if (!error.empty()) return fail(error);
    } else if (argv[i][0] != '-' && movie.empty()) {
      movie = argv[i];
    } else {
      // An unknown switch, a switch missing its value, or a second movie name clears the movie,
      // which leads to the usage text.
      movie.clear();
      break;
    }
  }
  if (movie.empty()) {
    std::fprintf(stderr, "usage: zrvdump MOVIE [--alpha] [--planes DIR] [--rgb DIR [--format CODE]] [--audio TRACK FILE.wav]"
                         " [--cpu plain|sse2|avx2|best]\n");
    return 1;
  }
  for (const std::string* dir : {&rgb_dir, &planes_dir}) {
    if (dir->empty()) continue;
    std::string error = make_folder(*dir);
    if (!error.empty()) return fail(error);
  }
  if (!rgb_dir.empty()) {
    // The RGB and sound dumps run before the plane pass, and a failure in either ends the run with
    // its code.
    if (int code = dump_rgb(movie, rgb_dir, format, alpha)) return code;
  }
  if (!audio_file.empty()) {
    if (int code = dump_audio(movie, audio_track, audio_file)) return code;
  }
  // With no output option at all, the loop below still reads and decodes every frame, so read
  // failures are still reported.
  if (planes_dir.empty() && (!rgb_dir.empty() || !audio_file.empty())) return 0;
  auto reader = std::make_unique<zerva::ZervaReader>();
  std::string error = tools::open_movie_file(movie, reader.get());
  if (!error.empty()) return fail(error);
  tools::MovieProbe probe;
  error = tools::probe_movie(reader.get(), &probe);
  if (!error.empty()) {
    reader->ops.close(reader.get());
    return fail(error);
  }
  const zerva::MovieHeader& h = probe.header;
  const uint32_t movie_flags = h.movie_flags;
  // Alpha is decoded only when it was asked for and the movie's flags say it has alpha.
  const bool decode_alpha = alpha && (movie_flags & zerva::kMovieAlpha);
  const uint32_t open_flags = h.version_flags() | (movie_flags & zerva::kMovieGrey) | (decode_alpha ? zerva::kMovieAlpha : 0);
  tools::DecodedPicture picture(h.width, h.height, !probe.derived.all_key_frames, decode_alpha);

  std::string frames_text;
  std::vector<uint8_t> frame;
  for (uint32_t n = 1; n <= h.frame_count; ++n) {
    // The buffer is zero-filled to the frame's recorded size; a read returning fewer bytes fails
    // the run.
    frame.assign(probe.view.frame_size(n), 0);
    uint32_t got = reader->ops.read_frame(reader.get(), n - 1, probe.view.frame_start(n), frame.data(),
                                          static_cast<uint32_t>(frame.size()));
    if (got != frame.size()) {
      reader->ops.close(reader.get());
      return fail("Error reading frame " + std::to_string(n) + ".");
    }
    // The audio packets come first: a length word per track, counting the bytes after it.
    size_t at = 0;
    // Skips the sound packets ahead of the picture; e.g. two tracks with lengths 100 and 0 give at
    // = 104 + 4 = 108. The walk stops when fewer than four bytes remain.
    for (uint32_t t = 0; t < h.track_count && at + 4 <= frame.size(); ++t) at += 4 + uint64_t{zerva::load_le32(&frame[at])};
    // A length running past the frame's end is clamped, so the picture is handed an empty span,
    // never a negative size.
    if (at > frame.size()) at = frame.size();
    uint32_t unchanged = picture.decode(frame.data() + at, static_cast<uint32_t>(frame.size() - at), open_flags, movie_flags);
    if (planes_dir.empty()) continue;
    const std::string base = planes_dir + "/" + frame_name(n);
    struct Output {
      const char* suffix;
      int plane;
    };
    const Output outputs[] = {{".luma", zerva::kPlaneLuma}, {".colour1", zerva::kPlaneColour1},
                              {".colour2", zerva::kPlaneColour2}, {".alpha", zerva::kPlaneAlpha}};
    for (const Output& o : outputs) {
      bool colour = o.plane == zerva::kPlaneColour1 || o.plane == zerva::kPlaneColour2;
      // Colour planes are skipped for grey movies, and the alpha plane unless alpha is being
      // decoded.
      if ((colour && (movie_flags & zerva::kMovieGrey)) || (o.plane == zerva::kPlaneAlpha && !decode_alpha)) continue;
      if (!zrvenc::write_file(base + o.suffix, picture.plane_copy(o.plane))) {
        reader->ops.close(reader.get());
        return fail("Cannot write " + base + o.suffix + ".");
      }
    }
    if (!zrvenc::write_file(base + ".map", picture.map_areas())) {
      reader->ops.close(reader.get());
      return fail("Cannot write " + base + ".map.");
    }
    // Each line holds the frame number, 1 for a key frame or 0 otherwise, and the count that
    // picture.decode returned.
    frames_text += std::to_string(n) + " " + (probe.view.key_frame(n) ? "1" : "0") + " " + std::to_string(unchanged) + "\n";
  }
  reader->ops.close(reader.get());
  // frames.txt is written only after every frame, so it exists only when all frames were dumped.
  if (!planes_dir.empty()) {
    std::vector<uint8_t> text(frames_text.begin(), frames_text.end());
    if (!zrvenc::write_file(planes_dir + "/frames.txt", text)) return fail("Cannot write " + planes_dir + "/frames.txt.");
  }
  return 0;
}
