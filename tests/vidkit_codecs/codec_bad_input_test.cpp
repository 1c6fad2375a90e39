// Damaged and hostile files: the loaders answer with a code, stay inside the image, refuse
// pictures too large to allocate before allocating, and leave what a truncated file did not
// hold black.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/vidkit_codecs/test_pictures.h"

namespace codec_tests {
namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bitwise CRC-32 with the reflected polynomial, the checksum PNG chunks carry. The mask 0u - (crc
// & 1) is all ones when the low bit is set, so the polynomial is XORed in only then.
uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// Big-endian, as PNG stores its sizes and checksums.
void put_be32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// An uncompressed 8-bit RGB TIFF with its directory first and one row per strip (libtiff puts
// the directory last, where cutting the file would lose it). The pixels are the test picture's.
std::vector<uint8_t> directory_first_tiff(const KitImage& picture, uint32_t declared_width, uint32_t declared_height) {
  // The strip data always comes from the picture's real size, while declared_width and
  // declared_height go only into the directory. This lets a 4 by 4 picture claim 40000 by 16.
  const uint32_t w = uint32_t(picture.width), h = uint32_t(picture.height);
  std::vector<uint8_t> out;
  auto put16 = [&](uint32_t v) { out.push_back(uint8_t(v)); out.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
  const uint32_t entries = 9;
  // The directory starts at 8: a 2-byte count, 12 bytes per entry and a 4-byte next-directory
  // link. That puts the three bits-per-sample values at 122, then h strip offsets, h strip byte
  // counts and the pixels.
  const uint32_t bits_at = 8 + 2 + entries * 12 + 4;
  const uint32_t offsets_at = bits_at + 6, counts_at = offsets_at + 4 * h, pixels_at = counts_at + 4 * h;
  out.insert(out.end(), {'I', 'I', 42, 0});
  put32(8);
  put16(entries);
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    // A single 16-bit value sits in the first two bytes of the value field, padded with zeros.
    // Anything else is written as 32 bits, which for counts above one is the offset of the values.
    if (type == 3 && count == 1) {
      put16(value);
      put16(0);
    } else {
      put32(value);
    }
  };
  // Tags in ascending order: width, height, bits per sample, no compression, RGB photometric,
  // strip offsets, 3 samples, one row per strip and strip byte counts.
  entry(256, 4, 1, declared_width);
  entry(257, 4, 1, declared_height);
  entry(258, 3, 3, bits_at);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, h, offsets_at);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, 1);
  entry(279, 4, h, counts_at);
  // Zero link: the file holds one directory.
  put32(0);
  for (int i = 0; i < 3; ++i) put16(8);
  // Row y starts w * 3 bytes after row y - 1, and every strip's byte count is w * 3.
  for (uint32_t y = 0; y < h; ++y) put32(pixels_at + y * w * 3);
  for (uint32_t y = 0; y < h; ++y) put32(w * 3);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t bgr = pixel_at(picture, int32_t(x), int32_t(y));
      // Writes the three bytes of pixel_at's value from the most significant down.
      out.insert(out.end(), {uint8_t(bgr >> 16), uint8_t(bgr >> 8), uint8_t(bgr)});
    }
  }
  return out;
}

struct Loader {
  const char* extension;
  int32_t(VIDKIT_API* info)(const char*, KitImageInfo*);
  int32_t(VIDKIT_API* load)(const char*, KitImage*);
};

const Loader kLoaders[] = {{"png", pnginfo, loadpng}, {"jpg", jpeginfo, loadjpg}, {"gif", gifinfo, loadgif},
                           {"tif", tiffinfo, loadtif}};

// A saved picture of the loader's format: 24 bits, but 8 for GIF.
std::string save_sample(const Loader& loader, OwnedImage& picture, const std::string& name) {
  const std::string path = temp_folder() + name + "." + loader.extension;
  const bool gif = std::string(loader.extension) == "gif";
  // GIF gets 8 bits because its saver takes only palette pictures.
  picture.reset(300, 200, gif ? 8 : 24);  // large enough for several compressed chunks
  draw_test_picture(picture.image, 256, 5);
  if (!gif) {
    // Noise, so that the compressed data spans several chunks.
    uint32_t state = 12345;
    for (int32_t y = 0; y < picture->height; ++y) {
      for (int32_t x = 0; x < 3 * picture->width; ++x) {
        state = state * 1103515245u + 12345u;
        // Changes the low 6 bits of every byte of a row with a linear congruential sequence. Only
        // 24-bit pictures get this, since 3 * width covers their whole row.
        picture.top_row(y)[x] ^= uint8_t(state >> 24) & 0x3F;
      }
    }
  }
  int32_t saved = KIT_UNSUPPORTED;
  // Chooses by the first letter of the extension. The TIFF is written by hand with its real size
  // declared, so it always counts as saved.
  switch (loader.extension[0]) {
    case 'p': saved = savepng(path.c_str(), &picture.image, 0); break;
    case 'j': saved = savejpg(path.c_str(), &picture.image, 90); break;
    case 'g': saved = savegif(path.c_str(), &picture.image); break;
    case 't': write_file(path, directory_first_tiff(picture.image, 300, 200)); saved = KIT_OK; break;
  }
  EXPECT_EQ(saved, KIT_OK) << path;
  return path;
}

TEST(CodecBadInput, MissingFilesAndOtherFormatsAreTold) {
  const std::string folder = temp_folder();
  OwnedImage image(8, 8, 24);
  std::vector<std::string> samples;
  for (const Loader& loader : kLoaders) {
    KitImageInfo info{};
    const std::string missing = folder + "missing." + loader.extension;
    EXPECT_EQ(loader.info(missing.c_str(), &info), KIT_NO_FILE) << loader.extension;
    EXPECT_EQ(loader.load(missing.c_str(), &image.image), KIT_NO_FILE) << loader.extension;
    OwnedImage picture;
    samples.push_back(save_sample(loader, picture, std::string("other_") + loader.extension));
  }
  // samples[j] was saved by kLoaders[j], so every pair except i == j hands a loader another
  // format.
  for (size_t i = 0; i < 4; ++i) {
    for (size_t j = 0; j < 4; ++j) {
      if (i == j) continue;
      KitImageInfo info{};
      EXPECT_EQ(kLoaders[i].info(samples[j].c_str(), &info), KIT_NOT_THIS_FORMAT)
          << kLoaders[i].extension << " given " << samples[j];
      EXPECT_EQ(kLoaders[i].load(samples[j].c_str(), &image.image), KIT_NOT_THIS_FORMAT)
          << kLoaders[i].extension << " given " << samples[j];
    }
  }
  KitImageInfo info{};
  EXPECT_EQ(pnginfo(samples[0].c_str(), nullptr), KIT_BAD_IMAGE);
  EXPECT_EQ(pnginfo(nullptr, &info), KIT_NO_FILE);
  EXPECT_EQ(loadpng(samples[0].c_str(), nullptr), KIT_BAD_IMAGE);
}

TEST(CodecBadInput, TruncatedFilesLeaveTheRestBlackAndSayReadError) {
  for (const Loader& loader : kLoaders) {
    SCOPED_TRACE(loader.extension);
    OwnedImage picture;
    const std::string path = save_sample(loader, picture, std::string("whole_") + loader.extension);
    std::vector<uint8_t> bytes = read_file(path);
    ASSERT_GT(bytes.size(), 400u);
    // Keeps 55% of the file: a 10000-byte file keeps 5500 bytes.
    bytes.resize(bytes.size() * 55 / 100);
    const std::string cut = temp_folder() + "cut." + loader.extension;
    write_file(cut, bytes);
    KitImageInfo info{};
    const int32_t informed = loader.info(cut.c_str(), &info);
    if (informed != KIT_OK && under_wine()) {
      // Wine's imaging component reads the whole picture when it opens a file: a truncated one
      // does not open at all, and the frame reader moves on to its next kind of input.
      EXPECT_EQ(informed, KIT_READ_ERROR);
      continue;
    }
    ASSERT_EQ(informed, KIT_OK);
    OwnedImage loaded;
    allocate_like(loaded, info);
    // The 0x77 fill shows that the loader wrote zeros to the rows it could not read, rather than
    // leaving the buffer untouched.
    std::memset(loaded->pixels, 0x77, size_t(loaded->row_bytes) * size_t(loaded->height));
    EXPECT_EQ(loader.load(cut.c_str(), &loaded.image), KIT_READ_ERROR);
    // Compares only the bytes that hold pixels, not any row padding.
    const size_t used = size_t(loaded->width) * size_t(loaded->bits / 8);
    const std::vector<uint8_t> black(used, 0);
    EXPECT_EQ(std::memcmp(loaded.top_row(loaded->height - 1), black.data(), used), 0) << "the last row is black";
    // The imaging component gives nothing of a picture it cannot decode to its end.
    if (loaded->bits == 24 && std::string(loader.extension) != "jpg" && !under_wine()) {
      EXPECT_EQ(std::memcmp(loaded.top_row(0), picture.top_row(0), used), 0) << "the first row was read";
    }
  }
}

TEST(CodecBadInput, PicturesTooLargeAreRefusedBeforeAllocation) {
  const std::string folder = temp_folder();
  OwnedImage picture;
  // PNG: 40000 x 16, and 30000 x 30000 true colour (2.7 GB), with the header's checksum right.
  const std::string png = save_sample(kLoaders[0], picture, "large");
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{40000, 16}, {30000, 30000}}) {
    std::vector<uint8_t> bytes = read_file(png);
    put_be32(&bytes[16], width);
    put_be32(&bytes[20], height);
    // In a PNG, IHDR's type starts at byte 12 and its 13 data bytes follow, with width at 16 and
    // height at 20. The checksum covers those 17 bytes and is stored at 29. A correct checksum
    // means the size itself causes the refusal.
    put_be32(&bytes[29], crc32(&bytes[12], 17));
    const std::string path = folder + "large_" + std::to_string(width) + ".png";
    write_file(path, bytes);
    KitImageInfo info{};
    EXPECT_EQ(pnginfo(path.c_str(), &info), KIT_TOO_LARGE) << width << " x " << height;
    OwnedImage image(8, 8, 24);
    // Even with an 8 by 8 destination, where loaders otherwise fill the top left corner, the
    // refusal comes first.
    EXPECT_EQ(loadpng(path.c_str(), &image.image), KIT_TOO_LARGE) << width << " x " << height;
  }
  // GIF: a logical screen of 40000 x 40000.
  const std::string gif = save_sample(kLoaders[2], picture, "large");
  std::vector<uint8_t> bytes = read_file(gif);
  // GIF's logical screen width and height are little-endian 16-bit values at bytes 6 and 8.
  bytes[6] = bytes[8] = uint8_t(40000 & 255);
  bytes[7] = bytes[9] = uint8_t(40000 >> 8);
  const std::string large_gif = folder + "large_screen.gif";
  write_file(large_gif, bytes);
  KitImageInfo info{};
  EXPECT_EQ(gifinfo(large_gif.c_str(), &info), KIT_TOO_LARGE);
  // JPEG: a frame header of 40000 x 40000.
  const std::string jpeg = save_sample(kLoaders[1], picture, "large");
  bytes = read_file(jpeg);
  for (size_t i = 2; i + 9 < bytes.size(); ++i) {
    // The first baseline frame header: after the marker come a 2-byte length and the precision,
    // then big-endian height at i + 5 and width at i + 7.
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xC0) {
      bytes[i + 5] = bytes[i + 7] = uint8_t(40000 >> 8);
      bytes[i + 6] = bytes[i + 8] = uint8_t(40000 & 255);
      break;
    }
  }
  const std::string large_jpeg = folder + "large.jpg";
  write_file(large_jpeg, bytes);
  EXPECT_EQ(jpeginfo(large_jpeg.c_str(), &info), KIT_TOO_LARGE);
  // TIFF: 40000 x 16, and 30000 x 30000.
  OwnedImage small(4, 4, 24);
  for (auto [width, height] : {std::pair<uint32_t, uint32_t>{40000, 16}, {30000, 30000}}) {
    const std::string path = folder + "large_" + std::to_string(width) + ".tif";
    // The strips hold only 4 rows of 12 bytes, so the refusal must come from the declared size.
    write_file(path, directory_first_tiff(small.image, width, height));
    EXPECT_EQ(tiffinfo(path.c_str(), &info), KIT_TOO_LARGE) << width << " x " << height;
    EXPECT_EQ(loadtif(path.c_str(), &small.image), KIT_TOO_LARGE) << width << " x " << height;
  }
}

}  // namespace
}  // namespace codec_tests
