/*
 * Writes 8-bit images as version 5 PCX: a 128-byte header, then each row from the top, run-length
 * coded by pcx_encode_line, then the 256-colour palette behind its marker. After the first put the
 * sink refuses, no further line goes out and the result is KIT_WRITE_ERROR.
 */
#include "vidkit/input/stills/pcx_writer.h"

#include <cstring>

#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/pcx_format.h"

namespace vidkit::stills {

size_t pcx_encode_line(const uint8_t* line, size_t count, uint8_t* out) {
  size_t written = 0;
  for (size_t i = 0; i < count;) {
    const uint8_t value = line[i];
    size_t run = 1;
    while (i + run < count && run < pcx::kMaxRun && line[i + run] == value) ++run;
    // A lone byte with both top bits set would read as a run count: it goes as a run of one.
    if (run > 1 || (value & pcx::kRunFlag) == pcx::kRunFlag) out[written++] = uint8_t(pcx::kRunFlag | run);
    out[written++] = value;
    i += run;
  }
  return written;
}

int32_t pcx_save(const KitImage& image, ByteSink& out) {
  if (!image_is_usable(&image) || image.bits != 8) return KIT_BAD_IMAGE;
  // For example, width 5 gives 6 bytes per line.
  const size_t bytes_per_line = (size_t(image.width) + 1) & ~size_t{1};  // even, as readers expect
  uint8_t header[pcx::kHeaderSize] = {};
  header[0] = pcx::kManufacturer;
  header[pcx::kVersionAt] = pcx::kSavedVersion;
  header[pcx::kEncodingAt] = pcx::kRunLength;
  header[pcx::kBitsAt] = 8;
  // The maximum coordinates are inclusive, and the minimum stays 0.
  put_le16(header + pcx::kXMaxAt, uint32_t(image.width - 1));
  put_le16(header + pcx::kYMaxAt, uint32_t(image.height - 1));
  put_le16(header + pcx::kHorizontalDpiAt, pcx::kSavedDpi);
  put_le16(header + pcx::kVerticalDpiAt, pcx::kSavedDpi);
  header[pcx::kPlanesAt] = 1;
  put_le16(header + pcx::kBytesPerLineAt, uint32_t(bytes_per_line));
  put_le16(header + pcx::kPaletteInfoAt, pcx::kPaletteInfoColour);
  bool written = out.put(header, sizeof header);

  ByteBuffer line, coded;
  if (!line.allocate(bytes_per_line) || !coded.allocate(2 * bytes_per_line)) return KIT_NO_MEMORY;
  for (int32_t y = 0; y < image.height && written; ++y) {
    // Lines go from the top; the image's rows are bottom-up.
    std::memcpy(line.data(), image.pixels + size_t(image.height - 1 - y) * size_t(image.row_bytes), size_t(image.width));
    // The whole line, padding byte included, is coded.
    written = out.put(coded.data(), pcx_encode_line(line.data(), bytes_per_line, coded.data()));
  }

  uint8_t tail[pcx::kTailPaletteSize];
  tail[0] = pcx::kPaletteMarker;
  for (int32_t i = 0; i < 256; ++i) {
    // Palette entries hold blue, green, red; the file wants red, green, blue.
    tail[1 + 3 * i] = image.palette[i][2];
    tail[2 + 3 * i] = image.palette[i][1];
    tail[3 + 3 * i] = image.palette[i][0];
  }
  // The palette is not written once an earlier put has failed.
  written = written && out.put(tail, sizeof tail);
  return written ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills
