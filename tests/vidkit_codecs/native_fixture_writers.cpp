// Writes the fixtures natively: through the kit's savers, or straight through the libraries for
// the variants the savers never write (16-bit samples, grey levels below 8 bits, alpha, CMYK,
// interlaced and multi-picture GIF, tiles).
#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/vidkit_codecs/fixtures.h"

namespace codec_tests {

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

// Rows of packed samples, built pixel by pixel from the samples `pixel` gives.
Rows pack_rows(int32_t width, int32_t height, int bits, int samples,
               const std::function<void(int32_t x, int32_t y, uint32_t* out)>& pixel, bool big_endian = true) {
  Rows rows(static_cast<size_t>(height));
  for (int32_t y = 0; y < height; ++y) {
    auto& row = rows[size_t(y)];
    // Each row is zero-filled first, which the OR below relies on. Width 33 at 4 bits and one
    // sample gives (33 x 4 + 7) / 8 = 17 bytes.
    row.assign((size_t(width) * samples * bits + 7) / 8, 0);
    size_t bit = 0;
    for (int32_t x = 0; x < width; ++x) {
      // `pixel` must fill `samples` values, at most four.
      uint32_t values[4];
      pixel(x, y, values);
      for (int s = 0; s < samples; ++s, bit += size_t(bits)) {
        if (bits == 16) {
          // 16-bit samples take two bytes, high byte first unless big_endian is false.
          row[bit / 8 + (big_endian ? 0 : 1)] = uint8_t(values[s] >> 8);
          row[bit / 8 + (big_endian ? 1 : 0)] = uint8_t(values[s]);
        } else {
          // Samples are packed from the high bits down and must divide 8 so none straddles a byte:
          // at 4 bits pixel 0 shifts by 8 - 0 - 4 = 4 into the top nibble, pixel 1 by 0; at 2 bits
          // the shifts run 6, 4, 2, 0.
          row[bit / 8] |= uint8_t(values[s] << (8 - bit % 8 - size_t(bits)));
        }
      }
    }
  }
  return rows;
}

bool write_png(const std::string& path, int32_t w, int32_t h, int depth, int colour_type, const KitImage* palette,
               int palette_entries, Rows& rows) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_color entries[256];
  bool ok = false;
  // libpng reports errors by longjmp back here with a nonzero value, which skips ok = true; the
  // structs are destroyed and the file closed on both paths.
  if (!setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_set_IHDR(png, info, uint32_t(w), uint32_t(h), depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (palette) {
      for (int i = 0; i < palette_entries; ++i) {
        // Kit palette entries hold blue, green, red in that order, so they are swapped into
        // libpng's red, green, blue.
        entries[i].red = palette->palette[i][2];
        entries[i].green = palette->palette[i][1];
        entries[i].blue = palette->palette[i][0];
      }
      png_set_PLTE(png, info, entries, palette_entries);
    }
    // Header and palette go out before the rows, and png_write_end closes the stream; the rows
    // must already match the depth and colour type given.
    png_write_info(png, info);
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

bool write_jpeg(const std::string& path, int32_t w, int32_t h, int components, J_COLOR_SPACE space, Rows& rows) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr error{};
  // With the standard error manager a libjpeg error ends the process rather than returning false.
  cinfo.err = jpeg_std_error(&error);
  jpeg_create_compress(&cinfo);
  jpeg_stdio_dest(&cinfo, file);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = components;
  cinfo.in_color_space = space;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 95, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One scanline per call; each row must hold w x components bytes in the declared colour space.
  for (auto& row : rows) {
    JSAMPROW pointer = row.data();
    jpeg_write_scanlines(&cinfo, &pointer, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return std::fclose(file) == 0;
}

struct TiffLayout {
  // The defaults describe 8-bit contiguous RGB in strips; palette is read only when set, and tiled
  // switches to 16 x 16 tiles.
  int bits = 8, samples = 3, photometric = PHOTOMETRIC_RGB, extra = 0;
  const KitImage* palette = nullptr;
  bool tiled = false;
};

bool write_tiff(const std::string& path, int32_t w, int32_t h, const TiffLayout& layout, Rows& rows) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  if (!tiff) return false;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(w));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(h));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bits));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samples));
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, uint16_t(layout.photometric));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Every file written here is LZW-compressed, whatever the layout.
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  if (layout.extra) {
    // The one extra sample is declared unassociated alpha, so colour samples are not
    // premultiplied.
    uint16_t kind = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, uint16_t(1), &kind);
  }
  std::vector<uint16_t> map;
  if (layout.palette) {
    // The colour map holds 2^bits 16-bit entries per channel: red block, then green, then blue.
    const int count = 1 << layout.bits;
    map.assign(size_t(3 * count), 0);
    for (int i = 0; i < count; ++i) {
      // Multiplying by 257 spreads 8-bit levels over 16 bits: 255 becomes 65535 and 128 becomes
      // 32896.
      map[size_t(i)] = uint16_t(layout.palette->palette[i][2] * 257);
      map[size_t(count + i)] = uint16_t(layout.palette->palette[i][1] * 257);
      map[size_t(2 * count + i)] = uint16_t(layout.palette->palette[i][0] * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, map.data(), map.data() + count, map.data() + 2 * count);
  }
  bool ok = true;
  if (layout.tiled) {
    const uint32_t side = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, side);
    // Pixels must be whole bytes here, so tiling suits only 8- or 16-bit samples.
    const size_t pixel_bytes = size_t(layout.samples * layout.bits / 8);
    std::vector<uint8_t> tile(side * side * pixel_bytes);
    for (uint32_t ty = 0; ty < uint32_t(h); ty += side) {
      for (uint32_t tx = 0; tx < uint32_t(w); tx += side) {
        // Edge tiles are zero-padded: at 40 x 35 there are 3 x 3 tiles, the right column holding 8
        // valid columns and the bottom row 3 valid rows.
        std::fill(tile.begin(), tile.end(), 0);
        for (uint32_t y = 0; y < side && ty + y < uint32_t(h); ++y) {
          for (uint32_t x = 0; x < side && tx + x < uint32_t(w); ++x) {
            std::memcpy(&tile[(y * side + x) * pixel_bytes], &rows[ty + y][(tx + x) * pixel_bytes], pixel_bytes);
          }
        }
        // Once a write fails, the short-circuit skips every later tile.
        ok = ok && TIFFWriteTile(tiff, tile.data(), tx, ty, 0, 0) >= 0;
      }
    }
  } else {
    // Strips of 7 rows, so 21 rows make three strips.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(7));
    for (int32_t y = 0; y < h; ++y) ok = ok && TIFFWriteScanline(tiff, rows[size_t(y)].data(), uint32_t(y), 0) >= 0;
  }
  TIFFClose(tiff);
  return ok;
}

int write_to_file(GifFileType* gif, const GifByteType* data, int count) {
  // Output callback for EGifOpen: writes to the FILE* stored in UserData and returns the byte
  // count, which giflib compares with what it asked for.
  return int(std::fwrite(data, 1, size_t(count), static_cast<std::FILE*>(gif->UserData)));
}

ColorMapObject* map_of(const KitImage& image, int count) {
  // Reorders the kit's blue, green, red entries into giflib's red, green, blue; the caller frees
  // the map with GifFreeMapObject.
  ColorMapObject* map = GifMakeMapObject(count, nullptr);
  for (int i = 0; i < count; ++i) {
    map->Colors[i].Red = image.palette[i][2];
    map->Colors[i].Green = image.palette[i][1];
    map->Colors[i].Blue = image.palette[i][0];
  }
  return map;
}

// One or two pictures; the first is interlaced on request, the second is a small block.
bool write_gif(const std::string& path, int32_t screen_w, int32_t screen_h, int background, ColorMapObject* global,
               const KitImage& first, int left, int top, ColorMapObject* local, bool interlaced, bool second) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  int error = 0;
  GifFileType* gif = EGifOpen(file, write_to_file, &error);
  // Colour resolution is declared as 8 bits; the first picture's own map, when given, overrides
  // the global one.
  bool ok = EGifPutScreenDesc(gif, screen_w, screen_h, 8, background, global) != GIF_ERROR &&
            EGifPutImageDesc(gif, left, top, first.width, first.height, interlaced, local) != GIF_ERROR;
  std::vector<GifPixelType> line(size_t(first.width));
  // The four GIF interlace passes: rows 0, 8, 16… then 4, 12… then 2, 6, 10… then every odd row;
  // for 37 rows pass one writes 0, 8, 16, 24, 32.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
    // Rows go out in pass order, not top to bottom, and the loop stops at the first failed line.
    for (int y = interlaced ? kStart[pass] : 0; ok && y < first.height; y += interlaced ? kStep[pass] : 1) {
      for (int x = 0; x < first.width; ++x) line[size_t(x)] = GifPixelType(index_at(first, x, y));
      ok = EGifPutLine(gif, line.data(), first.width) != GIF_ERROR;
    }
  }
  if (second && ok) {
    // A 10 x 10 block of index 1 at the top-left, sent as one 100-pixel call.
    std::vector<GifPixelType> block(100, 1);
    // With a colour map of its own: giflib 5.2.1 loses the first picture's map otherwise.
    ok = EGifPutImageDesc(gif, 0, 0, 10, 10, false, global) != GIF_ERROR &&
         EGifPutLine(gif, block.data(), 100) != GIF_ERROR;
  }
  // The file is closed even after a failure, and both results must succeed.
  ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
  return std::fclose(file) == 0 && ok;
}

// pixel_at returns 0xRRGGBB, so red is bits 16 to 23 and blue the low byte.
uint32_t red(const KitImage& image, int32_t x, int32_t y) { return (pixel_at(image, x, y) >> 16) & 255; }
uint32_t green(const KitImage& image, int32_t x, int32_t y) { return (pixel_at(image, x, y) >> 8) & 255; }
uint32_t blue(const KitImage& image, int32_t x, int32_t y) { return pixel_at(image, x, y) & 255; }

bool write_one(const Fixture& fixture, const std::string& path) {
  OwnedImage picture, alpha;
  // The file is written from the very picture (and alpha) the tests later compare against.
  fixture.expected(picture, alpha);
  const KitImage& p = picture.image;
  const std::string name = fixture.file;
  const int32_t w = p.width, h = p.height;
  // A cheap pattern for bytes the expected picture does not show: (2, 3) gives 74 + 33 = 107.
  auto noise = [](int32_t x, int32_t y) { return uint32_t(x * 37 + y * 11) & 255; };
  // Names starting with kit_ go through the kit's own savers; interlacing and LZW are chosen from
  // the name.
  if (name.rfind("kit_", 0) == 0) {
    const bool interlaced = name.find("interlaced") != std::string::npos;
    switch (fixture.loader) {
      case Loader::png: return savepng(path.c_str(), &p, interlaced ? 1 : 0) == KIT_OK;
      case Loader::jpeg: {
        // The expected picture is 24-bit, so the 8-bit grey case redraws the grey indices with
        // seed 7, the same seed its grey_as_colour entry uses.
        if (name.find("jpeg8") == std::string::npos) return savejpg(path.c_str(), &p, 90) == KIT_OK;
        OwnedImage grey(w, h, 8);
        draw_grey_picture(grey.image, 8, false, 7);
        return savejpg(path.c_str(), &grey.image, 90) == KIT_OK;
      }
      case Loader::gif: return savegif(path.c_str(), &p) == KIT_OK;
      // The only other loader among kit_ rows is tiff; a name containing _lzw selects compression
      // 1.
      default: return savetif(path.c_str(), &p, name.find("_lzw") != std::string::npos ? 1 : 0) == KIT_OK;
    }
  }
  if (name == "png_rgb16.png") {
    auto rows = pack_rows(w, h, 16, 3, [&](int32_t x, int32_t y, uint32_t* v) {
      // The high bytes carry the expected colour, the low bytes noise or 255; the row asks for
      // identical pixels, so only the high bytes may reach the result.
      v[0] = red(p, x, y) << 8 | noise(x, y);
      v[1] = green(p, x, y) << 8 | noise(y, x);
      v[2] = blue(p, x, y) << 8 | 255;
    });
    return write_png(path, w, h, 16, PNG_COLOR_TYPE_RGB, nullptr, 0, rows);
  }
  if (name == "png_grey4.png") {
    // Indices of the 4-bit grey picture, 0 to 15, are written directly as 4-bit grey levels.
    auto rows = pack_rows(w, h, 4, 1, [&](int32_t x, int32_t y, uint32_t* v) { v[0] = index_at(p, x, y); });
    return write_png(path, w, h, 4, PNG_COLOR_TYPE_GRAY, nullptr, 0, rows);
  }
  if (name == "png_grey_alpha.png") {
    auto rows = pack_rows(w, h, 8, 2, [&](int32_t x, int32_t y, uint32_t* v) {
      v[0] = index_at(p, x, y);
      // The alpha is noise; the png loader's expected picture holds grey only.
      v[1] = noise(x, y);
    });
    return write_png(path, w, h, 8, PNG_COLOR_TYPE_GRAY_ALPHA, nullptr, 0, rows);
  }
  if (name == "png_rgba.png") {
    auto rows = pack_rows(w, h, 8, 4, [&](int32_t x, int32_t y, uint32_t* v) {
      v[0] = red(p, x, y);
      v[1] = green(p, x, y);
      v[2] = blue(p, x, y);
      v[3] = noise(x, y);
    });
    return write_png(path, w, h, 8, PNG_COLOR_TYPE_RGB_ALPHA, nullptr, 0, rows);
  }
  if (name == "png_palette2.png") {
    // The expected picture has 4 colours, so indices fit 2 bits and only 4 palette entries are
    // written.
    auto rows = pack_rows(w, h, 2, 1, [&](int32_t x, int32_t y, uint32_t* v) { v[0] = index_at(p, x, y); });
    return write_png(path, w, h, 2, PNG_COLOR_TYPE_PALETTE, &p, 4, rows);
  }
  if (name == "jpeg_grey.jpg") {
    auto rows = pack_rows(w, h, 8, 1, [&](int32_t x, int32_t y, uint32_t* v) { v[0] = index_at(p, x, y); });
    return write_jpeg(path, w, h, 1, JCS_GRAYSCALE, rows);
  }
  if (name == "jpeg_cmyk.jpg") {
    // Stored the Adobe way (inverted): red = C x K / 255, with K the brightest colour.
    auto rows = pack_rows(w, h, 8, 4, [&](int32_t x, int32_t y, uint32_t* v) {
      const uint32_t r = red(p, x, y), g = green(p, x, y), b = blue(p, x, y);
      // K is the brightest channel, at least 1 so black does not divide by zero. Red 200, green
      // 100, blue 50 gives K 200 and C, M, Y 255, 127, 63; C x K / 255 returns 200 for red, and
      // green comes back near 100, within the PSNR floor.
      const uint32_t k = std::max({r, g, b, 1u});
      v[0] = r * 255 / k;
      v[1] = g * 255 / k;
      v[2] = b * 255 / k;
      v[3] = k;
    });
    return write_jpeg(path, w, h, 4, JCS_CMYK, rows);
  }
  if (name == "gif_interlaced.gif") {
    // All 256 entries go in the global map, with no local map, background 0 and interlacing on.
    ColorMapObject* map = map_of(p, 256);
    const bool ok = write_gif(path, w, h, 0, map, p, 0, 0, nullptr, true, false);
    GifFreeMapObject(map);
    return ok;
  }
  if (name == "gif_two_pictures.gif") {
    // Seed 51 matches the expected canvas; the global map comes from a separate 4-colour picture,
    // so it differs from the first picture's local 16-colour map.
    OwnedImage first(30, 20, 8);
    draw_test_picture(first.image, 16, 51);
    OwnedImage other(4, 1, 8);
    draw_test_picture(other.image, 4, 99);
    ColorMapObject* global = map_of(other.image, 4);
    ColorMapObject* local = map_of(first.image, 16);
    const bool ok = write_gif(path, 50, 40, 3, global, first.image, 5, 7, local, false, true);
    GifFreeMapObject(global);
    GifFreeMapObject(local);
    return ok;
  }
  if (name == "tif_rgba.tif") {
    auto rows = pack_rows(w, h, 8, 4, [&](int32_t x, int32_t y, uint32_t* v) {
      v[0] = red(p, x, y);
      v[1] = green(p, x, y);
      v[2] = blue(p, x, y);
      // Alpha comes from the expected alpha ramp, so the alpha loader can be checked exactly.
      v[3] = alpha.top_row(y)[x];
    });
    return write_tiff(path, w, h, {8, 4, PHOTOMETRIC_RGB, 1}, rows);
  }
  if (name == "tif_grey_alpha.tif" || name == "tif_grey_alpha_min_is_white.tif") {
    const bool white = name == "tif_grey_alpha_min_is_white.tif";
    auto rows = pack_rows(w, h, 8, 2, [&](int32_t x, int32_t y, uint32_t* v) {
      // grey_as_colour sets all three channels equal, so blue is the grey level; min-is-white
      // stores 255 minus it.
      v[0] = white ? 255 - blue(p, x, y) : blue(p, x, y);
      v[1] = alpha.top_row(y)[x];
    });
    return write_tiff(path, w, h, {8, 2, white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK, 1}, rows);
  }
  if (name == "tif_bilevel.tif" || name == "tif_grey4_min_is_white.tif") {
    // Indices are stored unchanged; the min-is-white case gets its inversion from the expected
    // picture's inverted palette.
    const int bits = name == "tif_bilevel.tif" ? 1 : 4;
    auto rows = pack_rows(w, h, bits, 1, [&](int32_t x, int32_t y, uint32_t* v) { v[0] = index_at(p, x, y); });
    return write_tiff(path, w, h, {bits, 1, bits == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE, 0}, rows);
  }
  if (name == "tif_rgb16.tif") {
    auto rows = pack_rows(
        w, h, 16, 3,
        [&](int32_t x, int32_t y, uint32_t* v) {
          v[0] = red(p, x, y) << 8 | noise(x, y);
          // Written low byte first, unlike the PNG rows; green's low byte is zero.
          v[1] = green(p, x, y) << 8;
          v[2] = blue(p, x, y) << 8 | 255;
        },
        false);
    return write_tiff(path, w, h, {16, 3, PHOTOMETRIC_RGB, 0}, rows);
  }
  if (name == "tif_palette4.tif") {
    auto rows = pack_rows(w, h, 4, 1, [&](int32_t x, int32_t y, uint32_t* v) { v[0] = index_at(p, x, y); });
    // Aggregate order follows the struct: bits, samples, photometric, extra, palette; tiled stays
    // false, and 4 bits gives a 16-entry colour map per channel.
    TiffLayout layout{4, 1, PHOTOMETRIC_PALETTE, 0, &p};
    return write_tiff(path, w, h, layout, rows);
  }
  if (name == "tif_tiled.tif") {
    auto rows = pack_rows(w, h, 8, 3, [&](int32_t x, int32_t y, uint32_t* v) {
      v[0] = red(p, x, y);
      v[1] = green(p, x, y);
      v[2] = blue(p, x, y);
    });
    TiffLayout layout;
    layout.tiled = true;
    return write_tiff(path, w, h, layout, rows);
  }
  // A name with no branch here fails the write.
  return false;
}

}  // namespace

bool write_fixtures(const std::string& folder, std::string* failure) {
  // Files are written in table order; the first failure stops the loop and leaves earlier files in
  // place.
  for (const Fixture& fixture : fixtures()) {
    if (!write_one(fixture, folder + fixture.file)) {
      *failure = fixture.file;
      return false;
    }
  }
  return true;
}

}  // namespace codec_tests
