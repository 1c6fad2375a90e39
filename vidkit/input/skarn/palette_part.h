// Applying a frame's palette part: keep, copy-from-old and set commands over the 256 entries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/skarn/skarn_format.h"

namespace vidkit::skarn {

enum class PaletteResult {
  kCorrupt,    // malformed commands: the palette is left as it was
  kUnchanged,  // applied; every entry has the colour it had
  kChanged,    // applied; some entry has a new colour
};

// commands: the part's bytes after its length byte (4n - 1 of them). palette: 256 entries of red,
// green, blue. Commands end when 256 entries are done; the rest is filler. Copies read the palette
// as it was before the part. A keep or copy past entry 255, a copy from past old entry 255, a
// component above 63 and commands running past the part are malformed.
PaletteResult apply_palette_part(const uint8_t* commands, size_t bytes, uint8_t palette[kPaletteBytes]);

}  // namespace vidkit::skarn
