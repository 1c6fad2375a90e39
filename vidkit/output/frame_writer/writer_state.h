// The frame writer's private state behind the OGFile record, and the table of operations each
// output kind (AVI, FLIC, image sequence) fills.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/output/frame_writer/frame_rows.h"
#include "vidkit/output/frame_writer/output_names.h"
#include "vidkit/vidkit.h"

namespace vidkit::frame_writer {

struct Writer;

struct OutputKindOps {
  // One frame; `palette` is never null for 8-bit frames (the previous one or a grey ramp).
  void (*put_frame)(Writer& writer, const uint8_t* pixels, const uint8_t* palette);
  uint32_t (*sound_amount)(Writer& writer, uint32_t sample_rate, uint32_t bits, uint32_t channels);
  uint32_t (*put_sound)(Writer& writer, const void* data, uint32_t bytes);
  // Finishes the output and releases what the kind holds; the output's size.
  uint64_t (*close)(Writer& writer);
};

struct AviOutput;   // avi_output.cpp
struct FlicOutput;  // flic_output.cpp
struct AviOutputDeleter {
  void operator()(AviOutput* output) const;
};
struct FlicOutputDeleter {
  void operator()(FlicOutput* output) const;
};

struct Writer {
  OGFile* record = nullptr;
  const OutputKindOps* ops = nullptr;
  FrameShape shape;
  std::string output_name;  // the full name as given (AVI, FLIC)
  NumberedName numbered;    // image sequences
  uint8_t palette[768] = {};  // the latest 8-bit frame's palette (red, green, blue)
  bool single_picture_reported = false;
  std::unique_ptr<AviOutput, AviOutputDeleter> avi;
  std::unique_ptr<FlicOutput, FlicOutputDeleter> flic;

  void report(const char* text, uint32_t severity) const {
    if (record->callback) record->callback(text, severity);
  }
  ~Writer();
};

// The record as the tools see it, and the writer behind it: one block of the shared allocator.
struct RecordBlock {
  OGFile record;
  Writer* writer;
};

inline Writer* writer_of(OGFile* file) {
  return file ? reinterpret_cast<RecordBlock*>(file)->writer : nullptr;
}

// Creation of each kind, after the common checks and the overwrite question. False after the
// kind reported its failure; nothing of the kind is left behind then.
bool create_avi(Writer& writer, VidkitWindow owner_window);
bool create_flic(Writer& writer);
bool create_image_sequence(Writer& writer);

// The image kind of an upper-case extension (OGFILE_BMP ... OGFILE_PNG), or -1.
int image_kind_of(const std::string& upper_extension);

// Texts of the reports.
inline constexpr const char kErrorCreatingAvi[] = "Error creating the output AVI file.";
inline constexpr const char kErrorCreatingFlic[] = "Error creating the output flic.";
inline constexpr const char kOutOfMemory[] = "Out of memory.";
inline constexpr const char kUnsupportedOutput[] = "Unsupported output file type or color depth.";
inline constexpr const char kErrorCreatingSound[] = "Error creating the output sound track.";
inline constexpr const char kShortRows[] = "The frame rows are shorter than the frame width.";
inline constexpr const char kUnsupportedSize[] = "Unsupported frame size.";
inline constexpr const char kUnsupportedRate[] = "Unsupported frame rate.";
inline constexpr const char kSinglePicture[] = "The output is a single picture; further frames are not written.";
inline constexpr const char kSoundFormatChanged[] = "The sound format changed; the rest of the sound is not written.";
inline constexpr const char kErrorWritingFrame[] = "Error writing frame...";
inline constexpr const char kCrashOpeningAvi[] =
    "Windows crashed while creating the output AVI file.\n\nThis means the Windows multimedia subsystem is broken "
    "somehow.\n\nThere isn't anything Zerva can do to work around this problem.";
inline constexpr const char kCrashInCodecAtCreation[] =
    "Windows crashed while creating the output AVI file.\n\nThis usually means that the codec you chose is broken "
    "somehow.\n\nThere isn't anything Zerva can do to work around this problem.";
inline constexpr const char kCrashWritingFrame[] =
    "Windows crashed while compressing this frame of the AVI file.\n\nThis usually means that the codec you chose is "
    "broken somehow.\n\nZerva will skip this compressing this frame, but you might get a corrupted AVI file as a "
    "result.";
inline constexpr const char kCrashWritingSound[] =
    "Windows crashed while submitting new audio to the AVI file.\n\nThis usually means that the Windows multimedia "
    "subsystem is broken somehow.\n\nZerva will skip this sound, but you might get a corrupted or out of synch AVI "
    "file as a result.";

}  // namespace vidkit::frame_writer
