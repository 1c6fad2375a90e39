// QuickTime's picture and sound readers: the movie's first visual track rendered frame by frame
// into a 32-bit off-screen picture of our own, and an audible track converted to linear PCM.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "vidkit/input/platform/quicktime/quicktime_rules.h"
#include "vidkit/input/platform/quicktime/win32/quicktime_api_win32.h"
#include "vidkit/vidkit.h"

namespace vidkit::quicktime {
namespace {

// Sent as a warning only when NativePathNameToFSSpec returns kBadNameErr.
constexpr char kBadNameText[] =
    "QuickTime couldn't open this file, probably because it was a\nlong filename or used unusual characters.\n\nYou "
    "might have to rename or move this file if you want QT\nto read it.\n\nYes, this is ridiculous.";
// Sent when no movie exporter component can be opened, and the sound reader then fails.
constexpr char kNoAuthoringText[] =
    "QuickTime was not installed with authoring support!\n\nThis means you can't export the audio in your "
    "movies.\n\nPlease redownload and reinstall QuickTime and choose\nthe Full installation (or the Custom "
    "installation with\nauthoring support).";
// A printf format: `open_sound` fills %i with the converter's error code, into a buffer 16 bytes
// longer than this text.
constexpr char kConverterFailedText[] =
    "QuickTime was not able to decompress the audio track (error %i)!\n\nThis means either the full version of "
    "QuickTime isn't installed,\nor your input file uses an obscure or broken audio codec.\n\nIn either case, this "
    "means you can't export the audio in your movies.\n\nPlease try redownloading and reinstalling QuickTime and "
    "choose\nthe Full installation (sometimes uninstalling first helps).";

// Limits each side so the height and width fit the int16_t fields of Rect. It also keeps row bytes
// × height within the uint32_t that utilmalloc takes: 16384 × 4 × 16384 is 2^30.
constexpr int32_t kLargestSide = 16384;
// The most samples requested from GetMediaSample for one converted chunk.
constexpr int32_t kSamplesPerChunk = 8192;

// A null callback means messages are dropped.
void send(VidkitMessageCallback callback, const char* text, uint32_t severity) {
  if (callback) callback(text, severity);
}

// memcpy lets these reads start at any offset without alignment trouble; the value keeps the
// machine's native byte order.
int16_t read_i16(const char* bytes, size_t offset) {
  int16_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

uint32_t read_u32(const char* bytes, size_t offset) {
  uint32_t value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

// Opens the named movie; null after the bad-name text, or quietly for any other failure.
Movie open_movie(const QuickTimeApi& qt, const char* name, VidkitMessageCallback callback) {
  // GetFullPathNameA returns 0 on failure, or the size it would need when the buffer is too small,
  // so `length >= sizeof full` rejects paths longer than MAX_PATH.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(name, sizeof full, full, nullptr);
  if (length == 0 || length >= sizeof full) return nullptr;
  FSSpec location = {};
  const OSErr made = qt.NativePathNameToFSSpec(full, &location, 0);
  if (made == kBadNameErr) send(callback, kBadNameText, VIDKIT_WARNING);
  if (made != kNoErr) return nullptr;
  int16_t file = 0;
  if (qt.OpenMovieFile(&location, &file, kReadPermission) != kNoErr) return nullptr;
  Movie movie = nullptr;
  int16_t resource_id = 0;
  const OSErr opened = qt.NewMovieFromFile(&movie, file, &resource_id, nullptr, kNewMovieActive, nullptr);
  // The movie file is closed right after NewMovieFromFile, whether or not that call succeeded.
  qt.CloseMovieFile(file);
  return opened == kNoErr ? movie : nullptr;
}

// A copy of the media's first sample description; empty when there is none.
std::vector<char> sample_description(const QuickTimeApi& qt, Media media) {
  // The description is read into a zero-sized cleared handle, and GetHandleSize reports how many
  // bytes came back. The bytes are copied out so the handle can be disposed of before returning.
  std::vector<char> copy;
  Handle handle = qt.NewHandleClear(0);
  if (!handle) return copy;
  qt.GetMediaSampleDescription(media, 1, handle);
  const int32_t size = qt.GetHandleSize(handle);
  if (size > 0 && *handle) copy.assign(*handle, *handle + size);
  qt.DisposeHandle(handle);
  return copy;
}

// ---- Pictures ----

// QuickTime's handles die with the session that made them: after QELQTShutdown a reader is only
// freed.
const QuickTimeApi* api_if_same_session(const QuickTimeApi* qt, uint32_t session) {
  // `shutdown_quicktime` sets the session to 0 and a restart gives it a new number, so a reader
  // made in an earlier session gets null here. Its calls then fail, and close only frees memory.
  return qt && quicktime_session() == session ? qt : nullptr;
}

struct PictureState {
  const QuickTimeApi* qt = nullptr;
  uint32_t session = 0;
  Media media = nullptr;
  GWorldPtr world = nullptr;
  TimeValue duration = 0;
  // Fixed at open from the sample time after 0: kNoNextTime or 1 turn stepping off, matching the
  // cases `movie_frame_timing` counts by duration.
  bool stepping = true;  // false: the samples carry no times, frames are shown at their target times
  // Duration of the last sample found, used as the span passed to GetTrackDataSize.
  TimeValue sample_duration = 0;
};

// Works on a reader at any stage of opening, because every field still unset is zero from the
// memset in QTFileOpen. The world is disposed of before `pixels` is freed, since the world draws
// into it.
void close_picture(QTFile* file) {
  auto* state = static_cast<PictureState*>(file->private_state);
  const QuickTimeApi* qt = state ? api_if_same_session(state->qt, state->session) : nullptr;
  if (qt) {
    if (file->movie) qt->DisposeMovie(static_cast<Movie>(file->movie));
    if (state->world) qt->DisposeGWorld(state->world);
  }
  delete state;
  utilfree(file->pixels);
  std::memset(file, 0, sizeof *file);
  utilfree(file);
}

bool open_picture(const QuickTimeApi& qt, QTFile* file, const char* name, int32_t rate_numerator,
                  int32_t rate_denominator, VidkitMessageCallback callback) {
  // The state is attached before anything can fail, so `close_picture` finds and frees it on every
  // failure path.
  auto* state = new (std::nothrow) PictureState;
  if (!state) return false;
  state->qt = &qt;
  state->session = quicktime_session();
  file->private_state = state;
  Movie movie = open_movie(qt, name, callback);
  if (!movie) return false;
  file->movie = movie;
  Track track = qt.GetMovieIndTrackType(movie, 1, kVisualCharacteristic, kTrackCharacteristic);
  Media media = track ? qt.GetTrackMedia(track) : nullptr;
  if (!media) return false;
  file->track = track;
  state->media = media;

  Rect box = {};
  qt.GetMovieBox(movie, &box);
  // Computed in int32_t so the subtraction of int16_t fields cannot overflow. The box is then
  // moved to the origin: {top 10, left 20, bottom 250, right 340} gives 320x240 and bounds {0, 0,
  // 240, 320}.
  const int32_t width = int32_t(box.right) - box.left, height = int32_t(box.bottom) - box.top;
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide) return false;
  const Rect bounds = {0, 0, int16_t(height), int16_t(width)};
  qt.SetMovieBox(movie, &bounds);

  const TimeValue duration = qt.GetMovieDuration(movie);
  const TimeScale time_scale = qt.GetMovieTimeScale(movie);
  if (duration <= 0 || time_scale <= 0) return false;
  TimeValue next = 0, next_duration = 0;
  // The time of the first sample after 0 decides both the timing mode and the frame count below.
  qt.GetMovieNextInterestingTime(movie, kNextTimeMediaSample, 1, &kVisualCharacteristic, 0, kFixedOne, &next,
                                 &next_duration);
  const FrameTiming timing = movie_frame_timing(qt.GetMediaSampleCount(media), next, duration, time_scale,
                                                rate_numerator, rate_denominator);
  state->duration = duration;
  state->stepping = next != kNoNextTime && next != 1;

  const uint32_t row_bytes = offscreen_row_bytes(uint32_t(width));
  const size_t picture_bytes = size_t(row_bytes) * size_t(height);
  // utilmalloc takes a uint32_t; `kLargestSide` keeps this product within it.
  file->pixels = static_cast<uint8_t*>(utilmalloc(uint32_t(picture_bytes)));
  if (!file->pixels) return false;
  std::memset(file->pixels, 0, picture_bytes);
  // The off-screen world renders straight into `file->pixels` with our row stride, so the buffer
  // must stay alive as long as the world does.
  if (qt.QTNewGWorldFromPtr(&state->world, kPixelFormat32BGRA, &bounds, nullptr, nullptr, 0, file->pixels,
                            int32_t(row_bytes)) != kNoErr || !state->world)
    return false;
  file->offscreen = state->world;
  qt.SetMovieGWorld(movie, state->world, nullptr);

  const std::vector<char> description = sample_description(qt, media);
  // A 32-bit image depth is taken to mean alpha. The size check guarantees the two bytes at 82 lie
  // inside the copy.
  file->has_alpha = description.size() >= kImageDescriptionBytes &&
                    read_i16(description.data(), kImageDescriptionDepthOffset) == 32;
  file->has_sound = qt.GetMovieIndTrackType(movie, 1, kAudibleCharacteristic, kTrackCharacteristic) != nullptr;
  file->width = uint32_t(width);
  file->height = uint32_t(height);
  file->row_step = int32_t(row_bytes);
  file->bits = 32;
  file->frame_count = timing.frame_count;
  file->rate_numerator = timing.rate_numerator;
  file->rate_denominator = timing.rate_denominator;
  file->current_frame = 0;
  // −1 makes the first `render_next` search from the first sample.
  file->last_sample_time = -1;  // stepping starts from the first sample
  return true;
}

// Reached only through QTFileGet after the session check. It renders `current_frame` at its target
// time, or at the last sample at or before it, then advances.
void render_next(QTFile* file) {
  auto* state = static_cast<PictureState*>(file->private_state);
  const QuickTimeApi& qt = *state->qt;
  Movie movie = static_cast<Movie>(file->movie);
  pump_messages();
  const int64_t target = frame_target_time(file->current_frame, state->duration, file->frame_count);
  TimeValue shown = TimeValue(target);
  if (state->stepping) {
    TimeValue sample = file->last_sample_time;
    // The search restarts from the first sample when nothing has been shown yet or when the target
    // lies behind the last shown sample. Otherwise it continues forward from there, so reading in
    // order never rescans.
    if (sample < 0 || sample > target) {
      TimeValue first = 0, first_duration = 0;
      qt.GetMovieNextInterestingTime(movie, kNextTimeMediaSample | kNextTimeEdgeOK, 1, &kVisualCharacteristic, 0,
                                     kFixedOne, &first, &first_duration);
      sample = first < 0 ? 0 : first;
      state->sample_duration = first_duration;
    }
    // Walks to the last sample at or before the target. With samples at 0, 100 and 200 and a
    // target of 150, it moves from 0 to 100, sees 200 > 150 and stops. A next time that is not
    // later, such as kNoNextTime, also ends the walk.
    for (;;) {
      TimeValue next = kNoNextTime, next_duration = 0;
      qt.GetMovieNextInterestingTime(movie, kNextTimeMediaSample, 1, &kVisualCharacteristic, sample, kFixedOne,
                                     &next, &next_duration);
      if (next <= sample || next > target) break;
      sample = next;
      state->sample_duration = next_duration;
    }
    shown = sample;
  }
  // Updating and tasking the movie after moving it draws the chosen time into the off-screen
  // picture.
  qt.SetMovieTimeValue(movie, shown);
  qt.UpdateMovie(movie);
  qt.MoviesTask(movie, 0);
  // Stored bytes of the shown sample; a duration of at least 1 keeps the span non-empty when no
  // sample duration is known.
  const int32_t stored =
      qt.GetTrackDataSize(static_cast<Track>(file->track), shown, std::max<TimeValue>(state->sample_duration, 1));
  file->stored_size = stored > 0 ? uint32_t(stored) : 0;
  file->last_sample_time = shown;
  ++file->current_frame;
}

// ---- Sound ----

struct SoundState : SoundChunks {
  const QuickTimeApi* qt = nullptr;
  uint32_t session = 0;
  Media media = nullptr;
  SoundConverter converter = nullptr;
  Handle data = nullptr;
  TimeScale time_scale = 0;
  int64_t position = 0;  // media time of the next chunk
  uint32_t output_frame_bytes = 0;
  PendingSound pending;

  // Reads up to kSamplesPerChunk samples at `position`, moves `position` past them and converts
  // them into `chunk`. Any failure ends the sound, which `deliver_sound` turns into an end or
  // silence.
  bool next_chunk(std::vector<uint8_t>& chunk) override {
    int32_t size = 0, samples = 0;
    TimeValue sample_time = 0, duration_per_sample = 0;
    // TimeValue is 32-bit, so a position past INT32_MAX cannot be asked for.
    if (position > INT32_MAX) return false;
    if (qt->GetMediaSample(media, data, 0, &size, TimeValue(position), &sample_time, &duration_per_sample, nullptr,
                           nullptr, kSamplesPerChunk, &samples, nullptr) != kNoErr ||
        samples <= 0 || size <= 0 || !*data)
      return false;
    const int32_t held = qt->GetHandleSize(data);
    // The reported size must fit inside the handle before the converter reads that many bytes from
    // it.
    if (size > held) return false;
    // End time of the chunk: a start of 44100 with 8192 samples of duration 1 gives 52292. A
    // duration of 0 counts as 1, and a chunk that does not move forward stops reading, so the same
    // chunk is never read again and again.
    const int64_t next = int64_t(sample_time) + int64_t(samples) * std::max<TimeValue>(duration_per_sample, 1);
    if (next <= position) return false;
    position = next;
    uint32_t input_frames = 0, input_bytes = 0, output_bytes = 0;
    qt->SoundConverterGetBufferSizes(converter, uint32_t(size), &input_frames, &input_bytes, &output_bytes);
    // Uses the larger of the converter's estimate and samples × output frame bytes: 8192 stereo
    // 16-bit samples need at least 32768 bytes.
    const size_t capacity = std::max<size_t>(output_bytes, size_t(samples) * output_frame_bytes);
    chunk.assign(capacity, 0);
    uint32_t made_frames = 0, made_bytes = 0;
    if (qt->SoundConverterConvertBuffer(converter, *data, uint32_t(samples), chunk.data(), &made_frames,
                                        &made_bytes) != kNoErr)
      return false;
    // Keeps only the bytes the converter made, never more than the buffer holds.
    chunk.resize(std::min<size_t>(made_bytes, capacity));
    return true;
  }
};

// Each QuickTime object is released only when it exists and its session is still current; the
// state and the file are freed in every case.
void close_sound(QTSFile* file) {
  auto* state = static_cast<SoundState*>(file->private_state);
  const QuickTimeApi* qt = state ? api_if_same_session(state->qt, state->session) : nullptr;
  if (qt) {
    if (state->converter) qt->SoundConverterClose(state->converter);
    if (state->data) qt->DisposeHandle(state->data);
    if (file->movie) qt->DisposeMovie(static_cast<Movie>(file->movie));
  }
  delete state;
  std::memset(file, 0, sizeof *file);
  utilfree(file);
}

bool open_sound(const QuickTimeApi& qt, QTSFile* file, const char* name, uint32_t track_number,
                VidkitMessageCallback callback) {
  auto* state = new (std::nothrow) SoundState;
  if (!state) return false;
  state->qt = &qt;
  state->session = quicktime_session();
  file->private_state = state;
  Movie movie = open_movie(qt, name, callback);
  if (!movie) return false;
  file->movie = movie;
  // 0 picks the first audible track, and any other number is the 1-based index, limited to
  // INT32_MAX.
  const int32_t index = track_number == 0 ? 1 : int32_t(std::min<uint32_t>(track_number, INT32_MAX));
  Track track = qt.GetMovieIndTrackType(movie, index, kAudibleCharacteristic, kTrackCharacteristic);
  Media media = track ? qt.GetTrackMedia(track) : nullptr;
  if (!media) return false;
  file->track = track;
  state->media = media;
  state->time_scale = qt.GetMediaTimeScale(media);

  const std::vector<char> description = sample_description(qt, media);
  // The 36-byte minimum covers every read below; a time scale that is not positive would make
  // millisecond seeking meaningless.
  if (description.size() < kSoundDescriptionBytes || state->time_scale <= 0) return false;
  const int16_t channels = read_i16(description.data(), kSoundDescriptionChannelsOffset);
  const int16_t sample_size = read_i16(description.data(), kSoundDescriptionSampleSizeOffset);
  const uint32_t fixed_rate = read_u32(description.data(), kSoundDescriptionRateOffset);
  // Keeps the whole-number part of the 16.16 rate: 0xAC440000 gives 44100.
  const uint32_t rate = fixed_rate >> 16;
  if ((channels != 1 && channels != 2) || rate == 0) return false;
  // Any sample size other than 8 is converted to 16-bit output.
  const uint32_t bits = sample_size == 8 ? 8 : 16;

  ComponentInstance exporter = nullptr;
  // Only checks that an exporter can be opened; the instance is closed at once and never used.
  if (qt.OpenADefaultComponent(kMovieExportType, kWaveFileType, &exporter) != kNoErr || !exporter) {
    send(callback, kNoAuthoringText, VIDKIT_WARNING);
    return false;
  }
  qt.CloseComponent(exporter);

  SoundComponentData input = {};
  input.format = read_u32(description.data(), kSoundDescriptionFormatOffset);
  input.numChannels = channels;
  input.sampleSize = sample_size;
  input.sampleRate = fixed_rate;
  // The output matches the input except for format and sample size, so the channel count and rate
  // are kept.
  SoundComponentData output = input;
  output.format = bits == 8 ? kOffsetBinary8Bit : kLittleEndian16Bit;
  output.sampleSize = int16_t(bits);
  OSErr error = qt.SoundConverterOpen(&input, &output, &state->converter);
  if (error == kNoErr) error = qt.SoundConverterBeginConversion(state->converter);
  if (error != kNoErr) {
    // 16 spare bytes are enough for the printed error number.
    char text[sizeof kConverterFailedText + 16];
    std::snprintf(text, sizeof text, kConverterFailedText, int(error));
    send(callback, text, VIDKIT_WARNING);
    return false;
  }
  state->data = qt.NewHandleClear(0);
  if (!state->data) return false;
  // Bytes per output frame: 2 channels × 16 bits / 8 = 4.
  state->output_frame_bytes = uint32_t(channels) * bits / 8;
  file->rate = rate;
  file->channels = uint32_t(channels);
  file->bits = bits;
  file->length = sound_length_bytes(qt.GetMediaSampleCount(media), file->channels, bits);
  file->converter = state->converter;
  return true;
}

}  // namespace
}  // namespace vidkit::quicktime

using namespace vidkit::quicktime;

extern "C" {

// Returns null when QuickTime cannot start, the name is null, or any step of opening fails; a
// half-opened reader is freed before returning.
QTFile* VIDKIT_API QTFileOpen(const char* name, int32_t rate_numerator, int32_t rate_denominator,
                              VidkitMessageCallback callback) {
  const QuickTimeApi* qt = quicktime_api();
  if (!qt || !name) return nullptr;
  auto* file = static_cast<QTFile*>(utilmalloc(sizeof(QTFile)));
  if (!file) return nullptr;
  std::memset(file, 0, sizeof *file);
  if (!open_picture(*qt, file, name, rate_numerator, rate_denominator, callback)) {
    close_picture(file);
    return nullptr;
  }
  return file;
}

// Returns 1 when the reader is invalid or from an earlier session, and 0 after rendering
// `current_frame` and moving to the next frame.
int32_t VIDKIT_API QTFileGet(QTFile* file) {
  if (!file || !file->private_state) return 1;
  auto* state = static_cast<PictureState*>(file->private_state);
  if (!api_if_same_session(state->qt, state->session)) return 1;
  render_next(file);
  return 0;
}

// Only sets the next frame to render; −1 makes `render_next` search again from the first sample.
void VIDKIT_API QTFileGoto(QTFile* file, uint32_t frame) {
  if (!file) return;
  file->current_frame = frame;
  file->last_sample_time = -1;
}

void VIDKIT_API QTFileClose(QTFile* file) {
  if (file) close_picture(file);
}

QTSFile* VIDKIT_API QTSFileOpen(const char* name, uint32_t track, VidkitMessageCallback callback) {
  const QuickTimeApi* qt = quicktime_api();
  if (!qt || !name) return nullptr;
  auto* file = static_cast<QTSFile*>(utilmalloc(sizeof(QTSFile)));
  if (!file) return nullptr;
  std::memset(file, 0, sizeof *file);
  if (!open_sound(*qt, file, name, track, callback)) {
    close_sound(file);
    return nullptr;
  }
  return file;
}

// Returns the bytes written. The silence byte is 0x80 for 8-bit offset-binary output and 0 for
// 16-bit output.
uint32_t VIDKIT_API QTSFileGet(QTSFile* file, void* destination, uint32_t bytes) {
  if (!file || !file->private_state || !destination) return 0;
  auto* state = static_cast<SoundState*>(file->private_state);
  if (!api_if_same_session(state->qt, state->session)) return 0;
  pump_messages();
  return deliver_sound(state->pending, *state, static_cast<uint8_t*>(destination), bytes,
                       file->bits == 8 ? 0x80 : 0);
}

// Drops the buffered bytes and restarts the conversion, so data already pending in the converter
// does not run into the new position.
void VIDKIT_API QTSFileGoto(QTSFile* file, uint32_t milliseconds) {
  if (!file || !file->private_state) return;
  auto* state = static_cast<SoundState*>(file->private_state);
  if (!api_if_same_session(state->qt, state->session)) return;
  state->pending.clear();
  state->position = milliseconds_to_media_time(milliseconds, state->time_scale);
  state->qt->SoundConverterBeginConversion(state->converter);
}

void VIDKIT_API QTSFileClose(QTSFile* file) {
  if (file) close_sound(file);
}

// Readers still open stay valid to close afterwards; their other calls fail because their session
// no longer matches.
void VIDKIT_API QELQTShutdown(void) { shutdown_quicktime(); }

}  // extern "C"
