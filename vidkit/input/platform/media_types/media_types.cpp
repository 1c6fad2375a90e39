/*
 * Mirrors the media framework's identifiers and reads its format blocks. The identifier constants
 * are built with make_guid in the byte order Guid keeps. entry_accepts and offered_type match and
 * present connection types. read_picture_format, read_average_frame_time and read_sound_format
 * check a block's length before reading its little-endian fields into PictureFormat or
 * SoundFormat. They write their output only when every check passes.
 */
#include "vidkit/input/platform/media_types/media_types.h"

#include <algorithm>

namespace vidkit::media {

namespace {

// The identifiers of the base types: four bytes of code, then this fixed tail.
constexpr Guid fourcc_type(uint32_t code) { return make_guid(code, 0, 0x10, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71); }
// The RGB subtypes differ only in their first 32-bit field.
constexpr Guid rgb_subtype(uint32_t first) {
  return make_guid(first, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
}

// Fields are read byte by byte as little-endian, whatever the host's byte order or alignment.
uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t read32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
int64_t read64(const uint8_t* p) { return int64_t(uint64_t(read32(p)) | uint64_t(read32(p + 4)) << 32); }

}  // namespace

// An identifier counts as null only when all sixteen bytes are zero.
bool Guid::is_null() const {
  for (uint8_t b : bytes)
    if (b) return false;
  return true;
}

const Guid kMajorVideo = fourcc_type(0x73646976);  // 'vids'
const Guid kMajorAudio = fourcc_type(0x73647561);  // 'auds'
const Guid kSubtypeRgb1 = rgb_subtype(0xE436EB78);
const Guid kSubtypeRgb4 = rgb_subtype(0xE436EB79);
const Guid kSubtypeRgb8 = rgb_subtype(0xE436EB7A);
const Guid kSubtypeRgb565 = rgb_subtype(0xE436EB7B);
const Guid kSubtypeRgb555 = rgb_subtype(0xE436EB7C);
const Guid kSubtypeRgb24 = rgb_subtype(0xE436EB7D);
const Guid kSubtypeRgb32 = rgb_subtype(0xE436EB7E);
const Guid kSubtypeArgb32 = make_guid(0x773C9AC0, 0x3274, 0x11D0, 0xB7, 0x24, 0x00, 0xAA, 0x00, 0x6C, 0x1A, 0x01);
const Guid kSubtypePcm = fourcc_type(1);
const Guid kFormatVideoInfo = make_guid(0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
const Guid kFormatVideoInfo2 = make_guid(0xF72A76A0, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
const Guid kFormatMpegVideo = make_guid(0x05589F82, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
const Guid kFormatMpeg2Video = make_guid(0xE06D80E3, 0xDB46, 0x11CF, 0xB4, 0xD1, 0x00, 0x80, 0x5F, 0x6C, 0xBB, 0xEA);
const Guid kFormatWaveFormatEx = make_guid(0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);

// Each entry pairs a subtype with its layout and the bit count that read_picture_format requires
// in the bitmap header.
const VideoSubtype kVideoSubtypes[8] = {
    {&kSubtypeRgb1, PixelLayout::kIndexed1, 1},   {&kSubtypeRgb4, PixelLayout::kIndexed4, 4},
    {&kSubtypeRgb8, PixelLayout::kIndexed8, 8},   {&kSubtypeRgb565, PixelLayout::kRgb565, 16},
    {&kSubtypeRgb555, PixelLayout::kRgb555, 16},  {&kSubtypeRgb24, PixelLayout::kRgb24, 24},
    {&kSubtypeRgb32, PixelLayout::kRgb32, 32},    {&kSubtypeArgb32, PixelLayout::kArgb32, 32},
};

bool entry_accepts(const MediaTypeView& entry, const MediaTypeView& proposed) {
  if (entry.major_type.is_null()) return false;
  // An entry that carries a block also compares the block's bytes, and matches only when both
  // sides carry a pointer.
  if (entry.format_size > 0) {
    return entry.major_type == proposed.major_type && entry.subtype == proposed.subtype &&
           entry.format_type == proposed.format_type && entry.format_size == proposed.format_size &&
           proposed.format != nullptr && entry.format != nullptr &&
           std::memcmp(entry.format, proposed.format, entry.format_size) == 0;
  }
  if (entry.major_type != proposed.major_type) return false;
  if (!entry.subtype.is_null() && entry.subtype != proposed.subtype) return false;
  // A null format type in the entry is not a wildcard: it matches only a proposed null format
  // type.
  return entry.format_type == proposed.format_type;
}

MediaTypeView offered_type(const MediaTypeView& entry) {
  MediaTypeView offered = entry;
  // Without block bytes, the offered type names no format type and points at nothing.
  if (entry.format_size == 0) {
    offered.format_type = Guid{};
    offered.format = nullptr;
  }
  return offered;
}

bool read_picture_format(const MediaTypeView& type, PictureFormat* format) {
  if (type.major_type != kMajorVideo || type.format_type != kFormatVideoInfo) return false;
  // 88 bytes cover the bitmap header at offsets 48 to 88, so every header read below stays inside
  // the block.
  if (type.format == nullptr || type.format_size < kVideoInfoSize) return false;
  const VideoSubtype* chosen = nullptr;
  for (const VideoSubtype& candidate : kVideoSubtypes)
    if (*candidate.subtype == type.subtype) chosen = &candidate;
  if (chosen == nullptr) return false;

  const uint8_t* header = type.format + kVideoInfoBitmapOffset;
  const int32_t width = int32_t(read32(header + 4));
  const int32_t stored_height = int32_t(read32(header + 8));
  const uint32_t bit_count = read16(header + 14);
  const uint32_t image_size = read32(header + 20);
  const uint32_t colours_used = read32(header + 32);
  if (bit_count != chosen->bits) return false;
  if (width <= 0 || width > kLargestPictureSide) return false;
  // A negative stored height marks a top-down picture, and its magnitude is the row count.
  if (stored_height == 0 || stored_height < -kLargestPictureSide || stored_height > kLargestPictureSide) return false;
  const int32_t height = stored_height < 0 ? -stored_height : stored_height;

  PictureFormat out;
  out.layout = chosen->layout;
  out.width = width;
  out.height = height;
  out.bits = chosen->bits;
  out.bottom_up = stored_height > 0;
  out.has_alpha = chosen->layout == PixelLayout::kArgb32;
  const uint32_t smallest_row = (uint32_t(width) * out.bits + 7) / 8;
  // Example: width 3 at 24 bits needs 9 bytes per row, and the aligned row is 12. An image size of
  // 27 over 3 rows gives 9, so 9 is used. An image size of 0 gives 0, so 12 is used.
  const uint32_t aligned_row = (uint32_t(width) * out.bits + 31) / 32 * 4;
  const uint32_t row_from_image = image_size / uint32_t(height);
  out.row_bytes = row_from_image >= smallest_row ? row_from_image : aligned_row;
  // The size is checked in 64 bits before the 32-bit product is formed, so image_bytes cannot
  // wrap.
  if (uint64_t(out.row_bytes) * uint64_t(height) > kLargestImageBytes) return false;
  out.image_bytes = out.row_bytes * uint32_t(height);
  // The frame time lies at offset 40, inside the 88 checked bytes; a negative value becomes 0.
  out.average_frame_time = std::max<int64_t>(read64(type.format + kAverageFrameTimeOffset), 0);

  if (out.bits <= 8) {
    const uint32_t entries = 1u << out.bits;
    // A colours_used of 0, or one above 2^bits, means a full table.
    const uint32_t listed = colours_used == 0 || colours_used > entries ? entries : colours_used;
    const size_t table_end = kVideoInfoColourTableOffset + size_t(listed) * 4;
    // The colour table starts right after the 88-byte structure. It is used only when the block
    // holds every listed entry, and entries past the listed ones stay zero.
    if (type.format_size >= table_end) {
      std::memcpy(out.palette, type.format + kVideoInfoColourTableOffset, size_t(listed) * 4);
      // The fourth byte of each copied entry is forced to 0.
      for (uint32_t i = 0; i < listed; ++i) out.palette[i][3] = 0;
    } else {
      for (uint32_t i = 0; i < entries; ++i) {
        // The grey ramp runs i × 255 / (entries - 1): 1 bit gives 0 and 255, and 4 bits give steps
        // of 17.
        const uint8_t level = uint8_t(i * 255 / (entries - 1));
        out.palette[i][0] = out.palette[i][1] = out.palette[i][2] = level;
      }
    }
  }
  *format = out;
  return true;
}

int64_t read_average_frame_time(const MediaTypeView& type) {
  size_t structure = 0;
  // Video info and MPEG-1 blocks need 88 bytes, while video info 2 and MPEG-2 blocks need 112. Any
  // other format type gives 0.
  if (type.format_type == kFormatVideoInfo || type.format_type == kFormatMpegVideo) structure = kVideoInfoSize;
  if (type.format_type == kFormatVideoInfo2 || type.format_type == kFormatMpeg2Video) structure = kVideoInfo2Size;
  if (structure == 0 || type.format == nullptr || type.format_size < structure) return 0;
  return std::max<int64_t>(read64(type.format + kAverageFrameTimeOffset), 0);
}

bool read_sound_format(const MediaTypeView& type, SoundFormat* format) {
  if (type.major_type != kMajorAudio || type.subtype != kSubtypePcm || type.format_type != kFormatWaveFormatEx)
    return false;
  if (type.format == nullptr || type.format_size < kWaveFormatSize) return false;
  const uint8_t* wave = type.format;
  // Fields: channels at +2, rate at +4, block size at +12 and bits at +14. The bytes-per-second
  // field at +8 is not checked.
  if (read16(wave) != 1) return false;  // plain PCM
  SoundFormat out;
  out.channels = read16(wave + 2);
  out.rate = read32(wave + 4);
  out.bits = read16(wave + 14);
  if (out.rate == 0 || (out.bits != 8 && out.bits != 16) || (out.channels != 1 && out.channels != 2)) return false;
  // The block size must equal channels × bits / 8, for example 4 for 16-bit stereo.
  if (read16(wave + 12) != out.block_bytes()) return false;
  *format = out;
  return true;
}

}  // namespace vidkit::media
