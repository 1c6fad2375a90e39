// What every back end shares: the shape of a decoded picture, the depth it is delivered at, how
// its rows go into the caller's kit image, and how a kit image is read back for saving. The back
// ends only parse and decode; the pixels are placed here, so both deliver the same result.
//
// Delivered depths: palette and grey pictures come as 8 bits with a palette (grey ones with a
// grey palette of 2^bits entries, at most 256), everything else as 24 bits. Samples of 1 to 7
// bits are scaled to 0..255 (palette indices are kept); 16-bit samples keep their high byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vidkit/vidkit.h"

namespace vidkit::stills {

enum class SampleModel { index, rgb, bgr, cmyk };

struct PictureShape {
  int32_t width = 0;
  int32_t height = 0;
  SampleModel model = SampleModel::rgb;
  int32_t samples = 3;        // per pixel, extra samples included
  int32_t bits = 8;           // per sample: 1 to 8, or 16
  bool big_endian = true;     // byte order of 16-bit samples in a row
  int32_t alpha_sample = -1;  // which sample is the alpha, -1 for none
  bool cmyk_inverted = false; // CMYK stored inverted (0 = full ink), as Adobe's JPEGs do
  int32_t colors = 0;         // index model: palette entries
  uint8_t palette[256][4] = {};  // blue, green, red, 0
};

// Palette of a grey picture: 2^bits shades (256 for 8 bits and more), from black, or from white
// for a min-is-white picture. Turns the shape into the index model.
void set_grey_palette(PictureShape& shape, bool min_is_white);
// Sizes above 32768 or 2^31 delivered bytes: KIT_TOO_LARGE; sample layouts the rows cannot take:
// KIT_UNSUPPORTED.
int32_t check_shape(const PictureShape& shape);
int32_t delivered_bits(const PictureShape& shape);
// Width, height, delivered bits, palette and colours used; one picture; the TIFF fields are left.
void fill_info(const PictureShape& shape, KitImageInfo* info);

// Places picture rows into a caller's image: picture row 0 (the top) becomes the image's top
// row. An image larger than the picture keeps its other pixels; a smaller one takes what fits.
class PictureWriter {
 public:
  // KIT_BAD_IMAGE when the image has no pixels, a depth other than 8 or 24, is 8 bits for a
  // true-colour picture, or when an alpha image is given that is not 8 bits or the picture has
  // no alpha sample.
  int32_t begin(const PictureShape& shape, KitImage* image, KitImage* alpha);
  // Where a decoder may write picture row y in the image's own layout (8-bit indices, or blue,
  // green, red), when the shape delivers exactly that and the row fits; null otherwise.
  uint8_t* direct_row(int32_t y);
  // One picture row in the shape's layout (row_bytes() bytes).
  void put_row(int32_t y, const uint8_t* row);
  size_t row_bytes() const { return row_bytes_; }
  // A truncated file: picture rows from `first` on become black (zero).
  void clear_rows_from(int32_t first);

 private:
  uint8_t* image_row(KitImage* target, int32_t y) const;

  PictureShape shape_;
  KitImage* image_ = nullptr;
  KitImage* alpha_ = nullptr;
  int32_t columns_ = 0;  // picture columns that fit the image
  int32_t rows_ = 0;     // picture rows that fit the image
  size_t row_bytes_ = 0;
  bool direct_ = false;
  std::vector<uint8_t> samples_;  // one row of 8-bit samples
};

// Images the savers take: pixels, a size from 1 to 32768, bits 1, 4, 8 or 24 and a row step that
// holds a row. KIT_OK or KIT_BAD_IMAGE.
int32_t check_image_for_saving(const KitImage* image);
// Picture row y (0 = the top) as stored.
const uint8_t* image_top_row(const KitImage& image, int32_t y);
// Row y as 8-bit palette indices (images of 8 bits and less), width bytes.
void read_index_row(const KitImage& image, int32_t y, uint8_t* out);
// Row y as 3 bytes per pixel, red first or blue first; 8 bits and less through the palette.
void read_colour_row(const KitImage& image, int32_t y, uint8_t* out, bool red_first);
// Palette entries a file must hold: the colours used, raised to cover the highest index in the
// pixels; 1 to 256.
int32_t palette_entries_needed(const KitImage& image);

}  // namespace vidkit::stills
