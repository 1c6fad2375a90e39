/*
 * Puts the Zerva decoder into its library profile before any movie opens, and wraps the decoder's
 * frame copy. The rectangle form passes every argument to zerva::copy_frame and answers only the
 * converted flag that call fills. The whole-picture form reads the movie's own width and height
 * and calls the rectangle form.
 */
#include "vidkit/input/zerva/decoder_build.h"

#include "decoder/base/cpu_features.h"
#include "decoder/core/open_movie.h"

namespace vidkit {

void start_decoder_build() { zerva::set_decoder_profile(zerva::DecoderProfile::kLibrary); }

ZervaMovie* open_zerva_movie(const char* name, uint32_t open_flags) {
  start_decoder_build();
  return ZervaOpen(name, open_flags);
}

bool copy_zerva_frame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t lines, int32_t left,
                    int32_t top, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t copy_flags) {
  bool converted = false;
  zerva::copy_frame(movie, destination, pitch, lines, left, top, x, y, width, height, copy_flags, &converted);
  return converted;
}

bool copy_zerva_frame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t lines, int32_t left,
                    int32_t top, uint32_t copy_flags) {
  // A null movie answers false before its width and height are read.
  if (!movie) return false;
  return copy_zerva_frame(movie, destination, pitch, lines, left, top, 0, 0, int32_t(movie->width),
                        int32_t(movie->height), copy_flags);
}

}  // namespace vidkit
