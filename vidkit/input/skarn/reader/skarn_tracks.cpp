// The current frame's sound of one track: plain samples, Skarn sound coding through the shared
// work area, or Zerva sound coding through the track's own audio decoder.
#include <cstring>
#include <mutex>

#include "decoder/audio/audio_decoder.h"
#include "vidkit/input/skarn/reader/skarn_reader_internal.h"
#include "vidkit/input/skarn/sound_part.h"
#include "vidkit/vidkit.h"

namespace vidkit::skarn {
namespace {

// One work area for every open movie: allocated on first use, released by any close.
std::mutex work_area_lock;
void* work_area = nullptr;

// An unpacked size word this large is never a count.
constexpr uint32_t kUnpackedSizeLimit = 0x80000000u;

uint32_t refuse_oversized(SkarnMovie& movie) {
  movie.track_overflow = 1;
  return 0;
}

uint32_t decode_zerva(SkarnMovie& movie, uint32_t track, const uint8_t* stream, uint32_t stream_bytes,
                      uint32_t unpacked, uint8_t* destination, uint32_t capacity) {
  const uint32_t descriptor = movie.header.track_descriptors[track];
  zerva::AudioDecoder*& decoder = movie.audio_decoders[track];
  if (!decoder) {
    decoder = zerva::audio_decoder_create(descriptor & kSkarnTrackRateMask, descriptor & kSkarnTrackStereo ? 2 : 1,
                                          descriptor & kSkarnTrackZervaAlternative);
    if (!decoder) return 0;
  }
  // Whole blocks until the count is reached: the last block may go past it.
  int64_t remaining = unpacked;
  uint32_t written = 0;
  uint32_t offset = 0;
  while (remaining > 0) {
    zerva::AudioBlockOutput block = zerva::audio_decode_block(decoder, stream + offset, stream_bytes - offset);
    if (block.bytes > capacity - written) return refuse_oversized(movie);
    std::memcpy(destination + written, block.samples, block.bytes);
    written += block.bytes;
    remaining -= block.bytes;
    offset = block.consumed < stream_bytes - offset ? offset + static_cast<uint32_t>(block.consumed) : stream_bytes;
  }
  return written;
}

uint32_t decode_skarn(const uint8_t* stream, uint32_t stream_bytes, uint32_t unpacked, uint8_t* destination) {
  std::lock_guard<std::mutex> hold(work_area_lock);
  if (!work_area) work_area = utilmalloc(kSoundWorkspaceBytes);
  if (!work_area) return 0;
  // A part without sound, or one whose trees cannot be read, writes nothing: its U bytes are
  // what the destination held.
  decode_sound_part(stream, stream_bytes, unpacked, work_area, destination);
  return unpacked;
}

}  // namespace

void release_sound_work_area() {
  std::lock_guard<std::mutex> hold(work_area_lock);
  utilfree(work_area);
  work_area = nullptr;
}

uint32_t SkarnReadTrack(SkarnMovie* movie, uint32_t track_mask, uint8_t* destination, uint32_t capacity) {
  if (!movie || movie->read_error) return 0;
  uint32_t tracks = (track_mask / kSkarnTrackBit) & ((1u << kSkarnTracks) - 1);
  if (!tracks) return 0;
  uint32_t track = 0;
  while (!(tracks & (1u << track))) ++track;
  const uint8_t* part = movie->audio_parts[track];
  if (!part) return 0;
  const uint32_t length = movie->audio_part_sizes[track];
  const uint32_t descriptor = movie->header.track_descriptors[track];

  if (!(descriptor & kSkarnTrackCompressed)) {
    if (length - 4 > capacity) return refuse_oversized(*movie);
    if (length > 4) std::memcpy(destination, part + 4, length - 4);
    return length - 4;
  }
  if (length < 8) return 0;  // no room for the unpacked size
  const uint32_t unpacked = load_le32(part + 4);
  if (unpacked == 0 || unpacked >= kUnpackedSizeLimit) return 0;
  if (unpacked > capacity) return refuse_oversized(*movie);
  if (descriptor & (kSkarnTrackZerva | kSkarnTrackZervaAlternative))
    return decode_zerva(*movie, track, part + 8, length - 8, unpacked, destination, capacity);
  return decode_skarn(part + 8, length - 8, unpacked, destination);
}

}  // namespace vidkit::skarn
