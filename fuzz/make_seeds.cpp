// Writes the fuzz targets' seed movies into a folder.
#include <array>
#include <cstdio>
#include <string>

#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvenc/wav_file.h"
#include "tools/zrvpack/pe_image_builder.h"
#include "tests/vidkit_avi/avi_test_support.h"
#include "tests/vidkit_skarn_decode/skarn_mixed_stream.h"

// Still pictures for the still-image loaders (still_seeds.cpp).
void write_still_seeds(const std::string& dir);

// Skarn movies (fuzz/skarn_seeds.cpp).
void write_skarn_seeds(const std::string& dir);

// Raw frame files, RLA images and lists (fuzz/frparse_seeds.cpp).
void write_frparse_seeds(const std::string& dir);
// FLIC animations (fuzz/flic_seeds.cpp).
void write_flic_seeds(const std::string& dir);

#ifdef ZERVA_STILL_SEEDS
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/vidkit.h"
#endif

// Takes exactly one argument, the output folder, and returns 1 for any other count. It also
// returns 1 as soon as a video packet, an AVI file or a kit image cannot be built. Files written
// before such a failure stay in the folder.
int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::string dir = argv[1];
  // Variant v makes a movie (version letter "fghi"[v], so 'f' for 0 and 'i' for 3) of width 16+8v,
  // with v sound tracks and 3+20v frames. Variant 3, for example, is 40 pixels wide, has three
  // tracks and has 63 frames.
  for (int variant = 0; variant < 4; ++variant) {
    zrvenc::MovieSpec recipe;
    recipe.version = "fghi"[variant];
    recipe.width = 16 + 8 * variant;
    recipe.height = 16;
    recipe.movie_flags = variant == 2 ? zerva::kMovieAlpha : 0;
    // Every track gets the same first two fields; only the third, t, tells them apart.
    for (int t = 0; t < variant; ++t) recipe.tracks.push_back({512, 0x80005622u, static_cast<uint32_t>(t)});
    int frames = 3 + 20 * variant;
    for (int n = 0; n < frames; ++n) {
      zrvenc::FrameSpec frame;
      // Frames 0, 5, 10 and so on are key frames.
      frame.key = n % 5 == 0;
      frame.audio.resize(recipe.tracks.size());
      for (auto& audio : frame.audio) {
        // Every odd frame marks its sound packets empty but still carries ten data bytes.
        audio.empty = n % 2;
        audio.decoded_bytes = 128;
        audio.data.assign(10, static_cast<uint8_t>(n));
      }
      // Variant 3 gives every frame a fixed 3000 bytes of video; the others grow by one byte per
      // frame from 40.
      frame.video.assign(static_cast<size_t>(variant == 3 ? 3000 : 40 + n), static_cast<uint8_t>(n * 7));
      recipe.frames.push_back(frame);
    }
    zrvenc::write_file(dir + "/seed" + std::to_string(variant) + ".zrv", zrvenc::write_movie(recipe));
  }
  // Video packets for video_fuzz: three choice bytes (width, height, version and flags), then a
  // packet of every block type.
  for (int variant = 0; variant < 4; ++variant) {
    namespace b = zrvenc::blocks;
    zrvenc::VideoPacketSpec video;
    video.version = "fghi"[variant];
    video.height = 16;
    // Unlike the movies above, where variant 2 has alpha, here only variant 1 carries alpha
    // blocks.
    video.movie_flags = variant == 1 ? zerva::kMovieAlpha : 0;
    std::array<int16_t, 64> ac{};
    ac[1] = 3;
    std::array<int8_t, 64> residues{};
    residues[2] = -2;
    video.width = 32;
    video.luma.blocks = {b::scaled(b::fill(9)), b::intra(600, ac, 2), b::pattern(4, 5, {1, 2, 3, 4, 5, 6, 7, 8}),
                         b::scaled_odd_row(), b::residue(-1, 0, residues),
                         b::run(3, {{true, 16}, {false, 16}, {true, 16}, {true, 16}}, std::vector<uint8_t>(19, 7))};
    video.alpha.blocks.assign(8, b::fill(1));
    video.colour1.blocks = {b::motion(0, 0), b::raw(std::vector<uint8_t>(64, 200))};
    video.colour2.blocks = {b::inter(8, 0, 5, ac, 1), b::skip()};
    std::vector<uint8_t> packet;
    // A non-empty result from the packet writer means failure, so the program stops with 1.
    if (!zrvenc::write_video_packet(video, &packet).empty()) return 1;
    // The third choice byte holds the variant in its low bits, adds 8|16 for the alpha variant and
    // always sets 32. Variant 1 gives 1|24|32 = 57; variant 2 gives 34.
    uint8_t choice = static_cast<uint8_t>(variant | (variant == 1 ? 8 | 16 : 0) | 32);
    packet.insert(packet.begin(), {31, 15, choice});
    zrvenc::write_file(dir + "/video" + std::to_string(variant) + ".bin", packet);
  }
  // Sound: short tracks' packets behind the audio fuzz target's four choice bytes, and the
  // same sound as wave files.
  for (int variant = 0; variant < 4; ++variant) {
    zrvenc::AudioTrackOptions options;
    // The four variants are 22050 Hz mono, 22050 Hz stereo, 44100 Hz mono, and 44100 Hz stereo
    // with the alternative coding. The quality step is 0, 10, 20 and 30.
    options.rate = variant < 2 ? 22050 : 44100;
    options.channels = 1 + variant % 2;
    options.alternative = variant >= 2 && variant % 2;
    options.quality_step = 10 * variant;
    zrvenc::PcmSound sound{options.rate, options.channels, {}};
    // A fifth of a second per channel: variant 1 makes 22050/5*2 = 8820 samples. The shifted
    // product lies in 0..4095; after subtracting 2048 and adding at most 49*300, each value stays
    // within int16.
    for (uint32_t i = 0; i < options.rate / 5 * options.channels; ++i)
      sound.samples.push_back(static_cast<int16_t>(static_cast<int>((i * 2654435761u) >> 20) - 2048 + (i % 50) * 300));
    zrvenc::AudioTrack track;
    zrvenc::encode_audio_track(sound.samples.data(), sound.samples.size(), options, 15, 1, &track);
    // The four leading bytes repeat the options. The first is 4 or 6 by rate. The second holds
    // channels-1 in bit 0, the alternative flag in bit 1 and, for variant 1 only, bit 2. Then come
    // 40*variant and 0.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(options.rate == 22050 ? 4 : 6),
                                  static_cast<uint8_t>((options.channels - 1) | (options.alternative ? 2 : 0) |
                                                       (variant == 1 ? 4 : 0)),
                                  static_cast<uint8_t>(40 * variant), 0};
    for (const auto& packet : track.packets) {
      // An empty packet writes only a zero word. Any other packet writes its length plus 4, then
      // its decoded size, both little-endian, then its data: 100 data bytes give the word 104.
      uint32_t words[2] = {packet.empty ? 0 : static_cast<uint32_t>(4 + packet.data.size()), packet.decoded_bytes};
      for (int w = 0; w < (packet.empty ? 1 : 2); ++w)
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(words[w] >> (8 * b)));
      bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    }
    zrvenc::write_file(dir + "/audio" + std::to_string(variant) + ".bin", bytes);
    // The wave file keeps only the first eighth of the samples, so variant 1 writes 1102 of its
    // 8820.
    sound.samples.resize(sound.samples.size() / 8);
    zrvenc::write_file(dir + "/sound" + std::to_string(variant) + ".wav", zrvenc::make_wav(sound));
  }
  // A program carrying the padded embedded line, and a player line.
  zrvenc::write_file(dir + "/program.exe",
                     zrvpack::build_test_image({{std::string(64, '~'), "next"}, 2, false, 16}));
  // A program whose embedded line names an appended movie, with a 58-character string before it.
  zrvenc::write_file(dir + "/program_appended.exe",
                     zrvpack::build_test_image({{std::string(58, '7'), ":300 /L~~~~", "next"}, 1, false, 16}));
  // Three NUL-separated texts follow a leading 0x01. The player line target splits its input at
  // NULs the same way and reads bit 0 of the first byte as the program kind.
  const std::string line = std::string("\x01:4096 /l /r~~~~") + '\0' +
                           "/-l /F29.97 \"a b\" c|12, d /W-2 /H-1 /A1104 /D211 /!" + '\0' + "/S /L3";
  zrvenc::write_file(dir + "/line.txt", std::vector<uint8_t>(line.begin(), line.end()));
  write_still_seeds(dir);

  // Palette analysis: a histogram with previous palette and use counts (first byte even), and a
  // small true-colour picture with its range and placement (first byte odd).
  for (int variant = 0; variant < 2; ++variant) {
    // Five leading bytes: the variant (even or odd chooses histogram or picture), then 40 or 8,
    // then 10, 230 and 1. After them come 2400 scrambled bytes.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(variant), static_cast<uint8_t>(variant ? 8 : 40), 10, 230, 1};
    for (uint32_t i = 0; i < 2400; ++i) bytes.push_back(static_cast<uint8_t>((i * 2654435761u) >> 24));
    zrvenc::write_file(dir + "/palette" + std::to_string(variant) + ".bin", bytes);
  }

  // The sound reader: wave files whose chunks wander (odd sizes padded, chunks around "fmt ",
  // a "data" size past the end); the last byte picks the output format.
  for (int variant = 0; variant < 3; ++variant) {
    std::vector<uint8_t> w;
    auto put32 = [&w](uint32_t v) {
      for (int b = 0; b < 4; ++b) w.push_back(static_cast<uint8_t>(v >> (8 * b)));
    };
    // Writes the stated size rather than the data's length, so a chunk can claim more than it
    // holds. An odd-sized body gets one pad byte, as RIFF requires.
    auto chunk = [&](const char* id, std::vector<uint8_t> data, uint32_t stated) {
      w.insert(w.end(), id, id + 4);
      put32(stated);
      w.insert(w.end(), data.begin(), data.end());
      if (data.size() & 1) w.push_back(0);
    };
    // Variant 1 is stereo 16-bit at 11000 Hz, giving a byte rate of 44000 and a block size of 4.
    // Variants 0 and 2 are 8-bit, and variant 2 is mono.
    const uint32_t channels = 1 + variant % 2, bits = variant == 1 ? 16 : 8, rate = 8000 + 3000 * variant;
    // The RIFF size is left at zero.
    w.insert(w.end(), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
    chunk("JUNK", std::vector<uint8_t>(3, 7), 3);
    std::vector<uint8_t> fmt = {1, 0, static_cast<uint8_t>(channels), 0};
    for (int b = 0; b < 4; ++b) fmt.push_back(static_cast<uint8_t>(rate >> (8 * b)));
    for (int b = 0; b < 4; ++b) fmt.push_back(static_cast<uint8_t>(rate * channels * bits / 8 >> (8 * b)));
    fmt.insert(fmt.end(), {static_cast<uint8_t>(channels * bits / 8), 0, static_cast<uint8_t>(bits), 0});
    chunk("fmt ", fmt, 16);
    chunk("LIST", std::vector<uint8_t>(5, 1), 5);
    std::vector<uint8_t> samples(600);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(128 + (i * 13 % 60) - 30);
    // The final byte, 0, 0x29 or 0x52, is the one the target reads for its output format.
    samples.back() = static_cast<uint8_t>(0x29 * variant);
    // Variant 2 claims 100000 data bytes while only 600 follow.
    chunk("data", samples, variant == 2 ? 100000 : static_cast<uint32_t>(samples.size()));
    zrvenc::write_file(dir + "/sound_reader" + std::to_string(variant) + ".wav", w);
  }

  write_skarn_seeds(dir);
  write_frparse_seeds(dir);
  write_flic_seeds(dir);

  // Skarn: tree data behind its four sizes (skarn_trees_fuzz), a video part of the fixed trees
  // behind three choice bytes (skarn_video_fuzz), palette commands, and a sound part behind its
  // unpacked size (skarn_sound_fuzz).
  {
    const skarn_test::MixedTrees trees;
    std::vector<uint8_t> data;
    // The four tree sizes go first as little-endian words, followed by the tree data they
    // describe.
    for (uint32_t s : trees.set.header_sizes())
      for (int b = 0; b < 4; ++b) data.push_back(static_cast<uint8_t>(s >> (8 * b)));
    const std::vector<uint8_t> tree_data = trees.set.data();
    data.insert(data.end(), tree_data.begin(), tree_data.end());
    zrvenc::write_file(dir + "/skarn_trees.bin", data);
    // A fixed seed makes the same video parts on every run.
    std::mt19937 rng(19);
    for (int variant = 0; variant < 3; ++variant) {
      std::vector<uint8_t> video = {40, 20, static_cast<uint8_t>(variant | 4)};
      const std::vector<uint8_t> part = skarn_test::mixed_video_part(10 * 5, true, rng);
      video.insert(video.end(), part.begin(), part.end());
      zrvenc::write_file(dir + "/skarn_video" + std::to_string(variant) + ".bin", video);
    }
    zrvenc::write_file(dir + "/skarn_palette.bin", {0x85, 1, 2, 3, 0x43, 9, 63, 0, 32, 0xFF, 0xFF});
    skarn_test::BitWriter sound;
    sound.put(0b111, 3);
    // Each of the four trees is preceded by a 1 bit. Even trees are flat_tree(8) and odd ones
    // flat_tree(3).
    for (int t = 0; t < 4; ++t) {
      sound.bit(1);
      skarn_test::write_byte_tree(sound, t % 2 ? skarn_test::flat_tree(3) : skarn_test::flat_tree(8));
    }
    sound.put(0x12345678, 32);
    // 400 scrambled values of 8, 9 and 10 bits in turn follow the 32-bit word.
    for (int n = 0; n < 400; ++n) sound.put(static_cast<uint32_t>(n * 2654435761u), 8 + n % 3);
    std::vector<uint8_t> part = {0x40, 0x01};
    part.insert(part.end(), sound.bytes().begin(), sound.bytes().end());
    zrvenc::write_file(dir + "/skarn_sound.bin", part);
  }

  // AVI files from the AVI layer's writer: RLE8 with delta frames, a palette change and sound;
  // uncompressed 24-bit frames in OpenDML parts with stereo sound; RLE4; 16-bit bit fields
  // without 'idx1'. Then RLE codes behind the RLE target's three choice bytes.
  {
    using namespace vidkit::avi;
    std::mt19937 random(7);
    // Variant 0 is RLE8 at 20x8 with mono 8-bit sound. Variant 1 is 24-bit 16x10, split into
    // 4096-byte parts, with stereo 16-bit sound. Variant 2 is RLE4 at 28x12. Variant 3 is 16-bit
    // bit fields at 32x14.
    for (int variant = 0; variant < 4; ++variant) {
      const int width = variant == 1 ? 16 : 20 + 4 * variant, height = 8 + 2 * variant;
      const uint16_t bits = std::array<uint16_t, 4>{8, 24, 4, 16}[variant];
      const uint32_t compression = std::array<uint32_t, 4>{kBiRle8, kBiRgb, kBiRle4, kBiBitfields}[variant];
      // Palettes have 1<<bits entries (256 or 16). The bit-field variant instead gets the 5-6-5
      // red, green and blue masks, and 24-bit frames get no table.
      std::vector<uint32_t> table = bits <= 8 ? avi_test::random_palette(random, 1 << bits)
                                  : compression == kBiBitfields ? std::vector<uint32_t>{0xF800, 0x07E0, 0x001F}
                                                                : std::vector<uint32_t>{};
      vidkit::MemoryFiles files;
      std::unique_ptr<AviWriter> writer;
      WriterSettings settings;
      settings.part_bytes = variant == 1 ? 4096 : kDefaultPartBytes;
      if (AviWriter::create(files.ops(), "seed.avi", settings, {}, &writer) != AviStatus::kOk) return 1;
      VideoStreamSettings video;
      video.format = avi_test::make_format(width, height, bits, compression, table);
      if (writer->add_video_stream(video) != AviStatus::kOk) return 1;
      // Only variants 0 and 1 get a sound stream, with 1+variant channels and 8+8*variant bits at
      // 8000 Hz.
      if (variant < 2 && writer->add_sound_stream({uint16_t(1 + variant), 8000, uint16_t(8 + 8 * variant), 100}) != AviStatus::kOk)
        return 1;
      size_t stride = size_t(dib_row_bytes(width, bits));
      std::vector<uint8_t> previous;
      for (int frame = 0; frame < 6; ++frame) {
        std::vector<uint8_t> picture = avi_test::random_picture(random, width, height, bits, stride, 16);
        // RLE8 frames whose number is not a multiple of 3 are coded as deltas against the previous
        // raw picture. Frames 0 and 3 are coded whole and marked key below.
        std::vector<uint8_t> stored = compression == kBiRle8 ? avi_test::encode_rle8(picture.data(), width, height, stride,
                                                                                       frame % 3 ? previous.data() : nullptr)
                                      : compression == kBiRle4 ? avi_test::encode_rle4(picture.data(), width, height, stride)
                                                               : picture;
        // Flipping the green bits of entry 1 at frame 4 makes the palette handed to the writer
        // differ from frame 4 on. This affects only the palette variants, 0 and 2.
        if (frame == 4 && !table.empty() && bits <= 8) table[1] ^= 0x00FF00;
        if (writer->write_frame(stored.data(), stored.size(), frame % 3 == 0, bits <= 8 ? table.data() : nullptr,
                                uint32_t(table.size())) != AviStatus::kOk)
          return 1;
        // Each frame's sound is 50 bytes longer than the last, starting at 300.
        std::vector<uint8_t> sound(size_t(300 + 50 * frame), uint8_t(frame * 11));
        if (variant < 2 && writer->write_sound(sound.data(), uint32_t(sound.size())) != AviStatus::kOk) return 1;
        previous = picture;
      }
      if (writer->close() != AviStatus::kOk) return 1;
      std::vector<uint8_t> bytes = files.bytes("seed.avi");
      if (variant == 3) {
        // The search starts at "movi". Renaming the found "idx1" id to "JUNK" keeps its size
        // field, so the chunk stays walkable but is no longer an index.
        size_t idx1 = avi_test::find_id(bytes, "idx1", avi_test::find_id(bytes, "movi"));
        if (idx1 != std::string::npos) std::memcpy(bytes.data() + idx1, "JUNK", 4);
      }
      zrvenc::write_file(dir + "/avi" + std::to_string(variant) + ".avi", bytes);
    }
    // The odd width of 37 leaves odd runs at row ends. The three prefixed bytes are width-1,
    // height-1 and the variant, so 36, 8 and 0 or 1.
    for (int variant = 0; variant < 2; ++variant) {
      const int width = 37, height = 9;
      const uint16_t bits = variant ? 4 : 8;
      size_t stride = size_t(dib_row_bytes(width, bits));
      std::vector<uint8_t> picture = avi_test::random_picture(random, width, height, bits, stride, 16);
      std::vector<uint8_t> codes = variant ? avi_test::encode_rle4(picture.data(), width, height, stride)
                                           : avi_test::encode_rle8(picture.data(), width, height, stride);
      codes.insert(codes.begin(), {uint8_t(width - 1), uint8_t(height - 1), uint8_t(variant)});
      zrvenc::write_file(dir + "/rle" + std::to_string(variant) + ".bin", codes);
    }
  }

#ifdef ZERVA_STILL_SEEDS
  // Small stills of the kit's library-backed formats, 8 and 24 bits.
  for (int bits : {8, 24}) {
    KitImage image{};
    if (vidkit::stills::allocate_kit_image(&image, 19, 11, bits) != KIT_OK) return 1;
    // All 256 palette entries are grey, i*7 cut to a byte, so entry 37 wraps to 3.
    for (int i = 0; i < 256; ++i) image.palette[i][0] = image.palette[i][1] = image.palette[i][2] = uint8_t(i * 7);
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < image.row_bytes; ++x) image.pixels[y * image.row_bytes + x] = uint8_t(x * 13 + y * 29);
    }
    const std::string stem = dir + "/still" + std::to_string(bits);
    savepng((stem + ".png").c_str(), &image, 0);
    savepng((stem + "i.png").c_str(), &image, 1);
    savejpg((stem + ".jpg").c_str(), &image, 75);
    savetif((stem + ".tif").c_str(), &image, 1);
    // Only the 8-bit image is written as GIF.
    if (bits == 8) savegif((stem + ".gif").c_str(), &image);
    vidkit::stills::free_kit_image(&image);
  }
#endif
  // The frame reader's end-to-end target: ten choice bytes, then a small movie or a wave file.
  {
    zrvenc::MovieSpec recipe;
    recipe.width = 16;
    recipe.height = 16;
    // Four frames, of which only the first is a key frame.
    for (int n = 0; n < 4; ++n) {
      zrvenc::FrameSpec frame;
      frame.key = n == 0;
      frame.video.assign(40, static_cast<uint8_t>(n * 11));
      recipe.frames.push_back(frame);
    }
    std::vector<uint8_t> movie = zrvenc::write_movie(recipe);
    const std::vector<uint8_t> zerva_choice = {3, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    std::vector<uint8_t> bytes = zerva_choice;
    bytes.insert(bytes.end(), movie.begin(), movie.end());
    zrvenc::write_file(dir + "/gfile_zerva.bin", bytes);
    zrvenc::PcmSound sound;
    sound.rate = 8000;
    sound.channels = 1;
    // 1600 zero samples at 8000 Hz mono make a fifth of a second of silence.
    sound.samples.assign(1600, 0);
    const std::vector<uint8_t> wave = zrvenc::make_wav(sound);
    bytes = {6, 3, 2, 0, 0, 0, 0, 0x21, 2, 0};
    bytes.insert(bytes.end(), wave.begin(), wave.end());
    zrvenc::write_file(dir + "/gfile_wave.bin", bytes);
  }
  return 0;
}
