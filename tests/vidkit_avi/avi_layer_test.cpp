// The AVI layer read back through itself: every uncompressed depth, bit fields, RLE with delta
// frames, palette changes, sound, the index variants ('idx1' relative or absolute, none, 'rec '
// lists, OpenDML parts), compression through a codec table, a full disk, and bad files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "tests/vidkit_avi/avi_test_support.h"
#include "vidkit/input/avi/frame_pixels.h"

using namespace avi_test;
using vidkit::MemoryFiles;

namespace {

// The one file name each test writes and reads in its memory table.
constexpr const char* kName = "movie.avi";

// One frame of a movie: the bytes handed to the writer, the rows a decode must give back, and the
// colour table in force for it. For 8 bits or fewer, a change of table between frames produces a
// palette-change chunk.
struct Frame {
  std::vector<uint8_t> stored;   // what write_frame gets
  std::vector<uint8_t> picture;  // the decoded rows expected back
  std::vector<uint32_t> palette; // empty above 8 bits
  // Passed to write_frame. In RLE movies a frame that is not key is encoded against the one
  // before.
  bool key = true;
};

// Everything needed to write a movie and check it back. output_bits is the bit count the decoded
// frame header must carry; it differs from the stored depth for bit fields, which decode to 32.
struct Movie {
  BitmapFormat format;  // as given to the writer
  uint16_t output_bits = 0;
  std::vector<Frame> frames;
  bool sound = false;
  // Braced as channels, samples per second, bits per sample and initial frames, as the sound
  // checks below read them back.
  SoundStreamSettings sound_settings;
  std::vector<std::vector<uint8_t>> sound_blocks;  // written after the frame of the same index
  // Byte limit of each file part; smaller values force OpenDML extension parts.
  uint64_t part_bytes = kDefaultPartBytes;
};

// Concatenates the sound a reader must return. Each block is cut to whole `block`-byte samples, so
// a 4999-byte block with 4-byte samples adds 4996 bytes and the 3 cut bytes never come back.
std::vector<uint8_t> all_sound(const Movie& movie, uint32_t block) {
  std::vector<uint8_t> out;
  for (const auto& b : movie.sound_blocks) out.insert(out.end(), b.begin(), b.begin() + (b.size() / block) * block);
  return out;
}

// Writes the movie at 30000/1001 frames per second. The sound stream is added only after the first
// frame is written, and sound block i follows frame i, so adding a stream between frames must
// work. Blocks beyond the frame count are never written. Any status but kOk ends the test at once.
void write_movie(MemoryFiles& files, const Movie& movie) {
  std::unique_ptr<AviWriter> writer;
  WriterSettings settings;
  settings.part_bytes = movie.part_bytes;
  ASSERT_EQ(AviWriter::create(files.ops(), kName, settings, {}, &writer), AviStatus::kOk);
  VideoStreamSettings video;
  video.rate = 30000;
  video.scale = 1001;
  video.format = movie.format;
  ASSERT_EQ(writer->add_video_stream(video), AviStatus::kOk);
  for (size_t i = 0; i < movie.frames.size(); ++i) {
    const Frame& frame = movie.frames[i];
    ASSERT_EQ(writer->write_frame(frame.stored.data(), frame.stored.size(), frame.key,
                                  frame.palette.empty() ? nullptr : frame.palette.data(), uint32_t(frame.palette.size())),
              AviStatus::kOk);
    if (movie.sound && i == 0) {
      ASSERT_EQ(writer->add_sound_stream(movie.sound_settings), AviStatus::kOk);
    }
    if (movie.sound && i < movie.sound_blocks.size()) {
      ASSERT_EQ(writer->write_sound(movie.sound_blocks[i].data(), uint32_t(movie.sound_blocks[i].size())), AviStatus::kOk);
    }
  }
  ASSERT_EQ(writer->close(), AviStatus::kOk);
}

// Reads every frame in `order` and compares header, colour table and rows.
void expect_frames(MemoryFiles& files, const Movie& movie, const std::vector<size_t>& order,
                   const FrameCodecOps& codecs = builtin_frame_codecs()) {
  // The video stream is opened through open_avi_stream, and its length must equal the number of
  // frames written.
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  EXPECT_EQ(stream->info().length, movie.frames.size());
  std::unique_ptr<AviFrameReader> reader;
  // Frames come back packed: a 40-byte header, then at 8 bits or fewer a colour table of 1 << bits
  // entries, then the rows.
  ASSERT_EQ(AviFrameReader::open(*stream, codecs, &reader), AviStatus::kOk);
  for (size_t index : order) {
    const Frame& frame = movie.frames[index];
    const uint8_t* packed = nullptr;
    size_t size = 0;
    ASSERT_EQ(reader->frame(int64_t(index), &packed, &size), AviStatus::kOk) << "frame " << index;
    // The header must give size 40, the width, the height as a positive count, the bit count at
    // offset 14, BI_RGB at 16 and the colour count at 32.
    EXPECT_EQ(get32(packed), 40u);
    EXPECT_EQ(int32_t(get32(packed + 4)), movie.format.width);
    EXPECT_EQ(int32_t(get32(packed + 8)), std::abs(movie.format.height));
    EXPECT_EQ(packed[14], movie.output_bits);
    EXPECT_EQ(get32(packed + 16), kBiRgb);
    if (movie.output_bits <= 8) {
      uint32_t table = 1u << movie.output_bits;
      ASSERT_EQ(get32(packed + 32), table);
      std::vector<uint32_t> expected = frame.palette;
      // Table entries beyond the frame's own palette must be zero.
      expected.resize(table, 0);
      EXPECT_EQ(packed_colours(packed, table), expected) << "colour table of frame " << index;
    }
    EXPECT_EQ(packed_pixels(packed, size), frame.picture) << "rows of frame " << index;
  }
}

// Returns every index shuffled by a seeded generator, then every index again in order. For a count
// of 3 this might give 2, 0, 1, 0, 1, 2. The random jumps make the reader seek and redecode; the
// ordered half steps from frame to frame.
std::vector<size_t> scrambled_order(size_t count, uint32_t seed) {
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  // Sequential stretches too.
  for (size_t i = 0; i < count; ++i) order.push_back(i);
  return order;
}

// Uncompressed frames of `bits`, with a palette change at every third frame for 8 bits and fewer.
Movie uncompressed_movie(uint32_t seed, int width, int height, uint16_t bits, size_t count) {
  std::mt19937 random(seed);
  Movie movie;
  // Rows carry the stride that dib_row_bytes gives, so stored frames include row padding as in the
  // file.
  size_t stride = size_t(dib_row_bytes(width, bits));
  std::vector<uint32_t> palette = bits <= 8 ? random_palette(random, 1 << bits) : std::vector<uint32_t>{};
  movie.format = make_format(width, height, bits, kBiRgb, palette);
  movie.output_bits = bits;
  for (size_t i = 0; i < count; ++i) {
    // At i % 3 == 2 one random entry changes, so 8 frames change it at frames 2 and 5. Each frame
    // copies the palette, so earlier frames keep their table.
    if (bits <= 8 && i % 3 == 2) palette[random() % palette.size()] = random() & 0xFFFFFF;
    Frame frame;
    frame.picture = random_picture(random, width, height, bits, stride);
    // Uncompressed frames are stored as the picture itself.
    frame.stored = frame.picture;
    frame.palette = palette;
    movie.frames.push_back(frame);
  }
  return movie;
}

// RLE frames: key frames every `key_every` frames; RLE8 delta frames in between skip unchanged
// pixels; RLE4 frames are whole pictures flagged as delta frames.
Movie rle_movie(uint32_t seed, int width, int height, uint16_t bits, size_t count, size_t key_every) {
  std::mt19937 random(seed);
  Movie movie;
  size_t stride = size_t(dib_row_bytes(width, bits));
  // The palette stays the same for the whole RLE movie.
  std::vector<uint32_t> palette = random_palette(random, 1 << bits);
  movie.format = make_format(width, height, bits, bits == 8 ? kBiRle8 : kBiRle4, palette);
  movie.output_bits = bits;
  std::vector<uint8_t> previous;
  for (size_t i = 0; i < count; ++i) {
    Frame frame;
    frame.palette = palette;
    // The first frame is a whole picture. Later ones copy the previous picture and change five
    // patches of 1 to 9 bytes, cut at the end of the buffer.
    if (previous.empty()) {
      frame.picture = random_picture(random, width, height, bits, stride, 16);
    } else {
      frame.picture = previous;
      for (int k = 0; k < 5; ++k) {  // a few changed patches
        size_t at = random() % frame.picture.size();
        size_t n = std::min<size_t>(random() % 9 + 1, frame.picture.size() - at);
        for (size_t j = 0; j < n; ++j) frame.picture[at + j] = uint8_t(random());
      }
      for (int y = 0; y < height; ++y)  // padding bytes stay 0, as the decoder leaves them
        std::fill(frame.picture.begin() + y * stride + (size_t(width) * bits + 7) / 8, frame.picture.begin() + (y + 1) * stride, 0);
      // At an odd width in 4 bits, the last byte of a row holds one pixel in its high nibble. The
      // low nibble is cleared to match what the decoder leaves.
      if (bits == 4 && width % 2)
        for (int y = 0; y < height; ++y) frame.picture[y * stride + width / 2] &= 0xF0;
    }
    // Key frames fall on multiples of key_every: with 14 frames and 5 that is 0, 5 and 10.
    frame.key = i % key_every == 0;
    // RLE8 delta frames are encoded against the previous picture and key frames from scratch. RLE4
    // encodes every frame whole whatever its key flag.
    if (bits == 8)
      frame.stored = encode_rle8(frame.picture.data(), width, height, stride, frame.key ? nullptr : previous.data());
    else
      frame.stored = encode_rle4(frame.picture.data(), width, height, stride);
    previous = frame.picture;
    movie.frames.push_back(frame);
  }
  return movie;
}

// Each depth writes 8 frames of 37 by 11, a width that leaves row padding at every depth. They are
// read in shuffled order, then the file and stream headers are checked.
TEST(AviLayer, UncompressedFramesOfEveryDepthReadBackWithTheirColourTables) {
  for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
    SCOPED_TRACE(bits);
    MemoryFiles files;
    // The depth also serves as the seed.
    Movie movie = uncompressed_movie(bits, 37, 11, bits, 8);
    write_movie(files, movie);
    expect_frames(files, movie, scrambled_order(movie.frames.size(), bits));

    std::unique_ptr<AviFile> file;
    ASSERT_EQ(AviFile::open(files.ops(), kName, &file), AviStatus::kOk);
    EXPECT_EQ(file->info().streams, 1u);
    EXPECT_EQ(file->info().width, 37u);
    EXPECT_EQ(file->info().height, 11u);
    EXPECT_EQ(file->info().rate, 30000u);
    EXPECT_EQ(file->info().scale, 1001u);
    EXPECT_EQ(file->info().length, 8u);
    EXPECT_FALSE(file->large_without_opendml_index());
    std::unique_ptr<AviStream> stream;
    ASSERT_EQ(file->open_stream(kStreamTypeVideo, 0, &stream), AviStatus::kOk);
    EXPECT_EQ(stream->info().handler, kHandlerUncompressed);
    EXPECT_EQ(stream->info().sample_size, 0u);
    EXPECT_EQ(stream->info().frame.right, 37);
    EXPECT_EQ(stream->info().frame.bottom, 11);
    EXPECT_EQ(stream->bitmap_format().bit_count, bits);
    uint32_t bytes = 0;
    ASSERT_EQ(stream->sample_bytes(3, &bytes), AviStatus::kOk);
    // One sample is a whole stored picture. At 24 bits, 37 * 3 = 111 bytes round up to 112 per
    // row, times 11 rows = 1232.
    EXPECT_EQ(bytes, dib_row_bytes(37, bits) * 11);
    // The palette changes went into their own chunks, one per change.
    std::vector<uint8_t> written = files.bytes(kName);
    // Changes at frames 2 and 5 give two '00pc' chunks and two index entries with the same id, 4
    // in all.
    EXPECT_EQ(count_id(written, "00pc"), bits <= 8 ? 4u : 0u);  // chunks and 'idx1' entries
    // The movie has no sound, so audio stream 0 does not exist.
    EXPECT_EQ(file->open_stream(kStreamTypeAudio, 0, &stream), AviStatus::kNoSuchStream);
  }
}

// A read with a null buffer reports the size needed without copying, and a buffer one byte short
// is refused. Reading at 3, one past the last frame, succeeds with 0 samples.
TEST(AviLayer, RawReadsReturnTheStoredFrame) {
  MemoryFiles files;
  Movie movie = uncompressed_movie(5, 20, 6, 24, 3);
  write_movie(files, movie);
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  ReadResult result;
  ASSERT_EQ(stream->read(1, 1, nullptr, 0, &result), AviStatus::kOk);
  EXPECT_EQ(result.bytes, movie.frames[1].stored.size());
  std::vector<uint8_t> buffer(result.bytes);
  EXPECT_EQ(stream->read(1, 1, buffer.data(), uint32_t(buffer.size() - 1), &result), AviStatus::kBufferTooSmall);
  ASSERT_EQ(stream->read(1, 1, buffer.data(), uint32_t(buffer.size()), &result), AviStatus::kOk);
  EXPECT_EQ(result.samples, 1u);
  EXPECT_EQ(buffer, movie.frames[1].stored);
  ASSERT_EQ(stream->read(3, 1, buffer.data(), uint32_t(buffer.size()), &result), AviStatus::kOk);
  EXPECT_EQ(result.samples, 0u);
}

// Bit-field frames decode to 32-bit pixels in blue, green, red order with a fourth byte. The cases
// are 565 and 555 masks at 16 bits, and the standard 8-bit and 10-bit masks at 32.
TEST(AviLayer, BitFieldFramesDecodeToThirtyTwoBits) {
  struct Case {
    uint16_t bits;
    uint32_t red, green, blue;
  };
  for (Case c : {Case{16, 0xF800, 0x07E0, 0x001F}, Case{16, 0x7C00, 0x03E0, 0x001F}, Case{32, 0xFF0000, 0xFF00, 0xFF},
                 Case{32, 0x3FF00000, 0x000FFC00, 0x000003FF}}) {
    SCOPED_TRACE(c.red);
    MemoryFiles files;
    std::mt19937 random(c.red);
    const int width = 9, height = 4;
    Movie movie;
    movie.format = make_format(width, height, c.bits, kBiBitfields, {c.red, c.green, c.blue});
    movie.output_bits = 32;
    size_t stride = size_t(dib_row_bytes(width, c.bits));
    for (int i = 0; i < 3; ++i) {
      Frame frame;
      frame.stored = random_picture(random, width, height, c.bits, stride);
      // Expected rows are 4 bytes per pixel with no padding. Stored 16-bit rows of 9 pixels are 18
      // bytes padded to 20.
      frame.picture.assign(size_t(width) * 4 * height, 0);
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          const uint8_t* p = frame.stored.data() + y * stride + x * (c.bits / 8);
          uint32_t pixel = c.bits == 16 ? uint32_t(p[0] | p[1] << 8) : get32(p);
          uint8_t* out = frame.picture.data() + (y * width + x) * 4;
          int k = 0;
          for (uint32_t mask : {c.blue, c.green, c.red}) {
            // Each mask gives a shift and a width. At 8 bits or more the top 8 bits are kept;
            // below that the value is scaled with rounding. A 5-bit 31 gives (31 * 255 + 15) / 31
            // = 255, and a 5-bit 16 gives (4080 + 15) / 31 = 132.
            int shift = __builtin_ctz(mask), width_bits = __builtin_popcount(mask);
            uint32_t value = (pixel & mask) >> shift, top = (1u << width_bits) - 1;
            out[k++] = uint8_t(width_bits >= 8 ? value >> (width_bits - 8) : (value * 255 + top / 2) / top);
          }
          if (c.red == 0xFF0000) out[3] = p[3];  // standard masks: the pixels are copied whole
        }
      movie.frames.push_back(frame);
    }
    // Frames are read in order and then frame 0 again, after the decoder has moved past it.
    write_movie(files, movie);
    expect_frames(files, movie, {0, 1, 2, 0});
  }
}

// Both RLE depths are tried at an odd width and at a multiple of 4, with 14 frames 13 rows tall
// and key frames every 5. The shuffled order makes delta frames be rebuilt from the key frame
// before them.
TEST(AviLayer, RleFramesDecodeFromTheNearestKeyFrame) {
  for (uint16_t bits : {8, 4}) {
    for (int width : {31, 64}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, width " + std::to_string(width));
      MemoryFiles files;
      Movie movie = rle_movie(uint32_t(bits * 100 + width), width, 13, bits, 14, 5);
      write_movie(files, movie);
      expect_frames(files, movie, scrambled_order(movie.frames.size(), uint32_t(width)));
      std::unique_ptr<AviStream> stream;
      ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
      EXPECT_EQ(stream->info().handler, kHandlerRle);
      EXPECT_EQ(stream->bitmap_format().compression, bits == 8 ? kBiRle8 : kBiRle4);
      // Each frame gives its chunk and one 'idx1' entry, both carrying '00dc', hence twice the
      // frame count.
      EXPECT_EQ(count_id(files.bytes(kName), "00dc"), 2 * movie.frames.size());
    }
  }
}

// Stereo 16-bit sound at 22050 per second with 16540 initial frames goes with 10 frames. The
// blocks have random lengths and are read back in steps of 1000, 7 and -1 samples.
TEST(AviLayer, SoundReadsBackEverySample) {
  MemoryFiles files;
  Movie movie = uncompressed_movie(9, 16, 8, 24, 10);
  movie.sound = true;
  movie.sound_settings = {2, 22050, 16, 16540};
  std::mt19937 random(3);
  for (size_t i = 0; i < movie.frames.size(); ++i) {
    // Block 4 may be 0 to 4999 bytes long; the others are 1 to 5000 bytes.
    std::vector<uint8_t> block(random() % 5000 + (i == 4 ? 0 : 1));  // uneven sizes, one of 0 + 1 byte
    for (uint8_t& b : block) b = uint8_t(random());
    movie.sound_blocks.push_back(block);
  }
  write_movie(files, movie);
  // A sample is 2 channels * 16 bits / 8 = 4 bytes, so each block is cut to a multiple of 4.
  std::vector<uint8_t> expected = all_sound(movie, 4);

  std::unique_ptr<AviFile> file;
  ASSERT_EQ(AviFile::open(files.ops(), kName, &file), AviStatus::kOk);
  EXPECT_EQ(file->info().streams, 2u);
  EXPECT_EQ(file->info().length, 10u);
  std::unique_ptr<AviStream> sound;
  ASSERT_EQ(file->open_stream(kStreamTypeAudio, 0, &sound), AviStatus::kOk);
  file.reset();  // the stream keeps the file open
  const StreamInfo& info = sound->info();
  // The header rate is bytes per second, 22050 * 4 = 88200, over a scale of 4, so one sample is
  // one 4-byte block.
  EXPECT_EQ(info.scale, 4u);
  EXPECT_EQ(info.rate, 88200u);
  EXPECT_EQ(info.sample_size, 4u);
  EXPECT_EQ(info.initial_frames, 16540u);
  EXPECT_EQ(info.length, expected.size() / 4);
  EXPECT_TRUE(sound->is_pcm_sound());
  EXPECT_EQ(sound->wave_format().samples_per_second, 22050u);
  EXPECT_EQ(sound->wave_format().channels, 2u);
  EXPECT_EQ(sound->wave_format().bits_per_sample, 16u);

  for (int32_t count : {1000, 7, -1}) {
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(4000);
    int64_t position = 0;
    // Reads until one returns no samples. Each result must be exactly 4 bytes per sample, and the
    // position moves by the samples returned.
    while (true) {
      ReadResult result;
      ASSERT_EQ(sound->read(position, count, buffer.data(), uint32_t(buffer.size()), &result), AviStatus::kOk);
      if (result.samples == 0) break;
      EXPECT_EQ(result.bytes, result.samples * 4);
      got.insert(got.end(), buffer.begin(), buffer.begin() + result.bytes);
      position += result.samples;
    }
    EXPECT_EQ(got, expected) << "reading " << count << " samples at a time";
  }
  ReadResult result;
  std::vector<uint8_t> ten(40);
  // Sample 1000 starts at byte 4000, and 10 samples fill exactly 40 bytes.
  ASSERT_EQ(sound->read(1000, 10, ten.data(), 40, &result), AviStatus::kOk);
  EXPECT_EQ(result.samples, 10u);
  EXPECT_TRUE(std::equal(ten.begin(), ten.end(), expected.begin() + 4000));
  // With a null buffer only the byte count comes back.
  ASSERT_EQ(sound->read(1000, 10, nullptr, 0, &result), AviStatus::kOk);
  EXPECT_EQ(result.bytes, 40u);
  // Video frames of the same file still decode with the sound stream interleaved.
  expect_frames(files, movie, {0, 9, 5});
}

// The written file with its 'idx1' offsets made absolute, or with no index at all.
TEST(AviLayer, ReadsIdx1RelativeOrAbsoluteAndRebuildsAMissingIndex) {
  // One RLE8 and one 24-bit movie, each with 8-bit mono sound of 735 + i bytes after frame i.
  for (uint16_t bits : {8, 24}) {
    MemoryFiles files;
    Movie movie = bits == 8 ? rle_movie(4, 40, 9, 8, 12, 4) : uncompressed_movie(4, 40, 9, 24, 12);
    movie.sound = true;
    movie.sound_settings = {1, 11025, 8, 0};
    for (size_t i = 0; i < movie.frames.size(); ++i) movie.sound_blocks.push_back(std::vector<uint8_t>(735 + i, uint8_t(i)));
    write_movie(files, movie);
    std::vector<uint8_t> original = files.bytes(kName);
    // 'idx1' offsets are written relative to the 'movi' fourcc. Adding its file position makes
    // them absolute, and the reader must accept both forms.
    size_t movi = find_id(original, "movi");
    size_t idx1 = find_id(original, "idx1", movi);
    ASSERT_NE(idx1, std::string::npos);

    std::vector<uint8_t> absolute = original;
    // Each 'idx1' entry is 16 bytes, holding id, flags, offset and size, so the count is the chunk
    // size over 16.
    uint32_t entries = get32(absolute.data() + idx1 + 4) / 16;
    for (uint32_t i = 0; i < entries; ++i) {
      // The offset is the third 32-bit field of an entry, 8 bytes in.
      size_t at = idx1 + 8 + i * 16 + 8;
      set32(absolute, at, get32(absolute.data() + at) + uint32_t(movi));
    }
    std::vector<uint8_t> unindexed = original;
    // Renaming the chunk to 'JUNK' keeps the file valid without an index, so the reader has to
    // find the chunks by walking 'movi'.
    std::memcpy(unindexed.data() + idx1, "JUNK", 4);

    for (const auto& variant : {absolute, unindexed}) {
      files.put(kName, variant);
      expect_frames(files, movie, scrambled_order(movie.frames.size(), bits));
      std::unique_ptr<AviStream> sound;
      ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &sound), AviStatus::kOk);
      // Ten bytes more than the sound holds: the read must stop at the real end, and with one-byte
      // samples nothing is cut.
      std::vector<uint8_t> got(all_sound(movie, 1).size() + 10);
      ReadResult result;
      ASSERT_EQ(sound->read(0, 1 << 20, got.data(), uint32_t(got.size()), &result), AviStatus::kOk);
      got.resize(result.bytes);
      EXPECT_EQ(got, all_sound(movie, 1));
    }
  }
}

// A hand-made file whose 'movi' groups each frame with its sound in a 'rec ' list.
std::vector<uint8_t> rec_list_file(bool with_idx1, const std::vector<std::vector<uint8_t>>& pictures,
                                   const std::vector<std::vector<uint8_t>>& sound, const std::vector<uint32_t>& palette) {
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> index;
  uint32_t offset = 4;  // from the 'movi' fourcc
  for (size_t i = 0; i < pictures.size(); ++i) {
    auto video = Riff::chunk("00db", pictures[i]);
    auto audio = Riff::chunk("01wb", sound[i]);
    auto record = Riff::list("LIST", "rec ", {video, audio});
    // The 'rec ' list gets its own entry with flag 1 and its size without the 8-byte list header.
    // The picture chunk sits 12 bytes into the record, after the list header and the 'rec '
    // fourcc, and the sound chunk follows the whole picture chunk. Flag 0x10 marks the key
    // entries.
    put32(index, fourcc("LIST")), put32(index, 1), put32(index, offset), put32(index, uint32_t(record.size() - 8));
    put32(index, fourcc("00db")), put32(index, 0x10), put32(index, offset + 12), put32(index, uint32_t(pictures[i].size()));
    put32(index, fourcc("01wb")), put32(index, 0x10), put32(index, offset + 12 + uint32_t(video.size())),
        put32(index, uint32_t(sound[i].size()));
    offset += uint32_t(record.size());
    records.push_back(record);
  }
  // The header holds a 6 by 2 8-bit video stream and an 8000-per-second 8-bit mono PCM stream.
  // 'JUNK' chunks inside and after the header list must be skipped.
  auto header = Riff::list(
      "LIST", "hdrl",
      {Riff::chunk("avih", main_header(uint32_t(pictures.size()), 2, 6, 2, 0x10)),
       Riff::list("LIST", "strl",
                  {Riff::chunk("strh", stream_header("vids", "DIB ", 10, 1, uint32_t(pictures.size()), 0, 6, 2)),
                   Riff::chunk("strf", bitmap_header(6, 2, 8, kBiRgb, palette)), Riff::chunk("strn", {'v', 0})}),
       Riff::list("LIST", "strl",
                  {Riff::chunk("strh", stream_header("auds", "\0\0\0\0", 8000, 1, 0, 1, 0, 0)),
                   Riff::chunk("strf", pcm_format(1, 1, 8000, 8))}),
       Riff::chunk("JUNK", std::vector<uint8_t>(30, 0))});
  std::vector<std::vector<uint8_t>> top = {header, Riff::chunk("JUNK", std::vector<uint8_t>(7, 0)),
                                           Riff::list("LIST", "movi", records)};
  // Without 'idx1' the reader must find the frames inside the 'rec ' lists itself.
  if (with_idx1) top.push_back(Riff::chunk("idx1", index));
  return Riff::list("RIFF", "AVI ", top);
}

// Five frames of 6 by 2 with rows padded to 8 bytes, each with 3 to 7 sound bytes.
TEST(AviLayer, RecListsAreReadWithAndWithoutIndex) {
  std::mt19937 random(11);
  std::vector<std::vector<uint8_t>> pictures, sound;
  std::vector<uint8_t> all;
  for (int i = 0; i < 5; ++i) {
    pictures.push_back(random_picture(random, 6, 2, 8, 8));
    sound.push_back(std::vector<uint8_t>(size_t(3 + i), uint8_t(i + 1)));  // odd sizes: padded chunks
    all.insert(all.end(), sound.back().begin(), sound.back().end());
  }
  std::vector<uint32_t> palette = random_palette(random, 256);
  for (bool with_idx1 : {true, false}) {
    SCOPED_TRACE(with_idx1);
    MemoryFiles files;
    files.put(kName, rec_list_file(with_idx1, pictures, sound, palette));
    Movie movie;
    movie.format = make_format(6, 2, 8);
    movie.output_bits = 8;
    // Frames are stored uncompressed, so stored and picture are the same. All are key frames with
    // the one palette.
    for (const auto& p : pictures) movie.frames.push_back({p, p, palette, true});
    // Starts at the last frame, then reads the rest in order.
    expect_frames(files, movie, {4, 0, 1, 2, 3});
    std::unique_ptr<AviStream> stream;
    ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &stream), AviStatus::kOk);
    std::vector<uint8_t> got(100);
    ReadResult result;
    // 100 samples are asked for but only 3 + 4 + 5 + 6 + 7 = 25 exist, and exactly those must come
    // back.
    ASSERT_EQ(stream->read(0, 100, got.data(), 100, &result), AviStatus::kOk);
    got.resize(result.bytes);
    EXPECT_EQ(got, all);
  }
}

// Reports the file 2^31 bytes larger than it is: the reader sees a file past 2 GB.
struct LargeFiles {
  MemoryFiles& inner;
  // A copy of the inner table's operations with open and size replaced. Its context points at this
  // wrapper so open can reach the inner table.
  vidkit::FileOps ops;
  explicit LargeFiles(MemoryFiles& files) : inner(files), ops(files.ops()) {
    ops.context = this;
    // Opening goes to the inner table with the inner context, so the handles are the inner
    // table's.
    ops.open = [](void* context, const char* name, vidkit::FileOpenKind kind) {
      auto* self = static_cast<LargeFiles*>(context);
      return self->inner.ops().open(self->inner.ops().context, name, kind);
    };
    // The size reply is raised by 2^31, so a file of a few kilobytes looks larger than 2 GB. The
    // success flag is passed through unchanged.
    ops.size = [](vidkit::FileHandle file, uint64_t* size) {
      bool done = MemoryFiles().ops().size(file, size);
      *size += uint64_t{1} << 31;
      return done;
    };
  }
};

// 40 frames of 64 by 48 at 8 bits are 3072 bytes each, so 16384-byte parts hold about five frames
// with their sound. The movie therefore needs several 'AVIX' extension parts. Two-channel 8-bit
// sound has 2-byte samples.
TEST(AviLayer, OpenDmlPartsPastTheSizeLimitReadWhole) {
  MemoryFiles files;
  Movie movie = uncompressed_movie(21, 64, 48, 8, 40);  // 3 kB frames, palette changes
  movie.part_bytes = 16384;
  movie.sound = true;
  movie.sound_settings = {2, 8000, 8, 6000};
  for (size_t i = 0; i < movie.frames.size(); ++i) movie.sound_blocks.push_back(std::vector<uint8_t>(1066, uint8_t(i * 3)));
  write_movie(files, movie);
  std::vector<uint8_t> bytes = files.bytes(kName);
  // At least five extension parts, one 'indx' per stream, one 'dmlh' header and a single 'idx1'.
  EXPECT_GE(count_id(bytes, "AVIX"), 5u);
  EXPECT_EQ(count_id(bytes, "indx"), 2u);
  EXPECT_EQ(count_id(bytes, "dmlh"), 1u);
  EXPECT_EQ(count_id(bytes, "idx1"), 1u);
  expect_frames(files, movie, scrambled_order(movie.frames.size(), 2));

  // The OpenDML indexes alone serve: without 'idx1' nothing changes.
  size_t idx1 = find_id(bytes, "idx1");
  // With 'idx1' renamed, the frames and the sound must still come back whole through the OpenDML
  // indexes.
  std::memcpy(bytes.data() + idx1, "JUNK", 4);
  files.put(kName, bytes);
  expect_frames(files, movie, scrambled_order(movie.frames.size(), 3));
  std::unique_ptr<AviStream> sound;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &sound), AviStatus::kOk);
  // Two extra bytes show that the read stops at the real end.
  std::vector<uint8_t> expected = all_sound(movie, 2), got(expected.size() + 2);
  ReadResult result;
  ASSERT_EQ(sound->read(0, 1 << 20, got.data(), uint32_t(got.size()), &result), AviStatus::kOk);
  got.resize(result.bytes);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(sound->info().length, expected.size() / 2);

  // Past 2 GB, only a file without OpenDML index draws the warning.
  LargeFiles large(files);
  std::unique_ptr<AviFile> file;
  // The movie with OpenDML indexes, seen as larger than 2 GB, does not draw the warning.
  ASSERT_EQ(AviFile::open(large.ops, kName, &file), AviStatus::kOk);
  EXPECT_FALSE(file->large_without_opendml_index());
  MemoryFiles small;
  // A 3-frame movie with default part size has no OpenDML index, so seen as larger than 2 GB it
  // does draw the warning.
  write_movie(small, uncompressed_movie(1, 8, 8, 24, 3));
  LargeFiles large_small(small);
  ASSERT_EQ(AviFile::open(large_small.ops, kName, &file), AviStatus::kOk);
  EXPECT_TRUE(file->large_without_opendml_index());
}

// Random streams: sizes, depths, RLE, palette changes, sound blocks, part sizes from tiny to
// none, read back in scrambled order.
TEST(AviLayer, RandomStreamsReadBackEqual) {
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    // Width 1 to 70, height 1 to 30, 1 to 25 frames. Kinds 0 to 5 pick an uncompressed depth from
    // the list, 6 is RLE8 and 7 RLE4, with key frames every 1 to 6.
    int width = int(random() % 70) + 1, height = int(random() % 30) + 1;
    size_t count = random() % 25 + 1;
    int kind = int(random() % 8);
    Movie movie = kind < 6 ? uncompressed_movie(seed, width, height, uint16_t(std::array<int, 6>{1, 4, 8, 16, 24, 32}[size_t(kind)]), count)
                           : rle_movie(seed, width, height, kind == 6 ? 8 : 4, count, random() % 6 + 1);
    // Part sizes range from 4096 bytes to the default.
    movie.part_bytes = std::array<uint64_t, 4>{4096, 9000, 30000, kDefaultPartBytes}[random() % 4];
    movie.sound = random() % 2;
    if (movie.sound) {
      // Mono or stereo, 8 or 16 bits, up to 999 initial frames. Each block is up to 2999 bytes and
      // may be empty.
      movie.sound_settings = {uint16_t(random() % 2 + 1), 11025, uint16_t(random() % 2 ? 16 : 8), uint32_t(random() % 1000)};
      for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> block(random() % 3000);
        for (uint8_t& b : block) b = uint8_t(random());
        movie.sound_blocks.push_back(block);
      }
    }
    MemoryFiles files;
    write_movie(files, movie);
    expect_frames(files, movie, scrambled_order(count, seed));
    if (movie.sound) {
      // Bytes per sample, 1 to 4, the unit all_sound cuts each block to.
      uint32_t block = movie.sound_settings.channels * movie.sound_settings.bits_per_sample / 8;
      std::vector<uint8_t> expected = all_sound(movie, block), got;
      std::unique_ptr<AviStream> sound;
      ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &sound), AviStatus::kOk);
      std::vector<uint8_t> buffer(1000);
      for (int64_t position = 0;;) {
        ReadResult result;
        // 333 four-byte samples would be 1332 bytes, more than the 1000-byte buffer. The read must
        // still succeed and return only what fits.
        ASSERT_EQ(sound->read(position, 333, buffer.data(), uint32_t(buffer.size()), &result), AviStatus::kOk);
        if (!result.samples) break;
        got.insert(got.end(), buffer.begin(), buffer.begin() + result.bytes);
        position += result.samples;
      }
      EXPECT_EQ(got, expected);
    }
  }
}

// Capacities run from 12000 to 60000 bytes, with 8192-byte parts and the default. 120 frames of 30
// by 20 at 8 bits take 640 bytes each, 76800 in all, so writing always runs out of room.
TEST(AviLayer, AFullDiskEndsWritingWithAValidFile) {
  for (uint64_t capacity : {12000u, 30000u, 60000u}) {
    for (uint64_t part_bytes : {uint64_t{8192}, kDefaultPartBytes}) {
      SCOPED_TRACE(std::to_string(capacity) + " " + std::to_string(part_bytes));
      MemoryFiles files;
      files.set_capacity(capacity);
      Movie movie = uncompressed_movie(7, 30, 20, 8, 120);
      std::unique_ptr<AviWriter> writer;
      WriterSettings settings;
      settings.part_bytes = part_bytes;
      ASSERT_EQ(AviWriter::create(files.ops(), kName, settings, {}, &writer), AviStatus::kOk);
      VideoStreamSettings video;
      video.format = movie.format;
      ASSERT_EQ(writer->add_video_stream(video), AviStatus::kOk);
      ASSERT_EQ(writer->add_sound_stream({1, 8000, 8, 0}), AviStatus::kOk);
      AviStatus status = AviStatus::kOk;
      size_t written = 0;
      // Writes a frame and then 500 sound bytes until one fails. A failed frame leaves its status;
      // a failed sound write ends the loop with status still kOk.
      for (; written < movie.frames.size(); ++written) {
        const Frame& frame = movie.frames[written];
        status = writer->write_frame(frame.stored.data(), frame.stored.size(), true, frame.palette.data(), 256);
        if (status != AviStatus::kOk) break;
        std::vector<uint8_t> sound(500, uint8_t(written));
        if (writer->write_sound(sound.data(), 500) != AviStatus::kOk) break;
      }
      // If the sound write ended the loop, one more sound write must report the failure. Either
      // way the writer has reached its failed state.
      EXPECT_EQ(status == AviStatus::kOk ? writer->write_sound("x", 1) : status, AviStatus::kWriteFailed);
      // After a failure every later write fails too, even a frame without palette.
      EXPECT_EQ(writer->write_frame(movie.frames[0].stored.data(), movie.frames[0].stored.size(), true, nullptr, 0),
                AviStatus::kWriteFailed);
      // Frames counted before close. Close reports the earlier failure, yet the file must still
      // hold those frames readably.
      uint32_t frames = writer->frames_written();
      EXPECT_EQ(writer->close(), AviStatus::kWriteFailed);
      ASSERT_GT(frames, 0u);
      movie.frames.resize(frames);
      expect_frames(files, movie, scrambled_order(frames, 1));
    }
  }
}

// A codec table with one compressor, 'XRAW', that stores frames as they are and says frame 5
// is a key frame; and a decoder that records which frames it decodes.
struct FakeCodec {
  // This vector doubles as the decoder and compressor handle, so neither handle is null, and
  // compress keeps its output here.
  static inline std::vector<uint8_t> last;
  // Decoded frames in order; key frames are recorded as -1000 minus their first byte.
  static inline std::vector<int> decoded;
  // When set, open_compressor refuses the format.
  static inline bool refuse_compressor = false;
  // Formats other than 'XRAW' go to the built-in table. For 'XRAW' the output is the stored format
  // marked BI_RGB, since frames are stored as they are.
  static FrameDecoder* open_decoder(const BitmapFormat& stored, BitmapFormat* output) {
    if (stored.compression != fourcc("XRAW")) return builtin_frame_codecs().open_decoder(stored, output);
    *output = stored;
    output->compression = kBiRgb;
    return reinterpret_cast<FrameDecoder*>(&last);
  }
  static bool decode(FrameDecoder*, const uint8_t* data, size_t size, bool key, const uint32_t*, uint32_t,
                     uint8_t* pixels, size_t pixels_size) {
    decoded.push_back(key ? -data[0] - 1000 : data[0]);
    std::memcpy(pixels, data, std::min(size, pixels_size));
    return data[1] != 0xEE;  // the codec refuses frames marked so
  }
  static void close_decoder(FrameDecoder*) {}
  static ChoiceResult choose(void*, CompressorChoice*) { return ChoiceResult::kFailed; }
  static FrameCompressor* open_compressor(const CompressorChoice&, const BitmapFormat& input, BitmapFormat* stored) {
    if (refuse_compressor) return nullptr;
    *stored = input;
    stored->compression = fourcc("XRAW");
    return reinterpret_cast<FrameCompressor*>(&last);
  }
  // Copies the first 8 * 4 bytes, the whole 8 by 4 8-bit frame, and reports a key frame when the
  // first pixel is 5.
  static bool compress(FrameCompressor*, const uint8_t* pixels, bool, const uint8_t** out, size_t* size, bool* key) {
    last.assign(pixels, pixels + 8 * 4);
    *out = last.data();
    *size = last.size();
    *key = pixels[0] == 5;
    return true;
  }
  static void close_compressor(FrameCompressor*) {}
  // The table is built once and the same object is returned on every call.
  static const FrameCodecOps& table() {
    static const FrameCodecOps ops{open_decoder, decode, close_decoder, choose, open_compressor, compress, close_compressor};
    return ops;
  }
};

// Returns the 0x10 key flag of every 'idx1' entry with the given id, in index order. The search
// for 'idx1' starts after 'movi'.
std::vector<bool> idx1_key_flags(const std::vector<uint8_t>& bytes, const char* id) {
  std::vector<bool> keys;
  size_t idx1 = find_id(bytes, "idx1", find_id(bytes, "movi"));
  uint32_t entries = get32(bytes.data() + idx1 + 4) / 16;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint8_t* e = bytes.data() + idx1 + 8 + i * 16;
    if (std::memcmp(e, id, 4) == 0) keys.push_back(get32(e + 4) & 0x10);
  }
  return keys;
}

// Eleven 8 by 4 frames whose pixels all equal their number are written with key false. The writer
// makes every third frame key (0, 3, 6 and 9), and frame 5 too because the codec says so. Frame 5
// does not move the count, so 6 is still key.
TEST(AviLayer, CompressedFramesGetTheWritersKeyFramesAndDecodeFromThem) {
  MemoryFiles files;
  std::unique_ptr<AviWriter> writer;
  ASSERT_EQ(AviWriter::create(files.ops(), kName, {}, {}, &writer), AviStatus::kOk);
  VideoStreamSettings video;
  video.format = make_format(8, 4, 8, kBiRgb, std::vector<uint32_t>(256, 0x123456));
  video.compressor = {fourcc("XRAW"), 5000, 3};
  video.codecs = &FakeCodec::table();
  FakeCodec::refuse_compressor = false;
  ASSERT_EQ(writer->add_video_stream(video), AviStatus::kOk);
  EXPECT_TRUE(writer->compressed());
  for (uint8_t i = 0; i < 11; ++i) {
    std::vector<uint8_t> pixels(32, i);
    // Frame 8 carries 0xEE in its second byte, which the decoder refuses.
    if (i == 8) pixels[1] = 0xEE;
    ASSERT_EQ(writer->write_frame(pixels.data(), pixels.size(), false, nullptr, 0), AviStatus::kOk);
  }
  ASSERT_EQ(writer->close(), AviStatus::kOk);
  std::vector<uint8_t> bytes = files.bytes(kName);
  EXPECT_EQ(idx1_key_flags(bytes, "00dc"),
            (std::vector<bool>{true, false, false, true, false, true, true, false, false, true, false}));

  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  EXPECT_EQ(stream->info().handler, fourcc("XRAW"));
  std::unique_ptr<AviFrameReader> reader;
  // The built-in table has no 'XRAW' decoder.
  EXPECT_EQ(AviFrameReader::open(*stream, builtin_frame_codecs(), &reader), AviStatus::kNoDecoder);
  ASSERT_EQ(AviFrameReader::open(*stream, FakeCodec::table(), &reader), AviStatus::kOk);
  // Key frames are shown negative: -1000 - frame.
  struct Step {
    int64_t position;
    std::vector<int> decodes;
    AviStatus status;
  };
  // Each step gives the frame asked for, the decodes it causes and the status. Frame 4 decodes
  // from key 3, and 7 asked twice costs nothing the second time. Going back to 2 restarts at key
  // 0. Frame 8 restarts at key 6, since the last decoded frame is 2, and fails on its own refusal.
  // 10 follows 9 directly, and 11 is past the end and decodes nothing.
  for (const Step& step : std::vector<Step>{{4, {-1003, 4}, AviStatus::kOk},
                                            {5, {-1005}, AviStatus::kOk},
                                            {7, {-1006, 7}, AviStatus::kOk},
                                            {7, {}, AviStatus::kOk},
                                            {2, {-1000, 1, 2}, AviStatus::kOk},
                                            {8, {-1006, 7, 8}, AviStatus::kFrameRefused},
                                            {9, {-1009}, AviStatus::kOk},
                                            {10, {10}, AviStatus::kOk},
                                            {11, {}, AviStatus::kFrameMissing}}) {
    FakeCodec::decoded.clear();
    const uint8_t* packed;
    size_t size;
    EXPECT_EQ(reader->frame(step.position, &packed, &size), step.status) << step.position;
    EXPECT_EQ(FakeCodec::decoded, step.decodes) << "reading frame " << step.position;
  }
}

// The compressor refuses the format when the stream is added. The writer then stores frames
// uncompressed, as '00db' key frames, and sends one message of severity 4 to the sink.
TEST(AviLayer, ACompressorThatCannotTakeTheFramesLeavesThemUncompressedWithAWarning) {
  MemoryFiles files;
  std::vector<std::pair<std::string, uint32_t>> messages;
  MessageSink sink{&messages, [](void* context, const char* text, uint32_t severity) {
                     static_cast<std::vector<std::pair<std::string, uint32_t>>*>(context)->emplace_back(text, severity);
                   }};
  std::unique_ptr<AviWriter> writer;
  ASSERT_EQ(AviWriter::create(files.ops(), kName, {}, sink, &writer), AviStatus::kOk);
  Movie movie = uncompressed_movie(3, 8, 4, 24, 3);
  VideoStreamSettings video;
  video.format = movie.format;
  video.compressor = {fourcc("XRAW"), -1, 0};
  video.codecs = &FakeCodec::table();
  // The refusal is switched on only for add_video_stream and off again right after.
  FakeCodec::refuse_compressor = true;
  ASSERT_EQ(writer->add_video_stream(video), AviStatus::kOk);
  FakeCodec::refuse_compressor = false;
  EXPECT_FALSE(writer->compressed());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "The chosen compressor cannot compress these frames; they are stored uncompressed.");
  EXPECT_EQ(messages[0].second, 4u);
  for (const Frame& frame : movie.frames)
    ASSERT_EQ(writer->write_frame(frame.stored.data(), frame.stored.size(), false, nullptr, 0), AviStatus::kOk);
  // Every byte counted has reached the file before close.
  EXPECT_EQ(writer->bytes_written(), files.bytes(kName).size());
  ASSERT_EQ(writer->close(), AviStatus::kOk);
  expect_frames(files, movie, {2, 0, 1});
  EXPECT_EQ(idx1_key_flags(files.bytes(kName), "00db"), (std::vector<bool>{true, true, true}));
}

// ---- Bad input ----

std::vector<uint8_t> small_file(const std::vector<uint8_t>& strf, const std::vector<uint8_t>& auds_strf,
                                const std::vector<uint8_t>& idx1, uint32_t length = 2) {
  // Two 8-byte frames, 0x5A and 0xA5, with 4 sound bytes between, under a 2 by 2 header. `length`
  // sets the video stream header's length, and an empty idx1 means no index.
  std::vector<uint8_t> picture(8, 0x5A);
  auto header = Riff::list(
      "LIST", "hdrl",
      {Riff::chunk("avih", main_header(2, 2, 2, 2, 0x10)),
       Riff::list("LIST", "strl", {Riff::chunk("strh", stream_header("vids", "DIB ", 10, 1, length, 0, 2, 2)),
                                   Riff::chunk("strf", strf)}),
       Riff::list("LIST", "strl", {Riff::chunk("strh", stream_header("auds", "\0\0\0\0", 8000, 1, 4, 1, 0, 0)),
                                   Riff::chunk("strf", auds_strf)})});
  auto movi = Riff::list("LIST", "movi",
                         {Riff::chunk("00db", picture), Riff::chunk("01wb", {1, 2, 3, 4}),
                          Riff::chunk("00db", std::vector<uint8_t>(8, 0xA5))});
  std::vector<std::vector<uint8_t>> top{header, movi};
  if (!idx1.empty()) top.push_back(Riff::chunk("idx1", idx1));
  return Riff::list("RIFF", "AVI ", top);
}

// Serialises each entry of id, flags, offset and size as a 16-byte record.
std::vector<uint8_t> idx1_of(const std::vector<std::array<uint32_t, 4>>& entries) {
  std::vector<uint8_t> out;
  for (const auto& e : entries)
    for (uint32_t v : e) put32(out, v);
  return out;
}

// Only the damaged stream is refused; the other stream in the same file opens. The cases cut the
// bitmap header to 39 bytes or the wave format to 14, use the non-PCM tag 0x55, and give a width
// of 32769, a height of -32769, a height of 0, or 32768 by 32768 at 32 bits, which is 2^32 bytes.
TEST(AviLayer, RefusesStreamsWithUnusableFormats) {
  auto video = bitmap_header(2, 2, 8, kBiRgb, std::vector<uint32_t>(256, 7));
  auto pcm = pcm_format(1, 1, 8000, 8);
  struct Case {
    const char* what;
    std::vector<uint8_t> strf, auds;
    AviStatus video_status, sound_status;
  };
  auto header_only = [](int32_t w, int32_t h, uint16_t bits) { return bitmap_header(w, h, bits, kBiRgb, {}); };
  std::vector<uint8_t> short_video(video.begin(), video.begin() + 39), short_sound(pcm.begin(), pcm.begin() + 14);
  std::vector<Case> cases = {
      {"usable", video, pcm, AviStatus::kOk, AviStatus::kOk},
      {"video format of 39 bytes", short_video, pcm, AviStatus::kStreamRefused, AviStatus::kOk},
      {"sound format of 14 bytes", video, short_sound, AviStatus::kOk, AviStatus::kStreamRefused},
      {"compressed sound", video, pcm_format(0x55, 1, 8000, 8), AviStatus::kOk, AviStatus::kStreamRefused},
      {"picture 32769 wide", header_only(32769, 2, 24), pcm, AviStatus::kStreamRefused, AviStatus::kOk},
      {"picture 32768 tall, top-down", header_only(2, -32769, 24), pcm, AviStatus::kStreamRefused, AviStatus::kOk},
      {"no rows", header_only(2, 0, 24), pcm, AviStatus::kStreamRefused, AviStatus::kOk},
      {"picture of 4 GB", header_only(32768, 32768, 32), pcm, AviStatus::kStreamRefused, AviStatus::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles files;
    files.put(kName, small_file(c.strf, c.auds, {}));
    std::unique_ptr<AviStream> stream;
    EXPECT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), c.video_status);
    EXPECT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &stream), c.sound_status);
  }
}

// 300 entries valued 1 to 300 are stored, but the stream keeps 256. Entry 255, holding 256, is the
// last in the packed frame of 40 header, 1024 table and 8 pixel bytes.
TEST(AviLayer, ColourTablesAreCutAt256Entries) {
  std::vector<uint32_t> table(300);
  std::iota(table.begin(), table.end(), 1);
  MemoryFiles files;
  files.put(kName, small_file(bitmap_header(2, 2, 8, kBiRgb, table), pcm_format(1, 1, 8000, 8), {}));
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  EXPECT_EQ(stream->bitmap_format().colour_count, 256u);
  std::unique_ptr<AviFrameReader> reader;
  ASSERT_EQ(AviFrameReader::open(*stream, builtin_frame_codecs(), &reader), AviStatus::kOk);
  const uint8_t* packed;
  size_t size;
  ASSERT_EQ(reader->frame(1, &packed, &size), AviStatus::kOk);
  EXPECT_EQ(get32(packed + 40 + 255 * 4), 256u);
  EXPECT_EQ(size, 40 + 1024 + 8u);
}

// Of the five entries only the frames at 4 and 32 remain, in that order, so frame 1 is the 0xA5
// picture and frame 2 does not exist. The sound size of 4000 is cut to the 20 bytes that reach the
// end of 'movi'.
TEST(AviLayer, IndexEntriesOutsideMoviAreDroppedAndSizesClipped) {
  auto video = bitmap_header(2, 2, 8, kBiRgb, {});
  // Offsets from the 'movi' fourcc: an entry far beyond the file and one before 'movi' sit
  // between the two real frames; the sound entry claims more bytes than 'movi' holds.
  auto idx1 = idx1_of({{fourcc("00db"), 0x10, 4, 8},
                       {fourcc("01wb"), 0x10, 20, 4000},
                       {fourcc("00db"), 0x10, 0x7FFFFFF0, 8},
                       {fourcc("00db"), 0x10, uint32_t(-200), 8},
                       {fourcc("00db"), 0x10, 32, 8}});
  MemoryFiles files;
  files.put(kName, small_file(video, pcm_format(1, 1, 8000, 8), idx1));
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  std::unique_ptr<AviFrameReader> reader;
  ASSERT_EQ(AviFrameReader::open(*stream, builtin_frame_codecs(), &reader), AviStatus::kOk);
  const uint8_t* packed;
  size_t size;
  ASSERT_EQ(reader->frame(0, &packed, &size), AviStatus::kOk);
  // The last byte of a packed frame is its last pixel, which tells the two pictures apart.
  EXPECT_EQ(packed[size - 1], 0x5A);
  ASSERT_EQ(reader->frame(1, &packed, &size), AviStatus::kOk);
  EXPECT_EQ(packed[size - 1], 0xA5);
  EXPECT_EQ(reader->frame(2, &packed, &size), AviStatus::kFrameMissing);
  std::unique_ptr<AviStream> sound;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &sound), AviStatus::kOk);
  std::vector<uint8_t> got(100);
  ReadResult result;
  ASSERT_EQ(sound->read(0, 100, got.data(), 100, &result), AviStatus::kOk);
  EXPECT_EQ(result.bytes, 20u);  // to the end of 'movi'
}

// Frames the header counts but no index holds fail as missing.
TEST(AviLayer, FramesBeyondTheIndexAreMissing) {
  MemoryFiles files;
  // The header claims 5 frames, but 'movi' holds two.
  files.put(kName, small_file(bitmap_header(2, 2, 8, kBiRgb, {}), pcm_format(1, 1, 8000, 8), {}, 5));
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  std::unique_ptr<AviFrameReader> reader;
  ASSERT_EQ(AviFrameReader::open(*stream, builtin_frame_codecs(), &reader), AviStatus::kOk);
  const uint8_t* packed;
  size_t size;
  EXPECT_EQ(reader->frame(1, &packed, &size), AviStatus::kOk);
  // Frame 3 lies within the claimed length but has no entry, so it is missing. Position 5 equals
  // the length, and a raw read there succeeds with 0 samples.
  EXPECT_EQ(reader->frame(3, &packed, &size), AviStatus::kFrameMissing);
  ReadResult result;
  EXPECT_EQ(stream->read(3, 1, nullptr, 0, &result), AviStatus::kFrameMissing);
  EXPECT_EQ(stream->read(5, 1, nullptr, 0, &result), AviStatus::kOk);
  EXPECT_EQ(result.samples, 0u);
}

TEST(AviLayer, ShortFramesAreRefusedAndOversizedChunksClipped) {
  auto video = bitmap_header(4, 4, 24, kBiRgb, {});  // frames need 48 bytes; the file has 8
  MemoryFiles files;
  std::vector<uint8_t> bytes = small_file(video, pcm_format(1, 1, 8000, 8), {});
  size_t first = find_id(bytes, "00db");
  set32(bytes, first + 4, 0xFFFFFFF0);  // beyond 'movi', 'RIFF' and the file
  files.put(kName, bytes);
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  std::unique_ptr<AviFrameReader> reader;
  ASSERT_EQ(AviFrameReader::open(*stream, builtin_frame_codecs(), &reader), AviStatus::kOk);
  const uint8_t* packed;
  size_t size;
  // Frame 0 is too short for the 48 bytes it needs and is refused; frame 1 is not found.
  EXPECT_EQ(reader->frame(0, &packed, &size), AviStatus::kFrameRefused);
  EXPECT_EQ(reader->frame(1, &packed, &size), AviStatus::kFrameMissing);
}

// A chunk of more than 256 MB (the file reported past 2 GB, so nothing clips it) is refused
// before anything is read.
TEST(AviLayer, FramesAbove256MegabytesAreRefused) {
  MemoryFiles files;
  std::vector<uint8_t> bytes = small_file(bitmap_header(2, 2, 8, kBiRgb, {}), pcm_format(1, 1, 8000, 8), {});
  set32(bytes, 4, 0xFFFFFFF0);                          // RIFF
  set32(bytes, find_id(bytes, "movi") - 4, 0xFFFFFFE0);  // 'movi'
  // 256 MB plus 2 bytes, just over the limit.
  set32(bytes, find_id(bytes, "00db") + 4, (256u << 20) + 2);
  files.put(kName, bytes);
  LargeFiles large(files);
  std::unique_ptr<AviStream> stream;
  ASSERT_EQ(open_avi_stream(large.ops, kName, kStreamTypeVideo, 0, &stream), AviStatus::kOk);
  std::unique_ptr<AviFrameReader> reader;
  ASSERT_EQ(AviFrameReader::open(*stream, builtin_frame_codecs(), &reader), AviStatus::kOk);
  const uint8_t* packed;
  size_t size;
  // The chunk is refused both by the frame reader and by a raw read.
  EXPECT_EQ(reader->frame(0, &packed, &size), AviStatus::kFrameRefused);
  ReadResult result;
  EXPECT_EQ(stream->read(0, 1, nullptr, 0, &result), AviStatus::kFrameRefused);
}

// Writes a small RLE8 movie with sound, a palette change at frame 3 and 4096-byte parts, then
// opens every prefix of it 3 bytes apart. Results are ignored: each prefix only has to be opened
// and read without going outside any buffer.
TEST(AviLayer, EveryTruncationOfAFileStaysInsideItsBuffers) {
  MemoryFiles source;
  Movie movie = rle_movie(8, 12, 5, 8, 6, 3);
  // The rle_movie palette never changes by itself, so this entry gives frame 3 a change of table.
  movie.frames[3].palette[1] = 0xABCDEF;
  movie.sound = true;
  movie.sound_settings = {1, 8000, 8, 0};
  for (int i = 0; i < 6; ++i) movie.sound_blocks.push_back(std::vector<uint8_t>(size_t(10 + i), uint8_t(i)));
  movie.part_bytes = 4096;
  write_movie(source, movie);
  std::vector<uint8_t> bytes = source.bytes(kName);
  for (size_t length = 0; length < bytes.size(); length += 3) {
    MemoryFiles files;
    files.put(kName, std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
    std::unique_ptr<AviStream> stream;
    if (open_avi_stream(files.ops(), kName, kStreamTypeVideo, 0, &stream) == AviStatus::kOk) {
      std::unique_ptr<AviFrameReader> reader;
      if (AviFrameReader::open(*stream, builtin_frame_codecs(), &reader) == AviStatus::kOk)
        for (int64_t position : {0, 5, 2, 3}) {
          const uint8_t* packed;
          size_t size;
          reader->frame(position, &packed, &size);
        }
    }
    if (open_avi_stream(files.ops(), kName, kStreamTypeAudio, 0, &stream) == AviStatus::kOk) {
      std::vector<uint8_t> buffer(64);
      ReadResult result;
      // Reads of 64 one-byte samples at positions 0 to 77 in steps of 7.
      for (int64_t position = 0; position < 80; position += 7) stream->read(position, 64, buffer.data(), 64, &result);
    }
  }
}

// ---- The decoders alone ----

TEST(RleDecoders, CodesThatLeaveTheRowOrPictureAreClipped) {
  struct Case {
    const char* what;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> rows;  // 4 x 3 picture, row stride 4, bottom row first
  };
  // In "literal past the row end", 1 to 4 fill the 4-pixel row and 5 is dropped with its pad byte.
  // The row end moves to row 1, where a run of 2 gives 7, 7. In "move then run", the move goes 2
  // right and 1 up, so the run of 5 eights is cut to two at the end of row 1. After the row end,
  // the 1 lands at the start of row 2.
  std::vector<Case> cases = {
      {"run past the row end", {6, 9, 0, 1}, {9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"literal past the row end", {0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 2, 7, 0, 1}, {1, 2, 3, 4, 7, 7, 0, 0, 0, 0, 0, 0}},
      {"move above the picture", {0, 2, 1, 200, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"move then run", {0, 2, 2, 1, 5, 8, 0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 8, 8, 1, 0, 0, 0}},
      {"rows past the top", {0, 0, 0, 0, 0, 0, 0, 0, 2, 6}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"literal cut by the data's end", {0, 4, 1, 2}, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> pixels(12, 0);
    // Width 4, height 3, stride 4, into a zeroed buffer, so any pixel a code does not reach stays
    // 0.
    vidkit::avi::decode_rle8(c.codes.data(), c.codes.size(), pixels.data(), 4, 3, 4);
    EXPECT_EQ(pixels, c.rows) << c.what;
  }
}

TEST(RleDecoders, Rle4RunsAlternateNibblesAndLiteralsKeepTheirPadding) {
  // 5 x 2 picture, 4-byte rows: a run of 5 alternating 1 and 2, end of row, a literal of 3
  // nibbles (2 bytes, no pad), a run of 4 past the row end.
  std::vector<uint8_t> codes = {5, 0x12, 0, 0, 0, 3, 0xAB, 0xC0, 4, 0x77, 0, 1};
  std::vector<uint8_t> pixels(8, 0);
  vidkit::avi::decode_rle4(codes.data(), codes.size(), pixels.data(), 5, 2, 4);
  // The run of 5 gives nibbles 1, 2, 1, 2, 1, that is 0x12, 0x12, 0x10. Row 1 gets A, B, C from
  // the literal. The run of 4 sevens starts at pixel 3 and is cut to two by the row end, giving
  // 0xC7, 0x70. Each row's fourth byte stays 0.
  EXPECT_EQ(pixels, (std::vector<uint8_t>{0x12, 0x12, 0x10, 0, 0xAB, 0xC7, 0x70, 0}));
}

}  // namespace
