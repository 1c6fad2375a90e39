// zrvinfo MOVIE: prints a Zerva movie's header, derived values, tracks and frame index.
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>

#include "tools/common/movie_probe.h"

namespace {

// The mode is masked to three bits, so any value indexes one of the eight names; only 0 has a
// word, "none".
const char* scaling_text(uint32_t mode) {
  static const char* const names[8] = {"none", "1", "2", "3", "4", "5", "6", "7"};
  return names[mode & 7];
}

void print_movie(const char* name, const tools::MovieProbe& probe) {
  const zerva::MovieHeader& h = probe.header;
  const zerva::MovieDerived& d = probe.derived;
  std::printf("movie            %s\n", name);
  std::printf("version          %c\n", h.version);
  std::printf("size less 8      %" PRIu32 " (movie length %" PRIu64 ")\n", h.size_less_8, h.movie_length());
  std::printf("frames           %" PRIu32 " (index count %" PRIu32 ")\n", h.frame_count, h.index_count);
  std::printf("largest frame    %" PRIu32 "\n", h.largest_frame);
  std::printf("picture          %" PRIu32 " x %" PRIu32 "\n", h.width, h.height);
  std::printf("rate             %" PRIu32 "/%" PRIu32 " (rounded %" PRIu32 ")\n", h.rate_numerator,
              h.rate_denominator, d.rounded_rate);
  // The scaling mode is isolated by its mask and then shifted down to 0 to 7.
  std::printf("movie flags      0x%08" PRIX32 "%s%s, scaling mode %s\n", h.movie_flags,
              h.movie_flags & zerva::kMovieGrey ? " grey" : "",
              h.movie_flags & zerva::kMovieAlpha ? " alpha" : "",
              scaling_text((h.movie_flags & zerva::kScalingModeMask) >> zerva::kScalingModeShift));
  std::printf("peak data rate   %" PRIu32 " bytes/s from frame %" PRIu32 "\n", d.peak_data_rate,
              d.peak_start_frame);
  std::printf("all key frames   %s\n", d.all_key_frames ? "yes" : "no");
  std::printf("first frame at   %" PRIu32 "\n", d.first_frame_offset);
  std::printf("frame data size  %" PRIu32 "\n", d.frame_data_size);
  std::printf("preload size     %" PRIu32 "\n", d.preload_size);
  std::printf("tracks           %" PRIu32 "\n", h.track_count);
  // The rate comes from the low bits of each track's format word. A track flagged standard is
  // reported as such even when the alternative flag is also set; a track with neither flag is "not
  // playable".
  for (uint32_t t = 0; t < h.track_count; ++t) {
    uint32_t format = probe.view.format_of(t);
    std::printf("  track %" PRIu32 ": id %" PRIu32 ", %" PRIu32 " Hz, %s, %s, %s, sound buffer need %" PRIu32 "\n", t,
                probe.view.id_of(t), format & zerva::kTrackRateMask,
                format & zerva::kTrackStereo ? "stereo" : "mono",
                format & zerva::kTrack16Bit ? "16-bit" : "8-bit",
                format & zerva::kTrackStandard      ? "standard transform"
                : format & zerva::kTrackAlternative ? "alternative transform"
                                                    : "not playable",
                probe.view.sound_need_of(t));
  }
  std::printf("frame      offset       size  key\n");
  // Frames are numbered from 1 up to and including frame_count, matching the numbering
  // frame_start, frame_size and key_frame take.
  for (uint32_t n = 1; n <= h.frame_count; ++n)
    std::printf("%5" PRIu32 " %11" PRIu32 " %10" PRIu32 "  %s\n", n, probe.view.frame_start(n),
                probe.view.frame_size(n), probe.view.key_frame(n) ? "key" : "");
}

}  // namespace

// Exactly one argument is accepted. open_movie_file also accepts FILE|OFFSET for a movie appended
// to another file.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zrvinfo MOVIE   (MOVIE may be FILE|OFFSET for an appended movie)\n");
    return 1;
  }
  auto reader = std::make_unique<zerva::ZervaReader>();
  std::string error = tools::open_movie_file(argv[1], reader.get());
  if (!error.empty()) {
    std::fprintf(stderr, "zrvinfo: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  tools::MovieProbe probe;
  error = tools::probe_movie(reader.get(), &probe);
  // The reader is closed through its own ops table right after probing, before the probe's error
  // is checked, so it is closed on both paths.
  reader->ops.close(reader.get());
  if (!error.empty()) {
    std::fprintf(stderr, "zrvinfo: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  print_movie(argv[1], probe);
  return 0;
}
