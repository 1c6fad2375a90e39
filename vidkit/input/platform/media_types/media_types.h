// Media types as the platform's media framework describes a connection, mirrored in plain
// structs (identifiers as the 16 bytes they occupy in memory), and their format blocks read
// into picture or sound geometry. Every block is checked against its structure's size before a
// field is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vidkit::media {

// An identifier as it lies in memory: 32-bit, two 16-bit fields little-endian, then 8 bytes.
struct Guid {
  uint8_t bytes[16] = {};

  bool is_null() const;
  friend bool operator==(const Guid& a, const Guid& b) { return std::memcmp(a.bytes, b.bytes, 16) == 0; }
  friend bool operator!=(const Guid& a, const Guid& b) { return !(a == b); }
};

constexpr Guid make_guid(uint32_t d1, uint16_t d2, uint16_t d3, uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3,
                         uint8_t b4, uint8_t b5, uint8_t b6, uint8_t b7) {
  Guid g;
  g.bytes[0] = uint8_t(d1);
  g.bytes[1] = uint8_t(d1 >> 8);
  g.bytes[2] = uint8_t(d1 >> 16);
  g.bytes[3] = uint8_t(d1 >> 24);
  g.bytes[4] = uint8_t(d2);
  g.bytes[5] = uint8_t(d2 >> 8);
  g.bytes[6] = uint8_t(d3);
  g.bytes[7] = uint8_t(d3 >> 8);
  g.bytes[8] = b0;
  g.bytes[9] = b1;
  g.bytes[10] = b2;
  g.bytes[11] = b3;
  g.bytes[12] = b4;
  g.bytes[13] = b5;
  g.bytes[14] = b6;
  g.bytes[15] = b7;
  return g;
}

// Major types, subtypes and format types the readers use.
extern const Guid kMajorVideo;
extern const Guid kMajorAudio;
extern const Guid kSubtypeRgb1;
extern const Guid kSubtypeRgb4;
extern const Guid kSubtypeRgb8;
extern const Guid kSubtypeRgb565;
extern const Guid kSubtypeRgb555;
extern const Guid kSubtypeRgb24;
extern const Guid kSubtypeRgb32;
extern const Guid kSubtypeArgb32;
extern const Guid kSubtypePcm;
extern const Guid kFormatVideoInfo;
extern const Guid kFormatVideoInfo2;
extern const Guid kFormatMpegVideo;
extern const Guid kFormatMpeg2Video;
extern const Guid kFormatWaveFormatEx;

// A media type: the identifiers and the format block it carries (not owned).
struct MediaTypeView {
  Guid major_type;
  Guid subtype;
  Guid format_type;
  const uint8_t* format = nullptr;
  size_t format_size = 0;
};

// Structure sizes of the format blocks, and where the fields lie.
constexpr size_t kVideoInfoSize = 88;        // rectangles, rates, frame time, bitmap header
constexpr size_t kVideoInfo2Size = 112;
constexpr size_t kAverageFrameTimeOffset = 40;  // the same in all four video blocks
constexpr size_t kVideoInfoBitmapOffset = 48;
constexpr size_t kVideoInfoColourTableOffset = kVideoInfoSize;
constexpr size_t kBitmapHeaderSize = 40;
constexpr size_t kWaveFormatSize = 16;       // the PCM wave format; its extended form adds 2 bytes

// The sink's type check: does `entry` of the accepted list take `proposed`? Entries with a null
// major type take nothing; an entry carrying a format block takes only an identical type;
// otherwise major type and subtype must equal the entry's, where an all-zero identifier in the
// entry takes any value, and the format type must equal the entry's exactly.
bool entry_accepts(const MediaTypeView& entry, const MediaTypeView& proposed);

// What the pin offers for an entry: the entry itself, with its format type cleared when it names
// one but carries no block.
MediaTypeView offered_type(const MediaTypeView& entry);

// Picture geometry of a connection.
enum class PixelLayout : uint8_t { kIndexed1, kIndexed4, kIndexed8, kRgb565, kRgb555, kRgb24, kRgb32, kArgb32 };

struct PictureFormat {
  PixelLayout layout = PixelLayout::kRgb24;
  int32_t width = 0;
  int32_t height = 0;         // rows, always positive
  uint32_t bits = 0;          // of the delivered picture: 1, 4, 8, 16 (5-5-5), 24 or 32
  bool bottom_up = true;      // the first stored row is the bottom one
  uint32_t row_bytes = 0;     // stored bytes per row
  uint32_t image_bytes = 0;   // row_bytes x height
  bool has_alpha = false;
  uint8_t palette[256][4] = {};   // blue, green, red, 0; indexed pictures only
  int64_t average_frame_time = 0; // 100 ns units; 0 when the block gives none

  int32_t row_step() const { return bottom_up ? -int32_t(row_bytes) : int32_t(row_bytes); }
};

// The largest picture the readers take (either side), and the largest picture in bytes.
constexpr int32_t kLargestPictureSide = 16384;
constexpr uint32_t kLargestImageBytes = 1u << 30;

// The accepted video subtypes, in order of preference, with their layouts.
struct VideoSubtype {
  const Guid* subtype;
  PixelLayout layout;
  uint32_t bits;
};
extern const VideoSubtype kVideoSubtypes[8];

// A video type (video-info format block, one of the accepted subtypes) into picture geometry.
// The row step comes from the image size when that holds every row, else it is the smallest
// multiple of 4 bytes holding a row. Indexed pictures take their colour table from the block,
// or a grey ramp when it carries none. False for anything else.
bool read_picture_format(const MediaTypeView& type, PictureFormat* format);

// The average frame time of any video format block that carries one (video info, video info 2,
// MPEG-1 and MPEG-2 video); 0 when it gives none.
int64_t read_average_frame_time(const MediaTypeView& type);

struct SoundFormat {
  uint32_t rate = 0;
  uint32_t bits = 0;      // 8 or 16
  uint32_t channels = 0;  // 1 or 2
  uint32_t block_bytes() const { return channels * bits / 8; }
};

// A PCM audio type (wave-format block) of 8 or 16 bits, 1 or 2 channels into its format.
bool read_sound_format(const MediaTypeView& type, SoundFormat* format);

}  // namespace vidkit::media
