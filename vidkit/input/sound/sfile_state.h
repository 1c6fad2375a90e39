// The sound reader's own state behind SFile.private_state, and the pieces its files share.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/input/list/list_walk.h"
#include "vidkit/input/sound/sound_source.h"
#include "vidkit/vidkit.h"

namespace vidkit::sound {

// SFileOpen's arguments after the name.
struct OpenArguments {
  uint32_t rate = 0;
  uint32_t bits = 0;
  uint32_t channels = 0;
  int32_t start = 0;
  int32_t end = 0;
  uint32_t track = 0;
  uint32_t raw_sound_word = 0;
  uint64_t raw_offset = 0;
  VidkitMessageCallback callback = nullptr;
};

struct ReaderState {
  const FileOps* files = nullptr;
  std::string full_name;  // the name opened, never cut
  OpenArguments arguments;
  std::unique_ptr<SoundSource> source;
  SourceFormat format;
  uint64_t range_length = 0;   // remaining bytes after open and after every reset
  uint64_t initial_skip = 0;
  uint64_t source_frames_used = 0;  // the record's counters in full
  uint64_t output_frames_made = 0;
  bool progress_sent = false;
  bool primed = false;         // the held sample has been read (rising rates)
  bool source_ended = false;   // rising rates: no sample follows the held one

  // Lists.
  std::unique_ptr<list::ListWalk> walk;
  list::ListEntry entry;       // the current entry's line
  uint32_t nesting = 0;        // lists inside lists, to stop a list that names itself
};

inline ReaderState& state_of(SFile* file) { return *static_cast<ReaderState*>(file->private_state); }

// Opens through a table of file operations (the exports use the platform's).
SFile* open_sound(const FileOps& files, const char* name, const OpenArguments& arguments, uint32_t nesting = 0);
void close_sound(SFile* file);
uint32_t get_sound(SFile* file, void* destination, uint32_t bytes);
void reset_sound(SFile* file);

// Where lists come from: the list walk, or a stand-in that tests install (null restores the walk).
struct ListSource {
  bool (*is_list)(const char* name);
  std::unique_ptr<list::ListWalk> (*open)(const FileOps& files, const char* name, list::ListUse use);
};
void set_list_source_for_testing(const ListSource* source);
const ListSource& list_source();

// Lists: the walk at open (totals, first entry's format) and delivery.
bool open_list(SFile* file, ReaderState& state);
uint32_t get_from_list(SFile* file, ReaderState& state, uint8_t* destination, uint32_t bytes);
void reset_list(SFile* file, ReaderState& state);

// Start and end arguments in milliseconds: -N counts movie frames when the source has them.
int64_t start_milliseconds(int32_t start, uint32_t frame_time);
int64_t end_milliseconds(int32_t end, uint32_t frame_time);
// Milliseconds of sound as bytes, whole sample frames.
uint64_t bytes_for_milliseconds(uint64_t milliseconds, uint32_t rate, uint32_t frame_bytes);

// A length in one format as bytes of another: length x to_rate x to_frame_bytes / (from_frame_bytes
// x from_rate), whole output frames.
uint64_t convert_length(uint64_t length, uint32_t from_rate, uint32_t from_frame_bytes, uint32_t to_rate,
                        uint32_t to_frame_bytes);

inline constexpr uint32_t kMaxOutputRate = 768000;
inline constexpr uint32_t kMaxListNesting = 8;

}  // namespace vidkit::sound
