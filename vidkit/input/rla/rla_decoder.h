// RLA decoding: the header's checks and layout, and the line decoder that writes a 32-bit
// picture (blue, green, red, matte), top row first, with the Z, U and N channels shown as panels
// to the right of the picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "vidkit/input/rla/rla_format.h"

namespace vidkit::rla {

struct RlaLayout {
  int32_t width = 0;   // one panel
  int32_t height = 0;
  bool reversed = false;  // the line table starts at the bottom row
  bool matte = false;
  std::string aux;        // the auxiliary letters that name planes, in channel order
  bool has_z = false, has_u = false, has_n = false;
  int32_t panels = 1;     // picture, then U, Z and N panels

  int32_t picture_width() const { return width * panels; }
  uint32_t line_table_bytes() const { return 4 * static_cast<uint32_t>(height); }
  uint32_t data_start() const { return kRlaHeaderBytes + line_table_bytes(); }
};

// The layout of a 740-byte header; false when the file is not an RLA image this reader takes.
bool parse_rla_header(const uint8_t* header, RlaLayout* layout);

// Scratch bytes the decoder needs for the auxiliary planes of one line.
inline size_t rla_scratch_bytes(const RlaLayout& layout) { return size_t(layout.width) * 8; }

// Decodes every line. `offsets` are the line table's values (height entries, in host order);
// `data` holds the file from data_start() on, `data_size` bytes.
// The picture has height rows of picture_width() 32-bit pixels, row_step bytes apart. Lines
// whose offset lies outside the data stay zero; channels cut by the end of the data end there.
// Allocates nothing and throws nothing, so it may run under the crash guard.
void decode_rla(const RlaLayout& layout, const uint32_t* offsets, const uint8_t* data, size_t data_size,
                uint8_t* picture, intptr_t row_step, uint8_t* scratch);

}  // namespace vidkit::rla
