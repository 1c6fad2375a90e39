// zrvdump MOVIE [--alpha] [--planes DIR]: decodes every frame's video and writes the planes,
// the block map and a line per frame for checking the decoder from outside.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decoder/core/movie_format.h"
#include "tools/common/decoded_picture.h"
#include "tools/common/movie_probe.h"
#include "tools/zrvenc/movie_writer.h"

namespace {

int fail(const std::string& text) {
  std::fprintf(stderr, "zrvdump: %s\n", text.c_str());
  return 1;
}

std::string frame_name(uint32_t frame) {
  char name[16];
  std::snprintf(name, sizeof name, "%04" PRIu32, frame);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  std::string movie, planes_dir;
  bool alpha = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--alpha")) {
      alpha = true;
    } else if (!std::strcmp(argv[i], "--planes") && i + 1 < argc) {
      planes_dir = argv[++i];
    } else if (argv[i][0] != '-' && movie.empty()) {
      movie = argv[i];
    } else {
      movie.clear();
      break;
    }
  }
  if (movie.empty()) {
    std::fprintf(stderr, "usage: zrvdump MOVIE [--alpha] [--planes DIR]\n");
    return 1;
  }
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
  const bool decode_alpha = alpha && (movie_flags & zerva::kMovieAlpha);
  const uint32_t open_flags = h.version_flags() | (movie_flags & zerva::kMovieGrey) | (decode_alpha ? zerva::kMovieAlpha : 0);
  tools::DecodedPicture picture(h.width, h.height, !probe.derived.all_key_frames, decode_alpha);

  std::string frames_text;
  std::vector<uint8_t> frame;
  for (uint32_t n = 1; n <= h.frame_count; ++n) {
    frame.assign(probe.view.frame_size(n), 0);
    uint32_t got = reader->ops.read_frame(reader.get(), n - 1, probe.view.frame_start(n), frame.data(),
                                          static_cast<uint32_t>(frame.size()));
    if (got != frame.size()) {
      reader->ops.close(reader.get());
      return fail("Error reading frame " + std::to_string(n) + ".");
    }
    // The audio packets come first: a length word per track, counting the bytes after it.
    size_t at = 0;
    for (uint32_t t = 0; t < h.track_count && at + 4 <= frame.size(); ++t) at += 4 + uint64_t{zerva::load_le32(&frame[at])};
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
    frames_text += std::to_string(n) + " " + (probe.view.key_frame(n) ? "1" : "0") + " " + std::to_string(unchanged) + "\n";
  }
  reader->ops.close(reader.get());
  if (!planes_dir.empty()) {
    std::vector<uint8_t> text(frames_text.begin(), frames_text.end());
    if (!zrvenc::write_file(planes_dir + "/frames.txt", text)) return fail("Cannot write " + planes_dir + "/frames.txt.");
  }
  return 0;
}
