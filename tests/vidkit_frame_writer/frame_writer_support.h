// Shared pieces of the frame writer's tests: generated frames and palettes, a message recorder,
// and a scratch folder.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vidkit/vidkit.h"

namespace frame_writer_test {

struct Message {
  bool has_text;
  std::string text;
  uint32_t severity;
};

// The callback has no context: one recorder per process, cleared by each test.
inline std::vector<Message>& messages() {
  static std::vector<Message> recorded;
  return recorded;
}

inline uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  messages().push_back({text != nullptr, text ? text : "", severity});
  return 0;
}

inline bool has_message(const std::string& text, uint32_t severity) {
  for (const Message& m : messages())
    if (m.has_text && m.text == text && m.severity == severity) return true;
  return false;
}

inline int count_messages(const std::string& text) {
  int count = 0;
  for (const Message& m : messages())
    if (m.has_text && m.text == text) ++count;
  return count;
}

// 32-bit frames (blue, green, red, unused) with rows of `row_length` pixels; every frame differs.
inline std::vector<uint8_t> true_colour_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  std::vector<uint8_t> pixels(size_t(row_length) * height * 4, 0xEE);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * row_length + x) * 4];
      p[0] = uint8_t(x * 7 + frame * 13);
      p[1] = uint8_t(y * 11 + frame * 5);
      p[2] = uint8_t((x ^ y) * 3 + frame);
      p[3] = 0x5A;
    }
  return pixels;
}

inline std::vector<uint8_t> indexed_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  std::vector<uint8_t> pixels(size_t(row_length) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[size_t(y) * row_length + x] = uint8_t(x * 3 + y * 17 + frame * 29);
  return pixels;
}

// 256 x (red, green, blue).
inline std::vector<uint8_t> palette(int seed) {
  std::vector<uint8_t> colours(768);
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = uint8_t(i * 5 + seed);
    colours[3 * i + 1] = uint8_t(255 - i + seed * 3);
    colours[3 * i + 2] = uint8_t(i * 11 + seed * 7);
  }
  return colours;
}

// Smooth pictures for lossy outputs: gradients and a smooth palette.
inline std::vector<uint8_t> smooth_true_colour_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  std::vector<uint8_t> pixels(size_t(row_length) * height * 4, 0xEE);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t(y) * row_length + x) * 4];
      p[0] = uint8_t(x * 6 + frame * 20);
      p[1] = uint8_t(y * 9 + 10);
      p[2] = uint8_t(200 - x * 4);
    }
  return pixels;
}

inline std::vector<uint8_t> smooth_indexed_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  std::vector<uint8_t> pixels(size_t(row_length) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[size_t(y) * row_length + x] = uint8_t(x * 5 + y * 3 + frame * 30);
  return pixels;
}

inline std::vector<uint8_t> smooth_palette(int seed) {
  std::vector<uint8_t> colours(768);
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = uint8_t(i);
    colours[3 * i + 1] = uint8_t(255 - i);
    colours[3 * i + 2] = uint8_t(i / 2 + seed * 20);
  }
  return colours;
}

inline std::vector<uint8_t> read_file(const std::string& name) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(name.c_str(), "rb")) {
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
  }
  return bytes;
}

inline void write_file(const std::string& name, const std::string& text) {
  if (FILE* file = std::fopen(name.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

// A fresh folder per test.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& test_name) {
    path_ = std::filesystem::temp_directory_path() / ("vidkit_frame_writer_" + test_name);
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The kit image's pixel at x, y (y from the top): blue, green, red for 24 bits, the index for 8.
inline const uint8_t* kit_pixel(const KitImage& image, int x, int y) {
  return image.pixels + size_t(image.height - 1 - y) * image.row_bytes + size_t(x) * (image.bits / 8);
}

}  // namespace frame_writer_test
