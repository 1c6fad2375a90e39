// Reading a track's sound frame by frame, beside playback: the caller gets each frame's decoded
// sound of one track of the file.
#include <algorithm>

#include "decoder/audio/audio_decoder.h"
#include "decoder/core/open_movie.h"

using namespace zerva;

extern "C" {

// Refuses a null movie, an out-of-range track or an unplayable format. The buffer size is the
// track's sound need rounded up to a multiple of 4, halved for 8-bit output and capped at
// UINT32_MAX. For example, a need of 1001 gives 1004, or 502 for 8-bit.
ZervaTrackReader* ZervaOpenTrack(ZervaMovie* movie, uint32_t track) {
  if (!movie) return nullptr;
  OpenMovie* m = open_movie_of(movie);
  if (track >= m->header.track_count) return nullptr;
  uint32_t format = m->tables.format_of(track);
  if (!track_playable(format)) return nullptr;
  auto* reader = static_cast<ZervaTrackReader*>(allocate(sizeof(ZervaTrackReader)));
  if (!reader) return nullptr;
  uint32_t channels = format & kTrackStereo ? 2 : 1;
  // The alternative decoder is used only when the alternative bit is set without the standard bit.
  bool alternative = (format & kTrackAlternative) && !(format & kTrackStandard);
  AudioDecoder* decoder = audio_decoder_create(format & kTrackRateMask, channels, alternative);
  // The reader is released here, so a failed open leaves no allocation.
  if (!decoder) {
    release(reader);
    return nullptr;
  }
  uint32_t bits = format & kTrack16Bit ? 16 : 8;
  uint64_t size = (uint64_t{m->tables.sound_need_of(track)} + 3) & ~uint64_t{3};
  if (bits == 8) size /= 2;
  *reader = ZervaTrackReader{format & kTrackRateMask, bits, channels,
                             static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)), movie, decoder, track};
  return reader;
}

// Reads the open movie's current frame by stepping over the packets of the earlier tracks. It
// answers 0 on a null argument, a packet that cannot be read or an empty packet. Otherwise it
// answers whatever audio_decode_into answers when decoding into at most buffer_size bytes.
uint32_t ZervaGetTrackData(ZervaTrackReader* reader, void* destination) {
  if (!reader || !destination) return 0;
  OpenMovie* m = open_movie_of(reader->movie);
  const uint8_t* at = m->frame;
  const uint8_t* end = m->frame + m->frame_length;
  for (uint32_t t = 0; t <= reader->track; ++t) {
    AudioPacket packet;
    if (!read_audio_packet(at, end, &packet)) return 0;
    if (t == reader->track) {
      if (packet.empty) return 0;
      return audio_decode_into(static_cast<AudioDecoder*>(reader->audio_decoder), packet.blocks, packet.blocks_size,
                               packet.decoded_bytes, static_cast<uint8_t*>(destination), reader->buffer_size,
                               reader->bits == 8);
    }
    at = packet.next;
  }
  return 0;
}

// The decoder is destroyed first, and the record is cleared before its memory is released.
void ZervaCloseTrack(ZervaTrackReader* reader) {
  if (!reader) return;
  audio_decoder_destroy(static_cast<AudioDecoder*>(reader->audio_decoder));
  *reader = ZervaTrackReader{};
  release(reader);
}

}  // extern "C"
