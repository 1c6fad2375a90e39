// The BMP file layout, shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::stills::bmp {

constexpr uint8_t kSignature[2] = {'B', 'M'};
constexpr size_t kFileHeaderSize = 14;  // signature, file size, 4 reserved bytes, pixel offset
constexpr size_t kPixelOffsetAt = 10;

// Header sizes: the core (OS/2 1.x) header; Windows headers of versions 3 to 5; any other size
// from 16 to 64 is an OS/2 2.x header, whose first fields are laid out as the Windows ones.
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kWindowsHeaderSizes[] = {40, 52, 56, 108, 124};
constexpr uint32_t kOs2MinHeaderSize = 16, kOs2MaxHeaderSize = 64;

// Field offsets inside the Windows (and OS/2 2.x) header.
constexpr size_t kWidthAt = 4, kHeightAt = 8, kPlanesAt = 12, kBitsAt = 14, kCompressionAt = 16, kImageSizeAt = 20,
                 kColorsUsedAt = 32, kRedMaskAt = 40;
// Field offsets inside the core header (16-bit width and height).
constexpr size_t kCoreWidthAt = 4, kCoreHeightAt = 6, kCoreBitsAt = 10;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

// Run-length escapes: a zero count, then one of these, or a count of literal pixels (3 or more).
enum Escape : uint8_t { kEndOfLine = 0, kEndOfBitmap = 1, kDelta = 2 };

// The masks of 16 and 32-bit pixels without bit fields.
constexpr uint32_t kMasks555[3] = {0x7C00, 0x03E0, 0x001F};  // red, green, blue
constexpr uint32_t kMasks888[3] = {0xFF0000, 0x00FF00, 0x0000FF};

// Rows are padded to 4 bytes.
constexpr uint64_t row_bytes(int64_t width, int32_t bits) { return (uint64_t(width) * uint64_t(bits) + 31) / 32 * 4; }

}  // namespace vidkit::stills::bmp
