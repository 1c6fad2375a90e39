// The PCX file layout, shared by the reader and the writer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::stills::pcx {

constexpr uint8_t kManufacturer = 0x0A;
constexpr size_t kHeaderSize = 128;
constexpr size_t kVersionAt = 1, kEncodingAt = 2, kBitsAt = 3, kXMinAt = 4, kYMinAt = 6, kXMaxAt = 8, kYMaxAt = 10,
                 kHorizontalDpiAt = 12, kVerticalDpiAt = 14, kHeaderPaletteAt = 16, kPlanesAt = 65,
                 kBytesPerLineAt = 66, kPaletteInfoAt = 68;

// Versions: 0 (2.5, fixed EGA palette), 2 (2.8 with a palette), 3 (2.8 without one), 4
// (Windows), 5 (3.0, 256 colours and true colour).
constexpr uint8_t kVersions[] = {0, 2, 3, 4, 5};
constexpr uint8_t kSavedVersion = 5;
enum Encoding : uint8_t { kPlain = 0, kRunLength = 1 };

// A byte with both top bits set is a run: its low 6 bits count the repeats of the next byte.
constexpr uint8_t kRunFlag = 0xC0;
constexpr uint8_t kMaxRun = 0x3F;

// The 256-colour palette at the end of 8-bit files: a marker, then red, green, blue each.
constexpr uint8_t kPaletteMarker = 0x0C;
constexpr size_t kTailPaletteSize = 1 + 256 * 3;

constexpr uint16_t kSavedDpi = 72;
constexpr uint16_t kPaletteInfoColour = 1;

// The standard EGA colours (red, green, blue) of files that carry no 16-colour palette.
constexpr uint8_t kEgaPalette[16][3] = {
    {0, 0, 0},      {0, 0, 170},     {0, 170, 0},     {0, 170, 170},   {170, 0, 0},     {170, 0, 170},
    {170, 85, 0},   {170, 170, 170}, {85, 85, 85},    {85, 85, 255},   {85, 255, 85},   {85, 255, 255},
    {255, 85, 85},  {255, 85, 255},  {255, 255, 85},  {255, 255, 255}};

}  // namespace vidkit::stills::pcx
