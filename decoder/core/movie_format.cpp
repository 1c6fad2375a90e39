/*
 * Reads, checks and writes the movie header, points at the track tables and index in a buffer,
 * checks the index against the header, and derives rates and sizes. parse_header comes first,
 * because tables_at, index_consistent and derive_values all work from its header.
 */
#include "decoder/core/movie_format.h"

namespace zerva {

// Versions f and g get both compatibility bits, h only the luma-length bit, and i neither.
uint32_t MovieHeader::version_flags() const {
  switch (version) {
    case 'f':
    case 'g': return kOpenNoLumaLength | kOpenColourBlueFirst;
    case 'h': return kOpenNoLumaLength;
    default: return 0;
  }
}

const char* header_status_text(HeaderStatus status) {
  switch (status) {
    case HeaderStatus::Ok: return "";
    case HeaderStatus::NotZerva: return "Not a Zerva file.";
    case HeaderStatus::NoFrames: return "The file doesn't contain any compressed frames yet.";
    case HeaderStatus::BadHeader: return "Error reading Zerva header.";
  }
  return "";
}

HeaderStatus parse_header(const void* bytes, size_t length, MovieHeader* header) {
  const auto* b = static_cast<const uint8_t*>(bytes);
  if (length < kHeaderSize || std::memcmp(b, kSignature, 3) != 0) return HeaderStatus::NotZerva;
  char version = static_cast<char>(b[3]);
  if (version != 'f' && version != 'g' && version != 'h' && version != 'i')
    return HeaderStatus::NotZerva;
  MovieHeader h;
  h.version = version;
  h.size_less_8 = load_le32(b + 4);
  h.frame_count = load_le32(b + 8);
  h.largest_frame = load_le32(b + 12);
  h.index_count = load_le32(b + 16);
  h.width = load_le32(b + 20);
  h.height = load_le32(b + 24);
  h.rate_numerator = load_le32(b + 28);
  h.rate_denominator = load_le32(b + 32);
  h.movie_flags = load_le32(b + 36);
  h.track_count = load_le32(b + 40);
  *header = h;
  // *header already holds the fields, so a caller gets them even for NoFrames or BadHeader.
  if (h.frame_count == 0) return HeaderStatus::NoFrames;
  if (h.rate_numerator == 0 || h.rate_denominator == 0) return HeaderStatus::BadHeader;
  if (h.index_count < h.frame_count) return HeaderStatus::BadHeader;
  // Both sides are 64-bit, so a huge track or index count cannot wrap past the check.
  if (h.index_end() > h.movie_length()) return HeaderStatus::BadHeader;
  return HeaderStatus::Ok;
}

void write_header(const MovieHeader& h, void* bytes) {
  auto* b = static_cast<uint8_t*>(bytes);
  std::memcpy(b, kSignature, 3);
  b[3] = static_cast<uint8_t>(h.version);
  const uint32_t fields[10] = {h.size_less_8, h.frame_count, h.largest_frame, h.index_count,
                               h.width, h.height, h.rate_numerator, h.rate_denominator,
                               h.movie_flags, h.track_count};
  for (int i = 0; i < 10; ++i) store_le32(b + 4 + 4 * i, fields[i]);
}

MovieTables tables_at(const MovieHeader& header, const void* tables) {
  const auto* t = static_cast<const uint8_t*>(tables);
  size_t n = header.track_count;
  // Each table is track_count words, back to back, and the index follows the third.
  return MovieTables{t, t + 4 * n, t + 8 * n, t + 12 * n};
}

bool index_consistent(const MovieHeader& header, const MovieTables& tables) {
  uint32_t previous = index_offset(tables.entry(0));
  // k reaches frame_count because that entry marks the end of the last frame; the key-frame bit is
  // stripped before comparing.
  for (uint32_t k = 1; k <= header.frame_count; ++k) {
    uint32_t offset = index_offset(tables.entry(k));
    if (offset < previous || offset - previous > header.largest_frame) return false;
    previous = offset;
  }
  return previous <= header.movie_length();
}

// Rounds to the nearest whole number, so 30000/1001 gives (30000 + 500) / 1001 = 30. A result of 0
// becomes 1 so it can serve as a window and divisor; the denominator must be nonzero, which
// parse_header checks.
uint32_t rounded_rate(uint32_t numerator, uint32_t denominator) {
  uint64_t rate = (uint64_t{numerator} + denominator / 2) / denominator;
  return rate ? static_cast<uint32_t>(rate) : 1;
}

MovieDerived derive_values(const MovieHeader& header, const MovieTables& tables) {
  MovieDerived d{};
  d.rounded_rate = rounded_rate(header.rate_numerator, header.rate_denominator);
  uint32_t frames = header.frame_count;
  uint32_t window = d.rounded_rate;

  // The busiest one-second window; raw entries, flag bits included.
  int64_t peak = 0;
  if (frames > window) {
    for (uint32_t i = 0; i + window + 1 <= frames; ++i) {
      int64_t bytes = int64_t{tables.entry(i + window)} - int64_t{tables.entry(i)};
      if (bytes > peak) {
        peak = bytes;
        d.peak_start_frame = i;
      }
    }
  }
  // With no full window, the whole span is averaged and scaled to one window. Example: 10 frames
  // at rate 25 spanning 50000 bytes give 50000 * 25 / 10 = 125000.
  if (peak == 0) {
    int64_t span = int64_t{tables.entry(frames)} - int64_t{tables.entry(0)};
    peak = span > 0 ? span * window / frames : 0;
    d.peak_start_frame = 0;
  }
  d.peak_data_rate = peak > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(peak);

  d.all_key_frames = true;
  for (uint32_t k = 0; k < frames && d.all_key_frames; ++k)
    d.all_key_frames = tables.entry(k) & kIndexKeyFrame;

  d.first_frame_offset = index_offset(tables.entry(0));
  // Clamped at 0 when the first frame lies past the size field.
  d.frame_data_size = header.size_less_8 >= d.first_frame_offset
                          ? header.size_less_8 - d.first_frame_offset : 0;
  uint64_t preload = header.movie_length() - d.first_frame_offset;
  d.preload_size = preload > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(preload);
  return d;
}

}  // namespace zerva
