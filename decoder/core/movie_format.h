// The Zerva movie container: a 44-byte header, three per-track tables, the frame index and the
// frame packets. All values are little-endian; every offset counts from the movie's first byte.
// The constants here are shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zerva {

constexpr uint32_t kHeaderSize = 44;
constexpr char kSignature[3] = {'Z', 'R', 'V'};
constexpr char kVersionLetters[] = "fghi";

// Movie flags.
constexpr uint32_t kMovieGrey = 0x00020000;        // luma only
constexpr uint32_t kMovieAlpha = 0x00100000;       // video packets carry an alpha section
constexpr uint32_t kScalingModeMask = 0x70000000;  // default scaling mode, 0 = none, 1-6
constexpr int kScalingModeShift = 28;

// Track format word.
constexpr uint32_t kTrackRateMask = 0x0000FFFF;
constexpr uint32_t kTrackAlternative = 0x10000000;
constexpr uint32_t kTrackStereo = 0x20000000;
constexpr uint32_t kTrack16Bit = 0x40000000;
constexpr uint32_t kTrackStandard = 0x80000000;
constexpr bool track_playable(uint32_t format) {
  return (format & (kTrackStandard | kTrackAlternative)) != 0;
}

// Index entries: the offset of a frame's packet, bit 0 marking a key frame.
constexpr uint32_t kIndexKeyFrame = 1;
constexpr uint32_t index_offset(uint32_t entry) { return entry & ~kIndexKeyFrame; }

// Version bits the open movie adds to its open flags.
constexpr uint32_t kOpenNoLumaLength = 0x00008000;     // versions f, g, h
constexpr uint32_t kOpenColourBlueFirst = 0x00010000;  // versions f, g

inline uint32_t load_le32(const void* at) {
  const auto* b = static_cast<const uint8_t*>(at);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

inline void store_le32(void* at, uint32_t value) {
  auto* b = static_cast<uint8_t*>(at);
  b[0] = static_cast<uint8_t>(value);
  b[1] = static_cast<uint8_t>(value >> 8);
  b[2] = static_cast<uint8_t>(value >> 16);
  b[3] = static_cast<uint8_t>(value >> 24);
}

struct MovieHeader {
  char version;  // 'f', 'g', 'h' or 'i'
  uint32_t size_less_8;
  uint32_t frame_count;
  uint32_t largest_frame;
  uint32_t index_count;  // entries less one
  uint32_t width;
  uint32_t height;
  uint32_t rate_numerator;
  uint32_t rate_denominator;
  uint32_t movie_flags;
  uint32_t track_count;

  uint64_t movie_length() const { return uint64_t{size_less_8} + 8; }
  uint64_t tables_offset() const { return kHeaderSize; }
  uint64_t index_offset() const { return kHeaderSize + 12 * uint64_t{track_count}; }
  uint64_t index_entries() const { return uint64_t{index_count} + 1; }
  uint64_t index_end() const { return index_offset() + 4 * index_entries(); }
  uint32_t version_flags() const;
};

// What the header check found, in the order the checks are made.
enum class HeaderStatus {
  Ok,
  NotZerva,   // "Not a Zerva file."
  NoFrames,   // "The file doesn't contain any compressed frames yet."
  BadHeader,  // "Error reading Zerva header."
};

const char* header_status_text(HeaderStatus status);

// Reads and checks the first length bytes of a movie (fewer than 44 is not a movie). Beyond the
// signature, version and frame count, a header is bad when a rate term is 0, when the index has
// fewer entries than frames, or when the tables and index do not fit inside the movie.
HeaderStatus parse_header(const void* bytes, size_t length, MovieHeader* header);

// Writes a header's 44 bytes; the writer's mirror of parse_header.
void write_header(const MovieHeader& header, void* bytes);

// The three track tables and the index, as laid out in the file (little-endian words).
struct MovieTables {
  const uint8_t* sound_need;   // N words
  const uint8_t* track_format; // N words
  const uint8_t* track_id;     // N words
  const uint8_t* index;        // index count + 1 words

  uint32_t sound_need_of(uint32_t track) const { return load_le32(sound_need + 4 * track); }
  uint32_t format_of(uint32_t track) const { return load_le32(track_format + 4 * track); }
  uint32_t id_of(uint32_t track) const { return load_le32(track_id + 4 * track); }
  uint32_t entry(uint32_t k) const { return load_le32(index + 4 * uint64_t{k}); }
  bool key_frame(uint32_t frame) const { return entry(frame - 1) & kIndexKeyFrame; }
  uint32_t frame_start(uint32_t frame) const { return index_offset(entry(frame - 1)); }
  uint32_t frame_size(uint32_t frame) const {
    return index_offset(entry(frame)) - index_offset(entry(frame - 1));
  }
};

// Points the tables into a buffer holding them back to back, starting with the first table.
MovieTables tables_at(const MovieHeader& header, const void* tables);

// The index must not contradict the header: offsets of frames 1 .. frame count + 1 never
// decrease, the end entry lies inside the movie, and no frame is longer than the largest-frame
// field (the frame buffer holds exactly that many bytes).
bool index_consistent(const MovieHeader& header, const MovieTables& tables);

struct MovieDerived {
  uint32_t rounded_rate;
  uint32_t peak_data_rate;
  uint32_t peak_start_frame;
  bool all_key_frames;
  uint32_t first_frame_offset;
  uint32_t frame_data_size;  // for average rates
  uint32_t preload_size;     // bytes from the first frame to the end of the movie
};

uint32_t rounded_rate(uint32_t numerator, uint32_t denominator);
MovieDerived derive_values(const MovieHeader& header, const MovieTables& tables);

}  // namespace zerva
