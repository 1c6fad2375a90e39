/*
 * Reads PCX headers and pixel data. pcx_read_layout checks the first bytes, then derives the
 * delivered depth, palette and size from bits per plane and planes. pcx_info reports that layout
 * even for pictures too large to load. pcx_load decodes each line of planes, plain or run-length,
 * turns it into indices or blue, green, red with convert_line, and puts it into an ImageSink. At
 * the first cut line it keeps the pixels that arrived and stops with KIT_READ_ERROR.
 */
#include "vidkit/input/stills/pcx_reader.h"

#include <algorithm>
#include <cstring>

#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/pcx_format.h"
#include "vidkit/input/stills/still_info.h"

namespace vidkit::stills {

namespace {

void set_rgb(Palette& palette, int32_t index, const uint8_t* rgb) {
  // The file holds red, green, blue; palette entries hold blue, green, red, then 0.
  palette[index][0] = rgb[2];
  palette[index][1] = rgb[1];
  palette[index][2] = rgb[0];
  palette[index][3] = 0;
}

// 16-colour pictures take the header's palette, or the EGA colours where the version carries
// none or the header's palette is empty.
void sixteen_colours(const uint8_t* header, Palette& palette) {
  const uint8_t version = header[pcx::kVersionAt];
  const uint8_t* colours = header + pcx::kHeaderPaletteAt;
  // 16 entries of 3 bytes each.
  const bool empty = std::all_of(colours, colours + 48, [](uint8_t b) { return b == 0; });
  for (int32_t i = 0; i < 16; ++i)
    set_rgb(palette, i, (version == 0 || version == 3 || empty) ? pcx::kEgaPalette[i] : colours + 3 * i);
}

}  // namespace

int32_t pcx_read_layout(const FileGlimpse& file, PcxLayout* layout) {
  *layout = PcxLayout{};
  const ByteView head = file.head;
  // The first three bytes decide whether the file is PCX at all; only after that is a short header
  // a read error.
  if (head.size() < 3 || head[0] != pcx::kManufacturer ||
      std::find(std::begin(pcx::kVersions), std::end(pcx::kVersions), head[pcx::kVersionAt]) == std::end(pcx::kVersions) ||
      head[pcx::kEncodingAt] > pcx::kRunLength)
    return KIT_NOT_THIS_FORMAT;
  if (head.size() < pcx::kHeaderSize) return KIT_READ_ERROR;
  const uint8_t* h = head.data();
  layout->run_length = h[pcx::kEncodingAt] == pcx::kRunLength;
  layout->bits_per_plane = h[pcx::kBitsAt];
  layout->planes = h[pcx::kPlanesAt];
  layout->bytes_per_line = le16(h + pcx::kBytesPerLineAt);
  // The bounds are inclusive: xmin 0 and xmax 639 give 640. int64 lets xmax below xmin go
  // negative, which the size check below rejects.
  layout->width = int64_t(le16(h + pcx::kXMaxAt)) - le16(h + pcx::kXMinAt) + 1;
  layout->height = int64_t(le16(h + pcx::kYMaxAt)) - le16(h + pcx::kYMinAt) + 1;

  const int32_t bits = layout->bits_per_plane, planes = layout->planes;
  if (bits == 1 && planes == 1) {
    layout->bits = 1;
    layout->colors = 2;
    // Index 0 keeps the layout's zeroed black and index 1 becomes white.
    layout->palette[1][0] = layout->palette[1][1] = layout->palette[1][2] = 255;
  } else if ((bits == 1 && planes >= 2 && planes <= 4) || (bits == 4 && planes == 1)) {
    layout->bits = 4;
    layout->colors = 16;
    sixteen_colours(h, layout->palette);
  } else if (bits == 8 && planes == 1) {
    layout->bits = 8;
    layout->colors = 256;
    const ByteView tail = file.tail;
    // The palette is taken only when the file can hold a header plus the palette, the tail view
    // holds it, and the marker sits at its first byte.
    layout->tail_palette = file.size >= pcx::kHeaderSize + pcx::kTailPaletteSize &&
                           tail.size() >= pcx::kTailPaletteSize &&
                           tail[tail.size() - pcx::kTailPaletteSize] == pcx::kPaletteMarker;
    if (layout->tail_palette) {
      const uint8_t* rgb = tail.data() + tail.size() - pcx::kTailPaletteSize + 1;
      for (int32_t i = 0; i < 256; ++i) set_rgb(layout->palette, i, rgb + 3 * i);
    } else {
      grey_palette(&layout->palette, 256);
    }
  } else if (bits == 8 && (planes == 3 || planes == 4)) {
    // colors stays 0. With 4 planes, convert_line reads only the first three.
    layout->bits = 24;
  } else {
    return KIT_UNSUPPORTED;
  }
  if (layout->width < 1 || layout->height < 1) return KIT_UNSUPPORTED;
  // Each plane's line must hold the width. For example, width 641 at 1 bit needs 81 bytes, since
  // 80 bytes hold only 640 bits.
  if (uint64_t(layout->bytes_per_line) * 8 < uint64_t(layout->width) * uint64_t(bits)) return KIT_UNSUPPORTED;
  return check_picture_size(layout->width, layout->height, layout->bits);
}

int32_t pcx_info(const FileGlimpse& file, KitImageInfo* info) {
  PcxLayout layout;
  int32_t result = pcx_read_layout(file, &layout);
  // A picture too large to load is still described.
  if (result != KIT_OK && result != KIT_TOO_LARGE) return result;
  return describe_picture(info, layout.width, layout.height, layout.bits, &layout.palette, layout.colors);
}

namespace {

// One line of planes to one row of indices or blue, green, red.
void convert_line(const PcxLayout& layout, const uint8_t* line, uint8_t* row, int32_t width) {
  const int32_t stride = layout.bytes_per_line;
  if (layout.bits == 24) {
    for (int32_t x = 0; x < width; ++x, row += 3) {
      // Planes come red, green, blue; the row wants blue, green, red.
      row[0] = line[2 * stride + x];
      row[1] = line[stride + x];
      row[2] = line[x];
    }
  } else if (layout.bits_per_plane == 8) {
    std::memcpy(row, line, size_t(width));
  } else if (layout.bits_per_plane == 4) {
    unpack_4bit(line, row, width);
  } else if (layout.planes == 1) {
    unpack_1bit(line, row, width);
  } else {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t index = 0;
      for (int32_t p = 0; p < layout.planes; ++p)
        index |= uint8_t(((line[p * stride + (x >> 3)] >> (7 - (x & 7))) & 1) << p);
      row[x] = index;
    }
  }
}

}  // namespace

int32_t pcx_load(ByteView file, KitImage* image) {
  PcxLayout layout;
  int32_t result = pcx_read_layout(glimpse_of(file), &layout);
  if (result != KIT_OK) return result;
  const int32_t width = int32_t(layout.width), height = int32_t(layout.height);
  ImageSink sink;
  result = sink.open(image, nullptr, width, height, layout.bits, &layout.palette, layout.colors);
  if (result != KIT_OK) return result;
  // With a tail palette the pixel data ends before it, so runs cannot read palette bytes.
  const size_t end = layout.tail_palette ? file.size() - pcx::kTailPaletteSize : file.size();
  ByteReader in(file.subspan(pcx::kHeaderSize, end - pcx::kHeaderSize));
  const size_t line_bytes = size_t(layout.planes) * size_t(layout.bytes_per_line);
  ByteBuffer line;
  if (!line.allocate(line_bytes)) return KIT_NO_MEMORY;
  uint8_t* bytes = line.data();
  result = KIT_OK;
  for (int32_t y = 0; y < height && result == KIT_OK; ++y) {
    // Runs stop at the end of the line.
    size_t at = 0;
    // Cleared so that bytes after a short read are 0.
    std::memset(bytes, 0, line_bytes);
    while (at < line_bytes) {
      uint8_t b = in.byte();
      if (layout.run_length && (b & pcx::kRunFlag) == pcx::kRunFlag) {
        // A run is capped at the room left in the line, so it never spills into the next line; a
        // count of 0 writes nothing.
        const size_t count = std::min<size_t>(b & pcx::kMaxRun, line_bytes - at);
        b = in.byte();
        // The run's value byte is missing: the line ends where it stood.
        if (in.short_read()) break;
        std::memset(bytes + at, b, count);
        at += count;
      } else {
        if (in.short_read()) break;
        bytes[at++] = b;
      }
    }
    convert_line(layout, bytes, sink.row(), width);
    if (at < line_bytes) {
      // The pixels whose every plane arrived.
      const size_t last_plane = size_t(layout.planes - 1) * size_t(layout.bytes_per_line);
      // A pixel is whole only once its byte in the last plane arrived. For example, 4 one-bit
      // planes of 80 bytes with 250 bytes read give last_plane 240, so 10 bytes and 80 pixels.
      const size_t whole = at > last_plane ? (at - last_plane) * 8 / size_t(layout.bits_per_plane) : 0;
      sink.put_row(y, 0, int32_t(std::min<size_t>(whole, size_t(width))));
      // Ends the loop after this row; finish then clears the rows that never came.
      result = KIT_READ_ERROR;
    } else {
      sink.put_row(y);
    }
  }
  sink.finish();
  return result;
}

}  // namespace vidkit::stills
