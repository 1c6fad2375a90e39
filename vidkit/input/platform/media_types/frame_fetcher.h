// The picture side of a platform movie reader: fetching frame k from a stream of timed samples
// (seeking back or restarting when k lies before the last request), one look-ahead sample kept
// as a copy, the picture buffer grown for format changes, the last picture kept at the end of the
// stream. The platform part only supplies the samples, the current format and the seeks.
#pragma once

#include <cstdint>
#include <vector>

#include "vidkit/input/platform/media_types/frame_timing.h"
#include "vidkit/input/platform/media_types/media_types.h"

namespace vidkit::media {

// One delivered sample: its bytes stay valid until the next call to the feed.
struct FeedSample {
  const uint8_t* data = nullptr;
  uint32_t length = 0;
  bool has_time = false;
  int64_t start = 0;  // media time, 100 ns units
  int64_t stop = 0;
  bool format_changed = false;  // the connection's type changed before this sample
};

class SampleFeed {
 public:
  virtual ~SampleFeed() = default;
  // The next sample in stream order; false at the end of the stream.
  virtual bool next_sample(FeedSample* sample) = 0;
  // The connection's current type, read after a sample reported a change.
  virtual bool current_picture_format(PictureFormat* format) = 0;
  // Moves the stream so that the next sample is the one at `time`; false when it cannot.
  virtual bool seek(int64_t time) = 0;
  // Back to the start of the stream; false when the stream is lost.
  virtual bool restart() = 0;
};

// 5-6-5 pixels to 5-5-5 (green loses its lowest bit), `count` pixels.
void convert_565_to_555(const uint8_t* source, uint8_t* destination, uint32_t count);

class FrameFetcher {
 public:
  enum class Fetch { kDelivered, kEnded, kFailed };

  // The format of the connection at open: the picture starts black in it.
  bool start(SampleFeed* feed, const PictureFormat& format);
  // Frame at `target` (100 ns units). kEnded: the stream had nothing more; the picture is the
  // last one. kFailed: the stream could not be moved back.
  Fetch fetch(int64_t target);

  const PictureFormat& format() const { return format_; }
  const uint8_t* pixels() const { return picture_.data(); }
  bool format_changed() const { return format_changed_; }  // by the last fetch

 private:
  bool pull_look_ahead();
  bool copy_sample(const FeedSample& sample, const PictureFormat& format, std::vector<uint8_t>* into);

  SampleFeed* feed_ = nullptr;
  PictureFormat format_;
  std::vector<uint8_t> picture_;
  bool format_changed_ = false;

  bool have_look_ahead_ = false;
  FeedSample look_ahead_;       // times of the copied sample
  PictureFormat look_ahead_format_;
  std::vector<uint8_t> look_ahead_pixels_;
  bool look_ahead_format_changed_ = false;
  bool pending_change_ = false;  // a change reported on a sample that was skipped

  bool ended_ = false;
  bool requested_before_ = false;
  int64_t previous_target_ = 0;
  bool have_picture_ = false;
};

}  // namespace vidkit::media
