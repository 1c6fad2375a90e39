// Readers of Skarn and Zerva movies that are already open: the Skarn kind opens its movies by
// name, the appended-movie kind opens either on a handle into a player program. Both read the
// movies the same way from here on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/input/appended/appended_movie.h"
#include "vidkit/input/frame_reader/source_reader.h"
#include "vidkit/util/file_ops.h"

struct ZervaMovie;

namespace vidkit::skarn {
struct SkarnMovie;
}

namespace vidkit::frames {

// The reader takes the movie and, when it is not kNoFile, the file the movie was opened on: the
// movie is closed first, then the file. opened_name is the name reported as the input. Null, with
// movie and file closed, for an empty picture or one too large to hold.
std::unique_ptr<SourceReader> make_skarn_source(skarn::SkarnMovie* movie, const std::string& opened_name,
                                                FileHandle owned_file = kNoFile);
std::unique_ptr<SourceReader> make_zerva_source(ZervaMovie* movie, const std::string& opened_name,
                                                VidkitMessageCallback callback, FileHandle owned_file = kNoFile);

using appended::find_appended_movie_offset;

// Test seam: called inside the guarded decode of every Skarn and Zerva read and skip, with the
// crash kind that step reports; a test raises its fault there. Null for none.
using MovieDecodeHook = void (*)(CrashKind kind);
void set_movie_decode_hook_for_testing(MovieDecodeHook hook);
MovieDecodeHook movie_decode_hook();

}  // namespace vidkit::frames
