// Pictures of our own for tests, benchmarks and the demo: a deterministic procedural test
// sequence (gradients, a textured pan, moving shapes, text, noise, fades and a static panel), the
// closing clip's picture, and a tiny bitmap font to write on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zrvenc {

constexpr uint32_t kTestSequenceWidth = 640;
constexpr uint32_t kTestSequenceHeight = 480;
constexpr uint32_t kTestSequenceRate = 30;

// A BGRA picture, rows top-down, stride width x 4.
struct BgraPicture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;

  BgraPicture() = default;
  BgraPicture(uint32_t w, uint32_t h) : width(w), height(h), bytes(size_t{w} * h * 4, 0) {}
  uint8_t* at(uint32_t x, uint32_t y) { return bytes.data() + (size_t{y} * width + x) * 4; }
  // Colours as 0xAARRGGBB.
  void set(uint32_t x, uint32_t y, uint32_t argb);
  void fill_rect(int x, int y, int w, int h, uint32_t argb);
};

// Frame n (from 0) of the test sequence at any size. Alpha is opaque inside a rounded window and
// fades out towards the corners, so movies with alpha have something to code.
BgraPicture test_sequence_frame(uint32_t n, uint32_t width, uint32_t height);

// Text in the built-in 5 x 7 font (capitals, digits and a little punctuation; other characters
// print as blanks), each font pixel a scale x scale square, 6 x scale pixels per character.
void draw_text(BgraPicture& picture, int x, int y, const std::string& text, int scale, uint32_t argb);
int text_width(const std::string& text, int scale);

// The closing clip's picture: the toolkit's name over a gradient.
constexpr uint32_t kClosingClipWidth = 224;
constexpr uint32_t kClosingClipHeight = 252;
BgraPicture closing_clip_picture();

}  // namespace zrvenc
