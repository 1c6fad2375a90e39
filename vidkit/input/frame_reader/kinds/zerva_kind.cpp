// The frame reader's Zerva movies: vidkit's build of the decoder, read in the caller's thread
// without sound, each frame decoded and copied whole into a 32-bit picture (movie_sources.h
// reads them, as it reads Zerva movies appended to a player program).
#include "decoder/core/movie_settings.h"
#include "decoder/core/open_movie.h"
#include "vidkit/input/frame_reader/kinds/movie_sources.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/zerva/decoder_build.h"

namespace vidkit::frames {
namespace {

constexpr uint32_t kOpenFlags = kZervaNoReadingThread | kZervaAlpha | kZervaUseTracks;

}  // namespace

KindOpen open_zerva_kind(const OpenRequest& request) {
  const std::string name = with_extension(request.name, ".zrv");
  if (!file_exists(name)) return {};
  // No sound is decoded: the pending track list is emptied for this open.
  zerva::pending.track_count = 0;
  ZervaMovie* movie = open_zerva_movie(name.c_str(), kOpenFlags);
  if (movie == nullptr) return {};
  KindOpen open;
  open.reader = make_zerva_source(movie, name, request.callback);
  if (open.reader) open.outcome = OpenOutcome::kOpened;
  return open;
}

}  // namespace vidkit::frames
