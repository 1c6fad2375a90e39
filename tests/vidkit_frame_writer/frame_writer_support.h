// Shared pieces of the frame writer's tests: generated frames and palettes, a message recorder,
// and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "vidkit/vidkit.h"

namespace frame_writer_test {

// has_text separates a null text from an empty one, since both are stored as "".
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

// The return value is always 0.
inline uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  messages().push_back({text != nullptr, text ? text : "", severity});
  return 0;
}

// Messages recorded with a null text never match, even an empty string.
inline bool has_message(const std::string& text, uint32_t severity) {
  for (const Message& m : messages())
    if (m.has_text && m.text == text && m.severity == severity) return true;
  return false;
}

// Unlike has_message, this ignores severity.
inline int count_messages(const std::string& text) {
  int count = 0;
  for (const Message& m : messages())
    if (m.has_text && m.text == text) ++count;
  return count;
}

// 32-bit frames (blue, green, red, unused) with rows of `row_length` pixels; every frame differs.
inline std::vector<uint8_t> true_colour_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  // The whole buffer, padding included, starts at 0xEE, so the columns from width to row_length
  // keep a recognisable value. Each channel mixes in the frame number: pixel 1,0 of frame 2 is
  // blue 7 + 26 = 33, green 10, red 3 + 2 = 5.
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

// There is one byte per pixel: the index is x*3 + y*17 + frame*29, modulo 256.
inline std::vector<uint8_t> indexed_frame(uint32_t width, uint32_t height, uint32_t row_length, int frame) {
  std::vector<uint8_t> pixels(size_t(row_length) * height, 0xEE);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixels[size_t(y) * row_length + x] = uint8_t(x * 3 + y * 17 + frame * 29);
  return pixels;
}

// 256 x (red, green, blue).
inline std::vector<uint8_t> palette(int seed) {
  // It returns 768 bytes in red, green, blue order, and a different seed gives a different
  // palette.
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
  // The fourth byte of each pixel keeps the 0xEE fill. Neighbouring pixels change by small steps,
  // so a lossy coder stays close. Red is 200 - 4x, which wraps once x is above 50.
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
  // Entry i is red i, green 255 - i and blue i/2 + seed*20, so neighbouring entries are close
  // colours.
  std::vector<uint8_t> colours(768);
  for (int i = 0; i < 256; ++i) {
    colours[3 * i] = uint8_t(i);
    colours[3 * i + 1] = uint8_t(255 - i);
    colours[3 * i + 2] = uint8_t(i / 2 + seed * 20);
  }
  return colours;
}

// A file that cannot be opened gives an empty vector, which counts as size 0. It reads in 64 KiB
// chunks.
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
  // A failed open writes nothing and reports nothing.
  if (FILE* file = std::fopen(name.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

inline bool exists(const std::string& name) { return std::filesystem::exists(name); }

// A fresh folder per test.
class ScratchFolder {
 public:
  // The random number keeps parallel runs apart. The remove_all clears a folder left by an earlier
  // run under the same name.
  explicit ScratchFolder(const std::string& test_name) {
    // Unique per run: the same tests may run at once from several build trees.
    path_ = std::filesystem::temp_directory_path() /
            ("vidkit_frame_writer_" + test_name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // It joins a file name onto the folder and returns it as a string for the C APIs.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// The kit image's pixel at x, y (y from the top): blue, green, red for 24 bits, the index for 8.
inline const uint8_t* kit_pixel(const KitImage& image, int x, int y) {
  // Kit image rows are stored bottom-up, so y = 0 of a 13-row image is row 12. bits / 8 gives the
  // bytes per pixel.
  return image.pixels + size_t(image.height - 1 - y) * image.row_bytes + size_t(x) * (image.bits / 8);
}

// The pixel x, y (from the top) of a packed bitmap: blue, green, red for 24 bits; the colour
// table's entry for 8 bits.
inline std::vector<uint8_t> packed_pixel(const std::vector<uint8_t>& packed, int x, int y) {
  // The header is read from its fixed offsets: width at 4, height at 8, bit count at 14 and
  // colours used at 32, with the table after the 40-byte header. A zero colours-used count means
  // 2^bits entries. Rows pad to 32 bits: 21 pixels at 24 bits is 63 bytes, padded to 64.
  int32_t width, height;
  uint16_t bits;
  uint32_t colours_used;
  std::memcpy(&width, &packed[4], 4);
  std::memcpy(&height, &packed[8], 4);
  std::memcpy(&bits, &packed[14], 2);
  std::memcpy(&colours_used, &packed[32], 4);
  size_t table = bits <= 8 ? 4 * size_t(colours_used ? colours_used : 1u << bits) : 0;
  size_t row = (size_t(bits) * width + 31) / 32 * 4;
  const uint8_t* p = &packed[40 + table + size_t(height - 1 - y) * row];
  if (bits == 24) return {p[3 * x], p[3 * x + 1], p[3 * x + 2]};
  // An 8-bit pixel is looked up in the colour table, whose entries are blue, green, red, the same
  // order as the 24-bit case.
  const uint8_t* entry = &packed[40 + 4 * size_t(p[x])];
  return {entry[0], entry[1], entry[2]};
}

// lossy loosens the comparison to a tolerance. Kinds without takes_true_colour are tested with
// 8-bit frames only.
struct ImageKind {
  const char* extension;
  uint32_t kind;
  int32_t(VIDKIT_API* load)(const char*, KitImage*);
  int32_t(VIDKIT_API* info)(const char*, KitImageInfo*);
  bool takes_true_colour;
  bool lossy;
};

// The mixed-case extensions still lead to the expected kinds.
inline const ImageKind kImageKinds[] = {
    {".bmp", OGFILE_BMP, loadbmp, bmpinfo, true, false},  {".JPG", OGFILE_JPEG, loadjpg, jpeginfo, true, true},
    {".tga", OGFILE_TGA, loadtga, tgainfo, true, false},  {".tif", OGFILE_TIF, loadtif, tiffinfo, true, false},
    {".PCX", OGFILE_PCX, loadpcx, pcxinfo, false, false}, {".GIF", OGFILE_GIF, loadgif, gifinfo, false, false},
    {".png", OGFILE_PNG, loadpng, pnginfo, true, false},
};

// Every image kind, both depths where supported: three frames, each read back and compared.
inline void check_image_sequences(const ScratchFolder& folder) {
  // row_length exceeds width by 3 pixels, so each row carries 0xEE padding that must not reach the
  // files.
  const uint32_t width = 21, height = 13, row_length = 24;
  for (const ImageKind& kind : kImageKinds) {
    for (bool indexed : {true, false}) {
      if (!indexed && !kind.takes_true_colour) continue;
      SCOPED_TRACE(std::string(kind.extension) + (indexed ? " 8-bit" : " 32-bit"));
      messages().clear();
      const std::string base = std::string(indexed ? "p8" : "p32") + kind.extension;
      // Each frame goes to its own file, with the frame number inserted before the extension:
      // p8.bmp is written as p80.bmp, p81.bmp and p82.bmp.
      OGFile* file = OGFileCreate(nullptr, (folder / base).c_str(), 3, 15, 1, width, height, row_length, record_message,
                                  OGFILE_NEVER_ASK, indexed ? 1 : 0);
      ASSERT_NE(file, nullptr);
      EXPECT_EQ(file->output_kind, kind.kind);
      // True-colour input is stored at 24 bits, and TGA and JPEG store 24 bits even from indexed
      // frames.
      const bool stored_24 = !indexed || kind.kind == OGFILE_TGA || kind.kind == OGFILE_JPEG;
      EXPECT_EQ(file->stored_bits, stored_24 ? 24u : 8u);
      EXPECT_EQ(file->true_colour, indexed ? 0u : 1u);
      EXPECT_EQ(file->image, &file->image_storage);
      EXPECT_LT(file->image_row_step, 0);
      std::vector<std::vector<uint8_t>> frames, palettes;
      uint64_t sizes = 0;
      for (int f = 0; f < 3; ++f) {
        if (kind.lossy) {
          frames.push_back(indexed ? smooth_indexed_frame(width, height, row_length, f)
                                   : smooth_true_colour_frame(width, height, row_length, f));
          palettes.push_back(smooth_palette(f));
        } else {
          frames.push_back(indexed ? indexed_frame(width, height, row_length, f)
                                   : true_colour_frame(width, height, row_length, f));
          palettes.push_back(palette(f));
        }
        OGFilePut(file, frames.back().data(), indexed ? palettes.back().data() : nullptr);
        const std::string stem = std::string(indexed ? "p8" : "p32") + std::to_string(f) + kind.extension;
        // Each file is measured right after its frame is put, and the sum must match bytes_written
        // and the close result.
        sizes += read_file(folder / stem).size();
      }
      EXPECT_EQ(file->error, 0u);
      EXPECT_EQ(file->bytes_written, sizes);
      const std::string first = std::string(indexed ? "p8" : "p32") + "0" + kind.extension;
      const std::string last = std::string(indexed ? "p8" : "p32") + "2" + kind.extension;
      EXPECT_STREQ(file->first_file, first.c_str());
      // With frames 0 and 2, the description reads as in "p80.bmp to p82.bmp".
      EXPECT_EQ(std::string(file->description), first + " to " + last);
      EXPECT_EQ(OGFileClose(file), sizes);

      for (int f = 0; f < 3; ++f) {
        const std::string name = folder / (std::string(indexed ? "p8" : "p32") + std::to_string(f) + kind.extension);
        KitImageInfo info{};
        ASSERT_EQ(kind.info(name.c_str(), &info), KIT_OK) << name;
        EXPECT_EQ(info.bits, stored_24 ? 24 : 8) << name;
        KitImage image{};
        // The image is allocated at the expected size and depth before loading.
        ASSERT_EQ(allocimage(&image, int32_t(width), int32_t(height), stored_24 ? 24 : 8), KIT_OK);
        ASSERT_EQ(kind.load(name.c_str(), &image), KIT_OK) << name;
        int worst = 0;
        uint64_t total_difference = 0;
        for (uint32_t y = 0; y < height; ++y)
          for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* got = kit_pixel(image, int(x), int(y));
            uint8_t want[3];
            if (indexed) {
              uint8_t index = frames[f][size_t(y) * row_length + x];
              // An 8-bit store must keep the exact index. The palette itself is compared after the
              // loop.
              if (!stored_24) {
                ASSERT_EQ(got[0], index) << name << " at " << x << "," << y;
                continue;
              }
              // The test palettes are red, green, blue, while kit pixels are blue, green, red, so
              // the order is reversed here.
              want[0] = palettes[f][3 * index + 2];
              want[1] = palettes[f][3 * index + 1];
              want[2] = palettes[f][3 * index];
            } else {
              // The frame's first three bytes are already blue, green, red, matching the kit
              // pixel.
              std::memcpy(want, &frames[f][(size_t(y) * row_length + x) * 4], 3);
            }
            for (int c = 0; c < 3; ++c) {
              int difference = std::abs(int(got[c]) - int(want[c]));
              worst = std::max(worst, difference);
              total_difference += uint64_t(difference);
            }
          }
        if (kind.lossy) {
          // Here a mean absolute difference of at most 4 per channel (integer division) and a
          // worst channel of at most 40 count as a match.
          EXPECT_LE(total_difference / (width * height * 3), 4u) << name;
          EXPECT_LE(worst, 40) << name;
        } else {
          EXPECT_EQ(worst, 0) << name;
        }
        if (!stored_24)
          for (int i = 0; i < 256; ++i) {
            // The image palette holds red at index 2 and blue at index 0.
            EXPECT_EQ(image.palette[i][2], palettes[f][3 * i]) << name << " colour " << i;
            EXPECT_EQ(image.palette[i][0], palettes[f][3 * i + 2]) << name << " colour " << i;
          }
        freeimage(&image);
      }
    }
  }
}

}  // namespace frame_writer_test
