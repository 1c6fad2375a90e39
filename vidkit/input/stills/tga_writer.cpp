#include "vidkit/input/stills/tga_writer.h"

#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/tga_format.h"

namespace vidkit::stills {

int32_t tga_save(const KitImage& image, int32_t option, ByteSink& out) {
  if (option != tga::kSaveUncompressedBottomUp) return KIT_UNSUPPORTED;
  if (!image_is_usable(&image) || image.bits != 24) return KIT_BAD_IMAGE;
  uint8_t header[tga::kHeaderSize] = {};
  header[tga::kImageTypeAt] = tga::kTrueColor;
  put_le16(header + tga::kWidthAt, uint32_t(image.width));
  put_le16(header + tga::kHeightAt, uint32_t(image.height));
  header[tga::kPixelBitsAt] = 24;
  header[tga::kDescriptorAt] = 0;  // bottom-up, left to right, no alpha bits
  bool written = out.put(header, sizeof header);
  // The image's rows are bottom-up too; only their padding is left out.
  const size_t row_size = size_t(image.width) * 3;
  for (int32_t r = 0; r < image.height && written; ++r)
    written = out.put(image.pixels + size_t(r) * size_t(image.row_bytes), row_size);
  return written ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills
