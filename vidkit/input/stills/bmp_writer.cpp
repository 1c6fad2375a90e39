/*
 * Writes a KitImage as an uncompressed BMP into a byte sink. Both headers are built in one zeroed
 * buffer and written first. For 8-bit images the palette follows. The pixel rows come last, sent
 * in the image's own order.
 */
#include "vidkit/input/stills/bmp_writer.h"

#include "vidkit/input/stills/bmp_format.h"
#include "vidkit/input/stills/image_sink.h"

namespace vidkit::stills {

int32_t bmp_save(const KitImage& image, ByteSink& out) {
  if (!image_is_usable(&image) || (image.bits != 8 && image.bits != 24)) return KIT_BAD_IMAGE;
  // For 8 bits, a colors_used value from 1 to 256 sets the palette length, and any other value
  // writes all 256 entries; 24-bit images get no palette. For example, colors_used 16 gives 16
  // entries, which is 64 bytes before the pixels.
  const uint32_t colors =
      image.bits == 8 ? (image.colors_used >= 1 && image.colors_used <= 256 ? uint32_t(image.colors_used) : 256) : 0;
  const uint64_t stride = bmp::row_bytes(image.width, image.bits);
  const uint64_t pixel_bytes = stride * uint64_t(image.height);
  // The pixels start right after the two headers and the palette's 4-byte entries.
  const uint32_t offset = uint32_t(bmp::kFileHeaderSize + bmp::kInfoHeaderSize + colors * 4);

  uint8_t header[bmp::kFileHeaderSize + bmp::kInfoHeaderSize] = {};
  header[0] = bmp::kSignature[0];
  header[1] = bmp::kSignature[1];
  // The file size field is the pixel offset plus the pixel bytes, cut to 32 bits.
  put_le32(header + 2, uint32_t(offset + pixel_bytes));
  put_le32(header + bmp::kPixelOffsetAt, offset);
  uint8_t* info = header + bmp::kFileHeaderSize;
  put_le32(info, bmp::kInfoHeaderSize);
  put_le32(info + bmp::kWidthAt, uint32_t(image.width));
  put_le32(info + bmp::kHeightAt, uint32_t(image.height));  // positive: bottom-up, as the image
  put_le16(info + bmp::kPlanesAt, 1);
  put_le16(info + bmp::kBitsAt, uint32_t(image.bits));
  put_le32(info + bmp::kCompressionAt, bmp::kRgb);
  put_le32(info + bmp::kImageSizeAt, uint32_t(pixel_bytes));
  put_le32(info + bmp::kColorsUsedAt, colors);
  bool written = out.put(header, sizeof header);
  for (uint32_t i = 0; i < colors; ++i) {
    // Each palette entry is copied in its stored order, with a zero fourth byte.
    const uint8_t entry[4] = {image.palette[i][0], image.palette[i][1], image.palette[i][2], 0};
    written = written && out.put(entry, 4);
  }
  // When the image's rows already have the BMP stride, one put writes every pixel. Otherwise each
  // row is written from its own start, stride bytes long, and the loop stops at the first refused
  // put.
  if (uint64_t(image.row_bytes) == stride) {
    written = written && out.put(image.pixels, size_t(pixel_bytes));
  } else {
    for (int32_t r = 0; r < image.height && written; ++r)
      written = out.put(image.pixels + size_t(r) * size_t(image.row_bytes), size_t(stride));
  }
  return written ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills
