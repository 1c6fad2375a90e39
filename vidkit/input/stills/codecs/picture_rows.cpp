/*
 * Places decoded picture rows into a caller's kit image, and reads kit images back row by row for
 * the savers. A PictureShape describes the decoded samples: check_shape vets it, fill_info reports
 * it, and PictureWriter::begin binds it to a target image. After begin, put_row (or a decoder
 * writing straight into direct_row) fills the rows, and clear_rows_from blanks the rest after a
 * failed read. Sub-byte and 16-bit samples are first unpacked to one byte per sample in the
 * writer's scratch row; then a routine per model writes indices or blue, green, red triples. Kit
 * images are stored bottom-up, so picture row y is found by counting back from the last stored
 * row.
 */
#include "vidkit/input/stills/codecs/picture_rows.h"

#include <algorithm>
#include <cstring>

#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills {

namespace {

// Rounds to the nearest byte, and the top value always maps to 255: value 1 of 2 bits gives (255 +
// 1) / 3 = 85, value 3 gives 766 / 3 = 255, and at 8 bits every value maps to itself.
uint8_t scale_to_byte(uint32_t value, int32_t bits) {
  const uint32_t top = (1u << bits) - 1;
  return uint8_t((value * 255 + top / 2) / top);
}

// Samples of `bits` (1 to 7, packed from the most significant bit, or 16) to one byte each.
void unpack_samples(const uint8_t* row, size_t count, int32_t bits, bool big_endian, bool keep_values,
                    uint8_t* out) {
  // Only the high byte of each 16-bit sample is kept: the first byte when big-endian, the second
  // otherwise; keep_values has no effect here.
  if (bits == 16) {
    const size_t high = big_endian ? 0 : 1;
    for (size_t i = 0; i < count; ++i) out[i] = row[2 * i + high];
    return;
  }
  const uint32_t mask = (1u << bits) - 1;
  size_t bit = 0;
  for (size_t i = 0; i < count; ++i, bit += size_t(bits)) {
    // A sample may straddle two bytes when bits is 3, 5, 6 or 7.
    const size_t at = bit / 8;
    // The next byte is read only when the sample runs past the current byte. Example with bits 3:
    // sample 2 starts at bit 6, 6 + 3 > 8 so both bytes are joined, and the shift is 16 - 6 - 3 =
    // 7 with mask 7.
    const uint32_t pair = (uint32_t(row[at]) << 8) | (bit % 8 + size_t(bits) > 8 ? row[at + 1] : 0u);
    const uint32_t value = (pair >> (16 - bit % 8 - size_t(bits))) & mask;
    // Palette indices keep their numbers; all other samples are scaled to 0..255.
    out[i] = keep_values ? uint8_t(value) : scale_to_byte(value, bits);
  }
}

// Product of two 0..255 values, rescaled to 0..255 with rounding: 255 * 255 gives 255, and 128 *
// 128 gives (16384 + 127) / 255 = 64.
uint8_t mul255(uint32_t a, uint32_t b) { return uint8_t((a * b + 127) / 255); }

// Pixel rows: 8-bit samples, `stride` samples per pixel, into the image's layout.
void put_indices(uint8_t* out, const uint8_t* in, int32_t n, int32_t stride) {
  // With one sample per pixel the indices are already contiguous, so one copy places the row.
  if (stride == 1) {
    std::memcpy(out, in, size_t(n));
    return;
  }
  for (int32_t x = 0; x < n; ++x) out[x] = in[size_t(x) * size_t(stride)];
}

// Looks each index up in the blue, green, red, unused palette and writes three bytes per pixel;
// the index is a byte, so it stays within the 256 entries.
void expand_indices(uint8_t* out, const uint8_t* in, int32_t n, int32_t stride, const uint8_t (*palette)[4]) {
  for (int32_t x = 0; x < n; ++x) {
    const uint8_t* entry = palette[in[size_t(x) * size_t(stride)]];
    out[3 * x] = entry[0];
    out[3 * x + 1] = entry[1];
    out[3 * x + 2] = entry[2];
  }
}

// Red-first samples are reversed into the image's blue, green, red order; samples past the third,
// such as alpha, are skipped by the stride.
void put_rgb(uint8_t* out, const uint8_t* in, int32_t n, int32_t stride) {
  for (int32_t x = 0; x < n; ++x, in += stride, out += 3) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
  }
}

void put_bgr(uint8_t* out, const uint8_t* in, int32_t n, int32_t stride) {
  // Three packed blue, green, red samples already match a 24-bit image row.
  if (stride == 3) {
    std::memcpy(out, in, size_t(n) * 3);
    return;
  }
  for (int32_t x = 0; x < n; ++x, in += stride, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
}

// Ink becomes light: a normal file's samples are complemented (x ^ 255 = 255 - x), while an
// inverted file already holds light. Each channel is the light left by its ink times the light
// left by black; for example c = 0 and k = 0 in a normal file give red = mul255(255, 255) = 255.
void put_cmyk(uint8_t* out, const uint8_t* in, int32_t n, int32_t stride, bool inverted) {
  for (int32_t x = 0; x < n; ++x, in += stride, out += 3) {
    const uint32_t flip = inverted ? 0 : 255;
    const uint32_t c = in[0] ^ flip, m = in[1] ^ flip, y = in[2] ^ flip, k = in[3] ^ flip;
    out[0] = mul255(y, k);
    out[1] = mul255(m, k);
    out[2] = mul255(c, k);
  }
}

// One alpha byte per pixel; the caller passes the samples already offset to the alpha sample, and
// the stride steps through the pixels.
void put_alpha(uint8_t* out, const uint8_t* in, int32_t n, int32_t stride) {
  for (int32_t x = 0; x < n; ++x) out[x] = in[size_t(x) * size_t(stride)];
}

}  // namespace

// At most 8 bits set the palette size, so a 16-bit grey picture gets 256 levels, matching the high
// byte that put_row keeps. With 2 bits the entries are 0, 85, 170, 255, reversed for min-is-white;
// entries past count stay zero.
void set_grey_palette(PictureShape& shape, bool min_is_white) {
  const int32_t bits = std::min(shape.bits, 8);
  const int32_t count = 1 << bits;
  shape.model = SampleModel::index;
  shape.colors = count;
  std::memset(shape.palette, 0, sizeof shape.palette);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t grey = bits == 8 ? uint8_t(i) : scale_to_byte(uint32_t(i), bits);
    if (min_is_white) grey = uint8_t(255 - grey);
    shape.palette[i][0] = shape.palette[i][1] = shape.palette[i][2] = grey;
  }
}

// Index pictures are delivered as 8-bit indices, and every other model as 24-bit blue, green, red.
int32_t delivered_bits(const PictureShape& shape) { return shape.model == SampleModel::index ? 8 : 24; }

int32_t check_shape(const PictureShape& shape) {
  if (shape.width < 1 || shape.height < 1) return KIT_UNSUPPORTED;
  if (shape.width > kMaxSide || shape.height > kMaxSide) return KIT_TOO_LARGE;
  // The size is judged on the delivered depth, not the stored one, so a 16-bit RGB picture counts
  // 24 bits per pixel.
  if (kit_row_bytes(shape.width, delivered_bits(shape)) * uint64_t(shape.height) > kMaxPixelBytes) return KIT_TOO_LARGE;
  if (shape.bits < 1 || (shape.bits > 8 && shape.bits != 16)) return KIT_UNSUPPORTED;
  if (shape.samples < 1 || shape.samples > 8) return KIT_UNSUPPORTED;
  // An alpha_sample of -1 (none) passes; a value at or past samples would point outside each
  // pixel.
  if (shape.alpha_sample >= shape.samples) return KIT_UNSUPPORTED;
  switch (shape.model) {
    case SampleModel::index:
      // 16-bit indices are grey levels: their high byte indexes the 256 greys.
      if ((shape.bits > 8 && shape.colors != 256) || shape.colors < 1 || shape.colors > 256) return KIT_UNSUPPORTED;
      break;
    case SampleModel::rgb:
    case SampleModel::bgr:
      // rgb and bgr read three samples per pixel and CMYK reads four, so fewer samples would read
      // into the next pixel.
      if (shape.samples < 3) return KIT_UNSUPPORTED;
      break;
    case SampleModel::cmyk:
      if (shape.samples < 4) return KIT_UNSUPPORTED;
      break;
  }
  return KIT_OK;
}

// Non-index pictures report zero colours and a zeroed palette, so none of the caller's earlier
// entries remain.
void fill_info(const PictureShape& shape, KitImageInfo* info) {
  info->width = shape.width;
  info->height = shape.height;
  info->bits = delivered_bits(shape);
  info->pictures = 1;
  if (shape.model == SampleModel::index) {
    info->colors_used = shape.colors;
    std::memcpy(info->palette, shape.palette, sizeof info->palette);
  } else {
    info->colors_used = 0;
    std::memset(info->palette, 0, sizeof info->palette);
  }
}

// The caller's image must take the delivered depth. An 8-bit image takes only index pictures; a
// 24-bit image takes every model, with indices expanded through the palette.
int32_t PictureWriter::begin(const PictureShape& shape, KitImage* image, KitImage* alpha) {
  shape_ = shape;
  image_ = image;
  alpha_ = alpha;
  if (!image || !image->pixels || image->width < 1 || image->height < 1) return KIT_BAD_IMAGE;
  if (image->bits != 8 && image->bits != 24) return KIT_BAD_IMAGE;
  if (image->row_bytes < 0 || uint64_t(image->row_bytes) < kit_row_bytes(image->width, image->bits)) return KIT_BAD_IMAGE;
  if (image->bits < delivered_bits(shape)) return KIT_BAD_IMAGE;
  if (alpha) {
    if (!alpha->pixels || alpha->bits != 8 || shape.alpha_sample < 0) return KIT_BAD_IMAGE;
    if (alpha->row_bytes < 0 || alpha->row_bytes < alpha->width) return KIT_BAD_IMAGE;
  }
  // Only the overlap of picture, image and alpha image is written: a 640x480 picture placed into a
  // 600x500 image gives 600 columns and 480 rows.
  columns_ = std::min(shape.width, image->width);
  rows_ = std::min(shape.height, image->height);
  if (alpha) {
    columns_ = std::min(columns_, alpha->width);
    rows_ = std::min(rows_, alpha->height);
  }
  // Bytes of one stored row, rounded up to whole bytes: 10 pixels of 3 one-bit samples take (30 +
  // 7) / 8 = 4 bytes.
  row_bytes_ = (size_t(shape.width) * size_t(shape.samples) * size_t(shape.bits) + 7) / 8;
  // The scratch row is sized for the full picture width, not just for columns_.
  samples_.assign(size_t(shape.width) * size_t(shape.samples) + 1, 0);
  const bool index_into_8 = shape.model == SampleModel::index && image->bits == 8 && shape.samples == 1;
  const bool bgr_into_24 = shape.model == SampleModel::bgr && image->bits == 24 && shape.samples == 3;
  // Direct writing is allowed only when put_row would copy the bytes unchanged. That means 8-bit
  // single-sample indices into an 8-bit image, or packed blue, green, red into a 24-bit image,
  // with no alpha to split off and a full picture row fitting in the image row.
  direct_ = shape.bits == 8 && !alpha && shape.width <= image->width && (index_into_8 || bgr_into_24);
  // An 8-bit image receives the shape's palette, with entries past shape.colors zeroed; a 24-bit
  // image has no palette to set.
  if (image->bits == 8) {
    std::memset(image->palette, 0, sizeof image->palette);
    std::memcpy(image->palette, shape.palette, size_t(shape.colors) * 4);
    image->colors_used = shape.colors;
  }
  return KIT_OK;
}

// Bottom-up storage: picture row 0 is the last stored row, at (height - 1) * row_bytes. The
// target's own height is used, so the alpha image is flipped by its own size.
uint8_t* PictureWriter::image_row(KitImage* target, int32_t y) const {
  return target->pixels + size_t(target->height - 1 - y) * size_t(target->row_bytes);
}

uint8_t* PictureWriter::direct_row(int32_t y) {
  if (!direct_ || y < 0 || y >= rows_) return nullptr;
  return image_row(image_, y);
}

void PictureWriter::put_row(int32_t y, const uint8_t* row) {
  if (y < 0 || y >= rows_) return;
  uint8_t* out = image_row(image_, y);
  // A decoder that wrote into direct_row has already placed the row, so it is not copied onto
  // itself.
  if (direct_ && out == row) return;
  const uint8_t* samples = row;
  // Other sample widths go through the scratch row. Only columns_ pixels are unpacked, because
  // nothing beyond them is written.
  if (shape_.bits != 8) {
    unpack_samples(row, size_t(columns_) * size_t(shape_.samples), shape_.bits, shape_.big_endian,
                   shape_.model == SampleModel::index, samples_.data());
    samples = samples_.data();
  }
  const int32_t stride = shape_.samples;
  switch (shape_.model) {
    case SampleModel::index:
      if (image_->bits == 8) {
        put_indices(out, samples, columns_, stride);
      } else {
        expand_indices(out, samples, columns_, stride, shape_.palette);
      }
      break;
    case SampleModel::rgb: put_rgb(out, samples, columns_, stride); break;
    case SampleModel::bgr: put_bgr(out, samples, columns_, stride); break;
    case SampleModel::cmyk: put_cmyk(out, samples, columns_, stride, shape_.cmyk_inverted); break;
  }
  // The alpha values come from the unpacked samples, offset by alpha_sample and read with the same
  // per-pixel stride.
  if (alpha_) put_alpha(image_row(alpha_, y), samples + shape_.alpha_sample, columns_, stride);
}

// Blanks only the fitted columns (columns_ times the bytes per image pixel), so pixels outside the
// picture stay as the caller had them; a negative first starts at row 0.
void PictureWriter::clear_rows_from(int32_t first) {
  for (int32_t y = std::max(first, 0); y < rows_; ++y) {
    std::memset(image_row(image_, y), 0, size_t(columns_) * size_t(image_->bits / 8));
    if (alpha_) std::memset(image_row(alpha_, y), 0, size_t(columns_));
  }
}

// Unlike begin, this check also accepts 1- and 4-bit images; the row-step check is done in 64-bit
// arithmetic.
int32_t check_image_for_saving(const KitImage* image) {
  if (!image || !image->pixels) return KIT_BAD_IMAGE;
  if (image->width < 1 || image->height < 1 || image->width > kMaxSide || image->height > kMaxSide) return KIT_BAD_IMAGE;
  if (image->bits != 1 && image->bits != 4 && image->bits != 8 && image->bits != 24) return KIT_BAD_IMAGE;
  if (image->row_bytes < 0 || uint64_t(image->row_bytes) < (uint64_t(image->width) * uint64_t(image->bits) + 7) / 8) {
    return KIT_BAD_IMAGE;
  }
  return KIT_OK;
}

const uint8_t* image_top_row(const KitImage& image, int32_t y) {
  // Same bottom-up mapping as PictureWriter::image_row, for reading.
  return image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes);
}

void read_index_row(const KitImage& image, int32_t y, uint8_t* out) {
  const uint8_t* row = image_top_row(image, y);
  if (image.bits == 8) {
    std::memcpy(out, row, size_t(image.width));
  } else {
    // 1- and 4-bit rows are packed from the most significant bit; the index values are kept, and
    // the byte-order flag only matters at 16 bits.
    unpack_samples(row, size_t(image.width), image.bits, true, true, out);
  }
}

// A 24-bit row is copied or swapped as stored. Lower depths are expanded through the palette into
// blue, green, red, then bytes one and three are swapped when red first is asked.
void read_colour_row(const KitImage& image, int32_t y, uint8_t* out, bool red_first) {
  const uint8_t* row = image_top_row(image, y);
  const int32_t n = image.width;
  if (image.bits == 24) {
    if (red_first) {
      put_rgb(out, row, n, 3);  // the swap is its own inverse
    } else {
      std::memcpy(out, row, size_t(n) * 3);
    }
    return;
  }
  std::vector<uint8_t> indices(static_cast<size_t>(n));
  read_index_row(image, y, indices.data());
  expand_indices(out, indices.data(), n, 1, image.palette);
  if (red_first) {
    for (int32_t x = 0; x < n; ++x) std::swap(out[3 * x], out[3 * x + 2]);
  }
}

// Starts from colours_used clamped to 1..256 and raises it past any higher index found in the
// pixels. Scanning stops at 256, since no index can exceed 255. Example: colours_used 4 with a
// pixel of index 9 gives 10.
int32_t palette_entries_needed(const KitImage& image) {
  int32_t needed = std::clamp(image.colors_used, 1, 256);
  std::vector<uint8_t> indices(static_cast<size_t>(image.width));
  for (int32_t y = 0; y < image.height && needed < 256; ++y) {
    read_index_row(image, y, indices.data());
    for (uint8_t index : indices) needed = std::max(needed, int32_t(index) + 1);
  }
  return needed;
}

}  // namespace vidkit::stills
