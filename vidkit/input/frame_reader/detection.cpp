/*
 * Picks the reader for a named input by trying each kind's opener in a fixed order until one
 * reports it opened. open_gfile sends numbered and list names to a list walk and refuses a name
 * with an extension that is not on disk. Otherwise it copies its arguments into an OpenRequest for
 * detect_kind. Every failure is reported through the callback as "Error opening: " followed by the
 * name.
 */
#include "vidkit/input/frame_reader/detection.h"

#include <cstdio>

namespace vidkit::frames {
namespace {

void report_open_error(const OpenArguments& arguments) {
  char text[320];
  // A long name is cut so the text fits its 320 bytes.
  std::snprintf(text, sizeof text, "Error opening: %s", arguments.name.c_str());
  send_text(arguments.callback, text, VIDKIT_ERROR);
}

// Both a kOpened outcome and a reader are required.
bool opened(const KindOpen& open) { return open.outcome == OpenOutcome::kOpened && open.reader != nullptr; }

}  // namespace

KindOpen detect_kind(const OpenRequest& request) {
  using KindOpener = KindOpen (*)(const OpenRequest&);
  // Wave files (as sound only), FLIC, Skarn, Zerva.
  for (KindOpener open : {open_sound_only_kind, open_flic_kind, open_skarn_kind, open_zerva_kind}) {
    KindOpen kind = open(request);
    if (opened(kind)) return kind;
  }
  const std::string& name = request.name;
  // Movies appended to programs are looked for only under these two extensions.
  if (extension_is(name, ".exe") || extension_is(name, ".scr")) {
    KindOpen kind = open_appended_movie_kind(request);
    if (opened(kind)) return kind;
  }
  for (KindOpener open : {open_rla_kind, open_bmp_kind, open_pcx_kind, open_tga_kind, open_gif_kind}) {
    KindOpen kind = open(request);
    if (opened(kind)) return kind;
  }

  // The movie kinds: one pass, or two for ".mov" and ".qt" names, whose first pass leaves
  // DirectShow and AVI to the second, after QuickTime.
  const bool movie_name = extension_is(name, ".mov") || extension_is(name, ".qt");
  const bool jpeg_name = extension_is(name, ".jpg") || extension_is(name, ".jpeg");
  enum class Next { kStills, kQuickTime, kPng };
  // For "a.avi" this tries DirectShow and AVI, then TIF and JPEG only when AVI answered kNoStream,
  // then QuickTime. For "a.mov" it tries TIF, JPEG and QuickTime, then DirectShow and AVI. For
  // "a.jpg" it skips DirectShow and AVI and tries TIF, JPEG, then QuickTime.
  for (int pass = 1; pass <= 2; ++pass) {
    Next next = Next::kStills;
    if (!jpeg_name && (!movie_name || pass == 2)) {
      KindOpen kind = open_directshow_kind(request);
      if (opened(kind)) return kind;
      kind = open_avi_kind(request);
      if (opened(kind)) return kind;
      if (pass == 2) break;  // QuickTime has had its try
      next = kind.outcome == OpenOutcome::kNoStream ? Next::kStills : Next::kQuickTime;
    }
    if (next == Next::kStills) {
      for (KindOpener open : {open_tif_kind, open_jpeg_kind}) {
        KindOpen kind = open(request);
        if (opened(kind)) return kind;
      }
    }
    KindOpen kind = open_quicktime_kind(request);
    if (opened(kind)) return kind;
    if (!(pass == 1 && movie_name)) break;
  }
  // PNG; then any sound the sound reader opens (wave files were taken first); raw frame files
  // last.
  for (KindOpener open : {open_png_kind, open_any_sound_kind, open_raw_kind}) {
    KindOpen kind = open(request);
    if (opened(kind)) return kind;
  }
  // This is a value-initialised result, which opened() rejects.
  return {};
}

GFile* open_gfile(const OpenArguments& arguments) {
  const char* name = arguments.name.c_str();
  if (list::is_numbered_name(name) || list::is_list_file_name(name)) {
    std::unique_ptr<list::ListWalk> walk = list::open_list_walk(platform_file_ops(), name, list::ListUse::kFrames);
    if (walk == nullptr) {
      report_open_error(arguments);
      return nullptr;
    }
    return open_list(std::move(walk), arguments);
  }
  // Names without an extension go on to the openers.
  if (has_extension(arguments.name) && !file_exists(arguments.name)) {
    report_open_error(arguments);
    return nullptr;
  }
  OpenRequest request;
  request.name = arguments.name;
  request.flags = arguments.flags;
  request.input_rate_numerator = arguments.input_rate_numerator;
  request.input_rate_denominator = arguments.input_rate_denominator;
  request.callback = arguments.callback;
  KindOpen kind = detect_kind(request);
  if (!opened(kind)) {
    report_open_error(arguments);
    return nullptr;
  }
  // The opened reader moves into the frame reader built around it.
  return open_frame_reader(std::move(kind.reader), arguments);
}

}  // namespace vidkit::frames
