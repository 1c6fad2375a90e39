// Lists and numbered names: every entry is a sound reader of its own, opened in turn in the
// list's output format. The open walks the list once for the output format and the total.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "vidkit/input/sound/sfile_state.h"

namespace vidkit::sound {
namespace {

// Both list file names and numbered names go to the same list walk.
bool is_list_or_numbered(const char* name) { return list::is_list_file_name(name) || list::is_numbered_name(name); }

constexpr ListSource kListWalk = {is_list_or_numbered, list::open_list_walk};
// Points at the walk used by list_source; set_list_source_for_testing swaps it, and a null
// argument restores kListWalk.
const ListSource* installed_list_source = &kListWalk;

// Plain lines give their /S and /E as start and end (movie frames, or milliseconds for sources
// without frames); the files of a numbered line are read whole.
SFile* open_entry(const FileOps& files, const list::ListEntry& entry, const SFile* list_file, int32_t start,
                  uint32_t nesting) {
  // Each entry is opened in the list's output format so every entry's bytes come out alike.
  // Negative start and end hand frame numbers or milliseconds to the entry's own range handling,
  // and nesting + 1 counts the depth checked against kMaxListNesting.
  OpenArguments arguments;
  arguments.rate = list_file->output_rate;
  arguments.bits = list_file->output_bits;
  arguments.channels = list_file->output_channels;
  arguments.start = start;
  arguments.end = entry.numbered ? 0 : -entry.last;
  return open_sound(files, entry.name.c_str(), arguments, nesting + 1);
}

// Numbered entries start at 0, their beginning; plain lines pass their first value negated.
int32_t entry_start(const list::ListEntry& entry) { return entry.numbered ? 0 : -entry.first; }

// An entry's total_bytes counts its range in its source format. This converts it to the list's
// output bytes so entries can be summed and skipped.
uint64_t entry_length_in_output(const SFile* entry, const SFile* list_file) {
  return convert_length(entry->total_bytes, entry->source_rate, entry->source_frame_bytes, list_file->output_rate,
                        list_file->output_frame_bytes);
}

// Clearing the pointer makes get_from_list open the next entry.
void close_entry(SFile* file) {
  close_sound(file->current_entry);
  file->current_entry = nullptr;
}

// The entry reopened `milliseconds` after its own start: for an entry whose start counts movie
// frames the time is taken in whole frames after the line's first frame.
SFile* reopen_after(const FileOps& files, const list::ListEntry& entry, const SFile* list_file, SFile* opened,
                    uint64_t milliseconds, uint32_t nesting) {
  // frame_time is read from the first opening, before that opening is closed.
  const uint32_t frame_time = state_of(opened).format.frame_time;
  const int64_t first = entry.numbered ? 0 : entry.first;
  int64_t start = 0;
  if (frame_time != 0) {
    // Only whole frames are counted, and frame_time is in 10-microsecond units: 100 ms at 3336
    // gives 2 frames, and with first 10 the start becomes -12. The part below a frame is not
    // skipped. The max with 1 turns a numbered entry's first of 0 into frame 1.
    const int64_t frames = static_cast<int64_t>(milliseconds * 100 / frame_time);
    start = -(std::max<int64_t>(first, 1) + frames);
  } else {
    start = -(first + static_cast<int64_t>(milliseconds));
  }
  close_sound(opened);
  // Clamped so the value fits the 32-bit start argument.
  start = std::max<int64_t>(start, INT32_MIN + 1);
  return open_entry(files, entry, list_file, static_cast<int32_t>(start), nesting);
}

}  // namespace

void set_list_source_for_testing(const ListSource* source) { installed_list_source = source ? source : &kListWalk; }

const ListSource& list_source() { return *installed_list_source; }

bool open_list(SFile* file, ReaderState& state) {
  const OpenArguments& arguments = state.arguments;
  // Each nested list opening adds one to nesting, so a list that keeps listing lists stops here
  // with an error.
  if (state.nesting >= kMaxListNesting) {
    send_message(arguments.callback, "Error opening the audio input file.", VIDKIT_ERROR);
    return false;
  }
  state.walk = list_source().open(*state.files, state.full_name.c_str(), list::ListUse::kSound);
  if (!state.walk) {
    send_message(arguments.callback, "Error opening the audio input file.", VIDKIT_ERROR);
    return false;
  }
  // The output format: the arguments, with the first entry's format where they leave it open.
  file->output_rate = arguments.rate;
  // Bits and channels other than 8/16 and 1/2 become 0, and the rate may be 0. Entries opened with
  // 0 keep their own value, and the first entry that opens fixes all three for the rest.
  file->output_bits = arguments.bits == 8 || arguments.bits == 16 ? arguments.bits : 0;
  file->output_channels = arguments.channels == 1 || arguments.channels == 2 ? arguments.channels : 0;
  uint64_t total = 0;
  bool any = false;
  for (;;) {
    list::ListEntry entry;
    std::string error;
    const list::ListStep step = state.walk->next(&entry, &error);
    if (step == list::ListStep::kError) {
      send_message(arguments.callback, error.c_str(), VIDKIT_ERROR);
      return false;
    }
    if (step == list::ListStep::kEnd) break;
    OpenArguments entry_arguments;
    entry_arguments.rate = file->output_rate;
    entry_arguments.bits = file->output_bits;
    entry_arguments.channels = file->output_channels;
    entry_arguments.start = entry_start(entry);
    entry_arguments.end = entry.numbered ? 0 : -entry.last;
    SFile* opened = open_sound(*state.files, entry.name.c_str(), entry_arguments, state.nesting + 1);
    // Entries that fail to open are left out of the total; get_from_list skips them the same way.
    if (!opened) continue;
    if (!any) {
      file->output_rate = opened->output_rate;
      file->output_bits = opened->output_bits;
      file->output_channels = opened->output_channels;
      file->output_frame_bytes = file->output_channels * file->output_bits / 8;
      any = true;
    }
    // Each entry is opened and closed here only to add its converted length.
    total += entry_length_in_output(opened, file);
    close_sound(opened);
  }
  // Rewound so reading starts again from the first entry.
  state.walk->rewind();
  if (!any) {
    send_message(arguments.callback, "No files in the list file.", VIDKIT_ERROR);
    return false;
  }
  file->source_kind = SFILE_LIST;
  std::snprintf(file->format_text, sizeof file->format_text, "List");
  // The list's source format is its output format: its lengths are already in it.
  file->source_rate = file->output_rate;
  file->source_bits = file->output_bits;
  file->source_channels = file->output_channels;
  file->source_frame_bytes = file->output_frame_bytes;
  state.format.rate = file->output_rate;
  state.format.bits = file->output_bits;
  state.format.channels = file->output_channels;
  state.format.length = total;
  state.format.frame_time = 0;
  // The outer range: on the converted total, its start as skip bytes.
  const int64_t start_ms = start_milliseconds(arguments.start, 0);
  const int64_t end_ms = end_milliseconds(arguments.end, 0);
  uint64_t length = total;
  const uint64_t start_bytes = bytes_for_milliseconds(uint64_t(start_ms), file->output_rate, file->output_frame_bytes);
  if (start_bytes > 0) {
    if (start_bytes < length) {
      // The skip is in output bytes. get_from_list spends it by passing over whole entries, then
      // reopening one entry further in.
      state.initial_skip = start_bytes;
      length -= start_bytes;
    } else {
      length = 0;
      send_message(arguments.callback, "The start time lies beyond the end of the sound.", VIDKIT_WARNING);
    }
  }
  // end counts from the same origin as start, so the range is their difference. Start 1000 and end
  // 3000 at 22050 Hz with 1-byte frames give 44100 bytes. An end of 0, or an end before the start,
  // leaves the length as is.
  if (arguments.end != 0 && end_ms >= start_ms)
    length = std::min(length, bytes_for_milliseconds(uint64_t(end_ms - start_ms), file->output_rate,
                                                     file->output_frame_bytes));
  state.range_length = length;
  file->remaining_bytes = length;
  file->total_bytes = length;
  file->skip_bytes = state.initial_skip;
  // The 32-bit field saturates; the full value stays in state.
  file->initial_skip = static_cast<uint32_t>(std::min<uint64_t>(state.initial_skip, UINT32_MAX));
  return true;
}

uint32_t get_from_list(SFile* file, ReaderState& state, uint8_t* destination, uint32_t bytes) {
  const uint32_t frame_bytes = file->output_frame_bytes;
  // Reads never pass the range and are whole output frames.
  bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, file->remaining_bytes));
  bytes -= bytes % frame_bytes;
  // Nothing is read for a zero count or a null destination; the list is marked ended only when
  // less than a frame is left.
  if (bytes == 0 || !destination) {
    if (file->remaining_bytes < frame_bytes) file->at_end = 1;
    return 0;
  }
  for (;;) {
    // A finished entry is closed before the walk is asked for the next one.
    if (file->current_entry && file->current_entry->at_end) close_entry(file);
    while (!file->current_entry) {
      list::ListEntry entry;
      std::string error;
      const list::ListStep step = state.walk->next(&entry, &error);
      // An error or the end of the walk ends the whole list, rewound for a later pass.
      if (step != list::ListStep::kEntry) {
        state.walk->rewind();
        file->at_end = 1;
        return 0;
      }
      SFile* opened = open_entry(*state.files, entry, file, entry_start(entry), state.nesting);
      if (!opened) continue;
      // Whole entries inside the skip are dropped without reading. The first entry that reaches
      // past the skip is reopened that far in, e.g. 44100 skip bytes at 22050 Hz with 2-byte
      // frames is 1000 ms.
      if (file->skip_bytes > 0) {
        const uint64_t length = entry_length_in_output(opened, file);
        if (file->skip_bytes >= length) {
          file->skip_bytes -= length;
          close_sound(opened);
          continue;
        }
        const uint64_t milliseconds =
            file->skip_bytes * 1000 / (uint64_t{file->output_rate} * file->output_frame_bytes);
        file->skip_bytes = 0;
        opened = reopen_after(*state.files, entry, file, opened, milliseconds, state.nesting);
        // A reopen that fails moves on to the next entry.
        if (!opened) continue;
      }
      state.entry = entry;
      file->current_entry = opened;
    }
    // An entry giving nothing is finished and the loop goes on with the next, so this loop returns
    // 0 only at the end of the walk.
    const uint32_t got = get_sound(file->current_entry, destination, bytes);
    if (got == 0) {
      close_entry(file);
      continue;
    }
    file->remaining_bytes -= std::min<uint64_t>(got, file->remaining_bytes);
    // The count is kept in 64 bits in state; the SFile field gets its low 32 bits.
    state.output_frames_made += got / frame_bytes;
    file->output_frames_made = static_cast<uint32_t>(state.output_frames_made);
    if (file->remaining_bytes < frame_bytes) file->at_end = 1;
    // Each call reads from one entry at most, so fewer bytes than asked may come back.
    return got;
  }
}

// reset_sound restores the skip and range counters first; this only drops the open entry and
// rewinds the walk.
void reset_list(SFile* file, ReaderState& state) {
  close_entry(file);
  if (state.walk) state.walk->rewind();
}

}  // namespace vidkit::sound
