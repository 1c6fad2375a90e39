// The frame reader's still-image kinds through their reader interface, on files written by the
// kit's savers and by small writers here: which files each kind takes, the pictures, palettes
// and alpha it delivers, and the crash guard around the loader. Natively the kit runs on Debian's
// image libraries, under wine64 on the imaging component.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "tests/vidkit_still_avi_kinds/kind_test_support.h"
#include "tests/vidkit_stills/still_fixtures.h"
#include "vidkit/input/stills/codecs/still_codecs.h"

namespace {

using namespace kind_test;
using vidkit::frames::open_bmp_kind;
using vidkit::frames::open_gif_kind;
using vidkit::frames::open_jpeg_kind;
using vidkit::frames::open_pcx_kind;
using vidkit::frames::open_png_kind;
using vidkit::frames::open_tga_kind;
using vidkit::frames::open_tif_kind;

using OpenKind = KindOpen (*)(const OpenRequest&);

// ---- writers ----

// A kit image of the given size and depth with a recognisable picture and, for 8 bits, a palette.
struct OwnedImage {
  // The picture handed to the savers, zero-initialised before allocimage fills it in.
  KitImage image{};
  OwnedImage(int width, int height, int bits, uint32_t seed = 1) {
    EXPECT_EQ(allocimage(&image, width, height, bits), KIT_OK);
    uint32_t state = seed;
    // Each row's packed bytes, (width * bits + 7) / 8 of them (19 for 37 pixels at 4 bits), come
    // from the seeded sequence shifted right by 0, 1 or 2 bits in turn.
    for (int y = 0; y < height; ++y) {
      uint8_t* row = image.pixels + size_t(y) * image.row_bytes;
      const int bytes = (width * bits + 7) / 8;
      for (int i = 0; i < bytes; ++i) row[i] = uint8_t(still_fixtures::next_random(state) >> (i % 3));
    }
    // All 256 palette entries are set whatever the depth; the seed moves the first channel, so
    // different seeds give different palettes.
    for (int i = 0; i < 256; ++i) {
      image.palette[i][0] = uint8_t(i * 5 + seed);
      image.palette[i][1] = uint8_t(255 - i);
      image.palette[i][2] = uint8_t(i * 3 + 7);
    }
    // Only depths of 8 bits or fewer declare their colours in use: 2, 16 or 256.
    if (bits <= 8) image.colors_used = 1 << bits;
  }
  ~OwnedImage() { freeimage(&image); }
  // Pixel x of picture row y (0 the top) as blue | green << 8 | red << 16.
  uint32_t at(int x, int y) const {
    // Rows are stored bottom-up, so picture row y is stored row height - 1 - y.
    const uint8_t* row = image.pixels + size_t(image.height - 1 - y) * image.row_bytes;
    if (image.bits == 24) return still_fixtures::bgr_word(row + 3 * x);
    // At 4 bits an even x is the high nibble and an odd x the low one (x 5 is the low nibble of
    // byte 2); at 1 bit the leftmost pixel is the top bit.
    uint8_t index = image.bits == 8 ? row[x] : image.bits == 4 ? uint8_t((row[x / 2] >> ((x & 1) ? 0 : 4)) & 15)
                                                               : uint8_t((row[x / 8] >> (7 - x % 8)) & 1);
    return still_fixtures::bgr_word(image.palette[index]);
  }
};

using Saver = std::function<int32_t(const char* name, const KitImage* image)>;
// Each saver is a kit save function with its extra argument fixed, so the tables can call them all
// alike.
const Saver save_bmp = [](const char* n, const KitImage* i) { return savebmp(n, i); };
const Saver save_pcx = [](const char* n, const KitImage* i) { return savepcx(n, i); };
const Saver save_tga = [](const char* n, const KitImage* i) { return savetga(n, i, 1); };
const Saver save_png = [](const char* n, const KitImage* i) { return savepng(n, i, 0); };
const Saver save_jpg = [](const char* n, const KitImage* i) { return savejpg(n, i, 95); };
const Saver save_gif = [](const char* n, const KitImage* i) { return savegif(n, i); };
const Saver save_tif = [](const char* n, const KitImage* i) { return savetif(n, i, 0); };

// The image is freed when this returns; a failed save stops only this helper.
void save(const Saver& saver, const std::string& name, int width, int height, int bits, uint32_t seed = 1) {
  OwnedImage image(width, height, bits, seed);
  ASSERT_EQ(saver(name.c_str(), &image.image), KIT_OK) << name;
}

void put16(std::vector<uint8_t>& out, uint32_t v) { still_fixtures::put16(out, v); }
void put32(std::vector<uint8_t>& out, uint32_t v) { still_fixtures::put32(out, v); }

// An uncompressed single-strip little-endian TIFF; `data` holds the rows as stored.
std::vector<uint8_t> tiff_file(int width, int height, int bits, int samples, int photometric, int extra,
                               const std::vector<uint8_t>& data) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  std::vector<Entry> entries;
  // Ten tags, plus ExtraSamples (338) when the picture has an extra sample.
  const int entry_count = extra > 0 ? 11 : 10;
  // Header 8, entry count 2, 12 per entry, next-IFD offset 4: 134 bytes for ten entries, 146 for
  // eleven.
  const uint32_t ifd_end = 8 + 2 + 12 * entry_count + 4;
  const uint32_t bits_at = ifd_end;                     // bits per sample array when more than 2
  // With 11 entries and 4 samples the data starts at 146 + 8 + 2 = 156. Every term is even, so the
  // offset is even.
  const uint32_t data_at = bits_at + 2 * samples + 2;   // even
  // Width, length, bits per sample, no compression, photometric, one strip offset, samples per
  // pixel, rows per strip equal to the height, strip byte count, and chunky planar configuration.
  entries.push_back({256, 4, 1, uint32_t(width)});
  entries.push_back({257, 4, 1, uint32_t(height)});
  // One sample's bits fit in the value field; two 16-bit counts are packed little-endian into it,
  // the first in the low half; more than two point to the array written after the IFD.
  entries.push_back({258, 3, uint32_t(samples),
                     samples == 1 ? uint32_t(bits) : samples == 2 ? uint32_t(bits) | uint32_t(bits) << 16 : bits_at});
  entries.push_back({259, 3, 1, 1});
  entries.push_back({262, 3, 1, uint32_t(photometric)});
  entries.push_back({273, 4, 1, data_at});
  entries.push_back({277, 3, 1, uint32_t(samples)});
  entries.push_back({278, 4, 1, uint32_t(height)});
  entries.push_back({279, 4, 1, uint32_t(data.size())});
  entries.push_back({284, 3, 1, 1});
  if (extra > 0) entries.push_back({338, 3, 1, 2});  // unassociated alpha
  // "II" and 42 make a little-endian TIFF whose first IFD is at offset 8.
  std::vector<uint8_t> out = {'I', 'I', 42, 0};
  put32(out, 8);
  put16(out, uint32_t(entries.size()));
  for (const Entry& e : entries) {
    put16(out, e.tag);
    put16(out, e.type);
    put32(out, e.count);
    put32(out, e.value);
  }
  // A next-IFD offset of 0 makes this the only directory.
  put32(out, 0);
  // The bits-per-sample array is written for any sample count, then zeros pad up to data_at.
  for (int i = 0; i < samples; ++i) put16(out, uint32_t(bits));
  out.resize(data_at, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Rows of a TIFF picture whose every sample is `value(x, y, sample)`, packed at `bits`.
std::vector<uint8_t> tiff_rows(int width, int height, int bits, int samples,
                               const std::function<uint32_t(int, int, int)>& value) {
  // Each row is rounded up to whole bytes, with no padding between samples.
  const size_t row_bytes = (size_t(width) * samples * bits + 7) / 8;
  std::vector<uint8_t> out(row_bytes * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int s = 0; s < samples; ++s) {
        const uint32_t v = value(x, y, s);
        const size_t bit = (size_t(x) * samples + s) * bits;
        uint8_t* row = out.data() + y * row_bytes;
        // 16-bit samples are stored low byte first, matching the "II" byte order.
        if (bits == 16) {
          row[bit / 8] = uint8_t(v);
          row[bit / 8 + 1] = uint8_t(v >> 8);
        } else if (bits == 8) {
          row[bit / 8] = uint8_t(v);
        } else {
          // Samples under 8 bits are packed from the most significant bit: at 4 bits the sample at
          // bit 0 shifts left by 4, and the one at bit 4 does not shift.
          row[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
        }
      }
  return out;
}

// A GIF of `pictures` pictures of 2 colours, coded with a clear code every two pixels so that
// the code width stays at 3 bits.
std::vector<uint8_t> gif_file(int width, int height, int pictures) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  put16(out, uint32_t(width));
  put16(out, uint32_t(height));
  // The flag byte declares a global colour table with a size field of 0, which means 2 entries.
  // The background index and aspect ratio follow as zeros.
  out.push_back(0x80);  // global colour table of 2 entries
  out.push_back(0);
  out.push_back(0);
  // Entry 0 is black and entry 1 white.
  for (uint8_t c : {0, 0, 0, 255, 255, 255}) out.push_back(c);
  for (int p = 0; p < pictures; ++p) {
    // Each image descriptor covers the whole screen from 0,0 and has no local table.
    out.push_back(0x2C);
    put16(out, 0);
    put16(out, 0);
    put16(out, uint32_t(width));
    put16(out, uint32_t(height));
    out.push_back(0);
    // A minimum code size of 2 makes 4 the clear code and 5 the end code, with codes starting 3
    // bits wide.
    out.push_back(2);  // minimum code size
    std::vector<uint8_t> codes;
    uint32_t bits = 0, count = 0;
    // Codes are packed least significant bit first, and each whole byte is flushed as soon as it
    // fills.
    auto emit = [&](uint32_t code) {
      bits |= code << count;
      count += 3;
      while (count >= 8) {
        codes.push_back(uint8_t(bits));
        bits >>= 8;
        count -= 8;
      }
    };
    // After each clear, the first pixel code adds no table entry and the second adds entry 6, so
    // codes never reach 8 and the width stays at 3. Each picture p shifts the alternating pixels
    // by one.
    for (int i = 0; i < width * height; ++i) {
      if (i % 2 == 0) emit(4);
      emit(uint32_t((i + p) & 1));
    }
    emit(5);
    // The end code is followed by any partly filled last byte.
    if (count) codes.push_back(uint8_t(bits));
    // The data goes in sub-blocks of at most 255 bytes, each preceded by its length; a zero-length
    // block ends them.
    for (size_t at = 0; at < codes.size(); at += 255) {
      const size_t n = std::min<size_t>(255, codes.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), codes.begin() + at, codes.begin() + at + n);
    }
    out.push_back(0);
  }
  // 0x3B ends the file.
  out.push_back(0x3B);
  return out;
}

// A 32-bit TGA with 8 alpha bits: colour of pixel (x, y) from `colour`, alpha x * 16 + y.
std::vector<uint8_t> tga_with_alpha(int width, int height, uint8_t alpha_bits) {
  still_fixtures::TgaFile f;
  // Type 2 is uncompressed true colour. The descriptor's low bits give the alpha bit count, so 0
  // gives 32-bit pixels that declare no alpha.
  f.type = 2;
  f.pixel_bits = 32;
  f.descriptor = alpha_bits;
  f.width = width;
  f.height = height;
  f.pixels = still_fixtures::tga_stored(width, height, 4, f.descriptor, [](uint8_t* p, int x, int y) {
    // Bytes are stored blue 10x, green 20y, red x + y, then alpha x * 16 + y; for 9 x 6 the
    // largest alpha is 8 * 16 + 5 = 133.
    p[0] = uint8_t(10 * x), p[1] = uint8_t(20 * y), p[2] = uint8_t(x + y), p[3] = uint8_t(x * 16 + y);
  });
  return still_fixtures::write_tga(f);
}

// A small valid JPEG from the kit's own saver, which padded_jpeg extends to exact file sizes.
std::vector<uint8_t> jpeg_bytes(const temp_files::TempDir& dir) {
  const std::string name = dir.file("source.jpg");
  save(save_jpg, name, 16, 16, 24);
  return read_bytes(name);
}

// ---- detection ----

struct DetectionCase {
  const char* label;
  OpenKind open;
  std::function<void(const temp_files::TempDir& dir, const std::string& name)> write;
  const char* file;   // the file written
  const char* given;  // the name the kind is asked to open
  // Whether the kind is expected to open the given name.
  bool taken;
};

TEST(StillKinds, DetectionFollowsEachKindsRules) {
  temp_files::TempDir dir;
  auto saved = [](const Saver& saver, int w, int h, int bits) {
    return [=](const temp_files::TempDir&, const std::string& name) { save(saver, name, w, h, bits); };
  };
  auto bytes = [](std::function<std::vector<uint8_t>()> make) {
    return [=](const temp_files::TempDir&, const std::string& name) { write_bytes(name, make()); };
  };
  // Zero bytes appended to a valid JPEG bring the file to an exact size, probing the kind's
  // file-size limit.
  auto padded_jpeg = [](size_t size) {
    return [=](const temp_files::TempDir& d, const std::string& name) {
      std::vector<uint8_t> b = jpeg_bytes(d);
      b.resize(size, 0);  // bytes after the end of the picture are never read
      write_bytes(name, b);
    };
  };
  // A 9 x 5 grey TIFF with one sample per pixel and photometric 1, where each value is x + y
  // masked to the sample width.
  auto grey_tiff = [](int bits) {
    return [=]() {
      return tiff_file(9, 5, bits, 1, 1, 0, tiff_rows(9, 5, bits, 1, [bits](int x, int y, int) {
                         return uint32_t(x + y) & ((1u << bits) - 1);
                       }));
    };
  };
  // The cases put each size limit between 4096 and 4097 and the JPEG file-size limit between
  // 1,499,999 and 1,500,000 bytes. They also give names without an extension, and a missing file
  // whose writer writes nothing.
  const DetectionCase cases[] = {
      {"BMP 4096 wide", open_bmp_kind, saved(save_bmp, 4096, 1, 8), "a.bmp", "a.bmp", true},
      {"BMP 4097 wide", open_bmp_kind, saved(save_bmp, 4097, 1, 8), "b.bmp", "b.bmp", false},
      {"BMP 4097 high", open_bmp_kind, saved(save_bmp, 1, 4097, 8), "c.bmp", "c.bmp", false},
      {"BMP name without extension", open_bmp_kind, saved(save_bmp, 5, 3, 24), "d.bmp", "d", true},
      {"BMP bytes under another extension", open_bmp_kind, saved(save_bmp, 5, 3, 24), "e.dat", "e.dat", true},
      {"BMP kind on a PNG file", open_bmp_kind, saved(save_png, 5, 3, 24), "f.png", "f.png", false},
      {"PCX 4096 wide", open_pcx_kind, saved(save_pcx, 4096, 1, 8), "a.pcx", "a.pcx", true},
      {"PCX 4097 wide", open_pcx_kind, saved(save_pcx, 4097, 1, 8), "b.pcx", "b", false},
      {"TGA 4096 high", open_tga_kind, saved(save_tga, 1, 4096, 24), "a.tga", "a", true},
      {"TGA 4097 wide", open_tga_kind, saved(save_tga, 4097, 1, 24), "b.tga", "b.tga", false},
      {"TGA of width 0", open_tga_kind, bytes([] {
         still_fixtures::TgaFile f;
         f.width = 0;
         f.height = 4;
         return still_fixtures::write_tga(f);
       }),
       "c.tga", "c.tga", false},
      {"PNG 4096 wide", open_png_kind, saved(save_png, 4096, 2, 8), "a.png", "a", true},
      {"PNG 4097 high", open_png_kind, saved(save_png, 2, 4097, 8), "b.png", "b.png", false},
      {"JPEG 4096 wide", open_jpeg_kind, saved(save_jpg, 4096, 8, 24), "a.jpg", "a", true},
      {"JPEG 4097 wide", open_jpeg_kind, saved(save_jpg, 4097, 8, 24), "b.jpg", "b.jpg", false},
      {"JPEG of 1,499,999 bytes", open_jpeg_kind, padded_jpeg(1499999), "c.jpg", "c.jpg", true},
      {"JPEG of 1,500,000 bytes", open_jpeg_kind, padded_jpeg(1500000), "d.jpg", "d.jpg", false},
      {"JPEG bytes named .mov", open_jpeg_kind, padded_jpeg(2000), "e.mov", "e.mov", false},
      {"JPEG bytes named .QT", open_jpeg_kind, padded_jpeg(2000), "f.QT", "f.QT", false},
      {"GIF of one picture", open_gif_kind, bytes([] { return gif_file(7, 5, 1); }), "a.gif", "a", true},
      {"GIF of two pictures", open_gif_kind, bytes([] { return gif_file(7, 5, 2); }), "b.gif", "b.gif", false},
      {"GIF saved by the kit, 5000 wide", open_gif_kind, saved(save_gif, 5000, 2, 8), "c.gif", "c.gif", true},
      {"TIF of 1 bit per sample", open_tif_kind, bytes(grey_tiff(1)), "a.tif", "a.tif", false},
      {"TIF of 4 bits per sample", open_tif_kind, bytes(grey_tiff(4)), "b.tif", "b", true},
      {"TIF of 8 bits per sample", open_tif_kind, bytes(grey_tiff(8)), "c.tif", "c.tif", true},
      {"TIF of 16 bits per sample", open_tif_kind, bytes(grey_tiff(16)), "d.tif", "d.tif", false},
      {"TIF saved by the kit", open_tif_kind, saved(save_tif, 6, 4, 24), "e.tif", "e", true},
      {"missing file", open_png_kind, [](const temp_files::TempDir&, const std::string&) {}, "x.png", "y.png", false},
  };
  // All cases share one directory: each writes its file, then opens the name given, which may lack
  // the extension.
  for (const DetectionCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.write(dir, dir.file(c.file));
    KindOpen opened = c.open(request(dir.file(c.given)));
    EXPECT_EQ(opened.outcome == OpenOutcome::kOpened, c.taken);
    EXPECT_EQ(opened.reader != nullptr, c.taken);
    // opened_name is the file actually written, so "d" must resolve to "d.bmp".
    if (opened.reader) EXPECT_EQ(opened.reader->properties().opened_name, dir.file(c.file));
  }
}

// ---- properties and pictures ----

struct PictureCase {
  const char* file;
  OpenKind open;
  Saver saver;
  int width, height, bits;  // as saved
  uint32_t format_code;
  const char* format_text;
  // The depth the kind delivers, which can differ from the saved one: a 4-bit PNG comes as 8 bits.
  int delivered_bits;
  // The lossy case is only checked within a tolerance.
  bool exact;  // JPEG is lossy
};

TEST(StillKinds, DeliverTheSavedPictureWithItsPalette) {
  temp_files::TempDir dir;
  const PictureCase cases[] = {
      {"p8.bmp", open_bmp_kind, save_bmp, 37, 23, 8, GFILE_BMP, "BMP still image", 8, true},
      {"p24.bmp", open_bmp_kind, save_bmp, 37, 23, 24, GFILE_BMP, "BMP still image", 24, true},
      {"p8.pcx", open_pcx_kind, save_pcx, 30, 17, 8, GFILE_PCX, "PCX still image", 8, true},
      {"p24.tga", open_tga_kind, save_tga, 31, 9, 24, GFILE_TGA, "TGA still image", 24, true},
      {"p8.png", open_png_kind, save_png, 29, 13, 8, GFILE_PNG, "PNG still image", 8, true},
      {"p24.png", open_png_kind, save_png, 29, 13, 24, GFILE_PNG, "PNG still image", 24, true},
      {"p4.png", open_png_kind, save_png, 29, 13, 4, GFILE_PNG, "PNG still image", 8, true},
      {"p8.gif", open_gif_kind, save_gif, 21, 11, 8, GFILE_GIF, "GIF still image", 8, true},
      {"p8.tif", open_tif_kind, save_tif, 19, 7, 8, GFILE_TIF, "TIF still image", 8, true},
      {"p24.tif", open_tif_kind, save_tif, 19, 7, 24, GFILE_TIF, "TIF still image", 24, true},
      {"p24.jpg", open_jpeg_kind, save_jpg, 32, 16, 24, GFILE_JPEG, "JPEG still image", 24, false},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = dir.file(c.file);
    OwnedImage image(c.width, c.height, c.bits, 7);
    // For JPEG the random picture is replaced by a gradient: blue 8x, green 16y, red 128.
    if (!c.exact) {
      // Smooth colours keep the lossy coder close to the picture.
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          uint8_t* p = image.image.pixels + size_t(y) * image.image.row_bytes + 3 * x;
          p[0] = uint8_t(8 * x), p[1] = uint8_t(16 * y), p[2] = 128;
        }
    }
    ASSERT_EQ(c.saver(name.c_str(), &image.image), KIT_OK);
    // Messages are cleared before each open, so the final check covers only this case.
    messages().clear();
    KindOpen opened = c.open(request(name));
    ASSERT_TRUE(opened.reader);
    const auto& p = opened.reader->properties();
    EXPECT_EQ(p.format_code, c.format_code);
    EXPECT_EQ(p.format_text, c.format_text);
    EXPECT_EQ(p.width, c.width);
    EXPECT_EQ(p.height, c.height);
    EXPECT_EQ(p.bits, c.delivered_bits);
    // Every still reports 15 frames per 1 second unit, a single frame, and no alpha or sound.
    EXPECT_EQ(p.rate_numerator, 15);
    EXPECT_EQ(p.rate_denominator, 1);
    EXPECT_EQ(p.frame_count, 1u);
    EXPECT_FALSE(p.has_alpha);
    EXPECT_FALSE(p.has_sound);

    NoSkipping no_skipping;
    // The one frame, then the same frame again after a reset.
    for (int pass = 0; pass < 2; ++pass) {
      SCOPED_TRACE(pass);
      opened.reader->start_at(0, no_skipping);
      SourceFrame frame;
      auto outcome = opened.reader->read_frame(&frame);
      EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
      EXPECT_EQ(frame.picture.width, c.width);
      EXPECT_EQ(frame.picture.height, c.height);
      EXPECT_EQ(frame.picture.bits, c.delivered_bits);
      // Only 8-bit pictures come with a palette.
      EXPECT_EQ(frame.brings_palette, c.delivered_bits == 8);
      // data_size is the size of the whole file on disk.
      EXPECT_EQ(frame.data_size, uint32_t(read_bytes(name).size()));
      // worst is the largest difference in any channel over all pixels: 0 for lossless formats, at
      // most 24 for JPEG.
      int worst = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
          const uint32_t got = pixel(frame.picture, x, y) & 0xFFFFFF, want = image.at(x, y);
          for (int k = 0; k < 24; k += 8)
            worst = std::max(worst, std::abs(int((got >> k) & 255) - int((want >> k) & 255)));
        }
      EXPECT_LE(worst, c.exact ? 0 : 24);
      opened.reader->reset();
    }
    EXPECT_TRUE(messages().empty());
  }
}

TEST(StillKinds, OneBitAndFourBitPicturesComeAsEightBitIndicesWithTheirPalette) {
  temp_files::TempDir dir;
  for (int bits : {1, 4}) {
    SCOPED_TRACE(bits);
    // 2 or 16 colours, for 1-bit or 4-bit BMPs.
    still_fixtures::Picture picture = still_fixtures::indexed_picture(13, 6, 1 << bits, 3);
    still_fixtures::BmpFile f;
    f.width = picture.width;
    f.height = picture.height;
    f.bits = bits;
    f.palette_entries = 1u << bits;
    f.palette = picture.palette;
    f.pixels = still_fixtures::bmp_indexed_rows(picture, bits, false);
    const std::string name = dir.file("i" + std::to_string(bits) + ".bmp");
    write_bytes(name, still_fixtures::write_bmp(f));
    KindOpen opened = open_bmp_kind(request(name));
    ASSERT_TRUE(opened.reader);
    EXPECT_EQ(opened.reader->properties().bits, 8);
    SourceFrame frame;
    opened.reader->read_frame(&frame);
    ASSERT_EQ(frame.picture.bits, 8);
    for (int y = 0; y < picture.height; ++y)
      for (int x = 0; x < picture.width; ++x) {
        ASSERT_EQ(frame.picture.row(y)[x], *picture.at(x, y)) << x << "," << y;
        // The delivered palette is 3 bytes per entry, red first, while the fixture's entries are
        // blue first, so the comparison swaps the first and third bytes.
        const uint8_t* rgb = frame.picture.palette + 3 * *picture.at(x, y);
        const uint8_t* bgr0 = picture.palette[*picture.at(x, y)];
        ASSERT_TRUE(rgb[0] == bgr0[2] && rgb[1] == bgr0[1] && rgb[2] == bgr0[0]);
      }
  }
}

// ---- alpha ----

TEST(StillKinds, AlphaStillsMergeTheirAlphaOnlyWithKeepAlpha) {
  temp_files::TempDir dir;
  const int w = 9, h = 6;
  write_bytes(dir.file("alpha.tga"), tga_with_alpha(w, h, 8));
  // 32-bit pixels whose descriptor declares no alpha bits: the kind must report no alpha.
  write_bytes(dir.file("alpha1.tga"), tga_with_alpha(w, h, 0));  // 32 bits, no alpha bits
  // RGB plus an alpha sample, and grey plus an alpha sample.
  // Samples are red, green, blue.
  auto colour = [](int x, int y, int s) { return uint32_t(s == 0 ? x + y : s == 1 ? 20 * y : 10 * x); };
  // Four samples, RGB photometric, and one extra sample marked as unassociated alpha.
  write_bytes(dir.file("rgba.tif"), tiff_file(w, h, 8, 4, 2, 1, tiff_rows(w, h, 8, 4, [&](int x, int y, int s) {
                return s == 3 ? uint32_t(x * 16 + y) : colour(x, y, s);
              })));
  // Grey 10x + y with an alpha sample, photometric 1.
  write_bytes(dir.file("ga.tif"), tiff_file(w, h, 8, 2, 1, 1, tiff_rows(w, h, 8, 2, [&](int x, int y, int s) {
                return s == 1 ? uint32_t(x * 16 + y) : uint32_t(10 * x + y);
              })));
  struct Case {
    const char* file;
    OpenKind open;
    bool has_alpha;
    bool grey;
  } cases[] = {
      {"alpha.tga", open_tga_kind, true, false},
      {"alpha1.tga", open_tga_kind, false, false},
      {"rgba.tif", open_tif_kind, true, false},
      {"ga.tif", open_tif_kind, true, true},
  };
  for (const Case& c : cases) {
#ifdef _WIN32
    // The imaging component under Wine cannot decode grey plus alpha: tiffinfo refuses it.
    if (c.grey) continue;
#endif
    for (bool keep : {false, true}) {
      SCOPED_TRACE(std::string(c.file) + (keep ? " keeping alpha" : " dropping alpha"));
      KindOpen opened = c.open(request(dir.file(c.file), keep ? GFILE_KEEP_ALPHA : 0));
      ASSERT_TRUE(opened.reader);
      EXPECT_EQ(opened.reader->properties().has_alpha, c.has_alpha);
      // Properties report 24 bits whether or not alpha is kept.
      EXPECT_EQ(opened.reader->properties().bits, 24);
      SourceFrame frame;
      auto outcome = opened.reader->read_frame(&frame);
      EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
      // Alpha is merged only when it is asked for and the file has it. The picture is then 32 bits
      // with alpha in the fourth byte; otherwise that byte is 0.
      const bool merged = keep && c.has_alpha;
      ASSERT_EQ(frame.picture.bits, merged ? 32 : 24);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const uint32_t got = pixel(frame.picture, x, y);
          // Grey is repeated in all three channels; 10 * 8 + 5 = 85 fits a byte.
          const uint32_t want_colour = c.grey ? uint32_t(10 * x + y) * 0x010101u
                                              : vidkit::picture::pack_bgra(10 * x, 20 * y, x + y);
          ASSERT_EQ(got & 0xFFFFFF, want_colour) << x << "," << y;
          ASSERT_EQ(got >> 24, merged ? uint32_t(x * 16 + y) : 0u) << x << "," << y;
        }
    }
  }
}

// ---- crash guard and allocation failure ----

// A codec table whose loader faults and whose information call reports what the test asks.
struct FaultingCodecs {
  // info returns this for every file, and loads counts the calls to load.
  static inline KitImageInfo reported{};
  static inline int loads = 0;
  static int32_t prepare() { return KIT_OK; }
  static int32_t info(vidkit::stills::CodecFormat, const char*, KitImageInfo* info) {
    *info = reported;
    return KIT_OK;
  }
  // The picture is half written before the fault is raised, and the tests expect black, so this
  // content must not reach the caller.
  static int32_t load(vidkit::stills::CodecFormat, const char*, KitImage* image, KitImage*) {
    ++loads;
    std::memset(image->pixels, 0x5A, size_t(image->row_bytes) * image->height);  // half-written picture
    vidkit::guard_raise_fault();
  }
  static int32_t save(vidkit::stills::CodecFormat, const char*, const KitImage&, const vidkit::stills::SaveOptions&) {
    return KIT_UNSUPPORTED;
  }
  static constexpr vidkit::stills::StillCodecOps ops{"faulting", prepare, info, load, save};
};

struct ChosenCodecs {
  // Installs the table for one scope and calls use_still_codecs with nullptr when that scope ends.
  explicit ChosenCodecs(const vidkit::stills::StillCodecOps* ops) { vidkit::stills::use_still_codecs(ops); }
  ~ChosenCodecs() { vidkit::stills::use_still_codecs(nullptr); }
};

TEST(StillKinds, ALoaderCrashGivesBlackAtThePictureSizeReportedOnlyTheFirstTime) {
  temp_files::TempDir dir;
  const std::string name = dir.file("crash.png");
  // The contents are never read for their format: info reports what the test sets.
  write_bytes(name, std::vector<uint8_t>(1234, 1));
  // Cleared flags make the 24-bit pass report CrashedFirstTime and the 8-bit pass, which runs
  // second, report Crashed.
  vidkit::crash_flags_clear_for_testing();
  ChosenCodecs chosen(&FaultingCodecs::ops);
  FaultingCodecs::reported = KitImageInfo{};
  FaultingCodecs::reported.width = 11;
  FaultingCodecs::reported.height = 5;
  FaultingCodecs::reported.pictures = 1;
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    FaultingCodecs::reported.bits = bits;
    KindOpen opened = open_png_kind(request(name));
    ASSERT_TRUE(opened.reader);
    SourceFrame frame;
    auto outcome = opened.reader->read_frame(&frame);
    EXPECT_EQ(outcome.crash.guard, bits == 24 ? vidkit::GuardResult::CrashedFirstTime : vidkit::GuardResult::Crashed);
    EXPECT_EQ(outcome.crash.kind, vidkit::CrashKind::Stills);
    EXPECT_TRUE(outcome.crash.send_crash_text);
    // The picture is black at the reported size and depth, and data_size is still the file's 1234
    // bytes.
    EXPECT_EQ(frame.picture.width, 11);
    EXPECT_EQ(frame.picture.height, 5);
    EXPECT_EQ(frame.picture.bits, bits);
    EXPECT_TRUE(all_black(frame.picture));
    EXPECT_EQ(frame.data_size, 1234u);
  }
}

TEST(StillKinds, AnImageThatCannotBeAllocatedSendsOutOfMemoryAndGivesBlack) {
  temp_files::TempDir dir;
  const std::string name = dir.file("huge.gif");
  write_bytes(name, std::vector<uint8_t>(10, 1));
  ChosenCodecs chosen(&FaultingCodecs::ops);
  // GIF stills have no size limit of their own: the kit image of 40001 x 2 cannot be made.
  FaultingCodecs::reported = KitImageInfo{};
  FaultingCodecs::reported.width = 40000;
  FaultingCodecs::reported.height = 2;
  FaultingCodecs::reported.bits = 8;
  FaultingCodecs::reported.pictures = 1;
  // The count must stay 0: the failed allocation is found before load is called.
  FaultingCodecs::loads = 0;
  KindOpen opened = open_gif_kind(request(name));
  ASSERT_TRUE(opened.reader);
  messages().clear();
  SourceFrame frame;
  auto outcome = opened.reader->read_frame(&frame);
  // Running out of memory is not a crash: the guard completes and one error message is sent.
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "Out of memory");
  EXPECT_EQ(messages()[0].severity, uint32_t(VIDKIT_ERROR));
  EXPECT_EQ(FaultingCodecs::loads, 0);
  // The black picture keeps the reported size.
  EXPECT_EQ(frame.picture.width, 40000);
  EXPECT_EQ(frame.picture.height, 2);
  EXPECT_TRUE(all_black(frame.picture));
}

TEST(StillKinds, ADamagedFileDeliversWhatWasReadWithAWarning) {
  temp_files::TempDir dir;
  const std::string name = dir.file("cut.bmp");
  save(save_bmp, name, 40, 30, 24);
  std::vector<uint8_t> bytes = read_bytes(name);
  // Halving the file cuts the pixel data while keeping the header.
  bytes.resize(bytes.size() / 2);
  write_bytes(name, bytes);
  KindOpen opened = open_bmp_kind(request(name));
  ASSERT_TRUE(opened.reader);
  // Messages are cleared after the open, so only the read's messages are counted.
  messages().clear();
  SourceFrame frame;
  opened.reader->read_frame(&frame);
  ASSERT_EQ(messages().size(), 1u);
  EXPECT_EQ(messages()[0].text, "Error reading the input file.");
  EXPECT_EQ(messages()[0].severity, uint32_t(VIDKIT_WARNING));
  // The picture keeps the width its header declares.
  EXPECT_EQ(frame.picture.width, 40);
}

}  // namespace
