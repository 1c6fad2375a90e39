/*
 * Paints repeatable BGRA test pictures for the encoder tools. test_sequence_frame builds frame n
 * in fixed layers, each later one overwriting the earlier: the gradient with its panning band, the
 * disc and bar, the scrolling text and counter, the noise patch, the static panel, and finally
 * alpha. Every layer depends only on n and the picture size. closing_clip_picture draws a fixed
 * gradient with centred titles. All drawing goes through fill_rect and set, which clip to the
 * picture; text uses a 5 x 7 font in 6-pixel cells, enlarged by an integer scale.
 */
#include "tools/zrvenc/test_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zrvenc {

// The ARGB word is stored low byte first, so 0xFF102030 becomes blue 0x30, green 0x20, red 0x10,
// alpha 0xFF. Points outside the picture are dropped.
void BgraPicture::set(uint32_t x, uint32_t y, uint32_t argb) {
  if (x >= width || y >= height) return;
  uint8_t* p = at(x, y);
  p[0] = static_cast<uint8_t>(argb);
  p[1] = static_cast<uint8_t>(argb >> 8);
  p[2] = static_cast<uint8_t>(argb >> 16);
  p[3] = static_cast<uint8_t>(argb >> 24);
}

void BgraPicture::fill_rect(int x, int y, int w, int h, uint32_t argb) {
  // Rows and columns are clamped to the picture, so negative or overhanging rectangles draw only
  // their visible part, and a zero or negative size draws nothing.
  for (int r = std::max(0, y); r < std::min(static_cast<int>(height), y + h); ++r)
    for (int k = std::max(0, x); k < std::min(static_cast<int>(width), x + w); ++k)
      set(static_cast<uint32_t>(k), static_cast<uint32_t>(r), argb);
}

// ---- the font ----

namespace {

struct Glyph {
  char character;
  uint8_t rows[7];  // bit 4 is the leftmost pixel
};

constexpr Glyph kFont[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'/', {0x00, 0x01, 0x02, 0x04, 0x08, 0x10, 0x00}},
};

// Characters without a glyph, the space included, give null; draw_text leaves their cell blank but
// still advances past it.
const Glyph* glyph_of(char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (const Glyph& g : kFont)
    if (g.character == c) return &g;
  return nullptr;
}

// Rounds to nearest and clamps, so -3 becomes 0 and 300.4 becomes 255.
uint8_t to8(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

uint32_t argb(double r, double g, double b, uint32_t a = 255) {
  return (a << 24) | (uint32_t{to8(r)} << 16) | (uint32_t{to8(g)} << 8) | to8(b);
}

// A small deterministic generator for the noise patch.
uint32_t next_random(uint32_t& state) {
  // A linear congruential step that wraps modulo 2^32. Only the top 24 bits are returned, because
  // the low bits of such a generator repeat with short periods.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

}  // namespace

// Each cell is 6 * scale wide, less the trailing gap: "AB" at scale 2 is 24 - 2 = 22.
int text_width(const std::string& text, int scale) { return static_cast<int>(text.size()) * 6 * scale - scale; }

void draw_text(BgraPicture& picture, int x, int y, const std::string& text, int scale, uint32_t colour) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph* g = glyph_of(text[i]);
    if (!g) continue;
    int gx = x + static_cast<int>(i) * 6 * scale;
    for (int r = 0; r < 7; ++r)
      for (int k = 0; k < 5; ++k)
        if (g->rows[r] & (0x10 >> k)) picture.fill_rect(gx + k * scale, y + r * scale, scale, scale, colour);
  }
}

// ---- the test sequence ----

BgraPicture test_sequence_frame(uint32_t n, uint32_t width, uint32_t height) {
  BgraPicture p(width, height);
  const double w = width, h = height;
  const double t = n;

  // Fades: out and back in once every four seconds.
  const uint32_t cycle = n % 120;
  // Frames 50 to 79 of each 120-frame cycle (four seconds at 30 fps) fade: |cycle - 65| / 15 falls
  // from 1 at frame 50 to 0 at 65, then rises to 14/15 at 79.
  const double fade = cycle >= 50 && cycle < 80 ? std::abs(static_cast<double>(cycle) - 65) / 15 : 1.0;

  // The gradient background and the panning texture band.
  const double band_top = h * 0.55, band_bottom = h * 0.8;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      double r, g, b;
      if (y >= band_top && y < band_bottom) {
        double u = x + 2.0 * t, v = y;
        // Since u = x + 2t, the band's 16-pixel checker and its waves move left by 2 pixels per
        // frame.
        bool cell = (static_cast<int>(u / 16) + static_cast<int>(v / 16)) % 2 != 0;
        double tex = 128 + 60 * std::sin(u * 0.15) * std::cos(v * 0.11) + (cell ? 35 : -35);
        r = 255 - tex * 0.6;
        g = tex * 0.85;
        b = tex;
      } else {
        r = 40 + 180 * x / w;
        g = 30 + 160 * y / h;
        b = 150 - 60 * (x + y) / (w + h);
      }
      p.set(x, y, argb(r * fade, g * fade, b * fade));
    }

  // Moving shapes: a disc on a looping path and a bar sliding back and forth.
  const double radius = std::max(2.0, h * 0.09);
  const double cx = w * (0.5 + 0.3 * std::sin(t * 0.045)), cy = h * (0.4 + 0.12 * std::sin(t * 0.07));
  for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius); ++y)
    for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius && x >= 0 && y >= 0)
        p.set(static_cast<uint32_t>(x), static_cast<uint32_t>(y), argb(230 * fade, 200 * fade, 40 * fade));
  const double travel = std::fmod(t * 3, 2 * w * 0.6);
  // travel is a triangle wave with period 1.2w, so the bar moves 3 pixels per frame between 0.2w
  // and 0.8w. At w = 320, travel 200 gives 64 + (384 - 200) = 248.
  const int bar_x = static_cast<int>(w * 0.2 + (travel < w * 0.6 ? travel : 2 * w * 0.6 - travel));
  p.fill_rect(bar_x, static_cast<int>(h * 0.82), static_cast<int>(w * 0.12) + 1, static_cast<int>(h * 0.06) + 1,
              argb(30 * fade, 190 * fade, 220 * fade));

  // Text: a line scrolling across the top and a frame counter.
  const int scale = std::max(1, static_cast<int>(height / 160));
  const std::string scroll = "ZERVA MOVIE TOOLKIT - PROCEDURAL TEST SEQUENCE - 0123456789";
  const int scroll_width = text_width(scroll, scale) + static_cast<int>(width);
  // The scrolling line starts at the right edge, moves 2 pixels left per frame, and wraps after
  // scroll_width pixels, once it has fully left.
  draw_text(p, static_cast<int>(width) - static_cast<int>(n * 2) % scroll_width, static_cast<int>(h * 0.25), scroll, scale,
            argb(255 * fade, 255 * fade, 255 * fade));
  char counter[32];
  std::snprintf(counter, sizeof counter, "FRAME %04u", n + 1);
  draw_text(p, static_cast<int>(w * 0.62), static_cast<int>(h * 0.05), counter, scale, argb(250 * fade, 250 * fade, 120 * fade));

  // Noise: a patch of fresh grain every frame.
  uint32_t state = n * 2654435761u + 12345;
  const uint32_t noise_x = static_cast<uint32_t>(w * 0.85), noise_y = static_cast<uint32_t>(h * 0.86);
  for (uint32_t y = noise_y; y < std::min(height, noise_y + static_cast<uint32_t>(h * 0.1) + 1); ++y)
    for (uint32_t x = noise_x; x < std::min(width, noise_x + static_cast<uint32_t>(w * 0.1) + 1); ++x) {
      double grain = static_cast<double>(next_random(state) % 81) - 40;
      p.set(x, y, argb((128 + grain) * fade, (128 + grain) * fade, (128 + grain) * fade));
    }

  // The static panel: never fades, never moves.
  const int panel_w = static_cast<int>(w * 0.3) + 1, panel_h = static_cast<int>(h * 0.2) + 1;
  // The panel is drawn after the moving layers and is never faded, so its area is identical in
  // every frame.
  p.fill_rect(0, 0, panel_w, panel_h, argb(20, 20, 28));
  const uint32_t bars[] = {argb(235, 235, 235), argb(235, 235, 16), argb(16, 235, 235), argb(16, 235, 16),
                           argb(235, 16, 235), argb(235, 16, 16), argb(16, 16, 235)};
  for (int i = 0; i < 7; ++i)
    p.fill_rect(panel_w * i / 7, panel_h * 2 / 3, panel_w / 7 + 1, panel_h / 3, bars[i]);
  draw_text(p, 4, 4, "ZERVA", scale, argb(255, 255, 255));

  // Alpha: opaque inside, fading out over the outer sixteenth towards the edges.
  const double margin = std::max(1.0, std::min(w, h) / 16);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      // edge is the distance from the pixel centre to the nearest border. For 320 x 240, margin is
      // 15 and a corner pixel gets 255 * 0.5 / 15 = 8.5, which rounds to 9.
      double edge = std::min({x + 0.5, w - x - 0.5, y + 0.5, h - y - 0.5});
      p.at(x, y)[3] = to8(255 * std::min(1.0, edge / margin));
    }
  return p;
}

BgraPicture closing_clip_picture() {
  BgraPicture p(kClosingClipWidth, kClosingClipHeight);
  for (uint32_t y = 0; y < p.height; ++y)
    for (uint32_t x = 0; x < p.width; ++x) {
      double v = static_cast<double>(y) / p.height, u = static_cast<double>(x) / p.width;
      p.set(x, y, argb(20 + 70 * v + 20 * u, 30 - 10 * v, 80 + 40 * v));
    }
  const auto centred = [&](const std::string& text, int scale, int y, uint32_t colour) {
    // "ZERVA" at scale 7 is 203 wide, so on the 224-wide clip it starts at x = 10.
    draw_text(p, (static_cast<int>(p.width) - text_width(text, scale)) / 2, y, text, scale, colour);
  };
  centred("ZERVA", 7, 60, argb(250, 240, 200));
  p.fill_rect(24, 124, static_cast<int>(p.width) - 48, 2, argb(200, 160, 220));
  centred("MOVIE TOOLKIT", 2, 140, argb(230, 230, 240));
  centred("THANKS FOR WATCHING", 1, 200, argb(180, 180, 200));
  return p;
}

}  // namespace zrvenc
