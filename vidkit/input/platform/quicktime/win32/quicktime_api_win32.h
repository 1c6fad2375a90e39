// The part of QuickTime for Windows' C interface the readers use, declared here by its
// documented names and signatures, and reached through a table filled from "QTMLClient.dll" at
// run time. QuickTime's calls use the C calling convention.
#pragma once

#include <windows.h>

#include <cstdint>

namespace vidkit::quicktime {

using OSErr = int16_t;
using OSType = uint32_t;
using TimeValue = int32_t;
using TimeScale = int32_t;
using Fixed = int32_t;
using Handle = char**;

// Opaque record types: QuickTime hands out only pointers to them, and this code never looks
// inside.
struct MovieRecord;
struct TrackRecord;
struct MediaRecord;
struct GrafPortRecord;
struct ComponentInstanceRecord;
struct SoundConverterRecord;
using Movie = MovieRecord*;
using Track = TrackRecord*;
using Media = MediaRecord*;
using GWorldPtr = GrafPortRecord*;
using ComponentInstance = ComponentInstanceRecord*;
using SoundConverter = SoundConverterRecord*;

// Field order is top, left, bottom, right; the picture reader takes width as right − left and
// height as bottom − top.
struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// Filled by NativePathNameToFSSpec from a full path, then passed to OpenMovieFile.
struct FSSpec {
  int16_t vRefNum;
  int32_t parID;
  uint8_t name[256];  // a length byte and the name
};

// The input and output descriptions given to SoundConverterOpen. The sound reader sets only
// format, numChannels, sampleSize and sampleRate, and zeroes the rest.
struct SoundComponentData {
  int32_t flags;
  OSType format;
  int16_t numChannels;
  int16_t sampleSize;
  uint32_t sampleRate;  // 16.16 fixed point
  int32_t sampleCount;
  uint8_t* buffer;
  int32_t reserved;
};

// Packs the first character into the top byte, so four_cc('a','b','c','d') == 0x61626364. Going
// through uint8_t first stops a char with its high bit set from sign-extending over the other
// bytes.
constexpr OSType four_cc(char a, char b, char c, char d) {
  return (OSType(uint8_t(a)) << 24) | (OSType(uint8_t(b)) << 16) | (OSType(uint8_t(c)) << 8) | OSType(uint8_t(d));
}

// kNoErr is success for every OSErr call. kBadNameErr is the one NativePathNameToFSSpec result
// that `open_movie` reports to the user.
constexpr OSErr kNoErr = 0;
constexpr OSErr kBadNameErr = -37;
constexpr int8_t kReadPermission = 1;          // fsRdPerm
constexpr int16_t kNewMovieActive = 1;         // newMovieActive
constexpr int32_t kTrackCharacteristic = 1;    // movieTrackCharacteristic
constexpr OSType kVisualCharacteristic = four_cc('e', 'y', 'e', 's');
constexpr OSType kAudibleCharacteristic = four_cc('e', 'a', 'r', 's');
// Flags for GetMovieNextInterestingTime. `render_next` adds kNextTimeEdgeOK only when it looks for
// the first sample from time 0, so that a sample starting exactly at 0 can be found.
constexpr int16_t kNextTimeMediaSample = 1 << 0;
constexpr int16_t kNextTimeEdgeOK = 1 << 14;
// 1.0 in 16.16 fixed point, passed as the playback rate whenever the readers ask for the next
// sample time.
constexpr Fixed kFixedOne = 0x10000;
constexpr OSType kPixelFormat32BGRA = 0x42475241;  // 'BGRA'
// This export type and subtype are used only to check that a movie exporter component can be
// opened.
constexpr OSType kMovieExportType = four_cc('s', 'p', 'i', 't');
constexpr OSType kWaveFileType = four_cc('W', 'A', 'V', 'E');
// The converter's output formats: the first for 16-bit output, the second for 8-bit output.
constexpr OSType kLittleEndian16Bit = four_cc('s', 'o', 'w', 't');
constexpr OSType kOffsetBinary8Bit = four_cc('r', 'a', 'w', ' ');

// Sample descriptions as GetMediaSampleDescription fills them (the fields read).
constexpr size_t kImageDescriptionDepthOffset = 82;  // short depth
// Byte offsets into the copied description, read with `read_i16` and `read_u32`.
constexpr size_t kSoundDescriptionChannelsOffset = 24;  // short numChannels, short sampleSize
constexpr size_t kSoundDescriptionSampleSizeOffset = 26;
constexpr size_t kSoundDescriptionRateOffset = 32;  // unsigned 16.16 fixed
constexpr size_t kSoundDescriptionFormatOffset = 4;  // OSType dataFormat
// Minimum description sizes checked before any read: the rate at 32 plus 4 bytes ends at 36, and
// the depth at 82 plus 2 bytes ends at 84, within 86.
constexpr size_t kSoundDescriptionBytes = 36;
constexpr size_t kImageDescriptionBytes = 86;

// Each entry gives a name, a return type and a parameter list. The macro is expanded twice, into
// the fields of `QuickTimeApi` and into the lookups in `load_entry_points`, so one new entry here
// adds both. The name must equal the DLL's exported symbol, because its text is passed to
// GetProcAddress.
#define VIDKIT_QUICKTIME_ENTRY_POINTS(X)                                                                    \
  X(InitializeQTML, OSErr, (int32_t flags))                                                                 \
  X(TerminateQTML, void, ())                                                                                \
  X(EnterMovies, OSErr, ())                                                                                 \
  X(ExitMovies, void, ())                                                                                   \
  X(NativePathNameToFSSpec, OSErr, (char* name, FSSpec* location, int32_t flags))                               \
  X(OpenMovieFile, OSErr, (const FSSpec* location, int16_t* file, int8_t permission))                          \
  X(CloseMovieFile, OSErr, (int16_t file))                                                                  \
  X(NewMovieFromFile, OSErr,                                                                                \
    (Movie * movie, int16_t file, int16_t* resource_id, uint8_t* resource_name, int16_t flags,             \
     uint8_t* data_ref_changed))                                                                            \
  X(DisposeMovie, void, (Movie movie))                                                                      \
  X(GetMovieIndTrackType, Track, (Movie movie, int32_t index, OSType type, int32_t flags))                  \
  X(GetTrackMedia, Media, (Track track))                                                                    \
  X(GetMediaSampleCount, int32_t, (Media media))                                                            \
  X(GetMediaTimeScale, TimeScale, (Media media))                                                            \
  X(GetMediaSampleDescription, void, (Media media, int32_t index, Handle description))                      \
  X(GetMovieDuration, TimeValue, (Movie movie))                                                             \
  X(GetMovieTimeScale, TimeScale, (Movie movie))                                                            \
  X(GetMovieNextInterestingTime, void,                                                                      \
    (Movie movie, int16_t flags, int16_t type_count, const OSType* types, TimeValue time, Fixed rate,        \
     TimeValue* next_time, TimeValue* next_duration))                                                       \
  X(GetMovieBox, void, (Movie movie, Rect* box))                                                            \
  X(SetMovieBox, void, (Movie movie, const Rect* box))                                                      \
  X(QTNewGWorldFromPtr, OSErr,                                                                              \
    (GWorldPtr * world, OSType pixel_format, const Rect* bounds, void* colour_table, void* device,           \
     uint32_t flags, void* base, int32_t row_bytes))                                                        \
  X(DisposeGWorld, void, (GWorldPtr world))                                                                 \
  X(SetMovieGWorld, void, (Movie movie, GWorldPtr port, void* device))                                      \
  X(SetMovieTimeValue, void, (Movie movie, TimeValue time))                                                 \
  X(UpdateMovie, OSErr, (Movie movie))                                                                      \
  X(MoviesTask, void, (Movie movie, int32_t milliseconds))                                                  \
  X(GetTrackDataSize, int32_t, (Track track, TimeValue start, TimeValue duration))                          \
  X(NewHandleClear, Handle, (int32_t bytes))                                                                \
  X(DisposeHandle, void, (Handle handle))                                                                   \
  X(GetHandleSize, int32_t, (Handle handle))                                                                \
  X(GetMediaSample, OSErr,                                                                                  \
    (Media media, Handle data, int32_t max_size, int32_t* size, TimeValue time, TimeValue* sample_time,     \
     TimeValue* duration_per_sample, Handle description, int32_t* description_index, int32_t max_samples,   \
     int32_t* sample_count, int16_t* sample_flags))                                                         \
  X(OpenADefaultComponent, OSErr, (OSType type, OSType subtype, ComponentInstance* instance))               \
  X(CloseComponent, OSErr, (ComponentInstance instance))                                                    \
  X(SoundConverterOpen, OSErr,                                                                              \
    (const SoundComponentData* input, const SoundComponentData* output, SoundConverter* converter))         \
  X(SoundConverterClose, OSErr, (SoundConverter converter))                                                 \
  X(SoundConverterGetBufferSizes, OSErr,                                                                    \
    (SoundConverter converter, uint32_t input_bytes_target, uint32_t* input_frames, uint32_t* input_bytes,  \
     uint32_t* output_bytes))                                                                               \
  X(SoundConverterBeginConversion, OSErr, (SoundConverter converter))                                       \
  X(SoundConverterConvertBuffer, OSErr,                                                                     \
    (SoundConverter converter, const void* input, uint32_t input_frames, void* output, uint32_t* output_frames, \
     uint32_t* output_bytes))

// One __cdecl function pointer per entry point. The fields are null until `load_entry_points`
// fills them, and zeroed again by `shutdown_quicktime`.
struct QuickTimeApi {
#define VIDKIT_QUICKTIME_FIELD(name, result, arguments) result(__cdecl* name) arguments;
  VIDKIT_QUICKTIME_ENTRY_POINTS(VIDKIT_QUICKTIME_FIELD)
#undef VIDKIT_QUICKTIME_FIELD
};

// The running QuickTime, started on first use: loads "QTMLClient.dll" from the normal search
// path, fills the table, initialises QuickTime and makes the idle window. Null when that failed,
// then or at any earlier call: a failed start is remembered.
const QuickTimeApi* quicktime_api();
// Pumps the calling thread's pending window messages.
void pump_messages();
// Destroys the idle window, ends QuickTime and unloads it; a later use starts it again.
void shutdown_quicktime();
// Numbers the sessions: 0 while QuickTime is not running, a new number at every start.
uint32_t quicktime_session();
// The error LoadLibrary gave for "QTMLClient.dll" (0 when it loaded or was not tried yet).
DWORD quicktime_load_error();

}  // namespace vidkit::quicktime
