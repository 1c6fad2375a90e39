/*
 * Turns a feed of timed picture samples into the picture for a requested time. fetch moves the
 * feed back by a seek or a restart when the target goes backwards. It then takes every look-ahead
 * sample starting no later than the target plus kLookAheadUnits, and the last one taken is the
 * picture. pull_look_ahead copies one sample ahead into its own buffer along with the format it
 * was stored in, and copy_sample does that copying, turning 5-6-5 pixels into 5-5-5. start must
 * come first, since it sets the feed and the black starting picture.
 */
#include "vidkit/input/platform/media_types/frame_fetcher.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace vidkit::media {

void convert_565_to_555(const uint8_t* source, uint8_t* destination, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // Each pixel is a little-endian 16-bit word.
    const uint16_t pixel = uint16_t(source[2 * i] | source[2 * i + 1] << 8);
    // Red and green move down one bit and the mask drops green's lowest bit, while blue stays.
    // White 0xFFFF gives 0x7FFF, and pure green 0x07E0 gives 0x03E0.
    const uint16_t converted = uint16_t(((pixel >> 1) & 0x7FE0) | (pixel & 0x001F));
    destination[2 * i] = uint8_t(converted);
    destination[2 * i + 1] = uint8_t(converted >> 8);
  }
}

bool FrameFetcher::start(SampleFeed* feed, const PictureFormat& format) {
  feed_ = feed;
  format_ = format;
  try {
    // The starting picture is image_bytes of zeros. An allocation failure fails the start, with
    // the feed and format already set.
    picture_.assign(format.image_bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Copies what fits of the sample; a short sample leaves the rest of the picture black.
bool FrameFetcher::copy_sample(const FeedSample& sample, const PictureFormat& format, std::vector<uint8_t>* into) {
  try {
    into->resize(format.image_bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Example: a 7-byte sample for a 10-byte 5-6-5 picture converts 3 pixels and zeroes byte 6,
  // which holds only half a pixel. The fill below then zeroes bytes 7 to 9.
  const uint32_t copied = std::min(sample.length, format.image_bytes);
  if (format.layout == PixelLayout::kRgb565) {
    convert_565_to_555(sample.data, into->data(), copied / 2);
    if (copied & 1) (*into)[copied - 1] = 0;
  } else if (copied > 0) {
    std::memcpy(into->data(), sample.data, copied);
  }
  std::fill(into->begin() + copied, into->end(), uint8_t{0});
  return true;
}

bool FrameFetcher::pull_look_ahead() {
  FeedSample sample;
  while (true) {
    if (!feed_->next_sample(&sample)) return false;
    pending_change_ = pending_change_ || sample.format_changed;
    // Empty samples are skipped, but a format change they report stays in pending_change_ for the
    // next sample that has bytes.
    if (sample.length == 0 || sample.data == nullptr) continue;
    // Pulled only when no look-ahead is held, so the stream's newest format is the picture's
    // unless the connection changed since.
    PictureFormat format = format_;
    if (pending_change_) {
      PictureFormat changed;
      // If the current format cannot be read, the sample is copied in the format last known.
      if (feed_->current_picture_format(&changed)) format = changed;
    }
    if (!copy_sample(sample, format, &look_ahead_pixels_)) return false;
    look_ahead_ = sample;
    // The feed's bytes are valid only until its next call, so only the times are kept here; the
    // pixels live in look_ahead_pixels_.
    look_ahead_.data = nullptr;
    look_ahead_format_ = format;
    // The change reaches format_ only when fetch takes this sample.
    look_ahead_format_changed_ = pending_change_;
    pending_change_ = false;
    have_look_ahead_ = true;
    return true;
  }
}

FrameFetcher::Fetch FrameFetcher::fetch(int64_t target) {
  format_changed_ = false;
  // Before any picture has been taken, the first sample is taken whatever its time.
  bool must_take = !have_picture_;
  if (requested_before_ && target < previous_target_) {
    // Across a seek the stream may return to an earlier format without saying so: the format is
    // read again with the first sample.
    pending_change_ = true;
    have_look_ahead_ = false;
    look_ahead_format_changed_ = false;
    // Target 0 always restarts the stream. A failed seek falls back to a restart, and only a
    // failed restart fails the fetch.
    if (target == 0 || !feed_->seek(target)) {
      if (!feed_->restart()) return Fetch::kFailed;
    }
    ended_ = false;
    must_take = true;
  }
  requested_before_ = true;
  previous_target_ = target;

  bool taken = false;
  while (true) {
    if (!have_look_ahead_) {
      // A failed copy also ends the stream here, so the picture stays the last one taken.
      if (ended_ || !pull_look_ahead()) {
        ended_ = true;
        break;
      }
    }
    const bool first_required = must_take && !taken;
    // A sample without a time never stops the loop. Example: target 333667 with samples at 0,
    // 333667 and 667333 takes the first two. The third is kept as look-ahead because it starts
    // more than 5000 units after the target.
    if (!first_required && look_ahead_.has_time && look_ahead_.start > target + kLookAheadUnits) break;
    // Swapping instead of copying reuses the old picture buffer for the next look-ahead.
    std::swap(picture_, look_ahead_pixels_);
    if (look_ahead_format_changed_) {
      format_ = look_ahead_format_;
      format_changed_ = true;
      look_ahead_format_changed_ = false;
    }
    have_look_ahead_ = false;
    have_picture_ = true;
    taken = true;
  }
  // kEnded is returned only when nothing new was taken; a sample taken before the end still counts
  // as delivered.
  if (!taken && ended_) return Fetch::kEnded;
  return Fetch::kDelivered;
}

}  // namespace vidkit::media
