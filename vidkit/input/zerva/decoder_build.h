// vidkit's build of the Zerva decoder: the library profile, and the two forms of the frame copy
// the readers use. Every reader opens its movies through open_zerva_movie, which puts the
// decoder into the library profile first.
#pragma once

#include <cstdint>

#include "decoder/zerva.h"

namespace vidkit {

// Puts the decoder into the library profile (once per process; later calls do nothing).
void start_decoder_build();

ZervaMovie* open_zerva_movie(const char* name, uint32_t open_flags);

// Copies of movies opened through open_zerva_movie, whose open put the decoder into the library
// profile. The rectangle form: the source rectangle in the movie's reported (scaled) size. True when
// pixels were converted; false when nothing was written (no converter set for the pixel format,
// an empty rectangle, or no decoded picture).
bool copy_zerva_frame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t lines, int32_t left,
                    int32_t top, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t copy_flags);
// The whole-picture form: the rectangle form with (0, 0, width, height).
bool copy_zerva_frame(ZervaMovie* movie, void* destination, int32_t pitch, uint32_t lines, int32_t left,
                    int32_t top, uint32_t copy_flags);

}  // namespace vidkit
