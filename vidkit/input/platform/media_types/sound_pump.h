// The sound side of a platform movie reader: sample bytes handed over in order, cut at the
// sound's length, rewound by restarting the stream.
#pragma once

#include <cstdint>

#include "vidkit/input/platform/media_types/frame_fetcher.h"

namespace vidkit::media {

class SoundFeed {
 public:
  virtual ~SoundFeed() = default;
  virtual bool next_sample(FeedSample* sample) = 0;  // false at the end of the stream
  virtual bool rewind() = 0;                          // back to the start; false when lost
};

class SoundPump {
 public:
  void start(SoundFeed* feed, uint64_t length) {
    feed_ = feed;
    length_ = length;
    remaining_ = length;
  }
  // Up to `bytes` of sound, never more than what is left of the length; 0 at the end.
  uint32_t read(uint8_t* destination, uint32_t bytes);
  bool rewind();

 private:
  SoundFeed* feed_ = nullptr;
  uint64_t length_ = 0;
  uint64_t remaining_ = 0;
  FeedSample current_;
  uint32_t used_ = 0;  // bytes of the current sample already delivered
  bool ended_ = false;
};

}  // namespace vidkit::media
