// Writes one input of each kind the frame reader understands into a folder, with the frames a
// dump of it must give beside it: expect/NAME/NNNN.bgra (blue, green, red, alpha; top row first,
// no padding), and for 8-bit dumps NNNN.idx and NNNN.pal. Every input is made by our own writers:
// the still-image kit's savers, the AVI layer's writer, the library's FLIC writer, the movie
// writer, the Skarn test builder, and the small raw, RLA, wave and list writers below.
//
// usage: make_vidconv_fixtures DIR
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "decoder/zerva.h"
#include "skarn_builder.h"
#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/movie_writer.h"
#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// One palette entry in red, green, blue order, the reverse of the byte order in Frame::bgra.
struct Rgb {
  uint8_t r, g, b;
};

// A delivered frame as the dump writes it.
struct Frame {
  uint32_t width = 0, height = 0;
  // Zero-filled by every maker here, so alpha stays 0 unless a maker writes it, as the RLA matte
  // and the alpha gradient do.
  Bytes bgra;      // width x height x 4
  Bytes indexes;   // 8-bit dumps: width x height
  // Red, green, blue for each of 256 entries; unused entries stay 0.
  Bytes palette;   // 8-bit dumps: 768 bytes
};

// Set once in main before any maker runs; every input and every expect folder is built under it.
fs::path root;
// Counted rather than fatal, so one broken fixture still lets the rest be written; main turns a
// nonzero count into exit status 1.
int failures = 0;

void fail(const std::string& text) {
  std::fprintf(stderr, "make_vidconv_fixtures: %s\n", text.c_str());
  ++failures;
}

// Returns false if the file cannot be opened, if fewer bytes than asked are written, or if closing
// fails; the file is still closed after a short write.
bool write_bytes(const fs::path& path, const Bytes& bytes) {
  std::FILE* file = std::fopen(path.string().c_str(), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && ok;
}

void write_or_fail(const fs::path& path, const Bytes& bytes) {
  if (!write_bytes(path, bytes)) fail("cannot write " + path.string());
}

// Writes frames numbered from 0001, so the third frame becomes 0003.bgra. The .idx and .pal files
// appear only for frames whose indexes are non-empty. The folder is created even when the list is
// empty.
void expect(const std::string& name, const std::vector<Frame>& frames) {
  const fs::path folder = root / "expect" / name;
  fs::create_directories(folder);
  for (size_t at = 0; at < frames.size(); ++at) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "%04zu", at + 1);
    write_or_fail(folder / (std::string(stem) + ".bgra"), frames[at].bgra);
    if (!frames[at].indexes.empty()) {
      write_or_fail(folder / (std::string(stem) + ".idx"), frames[at].indexes);
      write_or_fail(folder / (std::string(stem) + ".pal"), frames[at].palette);
    }
  }
}

// An 8-bit picture through its palette, as a 32-bit dump shows it; with_indexes adds what an
// 8-bit dump of the same picture writes.
Frame through_palette(uint32_t width, uint32_t height, const Bytes& indexes, const std::vector<Rgb>& palette,
                      bool with_indexes) {
  // Zero-filled, so alpha stays 0 and any colour not set below is black. The loop assumes indexes
  // holds width x height entries.
  Frame frame{width, height, Bytes(width * height * 4), {}, {}};
  for (size_t at = 0; at < indexes.size(); ++at) {
    // An index past the end of the palette shows as black; this matters for the four-entry Skarn
    // palette.
    const Rgb colour = indexes[at] < palette.size() ? palette[indexes[at]] : Rgb{0, 0, 0};
    frame.bgra[at * 4 + 0] = colour.b;
    frame.bgra[at * 4 + 1] = colour.g;
    frame.bgra[at * 4 + 2] = colour.r;
  }
  if (with_indexes) {
    frame.indexes = indexes;
    // 768 = 256 entries x 3 bytes. Entries past the given palette stay 0, and at most 256 are
    // copied.
    frame.palette.assign(768, 0);
    for (size_t at = 0; at < palette.size() && at < 256; ++at) {
      frame.palette[at * 3 + 0] = palette[at].r;
      frame.palette[at * 3 + 1] = palette[at].g;
      frame.palette[at * 3 + 2] = palette[at].b;
    }
  }
  return frame;
}

// A true-colour test picture, top row first: a different colour in every pixel.
Frame colour_picture(uint32_t width, uint32_t height, uint32_t seed) {
  // Alpha is left 0. Channel values wrap modulo 256 through the casts: for x = 1, y = 0, seed 1
  // the pixel is blue 63, green 11, red 217.
  Frame frame{width, height, Bytes(width * height * 4), {}, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &frame.bgra[(y * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(x * 23 + seed * 40);
      pixel[1] = static_cast<uint8_t>(y * 37 + seed * 11);
      pixel[2] = static_cast<uint8_t>((x + y) * 17 + 200 * seed);
    }
  }
  return frame;
}

std::vector<Rgb> small_palette(uint32_t seed) {
  // 256 entries so any byte can index it. Only the first 8 get colours and the rest stay black.
  // For seed 3, entry 1 is {35, 225, 97}; larger seeds wrap, as in red 284 becoming 28.
  std::vector<Rgb> palette(256, Rgb{0, 0, 0});
  for (uint32_t at = 0; at < 8; ++at) {
    palette[at] = Rgb{static_cast<uint8_t>(at * 32 + seed), static_cast<uint8_t>(255 - at * 30),
                      static_cast<uint8_t>((at * 70 + seed * 9) & 0xFF)};
  }
  return palette;
}

Bytes index_picture(uint32_t width, uint32_t height, uint32_t seed) {
  Bytes indexes(width * height);
  // Values stay in 0..7 to match small_palette's coloured entries. The at / width term shifts each
  // row by one: with width 9 and seed 2, pixel 0 is 2, pixel 1 is 5, and pixel 9 is 6.
  for (uint32_t at = 0; at < indexes.size(); ++at) indexes[at] = static_cast<uint8_t>((at * 3 + seed + at / width) % 8);
  return indexes;
}

// ---- Stills through the kit's savers ----

bool save_24_bit(const Frame& picture, const fs::path& path, const std::string& kind) {
  // The kit image is freed on every path after a successful allocation, including an unknown kind.
  KitImage image{};
  if (allocimage(&image, static_cast<int32_t>(picture.width), static_cast<int32_t>(picture.height), 24) != KIT_OK) {
    return false;
  }
  for (uint32_t y = 0; y < picture.height; ++y) {
    // Picture row y goes to stored row height - 1 - y, at the kit's row stride. Only the first 3
    // bytes (blue, green, red) of each pixel are copied, so alpha is dropped.
    uint8_t* row = image.pixels + static_cast<size_t>(picture.height - 1 - y) * image.row_bytes;  // bottom-up
    for (uint32_t x = 0; x < picture.width; ++x) std::memcpy(row + x * 3, &picture.bgra[(y * picture.width + x) * 4], 3);
  }
  const std::string name = path.string();
  // A kind other than bmp, tga or png leaves this value in place, and the call reports failure.
  int32_t result = KIT_UNSUPPORTED;
  if (kind == "bmp") result = savebmp(name.c_str(), &image);
  if (kind == "tga") result = savetga(name.c_str(), &image, 1);
  if (kind == "png") result = savepng(name.c_str(), &image, 0);
  freeimage(&image);
  return result == KIT_OK;
}

bool save_8_bit(uint32_t width, uint32_t height, const Bytes& indexes, const std::vector<Rgb>& palette,
                const fs::path& path, const std::string& kind) {
  KitImage image{};
  if (allocimage(&image, static_cast<int32_t>(width), static_cast<int32_t>(height), 8) != KIT_OK) return false;
  for (uint32_t y = 0; y < height; ++y) {
    std::memcpy(image.pixels + static_cast<size_t>(height - 1 - y) * image.row_bytes, &indexes[y * width], width);
  }
  // All 256 entries are declared used, so the palette argument must hold 256 entries;
  // small_palette gives exactly that.
  image.colors_used = 256;
  for (size_t at = 0; at < 256; ++at) {
    // The kit palette is stored blue, green, red, then a zero byte, unlike Rgb's order.
    image.palette[at][0] = palette[at].b;
    image.palette[at][1] = palette[at].g;
    image.palette[at][2] = palette[at].r;
    image.palette[at][3] = 0;
  }
  const std::string name = path.string();
  // Any kind other than "pcx" is saved as BMP.
  const int32_t result = kind == "pcx" ? savepcx(name.c_str(), &image) : savebmp(name.c_str(), &image);
  freeimage(&image);
  return result == KIT_OK;
}

void make_stills() {
  // One 10 x 6 picture is saved in three formats. Each expect folder is named after the file with
  // its extension, so the same frame is expected from all three.
  const Frame picture = colour_picture(10, 6, 1);
  for (const char* kind : {"bmp", "tga", "png"}) {
    const std::string name = std::string("still24.") + kind;
    if (!save_24_bit(picture, root / name, kind)) fail("cannot save " + name);
    expect(name, {picture});
  }
  const std::vector<Rgb> palette = small_palette(3);
  const Bytes indexes = index_picture(9, 5, 2);
  if (!save_8_bit(9, 5, indexes, palette, root / "still8.pcx", "pcx")) fail("cannot save still8.pcx");
  // The plain name expects the 32-bit dump and the "-8" name expects the 8-bit dump with .idx and
  // .pal beside it.
  expect("still8.pcx", {through_palette(9, 5, indexes, palette, false)});
  expect("still8.pcx-8", {through_palette(9, 5, indexes, palette, true)});

  // A numbered run of three stills (no number 0: the run starts at 1), and a list of stills.
  std::vector<Frame> run;
  for (uint32_t n = 1; n <= 3; ++n) {
    // Seeds 5 to 7 make each numbered still differ from the others and from still24.
    const Frame numbered = colour_picture(8, 4, n + 4);
    char name[32];
    // Gives img01.bmp, img02.bmp and img03.bmp.
    std::snprintf(name, sizeof name, "img%02u.bmp", n);
    if (!save_24_bit(numbered, root / name, "bmp")) fail(std::string("cannot save ") + name);
    run.push_back(numbered);
  }
  expect("numbered", run);  // img??.bmp: no "?" in a Windows folder name
  // The list holds a '#' line, img03.bmp, a blank line and then img01.bmp. The expected frames are
  // therefore the third still then the first, with nothing for the comment or the blank line.
  write_or_fail(root / "stills.lst", Bytes{'#', ' ', 'a', ' ', 'l', 'i', 's', 't', '\n', 'i', 'm', 'g', '0', '3', '.',
                                          'b', 'm', 'p', '\n', '\n', 'i', 'm', 'g', '0', '1', '.', 'b', 'm', 'p', '\n'});
  expect("stills.lst", {run[2], run[0]});
}

// ---- Raw frame file: "RAWB", count, width, height, rate value, then records ----

void put32(Bytes& out, uint32_t value) {
  // Little-endian: the low byte comes first.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
// Big-endian 16 bits: the high byte comes first.
void put16be(Bytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}
void put32be(Bytes& out, uint32_t value) {
  // The high half goes first, so all four bytes are in big-endian order.
  put16be(out, value >> 16);
  put16be(out, value & 0xFFFF);
}

void make_raw() {
  const uint32_t width = 6, height = 4;  // rows not a multiple of 4: no padding in the file
  Bytes file = {'R', 'A', 'W', 'B'};
  // The header holds the frame count, then width and height, each as 32 bits little-endian.
  put32(file, 3);
  put32(file, width);
  put32(file, height);
  put32(file, static_cast<uint32_t>(-25));  // 40 frames per second
  std::vector<Frame> frames, frames8;
  std::vector<Rgb> palette = small_palette(5);
  // Each record starts with a 32-bit tag. Tag 0 is followed by 256 palette entries of 3 bytes
  // each, and tag 1 by width x height indexes. Frame 1 gets no palette record, so the reader must
  // keep frame 0's palette, and the expected frames for it use that same palette.
  for (uint32_t n = 0; n < 3; ++n) {
    if (n != 1) {
      // The palette is swapped before its record is written, so the file and the expected frame 2
      // both use the new colours.
      if (n == 2) palette = small_palette(60);
      put32(file, 0);
      for (const Rgb& colour : palette) file.insert(file.end(), {colour.r, colour.g, colour.b});
    }
    const Bytes indexes = index_picture(width, height, n);
    put32(file, 1);
    file.insert(file.end(), indexes.begin(), indexes.end());
    frames.push_back(through_palette(width, height, indexes, palette, false));
    frames8.push_back(through_palette(width, height, indexes, palette, true));
  }
  write_or_fail(root / "frames.raw", file);
  expect("frames.raw", frames);
  expect("frames.raw-8", frames8);
}

// ---- RLA image: big-endian header of 740 bytes, line table, run-length channels ----

// A channel of one line: its byte count, then a literal run of the first half and a repeat run of
// the rest.
void put_channel(Bytes& out, const Bytes& values) {
  Bytes data;
  // For 5 values, literal is 2, giving the bytes FE (a negative count means a literal run), the
  // first two values, then 02 and values[2] (repeat three times). The 5 bytes are preceded by a
  // big-endian count of 5. A single value gives only a repeat run: 00 and the value.
  const size_t literal = values.size() / 2;
  if (literal > 0) {
    data.push_back(static_cast<uint8_t>(-static_cast<int>(literal)));
    data.insert(data.end(), values.begin(), values.begin() + static_cast<long>(literal));
  }
  const size_t repeat = values.size() - literal;
  if (repeat > 0) {
    // A count byte n repeats the following byte n + 1 times.
    data.push_back(static_cast<uint8_t>(repeat - 1));
    data.push_back(values[literal]);
  }
  put16be(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
}

void make_rla() {
  const uint32_t width = 5, height = 3;
  // The header is zero-filled, so any field not set below reads as 0. Each set16 stores a
  // big-endian 16-bit value at a byte offset.
  Bytes file(740, 0);
  auto set16 = [&](size_t at, uint32_t value) {
    file[at] = static_cast<uint8_t>(value >> 8);
    file[at + 1] = static_cast<uint8_t>(value);
  };
  set16(8, 0);               // left
  set16(10, width - 1);      // right
  set16(12, 0);              // bottom
  set16(14, height - 1);     // top: bottom < top, the table starts at the bottom row
  set16(20, 3);
  set16(22, 1);              // a matte
  set16(26, 0xFFFE);         // revision -2
  set16(658, 8);
  set16(662, 8);
  Bytes table, lines;
  // Line data starts after the header and one 32-bit offset per line: for 3 lines, at 740 + 12 =
  // 752.
  const size_t data_start = 740 + 4 * height;
  Frame expected{width, height, Bytes(width * height * 4), {}, {}};
  for (uint32_t entry = 0; entry < height; ++entry) {
    // Table entry 0 describes picture row 2, the bottom row counted top first, because the table
    // starts at the bottom row.
    const uint32_t row = height - 1 - entry;
    // Each offset is the file position of this line's first channel: the data start plus the bytes
    // of every earlier line.
    put32be(table, static_cast<uint32_t>(data_start + lines.size()));
    Bytes red(width), green(width), blue(width), matte(width);
    for (uint32_t x = 0; x < width; ++x) {
      red[x] = static_cast<uint8_t>(10 + row * 50 + x * 7);
      green[x] = static_cast<uint8_t>(200 - row * 30);
      blue[x] = static_cast<uint8_t>(x * 40);
      matte[x] = static_cast<uint8_t>(255 - x * 50 - row);
    }
    // The repeat runs store their first byte everywhere.
    for (Bytes* channel : {&red, &green, &blue, &matte}) {
      // From index width / 2 (2 for width 5) onward, the values become the one put_channel stores
      // in its repeat run. This matches its literal length of size / 2, so the expected pixels
      // equal what the file decodes to.
      for (size_t x = width / 2; x < width; ++x) (*channel)[x] = (*channel)[width / 2];
    }
    put_channel(lines, red);
    put_channel(lines, green);
    put_channel(lines, blue);
    put_channel(lines, matte);
    for (uint32_t x = 0; x < width; ++x) {
      // The row is stored top first in the expected frame, with the matte channel as the alpha
      // byte.
      uint8_t* pixel = &expected.bgra[(row * width + x) * 4];
      pixel[0] = blue[x];
      pixel[1] = green[x];
      pixel[2] = red[x];
      pixel[3] = matte[x];
    }
  }
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), lines.begin(), lines.end());
  write_or_fail(root / "picture.rla", file);
  expect("picture.rla", {expected});
}

// ---- Wave file: sound only, blank 4 x 4 pictures at 15 per second ----

// An 8-bit mono PCM wave file, as the sound dump writes it.
Bytes wave_bytes(uint32_t rate, const Bytes& samples) {
  Bytes file = {'R', 'I', 'F', 'F'};
  // 36 counts "WAVE" (4 bytes), the fmt chunk header and body (8 + 16) and the data chunk header
  // (8).
  put32(file, 36 + static_cast<uint32_t>(samples.size()));
  file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(file, 16);
  // Two 16-bit fields in one write: format 1 (PCM) in the low half and 1 channel in the high half.
  put32(file, 1 | (1u << 16));
  put32(file, rate);
  // The byte rate equals the sample rate because each mono 8-bit sample takes one byte.
  put32(file, rate);
  // Block alignment 1 in the low half and 8 bits per sample in the high half.
  put32(file, 1 | (8u << 16));
  file.insert(file.end(), {'d', 'a', 't', 'a'});
  put32(file, static_cast<uint32_t>(samples.size()));
  file.insert(file.end(), samples.begin(), samples.end());
  return file;
}

void make_wave() {
  // With these values the formula gives 8000 x 15 / 8000 + 1 = 16 blank frames, each 4 x 4 x 4 =
  // 64 zero bytes.
  const uint32_t rate = 8000, bytes = 8000;  // one second of 8-bit mono
  Bytes samples;
  // A square wave that switches every 10 samples between 168 and 88.
  for (uint32_t at = 0; at < bytes; ++at) samples.push_back(static_cast<uint8_t>(128 + ((at / 10) % 2 ? 40 : -40)));
  write_or_fail(root / "tone.wav", wave_bytes(rate, samples));
  // bytes x 15 / (rate x 1) + 1 frames.
  expect("tone.wav", std::vector<Frame>(16, Frame{4, 4, Bytes(64, 0), {}, {}}));
}

// ---- AVI files through the AVI layer's writer: uncompressed 24-bit and RLE8 ----

Bytes rle8_frame(uint32_t width, uint32_t height, const Bytes& indexes) {
  Bytes out;
  // Lines are written bottom row first. Within a line, each pair is a count of 1 to 255 and an
  // index. For example, 0 0 0 1 1 1 2 2 becomes 3 0, 3 1, 2 2. A line ends with 0 0, and the last
  // line ends with 0 1 instead.
  for (uint32_t line = 0; line < height; ++line) {
    const uint8_t* row = &indexes[(height - 1 - line) * width];  // bottom-up
    uint32_t x = 0;
    while (x < width) {
      // A run grows while the next pixel in the same row has the same index, up to 255. Runs never
      // cross a line end, even where equal indexes continue onto the next row.
      uint32_t run = 1;
      while (x + run < width && run < 255 && row[x + run] == row[x]) ++run;
      out.push_back(static_cast<uint8_t>(run));
      out.push_back(row[x]);
      x += run;
    }
    out.push_back(0);
    out.push_back(line + 1 == height ? 1 : 0);  // end of line, end of the bitmap
  }
  return out;
}

void make_avis() {
  using namespace vidkit::avi;
  const uint32_t width = 8, height = 6;
  {
    std::unique_ptr<AviWriter> writer;
    VideoStreamSettings video;
    video.rate = 10;
    video.format.width = width;
    video.format.height = height;
    video.format.bit_count = 24;
    // size_image covers height rows of the same dib_row_bytes stride the frame loop uses to place
    // each row.
    video.format.size_image = static_cast<uint32_t>(dib_row_bytes(width, 24) * height);
    std::vector<Frame> frames;
    // If creation or the stream fails, make_avis returns at once, so rle.avi is not written
    // either.
    if (AviWriter::create(vidkit::platform_file_ops(), (root / "plain.avi").string().c_str(), {}, {}, &writer) !=
            AviStatus::kOk ||
        writer->add_video_stream(video) != AviStatus::kOk) {
      fail("cannot write plain.avi");
      return;
    }
    for (uint32_t n = 0; n < 3; ++n) {
      const Frame picture = colour_picture(width, height, n + 9);
      Bytes dib(video.format.size_image);
      const size_t row_bytes = dib_row_bytes(width, 24);
      for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
          // Rows are placed bottom-up at the stride, and the alpha byte of each source pixel is
          // dropped.
          std::memcpy(&dib[(height - 1 - y) * row_bytes + x * 3], &picture.bgra[(y * width + x) * 4], 3);
        }
      }
      // Uncompressed frames are written with no palette (a null pointer and a count of 0).
      if (writer->write_frame(dib.data(), dib.size(), true, nullptr, 0) != AviStatus::kOk) fail("plain.avi frame");
      frames.push_back(picture);
    }
    if (writer->close() != AviStatus::kOk) fail("cannot close plain.avi");
    expect("plain.avi", frames);
  }
  {
    std::unique_ptr<AviWriter> writer;
    VideoStreamSettings video;
    video.rate = 5;
    video.format.width = width;
    video.format.height = height;
    video.format.bit_count = 8;
    video.format.compression = kBiRle8;
    const std::vector<Rgb> palette = small_palette(17);
    video.format.colour_count = 256;
    video.format.colours_used = 256;
    std::array<uint32_t, 256> colours{};
    for (size_t at = 0; at < 256; ++at) {
      // Each colour is packed as 0x00RRGGBB, so blue is the low byte. The same table is put in the
      // stream format and sent with the first frame.
      colours[at] = palette[at].b | (palette[at].g << 8) | (palette[at].r << 16);
      video.format.colours[at] = colours[at];
    }
    std::vector<Frame> frames;
    if (AviWriter::create(vidkit::platform_file_ops(), (root / "rle.avi").string().c_str(), {}, {}, &writer) !=
            AviStatus::kOk ||
        writer->add_video_stream(video) != AviStatus::kOk) {
      fail("cannot write rle.avi");
      return;
    }
    for (uint32_t n = 0; n < 2; ++n) {
      Bytes indexes(width * height);
      // Indexes change every third pixel and advance by one per frame. Width 8 is not a multiple
      // of 3, so runs continue across rows in the picture; rle8_frame still ends them at each
      // line.
      for (uint32_t at = 0; at < indexes.size(); ++at) indexes[at] = static_cast<uint8_t>(((at / 3) + n) % 8);
      const Bytes packed = rle8_frame(width, height, indexes);
      // Only frame 0 carries the palette. Frame 1 relies on it remaining in force, and its
      // expected colours use the same palette.
      if (writer->write_frame(packed.data(), packed.size(), true, n == 0 ? colours.data() : nullptr, 256) !=
          AviStatus::kOk) {
        fail("rle.avi frame");
      }
      frames.push_back(through_palette(width, height, indexes, palette, false));
    }
    if (writer->close() != AviStatus::kOk) fail("cannot close rle.avi");
    expect("rle.avi", frames);
  }
}

// ---- Zerva movie through the movie writer; the expected frames from the decoder itself ----

void make_zerva() {
  zrvenc::EncoderSettings settings;
  settings.width = 32;
  settings.height = 16;
  settings.rate_numerator = 12;
  settings.quality = 90;
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  for (uint32_t n = 0; n < 3; ++n) {
    const Frame picture = colour_picture(settings.width, settings.height, n);
    zrvenc::FrameSpec frame;
    // The row stride is width x 4 bytes, the layout colour_picture produces. A non-empty error is
    // counted, but the frame is still appended.
    const std::string error = encoder.encode(picture.bgra.data(), settings.width * 4, &frame);
    if (!error.empty()) fail("movie frame: " + error);
    movie.frames.push_back(frame);
  }
  // Read only after every frame has gone through the encoder.
  movie.movie_flags = encoder.movie_flags();
  const std::string name = (root / "movie.zrv").string();
  if (!zrvenc::write_file(name, zrvenc::write_movie(movie))) fail("cannot write movie.zrv");

  // The expected frames are the decoder's own output from the written file, not the source
  // pictures, so they match whatever the encoder kept.
  ZervaMovie* m = vidkit::open_zerva_movie(name.c_str(), 0x08000000u | 0x00100000u | 0x00004000u);
  if (!m) {
    fail("cannot open movie.zrv again");
    return;
  }
  std::vector<Frame> frames;
  for (uint32_t n = 0; n < 3; ++n) {
    // size_t{} makes the buffer size multiply in size_t width.
    Frame frame{m->width, m->height, Bytes(size_t{m->width} * m->height * 4), {}, {}};
    // Each pass decodes the current frame, copies it out, then steps to the next; stepping before
    // copying would shift every expected frame.
    ZervaDecodeFrame(m);
    vidkit::copy_zerva_frame(m, frame.bgra.data(), static_cast<int32_t>(m->width * 4), m->height, 0, 0,
                             5u | 0x80000000u);
    // Every fourth byte, starting with pixel 0's alpha, is set to 0, so the expected frames carry
    // alpha 0 whatever the copy wrote there.
    for (size_t at = 3; at < frame.bgra.size(); at += 4) frame.bgra[at] = 0;
    frames.push_back(frame);
    ZervaNextFrame(m);
  }
  // Closed only after all three frames are copied.
  ZervaClose(m);
  expect("movie.zrv", frames);
}

// ---- FLIC animation through the library's FLIC writer ----

// The reader delivers FLIC pictures at the row step and buffer height (both rounded up to 4), the
// added columns and lines at index 0.
void make_flic() {
  // Width 6 and height 5 rounded up to 4 give the 8 x 8 frame the reader delivers.
  const uint32_t width = 6, height = 5, step = 8, lines = 8;
  QELOFlic* writer = QELOFlicCreate((root / "anim.flc").string().c_str(), width, height, -6666);
  // A failed create is counted, but the expected frames are still built; the writer calls are
  // skipped.
  if (writer == nullptr) fail("cannot create anim.flc");
  std::vector<Frame> frames, frames8;
  std::vector<Rgb> palette = small_palette(7);
  for (uint32_t n = 0; n < 3; ++n) {
    // The swap happens at frame index 2; frame index 1 sends no palette, and both it and its
    // expected frames keep the seed-7 colours.
    if (n == 2) palette = small_palette(90);
    Bytes rgb(768, 0);
    for (size_t at = 0; at < 256; ++at) {
      rgb[at * 3 + 0] = palette[at].r;
      rgb[at * 3 + 1] = palette[at].g;
      rgb[at * 3 + 2] = palette[at].b;
    }
    // Seeds 1 to 3 make each frame's indexes differ.
    const Bytes indexes = index_picture(width, height, n + 1);
    // Frame 2 keeps frame 1's palette.
    if (writer != nullptr && !QELOFlicPutNext(writer, indexes.data(), n == 1 ? nullptr : rgb.data()))
      fail("anim.flc frame");
    // 8 x 8 = 64 zero bytes; the picture is copied row by row at the 8-byte step, leaving index 0
    // in the added columns and lines.
    Bytes padded(step * lines, 0);
    for (uint32_t y = 0; y < height; ++y)
      std::copy_n(indexes.begin() + y * width, width, padded.begin() + y * step);
    frames.push_back(through_palette(step, lines, padded, palette, false));
    frames8.push_back(through_palette(step, lines, padded, palette, true));
  }
  if (writer != nullptr) QELOFlicClose(writer);
  expect("anim.flc", frames);
  expect("anim.flc-8", frames8);
}

// ---- Skarn movie through the test builder ----

void make_skarn() {
  namespace sb = skarn_builder;
  sb::Movie movie;
  movie.width = 16;
  movie.stored_height = 8;
  movie.frame_count = 2;
  movie.frame_rate = 50;
  // Track 0: Skarn-coded 8-bit mono sound at 1000 Hz, 50 bytes per 50-ms frame.
  movie.track_descriptors[0] = 0x80000000u | 1000;
  Bytes sound;
  // Entries 0 to 3 set (6-bit components), the other 252 kept.
  const std::vector<uint8_t> commands = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63, 0xFF, 0xFB};
  // Only four colours; the picture uses indexes 0 to 3, and any other index would show black in
  // through_palette.
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  std::vector<Frame> frames;
  // Holds the indexes as they stand after each frame is applied, starting all 0. The expected
  // frames are taken from it, not from frame.picture.
  std::vector<uint8_t> shown(movie.width * movie.stored_height, 0);
  for (uint32_t n = 0; n < 2; ++n) {
    sb::Frame frame;
    frame.picture.resize(shown.size());
    // Values 0 to 3: pixel 4 of frame 0 is 1, and pixel 64 is (16 + 1) % 4 = 1.
    for (size_t at = 0; at < shown.size(); ++at) frame.picture[at] = static_cast<uint8_t>((at / 4 + at / 64 + n) % 4);
    // One kFull run per 4 x 4 block: (16 / 4) x (8 / 4) = 8 blocks.
    frame.runs = sb::runs_of(sb::kFull, (movie.width / 4) * (movie.stored_height / 4));
    if (n == 0) {
      frame.has_palette = true;
      frame.palette_commands = commands;
    }
    // Sample values are 128 + k x 12 - 48 for k in 0..8, so they range from 80 to 176. The + 7n
    // offset makes the second frame's sound differ.
    Bytes part(50);
    for (size_t at = 0; at < part.size(); ++at) part[at] = static_cast<uint8_t>(128 + ((at + 7 * n) % 9) * 12 - 48);
    frame.audio[0] = sb::skarn_sound_part(part, false, false);
    frame.has_audio[0] = true;
    // The raw samples are collected in frame order for the expected wave file written at the end.
    sound.insert(sound.end(), part.begin(), part.end());
    // The builder's own application of the frame updates shown before the expected frame is taken
    // from it.
    sb::apply_frame(movie, frame, shown);
    movie.frames.push_back(frame);
    frames.push_back(through_palette(movie.width, movie.stored_height, shown, palette, false));
  }
  const sb::Built built = sb::build(movie);
  // On a build error, neither movie.skn nor its expected wave file is written.
  if (!built.error.empty()) {
    fail("skarn movie: " + built.error);
    return;
  }
  write_or_fail(root / "movie.skn", built.bytes);
  expect("movie.skn", frames);
  write_or_fail(root / "expect" / "movie.skn.wav", wave_bytes(1000, sound));
}

// ---- Conversions: a Zerva movie with a sound track ----

// 12 frames at 12 per second with one second of 16-bit stereo sound at 22050 Hz (a different
// tone in each channel), for conversions that carry sound. Its frames as the reader delivers
// them go to expect/speaker.zrv.
void make_conversion_inputs() {
  zrvenc::EncoderSettings settings;
  settings.width = 32;
  settings.height = 16;
  settings.rate_numerator = 12;
  settings.quality = 90;
  constexpr uint32_t kFrames = 12;
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  for (uint32_t n = 0; n < kFrames; ++n) {
    // n % 5 makes the pictures repeat every five frames.
    const Frame picture = colour_picture(settings.width, settings.height, n % 5);
    zrvenc::FrameSpec frame;
    const std::string error = encoder.encode(picture.bgra.data(), settings.width * 4, &frame);
    if (!error.empty()) fail("speaker frame: " + error);
    movie.frames.push_back(frame);
  }
  movie.movie_flags = encoder.movie_flags();

  constexpr uint32_t kRate = 22050;
  std::vector<int16_t> samples;
  // One second of interleaved stereo, 44100 values in all. The left channel is a square wave of
  // ±6000 flipping every 25 samples; the right is ±9000 flipping every 40.
  for (uint32_t at = 0; at < kRate; ++at) {
    samples.push_back(static_cast<int16_t>(((at / 25) % 2 ? 1 : -1) * 6000));
    samples.push_back(static_cast<int16_t>(((at / 40) % 2 ? 1 : -1) * 9000));
  }
  zrvenc::AudioTrackOptions options;
  options.rate = kRate;
  options.channels = 2;
  zrvenc::AudioTrack track;
  // The count passed is the total of interleaved values across both channels. The movie's frame
  // rate numerator and denominator go along with the samples.
  const std::string error = zrvenc::encode_audio_track(samples.data(), samples.size(), options,
                                                       settings.rate_numerator, settings.rate_denominator, &track);
  if (!error.empty()) fail("speaker sound: " + error);
  // Attached as track 0.
  zrvenc::attach_audio_track(track, 0, &movie);
  const std::string name = (root / "speaker.zrv").string();
  if (!zrvenc::write_file(name, zrvenc::write_movie(movie))) fail("cannot write speaker.zrv");

  ZervaMovie* m = vidkit::open_zerva_movie(name.c_str(), 0x08000000u | 0x00100000u | 0x00004000u);
  if (!m) {
    fail("cannot open speaker.zrv again");
    return;
  }
  std::vector<Frame> frames;
  // The same decode, copy and advance order as in make_zerva, over all 12 frames.
  for (uint32_t n = 0; n < kFrames; ++n) {
    Frame frame{m->width, m->height, Bytes(size_t{m->width} * m->height * 4), {}, {}};
    ZervaDecodeFrame(m);
    vidkit::copy_zerva_frame(m, frame.bgra.data(), static_cast<int32_t>(m->width * 4), m->height, 0, 0,
                             5u | 0x80000000u);
    for (size_t at = 3; at < frame.bgra.size(); at += 4) frame.bgra[at] = 0;
    frames.push_back(frame);
    ZervaNextFrame(m);
  }
  ZervaClose(m);
  expect("speaker.zrv", frames);
}

}  // namespace

// ---- Inputs for conversions into Zerva movies ----

namespace zerva_output_fixtures {

// Smooth pictures, which the movie's 4:2:0 colour planes keep closely.
Frame gradient_picture(uint32_t width, uint32_t height, uint32_t n, bool with_alpha) {
  // Neighbouring pixels differ by only a few steps. Alpha is 0 unless with_alpha is set.
  Frame frame{width, height, Bytes(size_t{width} * height * 4), {}, {}};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* pixel = &frame.bgra[(size_t{y} * width + x) * 4];
      pixel[0] = static_cast<uint8_t>(x * 4 + n * 3);
      pixel[1] = static_cast<uint8_t>(y * 6 + 20);
      pixel[2] = static_cast<uint8_t>(128 + (x + y) * 2 - n * 2);
      // Alpha rises 8 per column and is capped at 255: at x = 31 in frame 3 it is 254.
      pixel[3] = with_alpha ? static_cast<uint8_t>(std::min<uint32_t>(255, x * 8 + n * 2)) : 0;
    }
  }
  return frame;
}

std::vector<int16_t> sine(uint32_t rate, uint32_t channels, double seconds, const std::vector<double>& hertz,
                          double amplitude) {
  // The count is truncated: 22050 x 2.0 gives 44100 and 11025 x 1.5 gives 16537.
  const size_t count = static_cast<size_t>(rate * seconds);
  std::vector<int16_t> samples;
  // Channels are interleaved within each sample step, and hertz needs at least `channels` entries.
  // Each value is amplitude x sin(2π f t) rounded to the nearest integer, with t = at / rate.
  for (size_t at = 0; at < count; ++at)
    for (uint32_t channel = 0; channel < channels; ++channel)
      samples.push_back(
          static_cast<int16_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * hertz[channel] * at / rate))));
  return samples;
}

void write_movie(const std::string& name, const zrvenc::EncoderSettings& settings, uint32_t frame_count,
                 const std::vector<std::pair<zrvenc::AudioTrackOptions, std::vector<int16_t>>>& tracks) {
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  for (uint32_t n = 0; n < frame_count; ++n) {
    // The gradient's alpha is filled only when the settings ask for an alpha plane.
    const Frame picture = gradient_picture(settings.width, settings.height, n, settings.alpha);
    zrvenc::FrameSpec frame;
    const std::string error = encoder.encode(picture.bgra.data(), settings.width * 4, &frame);
    if (!error.empty()) fail(name + " frame: " + error);
    movie.frames.push_back(frame);
  }
  // Each track is attached under its position in the list. Encoding errors are counted, but the
  // movie is still written.
  for (size_t number = 0; number < tracks.size(); ++number) {
    zrvenc::AudioTrack track;
    const auto& [options, samples] = tracks[number];
    const std::string error = zrvenc::encode_audio_track(samples.data(), samples.size(), options,
                                                         settings.rate_numerator, settings.rate_denominator, &track);
    if (!error.empty()) fail(name + " sound: " + error);
    zrvenc::attach_audio_track(track, number, &movie);
  }
  // No expect folder is written for these movies.
  if (!zrvenc::write_file((root / name).string(), zrvenc::write_movie(movie))) fail("cannot write " + name);
}

// duet.skn: a Skarn movie of 10 frames at 100 ms with sound on its first and third tracks
// (4000 Hz and 2000 Hz, 8-bit mono, Skarn-coded); the second track is empty.
void make_skarn_duet() {
  namespace sb = skarn_builder;
  sb::Movie movie;
  movie.width = 16;
  movie.stored_height = 8;
  movie.frame_count = 10;
  movie.frame_rate = 100;
  // Descriptors are set only for tracks 0 and 2, so track 1 keeps whatever sb::Movie starts with.
  const uint32_t rates[2] = {4000, 2000}, tracks[2] = {0, 2};
  for (int t = 0; t < 2; ++t) movie.track_descriptors[tracks[t]] = 0x80000000u | rates[t];
  const std::vector<uint8_t> commands = {0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 0, 63, 0xFF, 0xFB};
  std::vector<uint8_t> shown(movie.width * movie.stored_height, 0);
  for (uint32_t n = 0; n < movie.frame_count; ++n) {
    sb::Frame frame;
    frame.picture.resize(shown.size());
    // Each row has index 0 in its left 8 pixels and 1 in its right 8 for frames 0 to 4; frames 5
    // to 9 add 1, giving 1 and 2.
    for (size_t at = 0; at < shown.size(); ++at) frame.picture[at] = static_cast<uint8_t>((at % 16 / 8 + n / 5) % 4);
    frame.runs = sb::runs_of(sb::kFull, (movie.width / 4) * (movie.stored_height / 4));
    if (n == 0) {
      frame.has_palette = true;
      frame.palette_commands = commands;
    }
    for (int t = 0; t < 2; ++t) {
      // One tenth of a second per frame: 400 samples on track 0 and 200 on track 2.
      const uint32_t count = rates[t] / 10;
      Bytes part(count);
      for (uint32_t at = 0; at < count; ++at) {
        // Time counts on across frames, so the tone is continuous. On track 0, frame 1 starts at
        // 400 / 4000 = 0.1 s.
        const double time = static_cast<double>(n * count + at) / rates[t];
        // A 250 Hz tone on track 0 and 150 Hz on track 2, with amplitude 60 around 128, so values
        // stay within 68..188.
        part[at] = static_cast<uint8_t>(128 + std::lround(60 * std::sin(2 * std::numbers::pi * (t ? 150 : 250) * time)));
      }
      frame.audio[tracks[t]] = sb::skarn_sound_part(part, false, false);
      frame.has_audio[tracks[t]] = true;
    }
    sb::apply_frame(movie, frame, shown);
    movie.frames.push_back(frame);
  }
  const sb::Built built = sb::build(movie);
  if (!built.error.empty()) {
    fail("duet.skn: " + built.error);
    return;
  }
  write_or_fail(root / "duet.skn", built.bytes);
}

// voiced.avi: 10 uncompressed frames of 16 x 8 at 10 per second and one second of 8000 Hz 16-bit
// mono sound, a frame's share after each frame.
void make_voiced_avi() {
  using namespace vidkit::avi;
  const uint32_t width = 16, height = 8;
  std::unique_ptr<AviWriter> writer;
  VideoStreamSettings video;
  video.rate = 10;
  video.format.width = width;
  video.format.height = height;
  video.format.bit_count = 24;
  video.format.size_image = static_cast<uint32_t>(dib_row_bytes(width, 24) * height);
  SoundStreamSettings sound;
  sound.channels = 1;
  sound.samples_per_second = 8000;
  sound.bits_per_sample = 16;
  if (AviWriter::create(vidkit::platform_file_ops(), (root / "voiced.avi").string().c_str(), {}, {}, &writer) !=
          AviStatus::kOk ||
      writer->add_video_stream(video) != AviStatus::kOk || writer->add_sound_stream(sound) != AviStatus::kOk) {
    fail("cannot write voiced.avi");
    return;
  }
  // 8000 samples, one second, enough for the 10 slices of 800 taken below.
  const std::vector<int16_t> samples = sine(8000, 1, 1.0, {200}, 7000);
  for (uint32_t n = 0; n < 10; ++n) {
    const Frame picture = gradient_picture(width, height, n, false);
    Bytes dib(video.format.size_image);
    const size_t row_bytes = dib_row_bytes(width, 24);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        std::memcpy(&dib[(height - 1 - y) * row_bytes + x * 3], &picture.bgra[(y * width + x) * 4], 3);
    // Each frame is followed by samples n x 800 to n x 800 + 799, given as 1600 bytes. A failure
    // in either the frame or the sound gives one message.
    if (writer->write_frame(dib.data(), dib.size(), true, nullptr, 0) != AviStatus::kOk ||
        writer->write_sound(samples.data() + n * 800, 800 * sizeof(int16_t)) != AviStatus::kOk)
      fail("voiced.avi frame");
  }
  if (writer->close() != AviStatus::kOk) fail("cannot close voiced.avi");
}

// talkie.zrv: 24 frames of 48 x 32 at 12 per second with two sound tracks, 22050 Hz stereo for
// the whole two seconds and 11025 Hz mono for one and a half; alpha.zrv: 4 frames of 32 x 24
// with an alpha plane rising from left to right.
void make() {
  zrvenc::EncoderSettings settings;
  settings.width = 48;
  settings.height = 32;
  settings.rate_numerator = 12;
  settings.quality = 95;
  zrvenc::AudioTrackOptions stereo, mono;
  stereo.rate = 22050;
  stereo.channels = 2;
  stereo.id = 0;
  mono.rate = 11025;
  mono.channels = 1;
  mono.id = 1;
  // The stereo track gets 44100 x 2 interleaved values at 440 Hz and 660 Hz; the mono track gets
  // 16537 values at 300 Hz.
  write_movie("talkie.zrv", settings, 24,
              {{stereo, sine(22050, 2, 2.0, {440, 660}, 8000)}, {mono, sine(11025, 1, 1.5, {300}, 6000)}});

  // The settings are reused, so alpha.zrv keeps quality 95 and every field not changed here.
  settings.width = 32;
  settings.height = 24;
  settings.rate_numerator = 10;
  settings.alpha = true;
  // An empty list gives a movie with no sound track.
  write_movie("alpha.zrv", settings, 4, {});

  make_skarn_duet();
  make_voiced_avi();
}

}  // namespace zerva_output_fixtures

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_vidconv_fixtures DIR\n");
    return 2;
  }
  root = argv[1];
  std::error_code error;
  // The error_code form keeps a missing folder from throwing and clears fixtures left from an
  // earlier run. create_directories below throws if it fails.
  fs::remove_all(root, error);
  fs::create_directories(root / "expect");
  // Each maker writes its own files under root and counts its failures; none stops the ones after
  // it.
  make_stills();
  make_raw();
  make_rla();
  make_wave();
  make_avis();
  make_zerva();
  make_skarn();
  make_flic();
  make_conversion_inputs();
  zerva_output_fixtures::make();
  // Exit status 0 only when no fail call happened, 1 otherwise; 2 is used for bad arguments.
  return failures == 0 ? 0 : 1;
}
