// Construct mode of the bitstream writer: the caller lists, per plane, every block with its type
// and values, and the codings to use; the writer emits exactly that, or refuses with a message
// saying why the request is not a valid stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/video/video_format.h"
#include "tools/zrvenc/bit_writer.h"

namespace zrvenc {

struct RunSpec {
  bool same;       // one colour for the whole run, else one colour per pixel
  uint8_t length;  // 1 to 16
};

// One 8x8 block (16x16 for scaled blocks). Fields a type does not use are ignored. For a scaled
// block on an even block row, sub_type chooses the source block kind and the same fields below
// give its data; on odd rows a scaled block carries nothing.
struct BlockSpec {
  uint8_t type = zerva::video::kBlockSkip;  // 0 to 15
  uint8_t sub_type = zerva::video::kBlockFill;
  int dx = 0, dy = 0;            // motion, residue and inter blocks, -15 to 15
  std::vector<uint8_t> colours;  // fill 1, pattern 2 (c1, c2), raw 64, run: in stream order
  std::array<uint8_t, 8> patterns{};
  uint8_t run_pattern = 0;
  std::vector<RunSpec> runs;
  uint16_t dc = 0;                          // intra: the 16-bit value; inter: a signed value
  std::array<int16_t, 64> coefficients{};  // coding order; 0 is the DC and not used here
  int bit_planes = -1;                      // -1: the fewest that hold the coefficients
  uint8_t quantiser = 0;
  std::array<int8_t, 64> residues{};  // coding order
  int residue_top = -1;               // the first pass's bit, 0 to 7; -1: from the values
  uint8_t residue_limit = 127;        // the step after which residue data stops
};

// Shorthands for tests and the encoder.
namespace blocks {
BlockSpec skip();
BlockSpec undefined(uint8_t type);
BlockSpec fill(uint8_t colour);
BlockSpec pattern(uint8_t colour1, uint8_t colour2, const std::array<uint8_t, 8>& rows);
BlockSpec raw(const std::vector<uint8_t>& pixels);
BlockSpec motion(int dx, int dy);
BlockSpec run(uint8_t pattern, std::vector<RunSpec> runs, std::vector<uint8_t> colours);
BlockSpec intra(uint16_t dc, const std::array<int16_t, 64>& coefficients, uint8_t quantiser);
BlockSpec inter(int dx, int dy, int16_t dc, const std::array<int16_t, 64>& coefficients, uint8_t quantiser);
BlockSpec residue(int dx, int dy, const std::array<int8_t, 64>& residues, uint8_t limit = 127);
BlockSpec scaled(const BlockSpec& source);  // source: a run, intra, fill, pattern or raw block
BlockSpec scaled_undefined(uint8_t sub_type);
BlockSpec scaled_odd_row();
}  // namespace blocks

enum class FillChoice { Auto, Never, Always };

struct StreamCoding {
  // Auto fills a refill whose values are all equal.
  FillChoice fill = FillChoice::Auto;
  // Block-type and sub-block-type streams: repeats of the last value as run codes.
  bool run_codes = true;
  // Counts of the first refills, in refill order; 0 closes the stream. Later refills take the
  // values of the row they start (or of the next row that uses the stream), or close the stream
  // once no values are left.
  std::vector<uint32_t> counts;
};

struct CodeChoice {
  enum Kind { Auto, Identity, Explicit, Merge };
  Kind kind = Auto;
  int table = 0;                         // 1 to 15 for Explicit and Merge
  std::array<uint8_t, 16> order{};       // the symbol of each codeword position
  int listed = 0;                        // Explicit: 1 to 8 listed symbols; 0 = as few as possible
  int depth = zerva::video::kMaxMergeDepth;  // Merge: 0 to 3
};

struct PlaneSpec {
  std::vector<BlockSpec> blocks;  // rows top to bottom, blocks left to right
  std::array<StreamCoding, zerva::video::kStreamCount> streams{};
  std::array<CodeChoice, zerva::video::kCodeSlots> codes{};
};

struct PlaneFormat {
  uint32_t width = 0, height = 0;  // multiples of 8
  uint32_t capacity_width = 0;     // the picture width the decoder sizes its stream buffers from
  bool fold_colours = false;       // versions f, g and h
  // Writes what was asked even where the decoder must treat it as corrupt (references outside
  // the plane, counts beyond a buffer): for tests of the decoder's defences.
  bool unchecked = false;
};

// The code descriptions a plane was written with (Auto resolved), one per code slot.
using PlaneCodes = std::array<CodeChoice, zerva::video::kCodeSlots>;

// The plane bitstream, word-aligned, or an error text. chosen, when given, receives the codes used.
std::string write_plane(const PlaneSpec& plane, const PlaneFormat& format, std::vector<uint8_t>* out,
                        PlaneCodes* chosen = nullptr);

// A whole video packet: alpha section, luma length word for version i, the planes.
struct VideoPacketSpec {
  char version = 'i';
  uint32_t width = 0, height = 0;  // the picture
  uint32_t movie_flags = 0;        // grey and alpha
  uint32_t capacity_width = 0;     // 0: the picture width
  bool unchecked = false;
  PlaneSpec alpha, luma, colour1, colour2;
};

// chosen, when given, receives each written plane's codes by plane index (luma, colour 1,
// colour 2, alpha).
std::string write_video_packet(const VideoPacketSpec& recipe, std::vector<uint8_t>* packet,
                               std::array<PlaneCodes, 4>* chosen = nullptr);

// The open flags the decoder gets for a version letter (its version bits).
uint32_t version_open_flags(char version);

// Pieces of the plane coding, for tests of the coding itself.
void write_code_description(BitWriter& bits, const CodeChoice& resolved);
std::string resolve_code_choice(const CodeChoice& choice, CodeChoice* resolved);
std::string write_coefficients(BitWriter& bits, const std::array<int16_t, 64>& coefficients, int bit_planes);
std::string write_residue(BitWriter& bits, const std::array<int8_t, 64>& residues, int top, uint8_t limit);

}  // namespace zrvenc
