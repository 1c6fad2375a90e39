// The TGA file layout, shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::stills::tga {

constexpr size_t kHeaderSize = 18;
constexpr size_t kIdLengthAt = 0, kColorMapTypeAt = 1, kImageTypeAt = 2, kMapFirstAt = 3, kMapLengthAt = 5,
                 kMapEntryBitsAt = 7, kWidthAt = 12, kHeightAt = 14, kPixelBitsAt = 16, kDescriptorAt = 17;

enum ImageType : uint8_t {
  kNoImage = 0,
  kColorMapped = 1,
  kTrueColor = 2,
  kGrey = 3,
  kRunLengthColorMapped = 9,
  kRunLengthTrueColor = 10,
  kRunLengthGrey = 11,
};
constexpr uint8_t kRunLengthTypeOffset = 8;  // run-length types are the plain ones plus 8

// Descriptor bits.
constexpr uint8_t kAlphaBitsMask = 0x0F, kRightToLeft = 0x10, kTopToBottom = 0x20;

// Run-length packets: the top bit marks a run of one pixel value, the low 7 bits count pixels
// less one; otherwise that many literal pixels follow.
constexpr uint8_t kRunPacket = 0x80, kPacketCountMask = 0x7F;

// The only option of the writer: an uncompressed true-colour file, rows bottom-up.
constexpr int32_t kSaveUncompressedBottomUp = 1;

}  // namespace vidkit::stills::tga
