/*
 * Applies one palette part's commands to a 256-entry red-green-blue palette. It builds the new
 * palette in a local copy and writes it back only when every command parses, so a malformed part
 * leaves the caller's palette as it was.
 */
#include "vidkit/input/skarn/palette_part.h"

#include <cstring>

namespace vidkit::skarn {

PaletteResult apply_palette_part(const uint8_t* commands, size_t bytes, uint8_t palette[kPaletteBytes]) {
  // Built aside and kept only when every command is sound; copies read the old palette.
  uint8_t result[kPaletteBytes];
  std::memcpy(result, palette, kPaletteBytes);
  size_t at = 0;
  uint32_t entry = 0;
  while (entry < kPaletteEntries) {
    if (at >= bytes) return PaletteResult::kCorrupt;
    const uint32_t c = commands[at++];
    // A keep command skips (c & 0x7F) + 1 entries, which stay as the old palette had them; for
    // example, low bits 5 keep 6 entries.
    if (c >= kPaletteKeepCommand) {
      entry += (c & 0x7F) + 1;
      if (entry > kPaletteEntries) return PaletteResult::kCorrupt;
    } else if (c >= kPaletteCopyCommand) {
      if (at >= bytes) return PaletteResult::kCorrupt;
      const uint32_t source = commands[at++];
      const uint32_t count = (c & 0x3F) + 1;
      // Both the destination run and the source run must end by entry 255; the source is read from
      // the unmodified palette, not from result.
      if (entry + count > kPaletteEntries || source + count > kPaletteEntries) return PaletteResult::kCorrupt;
      std::memcpy(result + 3 * entry, palette + 3 * source, 3 * count);
      entry += count;
    } else {
      // This cannot underflow: at is at most bytes here, since at < bytes held before the command
      // byte was taken.
      if (bytes - at < 2) return PaletteResult::kCorrupt;
      const uint32_t green = commands[at++];
      const uint32_t blue = commands[at++];
      if (green > kMaxComponent || blue > kMaxComponent) return PaletteResult::kCorrupt;
      result[3 * entry] = expand_component(c);
      result[3 * entry + 1] = expand_component(green);
      result[3 * entry + 2] = expand_component(blue);
      ++entry;
    }
  }
  // A part that sets entries to their old colours reports unchanged, even though commands were
  // applied.
  if (std::memcmp(result, palette, kPaletteBytes) == 0) return PaletteResult::kUnchanged;
  std::memcpy(palette, result, kPaletteBytes);
  return PaletteResult::kChanged;
}

}  // namespace vidkit::skarn
