// The frame reader's kinds of input. Each kind opens its input and becomes a SourceReader that
// hands the reader one source picture after another; the frame reader does the rest (range,
// rates, picture chain, palettes, placement, delivery, crash texts). Detection tries the kinds'
// open functions (source_kinds.h) in its fixed order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/input/picture/picture.h"
#include "vidkit/platform/crash_guard.h"
#include "vidkit/vidkit.h"

namespace vidkit::frames {

// What GFileOpen hands every kind.
struct OpenRequest {
  std::string name;  // the whole name as given (never cut)
  uint32_t flags = 0;  // GFileOpen's flags as given
  int32_t input_rate_numerator = 0;  // GFileOpen's input rate arguments as given
  int32_t input_rate_denominator = 0;
  VidkitMessageCallback callback = nullptr;

  bool keep_alpha() const { return (flags & GFILE_KEEP_ALPHA) != 0; }
};

// What a kind reports at open (the per-kind properties).
struct SourceProperties {
  uint32_t format_code = 0;   // GFILE_*
  std::string format_text;    // "AVI", "Zerva", ...
  std::string opened_name;    // the name that worked, with any extension the kind appended
  int32_t width = 0;          // the source pictures
  int32_t height = 0;
  int32_t bits = 8;           // 8, 16, 24 or 32
  int32_t rate_numerator = 0; // the file's own rate; not positive: the frame reader uses 15/1
  int32_t rate_denominator = 1;
  uint32_t frame_count = 0;   // 0 fails the open
  bool has_sound = false;
  bool has_alpha = false;
};

// A 32-bit rectangle of the frame reader's output buffer, the source picture's size.
struct InPlaceTarget {
  uint8_t* start = nullptr;
  intptr_t row_step = 0;
};

// One source picture as a kind read it. The picture stays valid until the kind's next call.
struct SourceFrame {
  picture::PictureView picture;  // 8, 16, 24 or 32 bits; 8-bit pictures carry their palette
  bool brings_palette = false;   // the read delivered a palette: the reader compares it with its own
  bool palette_changed = false;  // counts as a change whatever the comparison (first reads)
  uint32_t data_size = 0;        // stored bytes of the frame
  // In: when start is not null, the frame reader delivers the source picture unchanged into
  // this 32-bit rectangle of its output buffer (source width x height), and a kind that decodes
  // into a 32-bit buffer of its own may write there instead. The rectangle holds what the kind
  // wrote there last, unless the kind wrote elsewhere in between.
  InPlaceTarget in_place;
  // Out: the picture was written at in_place, and picture points there.
  bool written_in_place = false;
};

// A read or skip that ran into a crash caught by the guard.
struct CrashReport {
  GuardResult guard = GuardResult::Completed;
  CrashKind kind = CrashKind::Avi;
  bool send_crash_text = true;  // "Crash while reading input file..." follows the kind's text
};

struct ReadOutcome {
  CrashReport crash;    // on a crash the frame holds the kind's replacement picture
  bool ended = false;   // the source cannot deliver further frames (the picture is the last one)
};

// The frame reader's side of skipping leading frames.
class SkipProgress {
 public:
  virtual ~SkipProgress() = default;
  // Before skipped frame i (from 0): sends "Skipping frame %li...".
  virtual void skipping(uint32_t i) = 0;
  // A crash while skipping: sends the texts.
  virtual void crashed(const CrashReport& crash) = 0;
};

class SourceReader {
 public:
  virtual ~SourceReader() = default;  // closes the input; never throws

  const SourceProperties& properties() const { return properties_; }

  // Called before the first read after open and after every reset: the next read_frame delivers
  // source frame `first_index` (from 0). Kinds that cannot seek decode and drop the frames
  // before it, reporting each through `progress`; kinds with one frame ignore it.
  virtual void start_at(uint32_t first_index, SkipProgress& progress) = 0;
  // Reads the next source frame.
  virtual ReadOutcome read_frame(SourceFrame* frame) = 0;
  // Back to the first frame of the input; start_at follows before the next read.
  virtual void reset() = 0;

 protected:
  SourceProperties properties_;
};

// Name helpers shared by the kinds: extension tests ignore case.
bool has_extension(const std::string& name);
bool extension_is(const std::string& name, const char* extension);  // extension with its dot
// The name with `extension` appended when it has none.
std::string with_extension(const std::string& name, const char* extension);
bool file_exists(const std::string& name);

}  // namespace vidkit::frames
