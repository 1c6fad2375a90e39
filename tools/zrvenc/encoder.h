// Encoder mode of the movie writer: 32-bit BGRA frames in, video packets out. Each plane is
// coded block by block, choosing among skip, motion, inter, residue, intra, fill, pattern, run,
// raw and scaled blocks by cost (distortion plus the quality-weighted bits the block takes with
// the code lengths the plane used in the previous frame). The encoder keeps its own picture,
// rebuilt with the decoder's block reconstruction, so a decoder's planes equal it byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/zrvenc/construct.h"
#include "tools/zrvenc/movie_writer.h"

namespace zrvenc {

constexpr int kDefaultQuality = 75;
constexpr uint32_t kDefaultKeyInterval = 30;

struct EncoderSettings {
  char version = 'i';
  uint32_t width = 0, height = 0;
  uint32_t rate_numerator = 30, rate_denominator = 1;
  int quality = kDefaultQuality;           // 0 (smallest) to 100 (finest)
  uint32_t key_interval = kDefaultKeyInterval;  // 1: every frame is a key frame
  bool alpha = false;                      // code the frames' alpha bytes as an alpha plane
  bool grey = false;                       // luma only
  uint32_t scaling_mode = 0;               // the movie's default scaling mode, 0 to 6
};

// Empty when the settings can be encoded, else what is wrong.
std::string check_settings(const EncoderSettings& settings);

// One 8-bit plane, rows top to bottom, stride = width.
struct EncoderPlane {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

// Planes by the decoder's plane index: luma, colour 1, colour 2, alpha. Absent planes are empty.
using PlaneSet = std::array<EncoderPlane, 4>;

// BGRA (bytes blue, green, red, alpha; rows top-down, stride in bytes) to the movie's planes.
// The colour conversion is BT.601 studio range (luma 16-235, colour differences 16-240 around
// 128); colour differences are taken from the average of each 2 x 2 group of pixels. Colour 1
// is Cr and colour 2 Cb for versions h and i, the other way round for f and g. Padding pixels
// right and below the picture repeat the last column and row.
void convert_bgra(const uint8_t* bgra, size_t stride, const EncoderSettings& settings, PlaneSet* planes);

// How many blocks of each kind the encoder chose: types 0 to 9, and scaled blocks by sub-type.
struct BlockCounts {
  std::array<uint64_t, 10> types{};
  std::array<uint64_t, 10> scaled_sub_types{};
};

// Quantiser index for a quality setting.
int quantiser_for_quality(int quality);

class VideoEncoder {
 public:
  explicit VideoEncoder(const EncoderSettings& settings);

  // Encodes the next frame (BGRA as for convert_bgra) into frame->video and frame->key.
  // Answers an empty text, or the writer's reason for refusing (which would be a fault here).
  std::string encode(const uint8_t* bgra, size_t stride, FrameSpec* frame);
  std::string encode_planes(const PlaneSet& source, FrameSpec* frame);

  // The picture a decoder holds after the last encoded frame.
  const PlaneSet& reconstruction() const { return picture_; }
  const BlockCounts& counts() const { return counts_; }
  uint32_t frames_encoded() const { return frame_number_; }

  // The movie's header fields (no frames, no tracks).
  MovieSpec movie() const;
  uint32_t movie_flags() const;

 private:
  struct PlaneState;
  void encode_plane(int index, const EncoderPlane& source, bool key, PlaneSpec* recipe);

  EncoderSettings settings_;
  int quantiser_;
  double lambda_;
  uint32_t frame_number_ = 0;
  PlaneSet picture_;
  PlaneSet reference_;
  std::array<PlaneCodes, 4> codes_{};
  std::array<bool, 4> have_codes_{};
  std::array<std::vector<int8_t>, 4> vectors_;  // each plane's motion vectors of the last frame, dx dy per block
  BlockCounts counts_;
};

// Encodes frames into a movie. frames: count BGRA pictures of the settings' size, one after
// another, tightly packed.
std::string encode_movie(const EncoderSettings& settings, const uint8_t* frames, uint32_t count, MovieSpec* movie);

}  // namespace zrvenc
