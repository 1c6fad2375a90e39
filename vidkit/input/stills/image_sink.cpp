/*
 * Lands a loader's decoded rows in the caller's bottom-up image, and in an optional 8-bit alpha
 * image. open checks both images against the picture's depth and size, keeps the palette,
 * allocates the row buffers and writes the image's palette. A loader then fills row() and
 * alpha_row() and calls put_row for each picture row; put_row marks the row done and hands it to
 * store. finish passes every unmarked row to store with no data, so it is cleared. store writes at
 * the image's depth: 24-bit rows are copied, and indices are expanded into 24-bit images, copied
 * into 8-bit ones or packed into 1 or 4 bits.
 */
#include "vidkit/input/stills/image_sink.h"

#include <algorithm>
#include <cstring>

#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills {

bool image_is_usable(const KitImage* image) {
  if (!image || !image->pixels) return false;
  if (image->bits != 1 && image->bits != 4 && image->bits != 8 && image->bits != 24) return false;
  if (image->width < 1 || image->height < 1 || image->width > kMaxSide || image->height > kMaxSide) return false;
  // For example, width 10 at 4 bits needs at least (40 + 31) / 32 * 4 = 8 bytes per row.
  return image->row_bytes >= 0 && uint64_t(image->row_bytes) >= kit_row_bytes(image->width, image->bits);
}

int32_t ImageSink::open(KitImage* image, KitImage* alpha, int32_t width, int32_t height, int32_t bits,
                        const Palette* palette, int32_t colors) {
  if (!image_is_usable(image)) return KIT_BAD_IMAGE;
  // A 24-bit picture needs a 24-bit image. An index picture fits a 24-bit image, where it is
  // expanded, or one at least as deep: a 4-bit picture can go into an 8-bit image, but not into a
  // 1-bit one.
  if (bits == 24 ? image->bits != 24 : (image->bits != 24 && image->bits < bits)) return KIT_BAD_IMAGE;
  if (alpha && (!image_is_usable(alpha) || alpha->bits != 8)) return KIT_BAD_IMAGE;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return KIT_BAD_IMAGE;
  image_ = image;
  alpha_ = alpha;
  width_ = width;
  height_ = height;
  bits_ = bits;
  // Picture columns past the image's width are dropped in every row.
  columns_ = width < image->width ? width : image->width;
  if (palette) std::memcpy(palette_, *palette, sizeof palette_);
  const int32_t row_size = bits == 24 ? width * 3 : width;
  if (!row_.allocate(size_t(row_size)) || !zeros_.allocate(size_t(width)) || !done_.allocate(size_t(height)))
    return KIT_NO_MEMORY;
  if (alpha) {
    if (!alpha_row_.allocate(size_t(width))) return KIT_NO_MEMORY;
    // Alpha starts opaque, so a decoder that never writes alpha bytes yields 255 over the
    // delivered pixels.
    std::memset(alpha_row_.data(), 255, size_t(width));
    alpha->colors_used = 0;
  }
  if (image->bits != 24) {
    const int32_t limit = 1 << image->bits;
    // The count is clamped to the entries the depth can index. For example, 256 colours into a
    // 4-bit image keep 16.
    colors = colors < 0 ? 0 : (colors > limit ? limit : colors);
    std::memset(image->palette, 0, sizeof image->palette);
    // Four bytes per palette entry; entries past the count stay 0.
    std::memcpy(image->palette, palette_, size_t(colors) * 4);
    image->colors_used = colors;
  }
  return KIT_OK;
}

void ImageSink::store(int32_t y, const uint8_t* row, const uint8_t* alpha_row, int32_t from, int32_t to) {
  // Picture rows below the image's last row are dropped.
  if (y >= image_->height) return;
  to = std::min(to, columns_);
  // A null row or an empty or reversed range writes no pixels, but the row is still cleared.
  if (!row || from < 0 || from >= to) from = to = 0;
  uint8_t* target = image_->pixels + size_t(image_->height - 1 - y) * size_t(image_->row_bytes);
  const int32_t bits = image_->bits;
  // On a partial row the whole span that fits is cleared first, so pixels outside from..to read 0.
  if (from > 0 || to < columns_) {
    if (bits >= 8) {
      std::memset(target, 0, size_t(columns_) * size_t(bits / 8));
    } else {
      // Sub-byte depths are cleared by packing rather than memset, so that bits of pixels past
      // columns_ that share the last byte keep their values.
      pack_indices(zeros_.data(), target, 0, columns_, bits);
    }
  }
  const int32_t count = to - from;
  if (count > 0) {
    // bits_ is the picture's depth and bits the image's; open accepts a 24-bit picture only for a
    // 24-bit image.
    if (bits_ == 24)
      std::memcpy(target + 3 * from, row + 3 * from, size_t(count) * 3);
    else if (bits == 24)
      expand_indices(row + from, palette_, target + 3 * from, count);
    else if (bits == 8)
      std::memcpy(target + from, row + from, size_t(count));
    else
      pack_indices(row, target, from, count, bits);
  }
  if (alpha_ && y < alpha_->height) {
    const int32_t n = std::min(columns_, alpha_->width);
    uint8_t* alpha_target = alpha_->pixels + size_t(alpha_->height - 1 - y) * size_t(alpha_->row_bytes);
    // The alpha row is cleared over the columns both images hold, then the delivered span is
    // copied. For example, from 2, to 10 and n 6 copy 4 bytes.
    std::memset(alpha_target, 0, size_t(n));
    if (count > 0 && from < n) std::memcpy(alpha_target + from, alpha_row + from, size_t(std::min(to, n) - from));
  }
}

void ImageSink::put_row(int32_t y, int32_t from, int32_t to) {
  if (y < 0 || y >= height_) return;
  // The row is marked before store, so finish skips it even when it lies below the image.
  done_.data()[y] = 1;
  store(y, row_.data(), alpha_row_.data(), from, to);
}

void ImageSink::finish() {
  for (int32_t y = 0; y < height_; ++y)
    if (!done_.data()[y]) store(y, nullptr, nullptr, 0, 0);
}

}  // namespace vidkit::stills
