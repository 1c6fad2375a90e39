#include "vidkit/input/stills/image_sink.h"

#include <cstring>

#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills {

bool image_is_usable(const KitImage* image) {
  if (!image || !image->pixels) return false;
  if (image->bits != 1 && image->bits != 4 && image->bits != 8 && image->bits != 24) return false;
  if (image->width < 1 || image->height < 1 || image->width > kMaxSide || image->height > kMaxSide) return false;
  return image->row_bytes >= 0 && uint64_t(image->row_bytes) >= kit_row_bytes(image->width, image->bits);
}

int32_t ImageSink::open(KitImage* image, KitImage* alpha, int32_t width, int32_t height, int32_t bits,
                        const Palette* palette, int32_t colors) {
  if (!image_is_usable(image)) return KIT_BAD_IMAGE;
  if (bits == 24 ? image->bits != 24 : (image->bits != 24 && image->bits < bits)) return KIT_BAD_IMAGE;
  if (alpha && (!image_is_usable(alpha) || alpha->bits != 8)) return KIT_BAD_IMAGE;
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return KIT_BAD_IMAGE;
  image_ = image;
  alpha_ = alpha;
  width_ = width;
  height_ = height;
  bits_ = bits;
  columns_ = width < image->width ? width : image->width;
  if (palette) std::memcpy(palette_, *palette, sizeof palette_);
  const int32_t row_size = bits == 24 ? width * 3 : width;
  if (!row_.allocate(size_t(row_size)) || !zeros_.allocate(size_t(width)) || !done_.allocate(size_t(height)))
    return KIT_NO_MEMORY;
  if (alpha) {
    if (!alpha_row_.allocate(size_t(width))) return KIT_NO_MEMORY;
    std::memset(alpha_row_.data(), 255, size_t(width));
    alpha->colors_used = 0;
  }
  if (image->bits != 24) {
    const int32_t limit = 1 << image->bits;
    colors = colors < 0 ? 0 : (colors > limit ? limit : colors);
    std::memset(image->palette, 0, sizeof image->palette);
    std::memcpy(image->palette, palette_, size_t(colors) * 4);
    image->colors_used = colors;
  }
  return KIT_OK;
}

void ImageSink::store(int32_t y, const uint8_t* row, const uint8_t* alpha_row) {
  if (y >= image_->height) return;
  uint8_t* target = image_->pixels + size_t(image_->height - 1 - y) * size_t(image_->row_bytes);
  if (bits_ == 24 || (!row && image_->bits == 24)) {
    if (row)
      std::memcpy(target, row, size_t(columns_) * 3);
    else
      std::memset(target, 0, size_t(columns_) * 3);
  } else if (image_->bits == 24) {
    expand_indices(row, palette_, target, columns_);
  } else if (image_->bits == 8) {
    if (row)
      std::memcpy(target, row, size_t(columns_));
    else
      std::memset(target, 0, size_t(columns_));
  } else {
    pack_indices(row ? row : zeros_.data(), target, columns_, image_->bits);
  }
  if (alpha_ && y < alpha_->height) {
    int32_t n = columns_ < alpha_->width ? columns_ : alpha_->width;
    uint8_t* alpha_target = alpha_->pixels + size_t(alpha_->height - 1 - y) * size_t(alpha_->row_bytes);
    if (alpha_row)
      std::memcpy(alpha_target, alpha_row, size_t(n));
    else
      std::memset(alpha_target, 0, size_t(n));
  }
}

void ImageSink::put_row(int32_t y) {
  if (y < 0 || y >= height_) return;
  done_.data()[y] = 1;
  store(y, row_.data(), alpha_row_.data());
}

void ImageSink::finish() {
  for (int32_t y = 0; y < height_; ++y)
    if (!done_.data()[y]) store(y, nullptr, nullptr);
}

}  // namespace vidkit::stills
