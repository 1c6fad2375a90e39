// Input: byte 0 picks the major type, byte 1 the subtype, byte 2 the format type (each from the
// known identifiers or the next 16 input bytes), bytes 3-4 the format block's length; the block
// follows, and the rest is cut into samples (two length bytes each) for the frame fetch and the
// sound hand-over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "vidkit/input/platform/media_types/frame_fetcher.h"
#include "vidkit/input/platform/media_types/sound_pump.h"

namespace {

using namespace vidkit::media;

// A read cursor over the fuzz bytes. byte() answers 0 once the input is used up, so later picks
// and lengths read as zero instead of failing. Because at only grows through byte() or a clamped
// take(), it never passes size.
struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t byte() { return at < size ? data[at++] : 0; }
  // Hands out at most n bytes and reports in got how many there really were. With 10 bytes left,
  // take(16) gives got 10, and at reaches size.
  const uint8_t* take(size_t n, size_t* got) {
    *got = n < size - at ? n : size - at;
    const uint8_t* p = data + at;
    at += *got;
    return p;
  }
};

// A choice byte below count picks a known identifier and uses no further input. Any other value
// copies up to the next 16 bytes over g, and only got of them when the input runs short.
Guid pick(Input& in, const Guid* const* known, size_t count) {
  const uint8_t choice = in.byte();
  if (choice < count) return *known[choice];
  Guid g;
  size_t got;
  const uint8_t* p = in.take(16, &got);
  std::memcpy(g.bytes, p, got);
  return g;
}

// Serves the frame fetcher and the sound pump from the same remaining bytes. Each sample is a
// flags byte, a little-endian 16-bit length, then up to that many bytes. The Input is held by
// value, so each feed keeps its own cursor.
class CutFeed final : public SampleFeed, public SoundFeed {
 public:
  // start_ is where the samples begin, so that rewind, seek and restart all replay from the first
  // sample.
  CutFeed(Input in, const MediaTypeView& type) : in_(in), start_(in.at), type_(type) {}
  bool next_sample(FeedSample* s) override {
    // The stream ends only when the bytes do. A final sample may be shorter than its stated
    // length.
    if (in_.at >= in_.size) return false;
    const uint8_t flags = in_.byte();
    const size_t length = size_t(in_.byte()) | size_t(in_.byte()) << 8;
    size_t got;
    s->data = in_.take(length, &got);
    s->length = uint32_t(got);
    s->has_time = flags & 1;
    // Bit 0 marks a time stamp, bit 1 a format change, and bits 2 to 7 give the start in steps of
    // 300000. Flags 0x0D give has_time, start 900000 and stop 1200000.
    s->start = int64_t(flags >> 2) * 300000;
    s->stop = s->start + 300000;
    s->format_changed = flags & 2;
    return true;
  }
  bool current_picture_format(PictureFormat* format) override { return read_picture_format(type_, format); }
  // Every seek target replays from the first sample.
  bool seek(int64_t) override { return rewind(); }
  bool restart() override { return rewind(); }
  bool rewind() override {
    in_.at = start_;
    return true;
  }

 private:
  Input in_;
  size_t start_;
  MediaTypeView type_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The counts passed to pick below (2, 9 and 5) must match the lengths of these tables.
  static const Guid* const majors[] = {&kMajorVideo, &kMajorAudio};
  static const Guid* const subtypes[] = {&kSubtypeRgb1,  &kSubtypeRgb4,  &kSubtypeRgb8,   &kSubtypeRgb565, &kSubtypeRgb555,
                                         &kSubtypeRgb24, &kSubtypeRgb32, &kSubtypeArgb32, &kSubtypePcm};
  static const Guid* const formats[] = {&kFormatVideoInfo, &kFormatVideoInfo2, &kFormatMpegVideo, &kFormatMpeg2Video,
                                        &kFormatWaveFormatEx};
  Input in{data, size};
  MediaTypeView type;
  // The order matters, because each pick uses a choice byte and possibly 16 more.
  type.major_type = pick(in, majors, 2);
  type.subtype = pick(in, subtypes, 9);
  type.format_type = pick(in, formats, 5);
  // Little-endian, so block lengths range from 0 to 65535.
  const size_t block_length = size_t(in.byte()) | size_t(in.byte()) << 8;
  size_t got;
  // The block in a buffer of exactly its length, so that any read past it is seen.
  const uint8_t* block = in.take(block_length, &got);
  std::vector<uint8_t> owned(block, block + got);
  // An empty block gives a null format with size 0.
  type.format = owned.empty() ? nullptr : owned.data();
  type.format_size = owned.size();

  (void)read_average_frame_time(type);
  (void)entry_accepts(type, type);
  (void)offered_type(type);
  PictureFormat picture;
  // Images larger than 4 MiB are skipped, which keeps each run's frame buffers small.
  if (read_picture_format(type, &picture) && picture.image_bytes <= (1u << 22)) {
    CutFeed feed(in, type);
    FrameFetcher fetcher;
    if (fetcher.start(&feed, picture)) {
      const MovieTiming timing = movie_timing(picture.average_frame_time, 3000000, -1);
      // Targets are asked for out of order, with repeats and earlier frames after later ones.
      for (uint32_t k : {0u, 1u, 3u, 2u, 0u, 7u}) {
        if (fetcher.fetch(frame_target_time(k, timing)) == FrameFetcher::Fetch::kFailed) break;
        // Reading the last byte of the claimed image size through a volatile makes a pixel buffer
        // shorter than format().image_bytes show up. This happens only after a fetch that did not
        // fail.
        volatile uint8_t last = fetcher.pixels()[fetcher.format().image_bytes - 1];
        (void)last;
      }
    }
  }
  // This runs whether or not the picture path ran, on a fresh feed starting at the same samples.
  SoundFormat sound;
  if (read_sound_format(type, &sound)) {
    CutFeed feed(in, type);
    SoundPump pump;
    pump.start(&feed, sound_length(sound.channels, sound.bits, sound.rate, 1000000));
    uint8_t buffer[1024];
    // Drains the pump until a read answers zero or less.
    while (pump.read(buffer, sizeof buffer) > 0) {
    }
  }
  return 0;
}
