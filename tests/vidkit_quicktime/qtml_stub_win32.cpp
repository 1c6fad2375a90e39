// A stand-in "QTMLClient.dll" for the QuickTime readers' tests: exactly the entry points the
// readers load, serving the synthetic movie of stub_movie.h from any file that starts with the
// stub's magic. Not QuickTime: only what the readers' logic needs to be checked.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/vidkit_quicktime/stub_movie.h"
#include "vidkit/input/platform/quicktime/quicktime_rules.h"
#include "vidkit/input/platform/quicktime/win32/quicktime_api_win32.h"

using namespace vidkit::quicktime;

namespace {

constexpr OSErr kFileNotFound = -43;
constexpr OSErr kParamErr = -50;
constexpr OSErr kNoMovieFound = -2048;
constexpr OSErr kInvalidTime = -2015;
constexpr OSErr kCantFindHandler = -2003;
// The stub uses this format tag for 16-bit stereo sound and decodes it as big-endian signed
// samples in the converter.
constexpr OSType kTwos = four_cc('t', 'w', 'o', 's');

struct StubMovie;

// Points back to its movie so that sample calls can check words in the movie's name. audible
// separates the sound media from the video media.
struct StubMedia {
  StubMovie* movie;
  bool audible;
};

// GetTrackMedia returns the address of this member as the Media handle.
struct StubTrack {
  StubMedia media;
};

// One of these is created by NewMovieFromFile, and the Movie handle is a pointer to it.
// SetMovieTimeValue and SetMovieGWorld store time and world, which render then reads. box starts
// at the stub's fixed rectangle and can be changed by SetMovieBox.
struct StubMovie {
  std::string name;  // lower case
  Rect box = {qt_stub::kBoxTop, qt_stub::kBoxLeft, qt_stub::kBoxTop + qt_stub::kHeight,
              qt_stub::kBoxLeft + qt_stub::kWidth};
  TimeValue time = 0;
  GrafPortRecord* world = nullptr;
  StubTrack video{};
  StubTrack sound{};
  // Searches the lower-cased file name for word, so words in a test file's name switch the stub's
  // special behaviours on.
  bool has(const char* word) const { return name.find(word) != std::string::npos; }
};

// The offscreen target made by QTNewGWorldFromPtr. The pixel memory belongs to the caller; the
// stub only records where it is and its layout.
struct StubWorld {
  uint8_t* base;
  int32_t row_bytes;
  int32_t width;
  int32_t height;
};

// Because data is the first member, dereferencing a Handle gives the current buffer, even after
// resize_handle has reallocated it.
struct StubHandle {
  char* data;  // first: a Handle points here
  int32_t size;
};

struct StubConverter {
  SoundComponentData input;
  SoundComponentData output;
};

// A movie file reference number is a 1-based index into this list. CloseMovieFile removes nothing,
// so earlier numbers keep pointing at the same names.
std::vector<std::string> g_open_files;
// OpenADefaultComponent and SoundConverterOpen receive no movie, so they check the name of the
// most recently opened movie instead.
std::string g_last_movie_name;

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(uint8_t(c)));
  return text;
}

StubMovie* movie_of(Movie movie) { return reinterpret_cast<StubMovie*>(movie); }
StubMedia* media_of(Media media) { return reinterpret_cast<StubMedia*>(media); }
StubTrack* track_of(Track track) { return reinterpret_cast<StubTrack*>(track); }
StubWorld* world_of(GrafPortRecord* world) { return reinterpret_cast<StubWorld*>(world); }
StubHandle* handle_of(Handle handle) { return reinterpret_cast<StubHandle*>(handle); }

// Reallocates to at least one byte, so a zero size still leaves a buffer, and zeroes any newly
// added bytes. For example, growing from 10 to 16 bytes clears bytes 10 through 15.
void resize_handle(Handle handle, int32_t size) {
  StubHandle* h = handle_of(handle);
  char* data = static_cast<char*>(std::realloc(h->data, size_t(std::max(size, 1))));
  if (size > h->size) std::memset(data + h->size, 0, size_t(size - h->size));
  h->data = data;
  h->size = size;
}

// Copies the value in the machine's native byte order.
void put16(char* at, int16_t value) { std::memcpy(at, &value, 2); }
void put32(char* at, uint32_t value) { std::memcpy(at, &value, 4); }

bool sound_is_8bit(const StubMovie& movie) { return movie.has(qt_stub::k8BitWord); }

// Draws the frame for the movie's current time into its world. The frame is time / kFrameTime,
// clamped to [0, kFrames - 1]. Only the overlap of the world and the box is drawn, at 4 bytes per
// pixel, with rows row_bytes apart.
void render(StubMovie& movie) {
  StubWorld* world = world_of(movie.world);
  if (!world) return;
  const int frame = std::clamp(int(movie.time) / qt_stub::kFrameTime, 0, qt_stub::kFrames - 1);
  // With the crash word in the name, reaching the crash frame writes through null, raising a real
  // access violation inside the reader's call.
  if (movie.has(qt_stub::kCrashWord) && frame == qt_stub::kCrashFrame) *static_cast<volatile int*>(nullptr) = 1;
  const int width = std::min(world->width, int(movie.box.right - movie.box.left));
  const int height = std::min(world->height, int(movie.box.bottom - movie.box.top));
  for (int y = 0; y < height; ++y) {
    uint8_t* row = world->base + size_t(y) * size_t(world->row_bytes);
    for (int x = 0; x < width; ++x) {
      const uint32_t pixel = qt_stub::frame_pixel(frame, x, y);
      std::memcpy(row + 4 * x, &pixel, 4);
    }
  }
}

}  // namespace

#define STUB_EXPORT extern "C" __declspec(dllexport)

STUB_EXPORT OSErr __cdecl InitializeQTML(int32_t) { return kNoErr; }
STUB_EXPORT void __cdecl TerminateQTML() {}
STUB_EXPORT OSErr __cdecl EnterMovies() { return kNoErr; }
STUB_EXPORT void __cdecl ExitMovies() {}

// A name containing the bad-name word fails. Otherwise the first 255 bytes at most are stored as a
// length byte followed by the characters, with no terminator.
STUB_EXPORT OSErr __cdecl NativePathNameToFSSpec(char* name, FSSpec* location, int32_t) {
  if (lower(name).find(qt_stub::kBadNameWord) != std::string::npos) return kBadNameErr;
  const size_t length = std::min<size_t>(std::strlen(name), 255);
  std::memset(location, 0, sizeof *location);
  location->name[0] = uint8_t(length);
  std::memcpy(location->name + 1, name, length);
  return kNoErr;
}

// Succeeds only if the file can be opened for reading. The new reference number is the list size
// after the append, so the first file opened is 1.
STUB_EXPORT OSErr __cdecl OpenMovieFile(const FSSpec* location, int16_t* file, int8_t) {
  std::string name(reinterpret_cast<const char*>(location->name + 1), location->name[0]);
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return kFileNotFound;
  std::fclose(f);
  g_open_files.push_back(name);
  *file = int16_t(g_open_files.size());
  return kNoErr;
}

STUB_EXPORT OSErr __cdecl CloseMovieFile(int16_t) { return kNoErr; }

// Checks that the reference number is in range, then reads one byte fewer than the magic buffer's
// size and compares those bytes with the magic. A shorter file or different bytes returns
// kNoMovieFound.
STUB_EXPORT OSErr __cdecl NewMovieFromFile(Movie* movie, int16_t file, int16_t*, uint8_t*, int16_t, uint8_t*) {
  if (file < 1 || size_t(file) > g_open_files.size()) return kParamErr;
  const std::string& name = g_open_files[size_t(file) - 1];
  char magic[sizeof qt_stub::kStubMagic] = {};
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return kFileNotFound;
  const size_t got = std::fread(magic, 1, sizeof magic - 1, f);
  std::fclose(f);
  if (got != sizeof magic - 1 || std::memcmp(magic, qt_stub::kStubMagic, got) != 0) return kNoMovieFound;
  auto* stub = new StubMovie;
  stub->name = lower(name);
  stub->video.media = {stub, false};
  stub->sound.media = {stub, true};
  g_last_movie_name = stub->name;
  *movie = reinterpret_cast<Movie>(stub);
  return kNoErr;
}

STUB_EXPORT void __cdecl DisposeMovie(Movie movie) { delete movie_of(movie); }

// Each type has a track only at index 1. The sound track is missing when the name holds the
// no-sound word.
STUB_EXPORT Track __cdecl GetMovieIndTrackType(Movie movie, int32_t index, OSType type, int32_t) {
  StubMovie* m = movie_of(movie);
  if (index != 1) return nullptr;
  if (type == kVisualCharacteristic) return reinterpret_cast<Track>(&m->video);
  if (type == kAudibleCharacteristic && !m->has(qt_stub::kNoSoundWord)) return reinterpret_cast<Track>(&m->sound);
  return nullptr;
}

STUB_EXPORT Media __cdecl GetTrackMedia(Track track) { return reinterpret_cast<Media>(&track_of(track)->media); }

STUB_EXPORT int32_t __cdecl GetMediaSampleCount(Media media) {
  return media_of(media)->audible ? qt_stub::kSoundSamples : qt_stub::kFrames;
}

STUB_EXPORT TimeScale __cdecl GetMediaTimeScale(Media media) {
  return media_of(media)->audible ? qt_stub::kSoundRate : qt_stub::kTimeScale;
}

// Writes the total size into the first 4 bytes, then fields at the offsets in quicktime_rules.
// Video reports depth 32. Sound is 8-bit offset-binary mono or 16-bit stereo, with the rate as a
// 16.16 fixed value (kSoundRate << 16).
STUB_EXPORT void __cdecl GetMediaSampleDescription(Media media, int32_t index, Handle description) {
  if (index != 1) return;
  const StubMedia* m = media_of(media);
  if (!m->audible) {
    resize_handle(description, int32_t(kImageDescriptionBytes));
    put32(*description, uint32_t(kImageDescriptionBytes));
    put16(*description + kImageDescriptionDepthOffset, 32);
    return;
  }
  const bool eight = sound_is_8bit(*m->movie);
  resize_handle(description, int32_t(kSoundDescriptionBytes));
  put32(*description, uint32_t(kSoundDescriptionBytes));
  put32(*description + kSoundDescriptionFormatOffset, eight ? kOffsetBinary8Bit : kTwos);
  put16(*description + kSoundDescriptionChannelsOffset, eight ? 1 : 2);
  put16(*description + kSoundDescriptionSampleSizeOffset, eight ? 8 : 16);
  put32(*description + kSoundDescriptionRateOffset, uint32_t(qt_stub::kSoundRate) << 16);
}

STUB_EXPORT TimeValue __cdecl GetMovieDuration(Movie) { return qt_stub::kDuration; }
STUB_EXPORT TimeScale __cdecl GetMovieTimeScale(Movie) { return qt_stub::kTimeScale; }

// Interesting times are the frame boundaries. With F = kFrameTime: a negative time gives 0; 2F
// gives 2F when the edge flag is set and 3F otherwise; 2F + 1 gives 3F. A result at or past the
// duration, or any time in an untimed movie, gives kNoNextTime with a duration of 0.
STUB_EXPORT void __cdecl GetMovieNextInterestingTime(Movie movie, int16_t flags, int16_t, const OSType*,
                                                     TimeValue time, Fixed, TimeValue* next, TimeValue* duration) {
  TimeValue found = kNoNextTime;
  if (!movie_of(movie)->has(qt_stub::kUntimedWord)) {
    if (time < 0)
      found = 0;
    else if ((flags & kNextTimeEdgeOK) && time % qt_stub::kFrameTime == 0)
      found = time;
    else
      found = (time / qt_stub::kFrameTime + 1) * qt_stub::kFrameTime;
    if (found >= qt_stub::kDuration) found = kNoNextTime;
  }
  if (next) *next = found;
  if (duration) *duration = found == kNoNextTime ? 0 : qt_stub::kFrameTime;
}

STUB_EXPORT void __cdecl GetMovieBox(Movie movie, Rect* box) { *box = movie_of(movie)->box; }
STUB_EXPORT void __cdecl SetMovieBox(Movie movie, const Rect* box) { movie_of(movie)->box = *box; }

// Accepts only 32-bit BGRA with a caller-supplied buffer. Width and height come from the bounds
// rectangle.
STUB_EXPORT OSErr __cdecl QTNewGWorldFromPtr(GWorldPtr* world, OSType format, const Rect* bounds, void*, void*,
                                             uint32_t, void* base, int32_t row_bytes) {
  if (format != kPixelFormat32BGRA || !base) return kParamErr;
  auto* w = new StubWorld{static_cast<uint8_t*>(base), row_bytes, bounds->right - bounds->left,
                          bounds->bottom - bounds->top};
  *world = reinterpret_cast<GWorldPtr>(w);
  return kNoErr;
}

STUB_EXPORT void __cdecl DisposeGWorld(GWorldPtr world) { delete world_of(world); }
STUB_EXPORT void __cdecl SetMovieGWorld(Movie movie, GWorldPtr port, void*) { movie_of(movie)->world = port; }
STUB_EXPORT void __cdecl SetMovieTimeValue(Movie movie, TimeValue time) { movie_of(movie)->time = time; }
STUB_EXPORT OSErr __cdecl UpdateMovie(Movie) { return kNoErr; }

// MoviesTask is where drawing happens: each call renders the frame for the last time that was set.
STUB_EXPORT void __cdecl MoviesTask(Movie movie, int32_t) {
  if (movie) render(*movie_of(movie));
}

// Sound reports 4 bytes per unit of duration whether or not the movie is 8-bit. Video reports the
// stored size of the frame that contains start.
STUB_EXPORT int32_t __cdecl GetTrackDataSize(Track track, TimeValue start, TimeValue duration) {
  if (track_of(track)->media.audible) return duration * 4;
  return qt_stub::frame_stored_size(int(start / qt_stub::kFrameTime));
}

STUB_EXPORT Handle __cdecl NewHandleClear(int32_t bytes) {
  auto* h = new StubHandle{nullptr, 0};
  Handle handle = reinterpret_cast<Handle>(h);
  resize_handle(handle, bytes);
  return handle;
}

STUB_EXPORT void __cdecl DisposeHandle(Handle handle) {
  StubHandle* h = handle_of(handle);
  std::free(h->data);
  delete h;
}

STUB_EXPORT int32_t __cdecl GetHandleSize(Handle handle) { return handle_of(handle)->size; }

// Only the sound media has samples, and time counts samples (duration per sample is 1). The count
// is capped by kSoundChunkLimit, by the samples remaining from time, and by max_samples when that
// is positive.
STUB_EXPORT OSErr __cdecl GetMediaSample(Media media, Handle data, int32_t, int32_t* size, TimeValue time,
                                         TimeValue* sample_time, TimeValue* duration_per_sample, Handle, int32_t*,
                                         int32_t max_samples, int32_t* sample_count, int16_t*) {
  const StubMedia* m = media_of(media);
  if (!m->audible || time < 0 || time >= qt_stub::kSoundSamples) return kInvalidTime;
  // With the crash word, any request at or after the crash sample faults.
  if (m->movie->has(qt_stub::kCrashWord) && time >= qt_stub::kCrashSample) *static_cast<volatile int*>(nullptr) = 1;
  int32_t count = std::min(qt_stub::kSoundChunkLimit, qt_stub::kSoundSamples - int(time));
  if (max_samples > 0) count = std::min(count, max_samples);
  const bool eight = sound_is_8bit(*m->movie);
  const int32_t bytes = count * (eight ? 1 : 4);
  resize_handle(data, bytes);
  char* out = *data;
  for (int32_t i = 0; i < count; ++i) {
    const int n = int(time) + i;
    if (eight) {
      out[i] = char(qt_stub::tone_8bit(n));
      continue;
    }
    // 16-bit samples are written big-endian, left then right, 4 bytes per sample. 8-bit samples
    // are one mono byte each.
    const uint16_t left = uint16_t(qt_stub::tone_left(n)), right = uint16_t(qt_stub::tone_right(n));
    const uint8_t big_endian[4] = {uint8_t(left >> 8), uint8_t(left), uint8_t(right >> 8), uint8_t(right)};
    std::memcpy(out + 4 * i, big_endian, 4);
  }
  *size = bytes;
  if (sample_time) *sample_time = time;
  if (duration_per_sample) *duration_per_sample = 1;
  if (sample_count) *sample_count = count;
  return kNoErr;
}

// Only a movie-export component for WAVE files exists, and it is refused when the last opened
// movie's name holds the no-authoring word.
STUB_EXPORT OSErr __cdecl OpenADefaultComponent(OSType type, OSType subtype, ComponentInstance* instance) {
  if (type != kMovieExportType || subtype != kWaveFileType) return kCantFindHandler;
  if (g_last_movie_name.find(qt_stub::kNoAuthoringWord) != std::string::npos) return kCantFindHandler;
  *instance = reinterpret_cast<ComponentInstance>(new int(0));
  return kNoErr;
}

STUB_EXPORT OSErr __cdecl CloseComponent(ComponentInstance instance) {
  delete reinterpret_cast<int*>(instance);
  return kNoErr;
}

// Fails with the stub's converter error when the last movie's name holds the bad-codec word.
// Otherwise it accepts only big-endian 16-bit or offset-binary 8-bit input, little-endian 16-bit
// or offset-binary 8-bit output, and equal channel counts on both sides.
STUB_EXPORT OSErr __cdecl SoundConverterOpen(const SoundComponentData* input, const SoundComponentData* output,
                                             SoundConverter* converter) {
  if (g_last_movie_name.find(qt_stub::kBadCodecWord) != std::string::npos) return qt_stub::kConverterError;
  const bool known_input = (input->format == kTwos && input->sampleSize == 16) ||
                           (input->format == kOffsetBinary8Bit && input->sampleSize == 8);
  const bool known_output = (output->format == kLittleEndian16Bit && output->sampleSize == 16) ||
                            (output->format == kOffsetBinary8Bit && output->sampleSize == 8);
  if (!known_input || !known_output || input->numChannels != output->numChannels) return kParamErr;
  *converter = reinterpret_cast<SoundConverter>(new StubConverter{*input, *output});
  return kNoErr;
}

STUB_EXPORT OSErr __cdecl SoundConverterClose(SoundConverter converter) {
  delete reinterpret_cast<StubConverter*>(converter);
  return kNoErr;
}

// Fits whole input frames into target bytes, rounding down. For example, 16-bit stereo in and out
// (4 bytes per frame) with a target of 1001 gives 250 frames, 1000 input bytes and 1000 output
// bytes.
STUB_EXPORT OSErr __cdecl SoundConverterGetBufferSizes(SoundConverter converter, uint32_t target,
                                                       uint32_t* input_frames, uint32_t* input_bytes,
                                                       uint32_t* output_bytes) {
  const StubConverter& c = *reinterpret_cast<StubConverter*>(converter);
  const uint32_t in_frame = uint32_t(c.input.numChannels * c.input.sampleSize / 8);
  const uint32_t out_frame = uint32_t(c.output.numChannels * c.output.sampleSize / 8);
  *input_frames = target / in_frame;
  *input_bytes = *input_frames * in_frame;
  *output_bytes = *input_frames * out_frame;
  return kNoErr;
}

STUB_EXPORT OSErr __cdecl SoundConverterBeginConversion(SoundConverter) { return kNoErr; }

// Each value is decoded to a signed 16-bit sample, then re-encoded for the output. 8-bit input
// becomes (byte - 128) << 8, so 0xFF gives 32512. 8-bit output takes the high byte plus 128, so
// 32512 gives 255. The output frame count always equals the input frame count.
STUB_EXPORT OSErr __cdecl SoundConverterConvertBuffer(SoundConverter converter, const void* input,
                                                      uint32_t frames, void* output, uint32_t* output_frames,
                                                      uint32_t* output_bytes) {
  const StubConverter& c = *reinterpret_cast<StubConverter*>(converter);
  const auto* in = static_cast<const uint8_t*>(input);
  auto* out = static_cast<uint8_t*>(output);
  const uint32_t values = frames * uint32_t(c.input.numChannels);
  for (uint32_t i = 0; i < values; ++i) {
    // 16-bit input is read high byte first, matching the big-endian samples GetMediaSample writes.
    int16_t value = c.input.sampleSize == 16 ? int16_t(in[2 * i] << 8 | in[2 * i + 1]) : int16_t((in[i] - 128) << 8);
    if (c.output.sampleSize == 16) {
      // 16-bit output is copied in native byte order.
      std::memcpy(out + 2 * i, &value, 2);
    } else {
      out[i] = uint8_t((value >> 8) + 128);
    }
  }
  *output_frames = frames;
  *output_bytes = values * uint32_t(c.output.sampleSize / 8);
  return kNoErr;
}
