// The kinds' open functions, in the frame reader's detection order. Each answers kOpened with a
// reader, or why it did not open; none sends a text on a plain "not mine".
#pragma once

#include <memory>

#include "vidkit/input/frame_reader/source_reader.h"

namespace vidkit::frames {

enum class OpenOutcome {
  kOpened,
  kNotThisKind,
  kNoStream,   // AVI: the file exists but its video stream does not open (detection goes on with TIF)
  kNoDecoder,  // AVI: the stream opened but has no frame decoder (QuickTime is tried next)
};

struct KindOpen {
  OpenOutcome outcome = OpenOutcome::kNotThisKind;
  std::unique_ptr<SourceReader> reader;
};

KindOpen open_flic_kind(const OpenRequest& request);
KindOpen open_skarn_kind(const OpenRequest& request);
KindOpen open_zerva_kind(const OpenRequest& request);
KindOpen open_appended_movie_kind(const OpenRequest& request);  // ".EXE" and ".SCR" names
KindOpen open_rla_kind(const OpenRequest& request);
KindOpen open_bmp_kind(const OpenRequest& request);
KindOpen open_pcx_kind(const OpenRequest& request);
KindOpen open_tga_kind(const OpenRequest& request);
KindOpen open_gif_kind(const OpenRequest& request);
KindOpen open_directshow_kind(const OpenRequest& request);
KindOpen open_avi_kind(const OpenRequest& request);
KindOpen open_tif_kind(const OpenRequest& request);
KindOpen open_jpeg_kind(const OpenRequest& request);
KindOpen open_quicktime_kind(const OpenRequest& request);
KindOpen open_png_kind(const OpenRequest& request);
KindOpen open_sound_only_kind(const OpenRequest& request);  // wave files
KindOpen open_any_sound_kind(const OpenRequest& request);   // any other sound the sound reader opens
KindOpen open_raw_kind(const OpenRequest& request);

}  // namespace vidkit::frames
