/*
 * Reads an input's sound tracks whole as interleaved 16-bit PCM for the Zerva encoder.
 * read_sound_tracks first opens the track the conversion asks for and reads it through read_whole.
 * When that track is 0, further_tracks turns the source kind into a list of further track
 * arguments. Each of those is probed with no callback, then opened again with the console's
 * callback and read. The search stops at kMostSoundTracks, at a failure or cancel, or at the first
 * missing track for sources numbered without gaps.
 */
#include "tools/vidconv/zerva_sound.h"

#include <cstring>
#include <memory>

#include "tools/vidconv/console_messages.h"
#include "vidkit/vidkit.h"

namespace vidconv {

namespace {

struct SFileCloser {
  void operator()(SFile* file) const { SFileClose(file); }
};
using SoundFile = std::unique_ptr<SFile, SFileCloser>;

constexpr uint32_t kSkarnTracks = 7;
constexpr uint32_t kSkarnFirstTrackBit = 0x2000;

SoundFile open_track(const Conversion& conversion, uint32_t track, VidkitMessageCallback callback) {
  const SoundArguments& a = conversion.sound;
  // 16 bits is always asked for, whatever the sound group says, because PcmTrack holds int16_t
  // samples.
  return SoundFile(SFileOpen(conversion.input.c_str(), a.rate, 16, a.channels, a.start, a.end, track,
                             a.raw_sound_word, a.raw_offset, 0, callback));
}

SoundOutcome read_whole(SFile* file, uint32_t track, PcmTrack* out, std::string* error) {
  out->track_argument = track;
  out->rate = file->output_rate;
  out->channels = file->output_channels;
  // Rejects a reader that ignored the 16-bit request, or whose frame size is not two bytes per
  // channel, before its bytes are read as int16_t.
  if (file->output_bits != 16 || file->output_frame_bytes != 2 * file->output_channels) {
    *error = "the sound reader delivered " + std::to_string(file->output_bits) + "-bit sound where 16 bits were asked";
    return SoundOutcome::kFailed;
  }
  std::vector<int16_t> piece(32768);
  while (!file->at_end) {
    const uint32_t got = SFileGet(file, piece.data(), static_cast<uint32_t>(piece.size() * sizeof(int16_t)));
    // Cancellation is checked after each read, and any sound gathered so far is discarded with the
    // kCancelled outcome.
    if (cancelled()) return SoundOutcome::kCancelled;
    if (got == 0) break;
    out->samples.insert(out->samples.end(), piece.begin(), piece.begin() + got / sizeof(int16_t));
  }
  return SoundOutcome::kRead;
}

}  // namespace

FurtherTracks further_tracks(uint32_t source_kind, uint32_t skarn_track_bit) {
  FurtherTracks further;
  switch (source_kind) {
    case SFILE_SKARN: {
      // Track 0 opened the first track with sound; the others are asked for by number (1 to 7),
      // and empty ones are passed over.
      uint32_t first = 0;
      while (first < kSkarnTracks && (kSkarnFirstTrackBit << first) != skarn_track_bit) ++first;
      // The opened track's bit sits at kSkarnFirstTrackBit shifted by first, and track numbers
      // here count from 1, so the next to try is first + 2; e.g. first = 1 tries 3 to 7, and no
      // match (first = 7) tries none.
      for (uint32_t number = first + 2; number <= kSkarnTracks; ++number) further.arguments.push_back(number);
      further.stop_at_first_missing = false;
      break;
    }
    case SFILE_ZERVA:
    case SFILE_AVI:
    case SFILE_QUICKTIME:
    case SFILE_DIRECTSHOW:
      // Counted from 0 as the movie counts them: track 0 was the first.
      for (uint32_t number = 1; number < kMostSoundTracks; ++number) further.arguments.push_back(number);
      break;
    default:
      // Wave files, raw sound and lists have one track.
      break;
  }
  return further;
}

SoundOutcome read_sound_tracks(const Conversion& conversion, std::vector<PcmTrack>* tracks, std::string* error) {
  tracks->clear();
  const uint32_t asked = conversion.sound.track;
  SoundFile first = open_track(conversion, asked, console_callback());
  if (!first) {
    end_progress_line();
    *error = "the sound of " + conversion.input + " cannot be read (/N converts without it)";
    return SoundOutcome::kFailed;
  }
  tracks->emplace_back();
  SoundOutcome outcome = read_whole(first.get(), asked, &tracks->back(), error);
  // A nonzero /T asks for that one track alone, so no further tracks are searched.
  if (outcome != SoundOutcome::kRead || asked != 0) return outcome;

  const FurtherTracks further = further_tracks(first->source_kind, first->skarn_track_bit);
  // The first reader is closed before any further track is opened.
  first.reset();
  for (uint32_t track : further.arguments) {
    if (tracks->size() >= kMostSoundTracks) break;
    // Asking quietly for a track the input may not have; one it has is opened again with the
    // console's callback, for its progress texts and errors.
    if (!SoundFile(open_track(conversion, track, nullptr))) {
      // Sources numbered without gaps end the search at the first missing track; Skarn sources go
      // on past empty slots.
      if (further.stop_at_first_missing) break;
      continue;
    }
    SoundFile file = open_track(conversion, track, console_callback());
    if (!file) {
      end_progress_line();
      *error = "sound track " + std::to_string(track) + " of " + conversion.input + " cannot be read";
      return SoundOutcome::kFailed;
    }
    tracks->emplace_back();
    outcome = read_whole(file.get(), track, &tracks->back(), error);
    if (outcome != SoundOutcome::kRead) return outcome;
  }
  return SoundOutcome::kRead;
}

}  // namespace vidconv
