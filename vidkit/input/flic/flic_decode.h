// Decoding one FLIC frame body (the bytes after the 16-byte frame header) into an 8-bit picture
// and a palette. Every read stays inside the body and every store inside the width x height
// picture; the parse does not depend on where the picture is clipped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::flic {

// The caller's buffer: rows of row_step bytes; only width x height of it is ever written.
struct FlicPicture {
  uint8_t* pixels = nullptr;
  uint32_t row_step = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Decodes up to `sub_chunks` sub-chunks of the body in order; unknown kinds are skipped.
// True when a palette sub-chunk was met. `palette` holds 768 bytes, red, green, blue.
bool decode_frame_body(const uint8_t* body, size_t size, uint32_t sub_chunks, const FlicPicture& picture,
                       uint8_t* palette);

}  // namespace vidkit::flic
