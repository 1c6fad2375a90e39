// The QuickTime readers' own arithmetic on any numbers QuickTime may report (sample counts,
// times, scales, durations, the caller's rates), and the hand-out of converted sound over any
// chunk sizes: no overflow, counts at least 1, rates never 0, writes inside the request.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vidkit/input/platform/quicktime/quicktime_rules.h"

namespace {

// Hands out the input as consecutive fixed-size values; once the bytes run out, every take returns
// zero, and a value cut short by the end keeps zero in the bytes not copied.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  template <class T>
  T take() {
    T value{};
    // at_ only grows up to size_, so size_ - at_ never wraps; with 2 bytes left, an int32_t take
    // copies just those 2.
    const size_t n = size_ - at_ < sizeof value ? size_ - at_ : sizeof value;
    std::memcpy(&value, data_ + at_, n);
    at_ += n;
    return value;
  }
  bool empty() const { return at_ >= size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

class FuzzChunks final : public vidkit::quicktime::SoundChunks {
 public:
  explicit FuzzChunks(Reader& reader) : reader_(reader) {}
  // Shares the reader with the delivery loop, so chunk lengths (0 to 96 bytes of 0x11, one input
  // byte each) interleave with the capacities, and the chunks end when the input does.
  bool next_chunk(std::vector<uint8_t>& chunk) override {
    if (reader_.empty()) return false;
    chunk.assign(reader_.take<uint8_t>() % 97, 0x11);
    return true;
  }

 private:
  Reader& reader_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vidkit::quicktime;
  Reader in(data, size);
  const int32_t samples = in.take<int32_t>();
  const int32_t next = in.take<int32_t>() % 4 - 1;  // -1, 0, 1, 2 and below
  const int32_t duration = in.take<int32_t>();
  const int32_t scale = in.take<int32_t>();
  const int32_t numerator = in.take<int32_t>();
  const int32_t denominator = in.take<int32_t>();
  const FrameTiming timing = movie_frame_timing(samples, next, duration, scale, numerator, denominator);
  if (timing.frame_count == 0 || timing.rate_numerator == 0 || timing.rate_denominator == 0) __builtin_trap();
  const uint32_t frame = in.take<uint32_t>();
  if (frame_target_time(frame, duration, timing.frame_count) < 0) __builtin_trap();
  // The language leaves the order of the three takes open, so which bytes feed which argument
  // depends on the compiler; six bytes are used either way.
  sound_length_bytes(in.take<int32_t>(), in.take<uint8_t>() % 3, in.take<uint8_t>() % 17);
  milliseconds_to_media_time(in.take<uint32_t>(), in.take<int32_t>());

  PendingSound pending;
  FuzzChunks chunks(in);
  // One byte past the largest capacity, 64, so the guard byte at destination[capacity] always
  // exists; a capacity of 0 puts it at index 0.
  std::vector<uint8_t> destination(64 + 1);
  while (!in.empty()) {
    const uint32_t capacity = in.take<uint8_t>() % 65;
    destination[capacity] = 0xEE;
    const uint32_t written = deliver_sound(pending, chunks, destination.data(), capacity, 0x80);
    if (written > capacity || destination[capacity] != 0xEE) __builtin_trap();
  }
  return 0;
}
