// The sound reader: opens any sound source into an SFile and delivers its samples converted to
// one output rate, depth and channel count, cut to a range.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "vidkit/input/sound/sfile_state.h"
#include "vidkit/vidkit.h"

namespace vidkit::sound {
namespace {

// Bounds for the staging buffer size a source asks for; buffer_size is clamped between them.
constexpr uint32_t kMinimumBuffer = 64;
constexpr uint32_t kMaximumBuffer = 1u << 20;  // larger staging buys nothing: sources keep their own parts

// Copies at most size - 1 characters and always terminates the copy; size must be at least 1.
void copy_cut(char* destination, size_t size, const std::string& text) {
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(destination, text.data(), length);
  destination[length] = 0;
}

uint32_t saturate32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value); }

// The kinds in detection order; the first that opens wins, a refusal ends detection.
OpenedSource detect_source(const SourceRequest& request) {
  using OpenKind = OpenedSource (*)(const SourceRequest&);
  // Any outcome other than kNotThisKind ends detection, whether the kind opened the sound or
  // refused it.
  static constexpr OpenKind kKinds[] = {open_wave_or_raw,      open_skarn_track, open_zerva_track,
                                        open_appended_movie,   open_directshow_sound, open_avi_sound,
                                        open_quicktime_sound};
  // ".mov" and ".qt" names try QuickTime before DirectShow and AVI.
  const bool movie_name = extension_is(request.name, ".mov") || extension_is(request.name, ".qt");
  // This is QuickTime's first try. If it declines, the loop below starts over from the beginning
  // of the list without it.
  if (movie_name) {
    OpenedSource opened = open_quicktime_sound(request);
    if (opened.outcome != SourceOpenOutcome::kNotThisKind) return opened;
  }
  for (OpenKind kind : kKinds) {
    if (movie_name && kind == open_quicktime_sound) continue;  // had its try
    OpenedSource opened = kind(request);
    if (opened.outcome != SourceOpenOutcome::kNotThisKind) return opened;
  }
  return {};
}

// Cuts the source's length to the range and moves its start (or sets skip bytes).
void apply_range(SFile* file, ReaderState& state, int32_t start, int32_t end) {
  const SourceFormat& format = state.format;
  // Positive values are milliseconds. Negative ones are frame numbers for sources with a
  // frame_time, and milliseconds otherwise. E.g. with frame_time 4000 (25 fps), start -1 is 0 ms
  // and end -25 is 1000 ms, which covers frames 1 to 25 inclusive.
  const int64_t start_ms = start_milliseconds(start, format.frame_time);
  const int64_t end_ms = end_milliseconds(end, format.frame_time);
  uint64_t length = format.length;
  const uint64_t start_bytes = bytes_for_milliseconds(uint64_t(start_ms), format.rate, format.frame_bytes());
  if (start_bytes > 0) {
    if (start_bytes < length) {
      // A source that can move its own start avoids reading the start bytes. Without a source, or
      // when move_start fails, the start is read and discarded as initial_skip.
      if (!state.source || !state.source->move_start(start_bytes)) state.initial_skip = start_bytes;
      length -= start_bytes;
    } else {
      length = 0;
      // A start at or past the end leaves an empty range, which open_sound marks as ended at once.
      send_message(state.arguments.callback, "The start time lies beyond the end of the sound.", VIDKIT_WARNING);
    }
  }
  // An end of 0 means no end, and an end before the start is ignored. The length is the span
  // between start and end, never more than what is left after the start.
  if (end != 0 && end_ms >= start_ms)
    length = std::min(length, bytes_for_milliseconds(uint64_t(end_ms - start_ms), format.rate, format.frame_bytes()));
  state.range_length = length;
  file->remaining_bytes = length;
  file->total_bytes = length;
  file->skip_bytes = state.initial_skip;
  file->initial_skip = saturate32(state.initial_skip);
}

void choose_output_format(SFile* file, const OpenArguments& arguments, const SourceFormat& format) {
  file->source_rate = format.rate;
  file->source_bits = format.bits;
  file->source_channels = format.channels;
  file->source_frame_bytes = format.frame_bytes();
  // A rate of 0, or bits and channels outside 8/16 and 1/2, take the source's own value.
  file->output_rate = arguments.rate ? arguments.rate : format.rate;
  file->output_bits = arguments.bits == 8 || arguments.bits == 16 ? arguments.bits : format.bits;
  file->output_channels = arguments.channels == 1 || arguments.channels == 2 ? arguments.channels : format.channels;
  file->output_frame_bytes = file->output_channels * file->output_bits / 8;
}

// close_sound works on a partly built SFile, since open_sound zeroes it first.
SFile* fail(SFile* file) {
  close_sound(file);
  return nullptr;
}

// ---- Reading source bytes ----

// Refills the staging buffer until it holds a whole source sample frame; false at the end.
bool refill(SFile* file, ReaderState& state) {
  const uint32_t frame_bytes = file->source_frame_bytes;
  // A partial frame left over is moved to the front so a frame never splits across the buffer's
  // end.
  const size_t left = static_cast<size_t>(file->buffer_end - file->buffer_position);
  std::memmove(file->buffer, file->buffer_position, left);
  file->buffer_position = file->buffer;
  file->buffer_end = file->buffer + left;
  while (static_cast<size_t>(file->buffer_end - file->buffer_position) < frame_bytes) {
    if (file->remaining_bytes == 0 || !state.source) return false;
    const uint32_t room = file->buffer_size - static_cast<uint32_t>(file->buffer_end - file->buffer);
    // Skipped bytes are read into the free space but not kept: buffer_end does not move, and they
    // do not count against remaining_bytes.
    const bool skipping = file->skip_bytes > 0;
    const uint64_t wanted = skipping ? file->skip_bytes : file->remaining_bytes;
    // Asks for no more than the skip or the range still needs, so reads stop at the range's end.
    const uint32_t got = state.source->read(file->buffer_end, static_cast<uint32_t>(std::min<uint64_t>(room, wanted)));
    // Zeroing remaining_bytes lets source_used_up report the end once the buffer drains.
    if (got == 0) {
      // The source ended before the range did.
      file->remaining_bytes = 0;
      return false;
    }
    if (skipping) {
      file->skip_bytes -= std::min<uint64_t>(got, file->skip_bytes);
    } else {
      file->buffer_end += got;
      file->remaining_bytes -= got;
    }
  }
  return true;
}

// The next source sample frame as a signed 16-bit left and right pair.
bool next_sample(SFile* file, ReaderState& state, int32_t* left, int32_t* right) {
  // Sixteen-bit samples are signed little-endian. Eight-bit ones are unsigned around 128 and
  // scaled by 256, e.g. 0xC0 gives 16384. Mono is copied to both sides.
  if (static_cast<size_t>(file->buffer_end - file->buffer_position) < file->source_frame_bytes &&
      !refill(file, state))
    return false;
  const uint8_t* at = file->buffer_position;
  if (file->source_bits == 16) {
    *left = static_cast<int16_t>(at[0] | at[1] << 8);
    *right = file->source_channels == 2 ? static_cast<int16_t>(at[2] | at[3] << 8) : *left;
  } else {
    *left = (at[0] - 128) * 256;
    *right = file->source_channels == 2 ? (at[1] - 128) * 256 : *left;
  }
  file->buffer_position += file->source_frame_bytes;
  return true;
}

// True once the range has been read and less than a whole frame is buffered.
bool source_used_up(const SFile* file) {
  return file->remaining_bytes == 0 &&
         static_cast<size_t>(file->buffer_end - file->buffer_position) < file->source_frame_bytes;
}

void store(SFile* file, uint8_t* at, int32_t left, int32_t right) {
  // Mono output averages the two sides; for mono sources the two sides are equal.
  if (file->output_channels == 1) left = (left + right) / 2;
  const int32_t values[2] = {left, right};
  for (uint32_t c = 0; c < file->output_channels; ++c) {
    // Sixteen bits go out little-endian. Eight bits are divided by 256 and re-centred on 128, e.g.
    // -16384 gives 64.
    if (file->output_bits == 16) {
      const auto sample = static_cast<uint16_t>(static_cast<int16_t>(values[c]));
      *at++ = static_cast<uint8_t>(sample);
      *at++ = static_cast<uint8_t>(sample >> 8);
    } else {
      *at++ = static_cast<uint8_t>(values[c] / 256 + 128);
    }
  }
}

void send_progress(SFile* file, ReaderState& state) {
  if (!file->callback) return;
  const uint64_t total = file->total_bytes;
  const uint64_t done = total - std::min(total, file->remaining_bytes);
  // Splitting done into whole multiples and a remainder keeps done x 100 from overflowing; done 1
  // of 3 gives 33. An empty range counts as 100.
  const int percent = total == 0 ? 100 : static_cast<int>(done / total * 100 + done % total * 100 / total);
  char text[64];
  std::snprintf(text, sizeof text, "Processing sound data (%i%%)...", percent);
  // The first message of an SFile is marked VIDKIT_FIRST_PROGRESS, later ones VIDKIT_PROGRESS.
  file->callback(text, state.progress_sent ? VIDKIT_PROGRESS : VIDKIT_FIRST_PROGRESS);
  state.progress_sent = true;
}

// Output frames from a direct source, converting the rate.
uint32_t get_direct(SFile* file, ReaderState& state, uint8_t* destination, uint32_t bytes) {
  const uint32_t out_bytes = file->output_frame_bytes;
  const uint64_t out_rate = file->output_rate;
  const uint64_t in_rate = file->source_rate;
  const bool rising = in_rate < out_rate;
  // When raising the rate, the first source frame is read into held_sample once, before any
  // output. A source with no frames marks source_ended.
  if (rising && !state.primed && !file->at_end) {
    state.primed = true;
    if (!next_sample(file, state, &file->held_sample[0], &file->held_sample[1])) state.source_ended = true;
  }
  uint32_t written = 0;
  while (!file->at_end && bytes - written >= out_bytes) {
    // n is the 1-based number of the output frame being made.
    const uint64_t n = state.output_frames_made + 1;
    int32_t left = 0, right = 0;
    if (in_rate == out_rate) {
      if (!next_sample(file, state, &left, &right)) {
        file->at_end = 1;
        break;
      }
      ++state.source_frames_used;
    } else if (!rising) {
      // Lowering the rate averages every source frame whose output position out x used / in is
      // still below n. From 44100 to 22050 Hz, used 0 and 1 both map to 0 and are averaged, while
      // used 2 maps to 1 and waits for the next output frame.
      int64_t sum[2] = {0, 0};
      int64_t count = 0;
      while (out_rate * state.source_frames_used / in_rate < n) {
        int32_t l, r;
        if (!next_sample(file, state, &l, &r)) break;
        ++state.source_frames_used;
        sum[0] += l;
        sum[1] += r;
        ++count;
      }
      // No source frame left means the end.
      if (count == 0) {
        file->at_end = 1;
        break;
      }
      left = static_cast<int32_t>(sum[0] / count);
      right = static_cast<int32_t>(sum[1] / count);
    } else {
      // Raising the rate interpolates with 10 fractional bits. Between held frames the
      // accumulators move by steps on each output. When n reaches the held frame's position, that
      // frame is output and the steps to the next frame are spread over the outputs up to
      // next_reached.
      const uint64_t reached = out_rate * state.source_frames_used / in_rate;
      if (n < reached) {
        for (int c = 0; c < 2; ++c) file->accumulators[c] += file->steps[c];
        left = file->accumulators[0] / 1024;
        right = file->accumulators[1] / 1024;
      } else {
        // With the source ended, the held frame has already been output, so nothing is left.
        if (state.source_ended) {
          file->at_end = 1;
          break;
        }
        left = file->held_sample[0];
        right = file->held_sample[1];
        file->accumulators[0] = left * 1024;
        file->accumulators[1] = right * 1024;
        file->steps[0] = file->steps[1] = 0;
        if (next_sample(file, state, &file->held_sample[0], &file->held_sample[1])) {
          ++state.source_frames_used;
          const uint64_t next_reached = out_rate * state.source_frames_used / in_rate;
          if (next_reached > n) {
            // E.g. a span of 2 places the frame between at half the difference.
            const auto span = static_cast<int64_t>(next_reached - n);
            file->steps[0] = static_cast<int32_t>((int64_t{file->held_sample[0] - left} * 1024) / span);
            file->steps[1] = static_cast<int32_t>((int64_t{file->held_sample[1] - right} * 1024) / span);
          }
        } else {
          state.source_ended = true;
        }
      }
    }
    store(file, destination + written, left, right);
    written += out_bytes;
    ++state.output_frames_made;
  }
  // Raising the rate ends once the source has ended and every position it reached has been output.
  // The other paths end when the range is read and the buffer holds no whole frame.
  if (rising ? state.source_ended && out_rate * state.source_frames_used / in_rate <= state.output_frames_made
             : source_used_up(file))
    file->at_end = 1;
  // The SFile fields get the low 32 bits of the 64-bit counts.
  file->source_frames_used = static_cast<uint32_t>(state.source_frames_used);
  file->output_frames_made = static_cast<uint32_t>(state.output_frames_made);
  return written;
}

}  // namespace

int64_t start_milliseconds(int32_t start, uint32_t frame_time) {
  // Negative -n is the start of frame n: (n - 1) x frame_time / 100 ms, since frame_time counts 10
  // microseconds, so -1 is 0 ms. The unsigned negation keeps INT32_MIN in range.
  if (start >= 0) return start;
  const uint64_t n = uint64_t{0} - static_cast<uint64_t>(int64_t{start});
  if (frame_time == 0) return static_cast<int64_t>(n);
  return static_cast<int64_t>((n - 1) * frame_time / 100);
}

int64_t end_milliseconds(int32_t end, uint32_t frame_time) {
  // The end of frame n is n x frame_time / 100 ms, so a range of frames includes its last one.
  if (end >= 0) return end;
  const uint64_t n = uint64_t{0} - static_cast<uint64_t>(int64_t{end});
  if (frame_time == 0) return static_cast<int64_t>(n);
  return static_cast<int64_t>(n * frame_time / 100);
}

uint64_t bytes_for_milliseconds(uint64_t milliseconds, uint32_t rate, uint32_t frame_bytes) {
  if (frame_bytes == 0) return 0;
  const uint64_t per_second = uint64_t{rate} * frame_bytes;
  // Whole seconds and the rest are converted separately so milliseconds x per_second cannot
  // overflow. E.g. 1500 ms at 22050 Hz with 4-byte frames gives 88200 + 44100 = 132300 bytes, then
  // cut to whole frames.
  const uint64_t bytes = milliseconds / 1000 * per_second + milliseconds % 1000 * per_second / 1000;
  return bytes - bytes % frame_bytes;
}

uint64_t convert_length(uint64_t length, uint32_t from_rate, uint32_t from_frame_bytes, uint32_t to_rate,
                        uint32_t to_frame_bytes) {
  const uint64_t from = uint64_t{from_rate} * from_frame_bytes;
  if (from == 0 || to_frame_bytes == 0) return 0;
  const uint64_t to = uint64_t{to_rate} * to_frame_bytes;
  // length x to / from without overflow for lengths and rates of any real sound.
  const uint64_t whole = length / from * to;
  // The remainder is below from, so its share is computed in long double. E.g. 88200 bytes of
  // 44100 Hz 2-byte frames become 22050 bytes of 22050 Hz 1-byte frames.
  const uint64_t part = static_cast<uint64_t>(static_cast<long double>(length % from) * to / from);
  const uint64_t bytes = whole + part;
  return bytes - bytes % to_frame_bytes;
}

SFile* open_sound(const FileOps& files, const char* name, const OpenArguments& arguments, uint32_t nesting) {
  // Zeroed right after allocation so fail and close_sound can run on any partly built SFile.
  auto* file = static_cast<SFile*>(utilmalloc(sizeof(SFile)));
  if (!file) {
    send_message(arguments.callback, "Out of memory.", VIDKIT_ERROR);
    return nullptr;
  }
  std::memset(file, 0, sizeof *file);
  auto* state = new (std::nothrow) ReaderState;
  if (!state) {
    utilfree(file);
    send_message(arguments.callback, "Out of memory.", VIDKIT_ERROR);
    return nullptr;
  }
  file->private_state = state;
  state->files = &files;
  state->arguments = arguments;
  state->nesting = nesting;
  if (!name || !*name) {
    send_message(arguments.callback, "Error opening the audio input file.", VIDKIT_ERROR);
    return fail(file);
  }
  // A requested rate above kMaxOutputRate fails early. 0 is allowed here and means the source's
  // rate; the rate is checked again after opening.
  if (arguments.rate > kMaxOutputRate) {
    send_message(arguments.callback, "The sound rate is out of range.", VIDKIT_ERROR);
    return fail(file);
  }
  state->full_name = name;

  if (list_source().is_list(name)) {
    if (!open_list(file, *state)) return fail(file);
  } else {
    SourceRequest request;
    request.files = &files;
    request.name = name;
    request.track = arguments.track;
    request.raw_sound_word = arguments.raw_sound_word;
    request.raw_offset = arguments.raw_offset;
    request.callback = arguments.callback;
    OpenedSource opened = detect_source(request);
    if (opened.outcome != SourceOpenOutcome::kOpened) {
      // The general error is sent when no kind took the name or when the opener asks for it.
      if (opened.outcome == SourceOpenOutcome::kNotThisKind || opened.general_error_follows)
        send_message(arguments.callback, "Error opening the audio input file.", VIDKIT_ERROR);
      return fail(file);
    }
    state->source = std::move(opened.source);
    state->format = opened.format;
    // The name actually opened replaces the given one, e.g. after an opener adds an extension.
    state->full_name = opened.opened_name;
    file->source_kind = opened.kind;
    file->skarn_track_bit = opened.skarn_track_bit;
    copy_cut(file->format_text, sizeof file->format_text, opened.format_text);
    // The output format is chosen and the range applied before describe is called.
    choose_output_format(file, arguments, state->format);
    apply_range(file, *state, arguments.start, arguments.end);
    state->source->describe(file);
    // The source's requested staging size is kept between 64 bytes and 1 MiB.
    const uint32_t buffer_size = std::clamp(state->format.buffer_size, kMinimumBuffer, kMaximumBuffer);
    file->buffer = static_cast<uint8_t*>(utilmalloc(buffer_size));
    if (!file->buffer) {
      send_message(arguments.callback, "Out of memory.", VIDKIT_ERROR);
      return fail(file);
    }
    file->buffer_size = buffer_size;
    file->buffer_end = file->buffer_position = file->buffer;
  }
  // Checked after opening because the output rate may have come from the source or from the first
  // list entry.
  if (file->output_rate == 0 || file->output_rate > kMaxOutputRate) {
    send_message(arguments.callback, "The sound rate is out of range.", VIDKIT_ERROR);
    return fail(file);
  }
  copy_cut(file->name, sizeof file->name, state->full_name);
  file->callback = arguments.callback;
  // An empty range is at its end from the start.
  file->at_end = file->remaining_bytes == 0 ? 1 : 0;
  return file;
}

void close_sound(SFile* file) {
  if (!file) return;
  auto* state = static_cast<ReaderState*>(file->private_state);
  // A list's open entry is closed along with it, recursively.
  if (file->current_entry) close_sound(file->current_entry);
  delete state;
  utilfree(file->buffer);
  std::memset(file, 0, sizeof *file);
  utilfree(file);
}

void reset_sound(SFile* file) {
  ReaderState& state = state_of(file);
  file->buffer_end = file->buffer_position = file->buffer;
  // The range counters go back to their values from open; list and source positions are rewound
  // next.
  file->remaining_bytes = state.range_length;
  file->skip_bytes = state.initial_skip;
  file->at_end = file->remaining_bytes == 0 ? 1 : 0;
  // Clearing primed makes a rate-raising read load held_sample again.
  state.primed = false;
  state.source_ended = false;
  if (file->source_kind == SFILE_LIST) {
    reset_list(file, state);
  } else if (state.source) {
    state.source->rewind();
  }
}

uint32_t get_sound(SFile* file, void* destination, uint32_t bytes) {
  ReaderState& state = state_of(file);
  // Guards the frame rounding below against a zero frame size.
  if (file->output_frame_bytes == 0) return 0;
  bytes -= bytes % file->output_frame_bytes;
  if (file->source_kind == SFILE_LIST) {
    // Progress is sent before each read, on both paths.
    send_progress(file, state);
    // get_from_list handles a zero count or a null destination itself, marking the end when less
    // than a frame is left.
    return get_from_list(file, state, static_cast<uint8_t*>(destination), bytes);
  }
  send_progress(file, state);
  if (bytes == 0 || !destination) return 0;
  return get_direct(file, state, static_cast<uint8_t*>(destination), bytes);
}

}  // namespace vidkit::sound

using namespace vidkit::sound;

extern "C" {

SFile* VIDKIT_API SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                            int32_t end, uint32_t track, uint32_t raw_sound_word, uint32_t raw_offset_low,
                            uint32_t raw_offset_high, VidkitMessageCallback callback) {
  OpenArguments arguments;
  arguments.rate = rate;
  arguments.bits = bits;
  arguments.channels = channels;
  arguments.start = start;
  arguments.end = end;
  arguments.track = track;
  arguments.raw_sound_word = raw_sound_word;
  // The raw offset arrives as two 32-bit halves, e.g. high 1 and low 0 give 4294967296.
  arguments.raw_offset = uint64_t{raw_offset_high} << 32 | raw_offset_low;
  arguments.callback = callback;
  return open_sound(vidkit::platform_file_ops(), name, arguments);
}

uint32_t VIDKIT_API SFileGet(SFile* file, void* destination, uint32_t bytes) {
  // A null file reads nothing; SFileReset does nothing for null, and SFileClose returns at once.
  if (!file) return 0;
  return get_sound(file, destination, bytes);
}

void VIDKIT_API SFileReset(SFile* file) {
  if (file) reset_sound(file);
}

void VIDKIT_API SFileClose(SFile* file) { close_sound(file); }

}  // extern "C"
