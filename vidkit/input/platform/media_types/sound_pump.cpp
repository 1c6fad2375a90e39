/*
 * Hands out PCM bytes from a SoundFeed in order, stopping at the length given to start. Bytes left
 * over in a partly used sample are served by later reads before the feed is called again. rewind
 * restarts the feed and restores the full length.
 */
#include "vidkit/input/platform/media_types/sound_pump.h"

#include <algorithm>
#include <cstring>

namespace vidkit::media {

uint32_t SoundPump::read(uint8_t* destination, uint32_t bytes) {
  uint32_t delivered = 0;
  while (delivered < bytes && remaining_ > 0 && !ended_) {
    // A sample with no data, or one fully used, is replaced; an empty sample just loops on to the
    // next one.
    if (used_ >= current_.length || current_.data == nullptr) {
      current_ = FeedSample{};
      used_ = 0;
      if (!feed_->next_sample(&current_)) {
        current_ = FeedSample{};
        // ended_ stays set until a rewind succeeds, so later reads return 0.
        ended_ = true;
        break;
      }
      continue;
    }
    const uint64_t wanted = std::min<uint64_t>(bytes - delivered, remaining_);
    const uint32_t count = uint32_t(std::min<uint64_t>(wanted, current_.length - used_));
    std::memcpy(destination + delivered, current_.data + used_, count);
    used_ += count;
    delivered += count;
    remaining_ -= count;
  }
  return delivered;
}

bool SoundPump::rewind() {
  current_ = FeedSample{};
  used_ = 0;
  remaining_ = length_;
  ended_ = !feed_->rewind();
  return !ended_;
}

}  // namespace vidkit::media
