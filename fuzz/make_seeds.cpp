// Writes the fuzz targets' seed movies into a folder.
#include <cstdio>
#include <string>

#include "tools/zrvenc/audio_track.h"
#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvenc/wav_file.h"
#include "tools/zrvpack/pe_image_builder.h"
#ifdef ZERVA_STILL_SEEDS
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/vidkit.h"
#endif

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  std::string dir = argv[1];
  for (int variant = 0; variant < 4; ++variant) {
    zrvenc::MovieSpec recipe;
    recipe.version = "fghi"[variant];
    recipe.width = 16 + 8 * variant;
    recipe.height = 16;
    recipe.movie_flags = variant == 2 ? zerva::kMovieAlpha : 0;
    for (int t = 0; t < variant; ++t) recipe.tracks.push_back({512, 0x80005622u, static_cast<uint32_t>(t)});
    int frames = 3 + 20 * variant;
    for (int n = 0; n < frames; ++n) {
      zrvenc::FrameSpec frame;
      frame.key = n % 5 == 0;
      frame.audio.resize(recipe.tracks.size());
      for (auto& audio : frame.audio) {
        audio.empty = n % 2;
        audio.decoded_bytes = 128;
        audio.data.assign(10, static_cast<uint8_t>(n));
      }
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
    if (!zrvenc::write_video_packet(video, &packet).empty()) return 1;
    uint8_t choice = static_cast<uint8_t>(variant | (variant == 1 ? 8 | 16 : 0) | 32);
    packet.insert(packet.begin(), {31, 15, choice});
    zrvenc::write_file(dir + "/video" + std::to_string(variant) + ".bin", packet);
  }
  // Sound: short tracks' packets behind the audio fuzz target's four choice bytes, and the
  // same sound as wave files.
  for (int variant = 0; variant < 4; ++variant) {
    zrvenc::AudioTrackOptions options;
    options.rate = variant < 2 ? 22050 : 44100;
    options.channels = 1 + variant % 2;
    options.alternative = variant >= 2 && variant % 2;
    options.quality_step = 10 * variant;
    zrvenc::PcmSound sound{options.rate, options.channels, {}};
    for (uint32_t i = 0; i < options.rate / 5 * options.channels; ++i)
      sound.samples.push_back(static_cast<int16_t>(static_cast<int>((i * 2654435761u) >> 20) - 2048 + (i % 50) * 300));
    zrvenc::AudioTrack track;
    zrvenc::encode_audio_track(sound.samples.data(), sound.samples.size(), options, 15, 1, &track);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(options.rate == 22050 ? 4 : 6),
                                  static_cast<uint8_t>((options.channels - 1) | (options.alternative ? 2 : 0) |
                                                       (variant == 1 ? 4 : 0)),
                                  static_cast<uint8_t>(40 * variant), 0};
    for (const auto& packet : track.packets) {
      uint32_t words[2] = {packet.empty ? 0 : static_cast<uint32_t>(4 + packet.data.size()), packet.decoded_bytes};
      for (int w = 0; w < (packet.empty ? 1 : 2); ++w)
        for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(words[w] >> (8 * b)));
      bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    }
    zrvenc::write_file(dir + "/audio" + std::to_string(variant) + ".bin", bytes);
    sound.samples.resize(sound.samples.size() / 8);
    zrvenc::write_file(dir + "/sound" + std::to_string(variant) + ".wav", zrvenc::make_wav(sound));
  }
  // A program carrying the padded embedded line, and a player line.
  zrvenc::write_file(dir + "/program.exe",
                     zrvpack::build_test_image({{std::string(64, '~'), "next"}, 2, false, 16}));
  const std::string line = std::string("\x01:4096 /l /r~~~~") + '\0' +
                           "/-l /F29.97 \"a b\" c|12, d /W-2 /H-1 /A1104 /D211 /!" + '\0' + "/S /L3";
  zrvenc::write_file(dir + "/line.txt", std::vector<uint8_t>(line.begin(), line.end()));
#ifdef ZERVA_STILL_SEEDS
  // Small stills of the kit's library-backed formats, 8 and 24 bits.
  for (int bits : {8, 24}) {
    KitImage image{};
    if (vidkit::stills::allocate_kit_image(&image, 19, 11, bits) != KIT_OK) return 1;
    for (int i = 0; i < 256; ++i) image.palette[i][0] = image.palette[i][1] = image.palette[i][2] = uint8_t(i * 7);
    for (int y = 0; y < 11; ++y) {
      for (int x = 0; x < image.row_bytes; ++x) image.pixels[y * image.row_bytes + x] = uint8_t(x * 13 + y * 29);
    }
    const std::string stem = dir + "/still" + std::to_string(bits);
    savepng((stem + ".png").c_str(), &image, 0);
    savepng((stem + "i.png").c_str(), &image, 1);
    savejpg((stem + ".jpg").c_str(), &image, 75);
    savetif((stem + ".tif").c_str(), &image, 1);
    if (bits == 8) savegif((stem + ".gif").c_str(), &image);
    vidkit::stills::free_kit_image(&image);
  }
#endif
  return 0;
}
