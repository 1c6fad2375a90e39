/*
 * Turns BGRA frames into encoder planes, then chooses for each plane a recipe of blocks by
 * rate-distortion cost and hands the recipes to write_video_packet. VideoEncoder::encode converts
 * pixels with convert_bgra; encode_planes checks plane sizes, decides key frames and swaps the
 * last reconstruction in as the reference; encode_plane runs a PlaneChooser over each 16x16 area,
 * weighing four single blocks against one scaled block. Every committed block is rebuilt with the
 * decoder's reconstruct_block into picture_, so the next frame predicts from the pixels a decoder
 * would hold. The codes the writer settled on and the motion vectors found are kept per plane, and
 * they set the next frame's bit prices and motion-search starting points.
 */
#include "tools/zrvenc/encoder.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "decoder/core/frame_buffers.h"
#include "decoder/core/movie_format.h"
#include "decoder/video/block_parser.h"
#include "decoder/video/block_reconstruction.h"
#include "decoder/video/video_format.h"
#include "decoder/video/video_kernels.h"

namespace zrvenc {

using namespace zerva::video;

// Returns an empty string when the settings are usable, else the message of the first rule that
// fails; encode_planes and encode_movie both call it before doing any work.
std::string check_settings(const EncoderSettings& s) {
  // The zero test must come first: strchr finds the string's terminator when asked for character
  // zero, so a zero letter would otherwise pass.
  if (!s.version || !std::strchr(zerva::kVersionLetters, s.version)) return "the version letter is f, g, h or i";
  if (s.width == 0 || s.height == 0 || s.width > 16384 || s.height > 16384)
    return "the picture size is 1 to 16384 pixels each way";
  if (s.rate_numerator == 0 || s.rate_denominator == 0) return "the frame rate needs a non-zero numerator and denominator";
  if (s.quality < 0 || s.quality > 100) return "the quality is 0 to 100";
  // The scaling mode is later shifted into bit 28 and up of the movie flags by movie_flags.
  if (s.scaling_mode > 6) return "the scaling mode is 0 to 6";
  return "";
}

// Maps quality linearly onto quantisers 15 down to 0, rounding half away from zero. Quality 100
// gives 0, quality 0 gives 15, quality 50 gives lround(7.5) = 8, and quality 75 gives lround(3.75)
// = 4.
int quantiser_for_quality(int quality) {
  quality = std::clamp(quality, 0, 100);
  // Quality 100 takes the finest quantiser, 0 the coarsest; the steps between are even.
  return static_cast<int>(std::lround((100 - quality) * 15 / 100.0));
}

// ---- pixels to planes ----

namespace {

uint8_t clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Sets the size and zero-fills, discarding any previous pixels.
void resize_plane(EncoderPlane& p, uint32_t w, uint32_t h) {
  p.width = w;
  p.height = h;
  p.pixels.assign(size_t{w} * h, 0);
}

}  // namespace

// Fills the planes at the padded plane sizes. The pixel lambda clamps coordinates to the last row
// and column, so padding repeats the picture's edge pixels. Grey movies get empty colour planes,
// and movies without alpha get an empty alpha plane, so later size checks and writers skip them.
void convert_bgra(const uint8_t* bgra, size_t stride, const EncoderSettings& s, PlaneSet* planes) {
  const uint32_t w = s.width, h = s.height;
  const uint32_t lw = zerva::luma_plane_size(w), lh = zerva::luma_plane_size(h);
  const uint32_t cw = zerva::colour_plane_size(w), ch = zerva::colour_plane_size(h);
  auto pixel = [&](uint32_t x, uint32_t y) { return bgra + size_t{std::min(y, h - 1)} * stride + size_t{std::min(x, w - 1)} * 4; };

  EncoderPlane& luma = (*planes)[zerva::kPlaneLuma];
  resize_plane(luma, lw, lh);
  for (uint32_t y = 0; y < lh; ++y)
    for (uint32_t x = 0; x < lw; ++x) {
      const uint8_t* p = pixel(x, y);
      // Integer weights over 256 with +128 rounding and a +16 offset. The weights sum to 220, so
      // black gives 16 and white gives (220 x 255 + 128) >> 8 = 219, plus 16 = 235; no clamp is
      // needed.
      luma.pixels[size_t{y} * lw + x] = static_cast<uint8_t>(((66 * p[2] + 129 * p[1] + 25 * p[0] + 128) >> 8) + 16);
    }

  EncoderPlane& alpha = (*planes)[zerva::kPlaneAlpha];
  if (s.alpha) {
    resize_plane(alpha, lw, lh);
    for (uint32_t y = 0; y < lh; ++y)
      for (uint32_t x = 0; x < lw; ++x) alpha.pixels[size_t{y} * lw + x] = pixel(x, y)[3];
  } else {
    alpha = {};
  }

  EncoderPlane& c1 = (*planes)[zerva::kPlaneColour1];
  EncoderPlane& c2 = (*planes)[zerva::kPlaneColour2];
  if (s.grey) {
    c1 = {};
    c2 = {};
    return;
  }
  // The version's open flags decide which of the two colour planes holds the red difference and
  // which holds the blue difference.
  const bool blue_first = (version_open_flags(s.version) & zerva::kOpenColourBlueFirst) != 0;
  EncoderPlane& cr = blue_first ? c2 : c1;
  EncoderPlane& cb = blue_first ? c1 : c2;
  resize_plane(cr, cw, ch);
  resize_plane(cb, cw, ch);
  for (uint32_t y = 0; y < ch; ++y)
    for (uint32_t x = 0; x < cw; ++x) {
      int r = 0, g = 0, b = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        // k walks the 2x2 square: k & 1 picks the column and k >> 1 the row, so each colour sample
        // covers luma pixels (2x..2x+1, 2y..2y+1).
        const uint8_t* p = pixel(2 * x + (k & 1), 2 * y + (k >> 1));
        b += p[0];
        g += p[1];
        r += p[2];
      }
      // Sums of four pixels: the factors carry the extra 4.
      cb.pixels[size_t{y} * cw + x] = clamp8(((-38 * r - 74 * g + 112 * b + 512) >> 10) + 128);
      cr.pixels[size_t{y} * cw + x] = clamp8(((112 * r - 94 * g - 18 * b + 512) >> 10) + 128);
    }
}

// ---- block coding choices ----

namespace {

// The starting cost of every Candidate, so that the first offer always wins.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

struct DctBasis {
  // Built once, on first use, through the function-local static in dct_basis; every forward_dct
  // call shares it.
  double c[8][8];  // c[u][x] = C(u) / 2 x cos((2x + 1) u pi / 16), C(0) = 1 / sqrt(2)
  DctBasis() {
    const double pi = 3.14159265358979323846;
    for (int u = 0; u < 8; ++u)
      for (int x = 0; x < 8; ++x)
        c[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2 * std::cos((2 * x + 1) * u * pi / 16);
  }
};

const DctBasis& dct_basis() {
  static const DctBasis basis;
  return basis;
}

// Orthonormal 8x8 DCT of values in pixel order; out in pixel order (row = vertical frequency).
// The decoder's tables scale coefficient (u, v) by the quantiser step s x w(u, v) / 16 back into
// these units.
void forward_dct(const int* in, double* out) {
  // A separable transform: the first pass turns each row into horizontal frequencies in
  // rows[y][v], and the second takes each column of that into vertical frequencies. That costs 16
  // multiplies per output instead of 64.
  const DctBasis& b = dct_basis();
  double rows[64];
  for (int y = 0; y < 8; ++y)
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int x = 0; x < 8; ++x) sum += in[y * 8 + x] * b.c[v][x];
      rows[y * 8 + v] = sum;
    }
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y) sum += rows[y * 8 + v] * b.c[u][y];
      out[u * 8 + v] = sum;
    }
}

// q indexes the table directly, so it must be 0 to 15; the chooser only passes
// quantiser_for_quality results.
double quantiser_scale(int q) {
  return static_cast<double>(kQuantiserScales[static_cast<size_t>(q)].numerator) /
         kQuantiserScales[static_cast<size_t>(q)].denominator;
}

// 1 / (s x w / 16) for every quantiser and position: DCT units per coefficient step.
struct InverseSteps {
  // Indexed [quantiser][pixel-order position]. Multiplying a DCT value by an entry expresses it in
  // coefficient steps for that position.
  double intra[16][64], inter[16][64];
  InverseSteps() {
    for (int q = 0; q < 16; ++q)
      for (int i = 0; i < 64; ++i) {
        intra[q][i] = 16 / (quantiser_scale(q) * kIntraWeights[static_cast<size_t>(i)]);
        inter[q][i] = 16 / (quantiser_scale(q) * kInterWeights[static_cast<size_t>(i)]);
      }
  }
};

const InverseSteps& inverse_steps() {
  static const InverseSteps steps;
  return steps;
}

// Coefficients in pixel order from DCT values. DC limits: the intra-DC stream starts refills with
// 11 bits, the inter-DC stream with 10 bits and a sign.
void quantise(const double* dct, int q, double rounding, bool intra, int16_t* coefficients) {
  // Intra and inter blocks use different weight tables, so they also use different inverse steps.
  const double* inverse = intra ? inverse_steps().intra[q] : inverse_steps().inter[q];
  for (int i = 0; i < 64; ++i) {
    double v = dct[i] * inverse[i];
    // The DC rounds to nearest, while the AC values use the caller's rounding, which pushes small
    // values to zero. With 0.3, a scaled value of 0.69 becomes 0; with 0.4, 1.55 becomes 1 and 1.6
    // becomes 2.
    int magnitude = static_cast<int>(std::fabs(v) + (i == 0 ? 0.5 : rounding));
    int c = v < 0 ? -magnitude : magnitude;
    // The intra DC is unsigned and fits 11 bits (0 to 2047); the inter DC is a sign plus 10 bits
    // (-1023 to 1023).
    if (i == 0) c = intra ? std::clamp(c, 0, 2047) : std::clamp(c, -1023, 1023);
    coefficients[i] = static_cast<int16_t>(std::clamp(c, -16383, 16383));
  }
}

// Sum of squared differences over a size x size square; a 16x16 block of differences of 255 still
// fits easily in 64 bits.
uint64_t squared_error(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride, int size) {
  uint64_t sum = 0;
  for (int r = 0; r < size; ++r)
    for (int k = 0; k < size; ++k) {
      int d = a[r * a_stride + k] - b[r * b_stride + k];
      sum += static_cast<uint64_t>(d * d);
    }
  return sum;
}

uint32_t absolute_error(const uint8_t* a, ptrdiff_t a_stride, const uint8_t* b, ptrdiff_t b_stride) {
  uint32_t sum = 0;
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) sum += static_cast<uint32_t>(std::abs(a[r * a_stride + k] - b[r * b_stride + k]));
  return sum;
}

// A run block's 64 values in run order: colours advance by one per same run and by the length
// per different run; runs ending at 63 leave the last value to one more colour.
void run_values(const BlockSpec& b, uint8_t* values) {
  // c is the index of the next unused colour in b.colours.
  size_t c = 0;
  int i = 0;
  for (const RunSpec& r : b.runs) {
    // A same run repeats colours[c]; a different run takes one colour per value. For example, runs
    // {same, 3}, {different, 2} with colours 9, 4, 5 give 9 9 9 4 5, leaving c at 3.
    for (int n = 0; n < r.length; ++n) values[i++] = b.colours[r.same ? c : c + static_cast<size_t>(n)];
    c += r.same ? 1 : r.length;
  }
  // Runs covering exactly 63 values leave the last value to colours[c]; the recipe must carry that
  // extra colour.
  if (i == 63) values[63] = b.colours[c];
}

// A chosen block: what the writer sends, and its pixels (8x8, or 16x16 for scaled blocks).
struct Candidate {
  BlockSpec recipe;
  double cost = kInfinity;
  uint64_t error = 0;  // summed squared error against the source
  // The rendered block: stride 8 for single blocks and 16 for scaled ones.
  uint8_t pixels[256];
};

// Everything one plane's block choices need.
class PlaneChooser {
 public:
  // Fills symbol_bits_, the price in bits of each symbol in each code slot. Without codes, every
  // symbol costs 4 bits. With codes, each symbol's codeword position is looked up in the previous
  // frame's order, and its length is read from prefix_code of that table; Identity uses table 0
  // with position equal to symbol.
  PlaneChooser(const EncoderPlane& source, const EncoderPlane* reference, bool key, bool fold, int quantiser,
               double lambda, const PlaneCodes* codes, const std::vector<int8_t>& previous_vectors)
      : src_(source), ref_(reference), key_(key), fold_(fold), q_(quantiser), lambda_(lambda),
        previous_vectors_(previous_vectors), kernels_(video_kernels()) {
    bw_ = source.width / 8;
    // Two int8 values (dx, dy) per 8x8 block, in raster order; zero until offer_predicted stores a
    // search result.
    vectors_.assign(size_t{bw_} * (source.height / 8) * 2, 0);
    for (int slot = 0; slot < kCodeSlots; ++slot)
      for (int symbol = 0; symbol < 16; ++symbol) {
        if (!codes) {
          symbol_bits_[slot][symbol] = 4;
          continue;
        }
        const CodeChoice& c = (*codes)[static_cast<size_t>(slot)];
        int position = symbol;
        // Where a symbol appears more than once in order, the last position wins; a symbol that is
        // absent keeps its own value as position.
        if (c.kind != CodeChoice::Identity)
          for (int p = 0; p < 16; ++p)
            if (c.order[static_cast<size_t>(p)] == symbol) position = p;
        symbol_bits_[slot][symbol] = prefix_code(c.kind == CodeChoice::Identity ? 0 : c.table).length[position];
      }
  }

  // The best single block at (x, y).
  Candidate choose_block(uint32_t x, uint32_t y);
  // The best scaled block for the 16x16 area at (x, y).
  Candidate choose_scaled(uint32_t x, uint32_t y);
  // Keeps the context later prices depend on: the last type, DC values and colour nibble.
  void note_choice(const Candidate& chosen);

  const std::vector<int8_t>& vectors() const { return vectors_; }
  // A repeat of the previous type is priced at most one bit, since the block-type stream can send
  // repeats of the last value as run codes.
  double block_type_bits(int type) const {
    double bits = symbol_bits_[kCodeBlockType][type];
    return type == last_type_ ? std::min(bits, 1.0) : bits;
  }

 private:
  // With fold, colours are kept in 1 to 255; otherwise they are kept in 0 to 255.
  uint8_t palette(int v) const { return static_cast<uint8_t>(std::clamp(v, fold_ ? 1 : 0, 255)); }
  double colour_bits(uint8_t stored, int* context) const {
    uint32_t v = stored;
    // Folding maps values near 128 to small codes with the top bit for the side. For example, 130
    // becomes 2 (high nibble 0, low 2), while 126 becomes 0x82 (high nibble 8, low 2).
    if (fold_) v = stored >= 128 ? stored - 128u : 0x80u | (128u - stored);
    // The high nibble is priced in the code slot chosen by the previous colour's high nibble, and
    // the low nibble in one shared slot. *context then advances, so callers pass a copy whenever
    // they only want a price.
    double bits = symbol_bits_[kCodeHighNibble0 + *context][v >> 4] + symbol_bits_[kCodeColourLow][v & 15];
    *context = static_cast<int>(v >> 4);
    return bits;
  }
  double offset_bits(int dx, int dy) const {
    // Magnitudes use the x and y offset codes; each non-zero component adds one sign bit.
    return symbol_bits_[kCodeXOffset][std::abs(dx)] + (dx ? 1 : 0) + symbol_bits_[kCodeYOffset][std::abs(dy)] +
           (dy ? 1 : 0);
  }
  // An estimate rather than an exact length: the bit count of the magnitude, plus 1.5 for a
  // non-zero delta or 0.5 for zero.
  static double delta_bits(int delta) { return bit_count(static_cast<uint32_t>(std::abs(delta))) + (delta ? 1.5 : 0.5); }

  // Candidates from an 8x8 source block (for scaled blocks the averaged 16x16 area), each rendered
  // at the given scale into pixels with stride 8 x scale.
  void offer(Candidate& best, BlockSpec&& recipe, double bits, const uint8_t* target, int scale, const uint8_t* moved);
  void render(const BlockSpec& recipe, int scale, const uint8_t* moved, uint8_t* out) const;
  void offer_palette_blocks(Candidate& best, const uint8_t* s, const uint8_t* target, int scale);
  void offer_intra(Candidate& best, const uint8_t* s, const uint8_t* target, int scale);
  void offer_run(Candidate& best, const uint8_t* s, const uint8_t* target, int scale);
  // A block kind's type symbols: a scaled block takes one on each of its two rows and a sub-type.
  double kind_bits(int kind, int scale) const {
    // Example: a fill as a scaled block costs two kBlockScaled type symbols, one for each of its
    // rows, plus the fill sub-type symbol.
    if (scale == 1) return block_type_bits(kind);
    return 2 * block_type_bits(kBlockScaled) + symbol_bits_[kCodeSubBlockType][kind];
  }
  void offer_predicted(Candidate& best, uint32_t x, uint32_t y, const uint8_t* target);
  void search_motion(uint32_t x, uint32_t y, int* best_dx, int* best_dy);

  const EncoderPlane& src_;
  // Null on key planes; every predicted path dereferences it, so only offer_predicted and
  // search_motion may use it.
  const EncoderPlane* ref_;
  bool key_, fold_;
  int q_;
  double lambda_;
  // Refers to the encoder's vector table for this plane from the previous frame, so it must
  // outlive the chooser.
  const std::vector<int8_t>& previous_vectors_;
  const VideoKernels& kernels_;
  uint32_t bw_;
  std::vector<int8_t> vectors_;
  double symbol_bits_[kCodeSlots][16];
  // Updated only by note_choice, never while pricing, so every candidate for a block is priced
  // against the same context.
  int last_type_ = 0;
  int colour_context_ = 0;
  int last_intra_dc_ = 0, last_inter_dc_ = 0;
};

// Renders a recipe with the decoder's kernels into out. moved points at the reference block at the
// recipe's offset, with the plane's stride. A scaled recipe renders its sub-type with the doubled
// kernels, which write 16x16.
void PlaneChooser::render(const BlockSpec& b, int scale, const uint8_t* moved, uint8_t* out) const {
  const ptrdiff_t stride = 8 * scale, ref_stride = static_cast<ptrdiff_t>(src_.width);
  const bool doubled = scale == 2;
  int type = b.type == kBlockScaled ? b.sub_type : b.type;
  alignas(16) int16_t coefficients[64];
  if (type == kBlockIntra || type == kBlockInter) {
    // Coefficients arrive in coding order and are scattered to pixel order through kBlockScan; the
    // DC then comes from b.dc rather than from slot 0.
    for (int j = 0; j < 64; ++j) coefficients[kBlockScan[static_cast<size_t>(j)]] = b.coefficients[static_cast<size_t>(j)];
    coefficients[0] = static_cast<int16_t>(b.dc);
  }
  const QuantiserTables& tables = quantiser_tables();
  switch (type) {
    case kBlockSkip:
    // A skip is a copy just like a motion block; callers pass the unshifted reference pointer for
    // skips.
    case kBlockMotion: kernels_.copy_block(out, stride, moved, ref_stride); break;
    case kBlockResidue: {
      alignas(16) int8_t residue[64];
      for (int j = 0; j < 64; ++j) residue[kBlockScan[static_cast<size_t>(j)]] = b.residues[static_cast<size_t>(j)];
      kernels_.residue_add(out, stride, moved, ref_stride, residue);
      break;
    }
    case kBlockInter: kernels_.idct_add(coefficients, tables.inter[b.quantiser].data(), out, stride, moved, ref_stride); break;
    case kBlockIntra:
      (doubled ? kernels_.idct_put_doubled : kernels_.idct_put)(coefficients, tables.intra[b.quantiser].data(), out, stride);
      break;
    case kBlockFill: (doubled ? kernels_.fill_doubled : kernels_.fill_block)(out, stride, b.colours[0]); break;
    case kBlockPattern:
      (doubled ? kernels_.pattern_doubled : kernels_.pattern_block)(out, stride, b.colours[0], b.colours[1], b.patterns.data());
      break;
    case kBlockRaw: (doubled ? kernels_.put_doubled : kernels_.put_block)(out, stride, b.colours.data()); break;
    case kBlockRun: {
      alignas(16) uint8_t values[64], pixels[64];
      run_values(b, values);
      kernels_.expand_runs(pixels, values, kRunPatterns[b.run_pattern].data());
      (doubled ? kernels_.put_doubled : kernels_.put_block)(out, stride, pixels);
      break;
    }
    // Other types leave out untouched.
    default: break;
  }
}

// Renders the recipe, measures its squared error against target, and prices it as error + lambda x
// bits. Only a strictly lower cost replaces best, so on a tie the earlier offer stays.
void PlaneChooser::offer(Candidate& best, BlockSpec&& recipe, double bits, const uint8_t* target, int scale,
                         const uint8_t* moved) {
  uint8_t pixels[256];
  render(recipe, scale, moved, pixels);
  const int size = 8 * scale;
  const uint64_t error = squared_error(pixels, size, target, size, size);
  double cost = static_cast<double>(error) + lambda_ * bits;
  if (cost < best.cost) {
    best.cost = cost;
    best.error = error;
    best.recipe = std::move(recipe);
    std::memcpy(best.pixels, pixels, static_cast<size_t>(size * size));
  }
}

// s is the 8x8 source; for scaled blocks it is the averaged area, while target stays at full
// resolution. Offers a fill at the rounded mean, a two-colour pattern and a raw block. Each one
// prices its colours from a copy of colour_context_, so the offers do not disturb one another.
void PlaneChooser::offer_palette_blocks(Candidate& best, const uint8_t* s, const uint8_t* target, int scale) {
  int sum = 0;
  for (int i = 0; i < 64; ++i) sum += s[i];
  const int mean = (sum + 32) / 64;
  int context = colour_context_;
  uint8_t fill = palette(mean);
  offer(best, blocks::fill(fill), kind_bits(kBlockFill, scale) + colour_bits(fill, &context), target, scale, nullptr);

  // Two colours split at the mean.
  int low_sum = 0, low_count = 0, high_sum = 0;
  std::array<uint8_t, 8> rows{};
  for (int i = 0; i < 64; ++i) {
    // Pixels above the mean set bit i % 8 of row i / 8 and take colour 2; pixels at or below the
    // mean take colour 1.
    if (s[i] > mean) {
      rows[static_cast<size_t>(i / 8)] |= static_cast<uint8_t>(1 << (i % 8));
      high_sum += s[i];
    } else {
      low_sum += s[i];
      ++low_count;
    }
  }
  // A block with every pixel on one side of the mean has no second colour, so no pattern is
  // offered.
  if (low_count > 0 && low_count < 64) {
    uint8_t c1 = palette((low_sum + low_count / 2) / low_count);
    uint8_t c2 = palette((high_sum + (64 - low_count) / 2) / (64 - low_count));
    context = colour_context_;
    double bits = kind_bits(kBlockPattern, scale) + colour_bits(c1, &context) + colour_bits(c2, &context);
    // Each row byte is priced as two pattern symbols, low nibble and high nibble.
    for (uint8_t r : rows) bits += symbol_bits_[kCodePattern][r & 15] + symbol_bits_[kCodePattern][r >> 4];
    offer(best, blocks::pattern(c1, c2, rows), bits, target, scale, nullptr);
  }

  std::vector<uint8_t> raw(64);
  context = colour_context_;
  double bits = kind_bits(kBlockRaw, scale);
  for (int i = 0; i < 64; ++i) {
    raw[static_cast<size_t>(i)] = palette(s[i]);
    bits += colour_bits(raw[static_cast<size_t>(i)], &context);
  }
  offer(best, blocks::raw(raw), bits, target, scale, nullptr);
}

// Transforms the 8x8 block, quantises with rounding 0.4, and reorders the AC values into coding
// order; coding[0] stays 0 because the DC travels in dc. The coefficient bits are exact, found by
// writing them to a scratch BitWriter, while the DC is priced as a delta from the last intra DC.
void PlaneChooser::offer_intra(Candidate& best, const uint8_t* s, const uint8_t* target, int scale) {
  int in[64];
  for (int i = 0; i < 64; ++i) in[i] = s[i];
  double dct[64];
  forward_dct(in, dct);
  int16_t pixel_order[64];
  quantise(dct, q_, 0.4, true, pixel_order);
  std::array<int16_t, 64> coding{};
  for (int j = 1; j < 64; ++j) coding[static_cast<size_t>(j)] = pixel_order[kBlockScan[static_cast<size_t>(j)]];
  BitWriter scratch;
  write_coefficients(scratch, coding, -1);
  double bits = kind_bits(kBlockIntra, scale) + static_cast<double>(scratch.bit_count()) + kQuantiserBits +
                delta_bits(pixel_order[0] - last_intra_dc_);
  offer(best, blocks::intra(static_cast<uint16_t>(pixel_order[0]), coding, static_cast<uint8_t>(q_)), bits, target, scale,
        nullptr);
}

void PlaneChooser::offer_run(Candidate& best, const uint8_t* s, const uint8_t* target, int scale) {
  // Lossy runs: neighbours in a pattern's order within the tolerance share one colour. Each
  // pattern is first priced without building anything, giving up once it costs more than the
  // best block so far; only the cheapest is built.
  const int tolerance = std::max(1, static_cast<int>(std::sqrt(lambda_) / 2));
  struct Run {
    int start, length;
    bool same;
    uint8_t colour;
  };
  Run runs[64], best_runs[64];
  int run_count = 0, best_run_count = 0, best_pattern = -1;
  double best_cost = best.cost, best_bits = 0;
  for (int pattern = 0; pattern < 16; ++pattern) {
    const auto& order = kRunPatterns[static_cast<size_t>(pattern)];
    uint8_t v[64];
    for (int i = 0; i < 64; ++i) v[i] = s[order[static_cast<size_t>(i)]];
    int context = colour_context_;
    double bits = kind_bits(kBlockRun, scale) + kRunPatternBits;
    double error = 0;
    int i = 0;
    run_count = 0;
    // The partial cost is checked before each run. Errors are measured on the 8x8 values, so they
    // are multiplied by scale squared, since each value covers that many pixels in a scaled block.
    while (i < 63 && error * scale * scale + lambda_ * bits < best_cost) {
      int lo = v[i], hi = v[i], j = i + 1;
      // A same run grows while the spread of its values stays within the tolerance, up to 16
      // values.
      while (j < 64 && j - i < 16 && std::max(hi, static_cast<int>(v[j])) - std::min(lo, static_cast<int>(v[j])) <= tolerance) {
        lo = std::min(lo, static_cast<int>(v[j]));
        hi = std::max(hi, static_cast<int>(v[j]));
        ++j;
      }
      if (j - i >= 2) {
        int sum = 0;
        for (int k = i; k < j; ++k) sum += v[k];
        uint8_t c = palette((sum + (j - i) / 2) / (j - i));
        for (int k = i; k < j; ++k) error += (v[k] - c) * (v[k] - c);
        runs[run_count++] = {i, j - i, true, c};
        // A same run costs a flag bit, a run-length symbol for the length minus one, and one
        // colour at the run's rounded mean.
        bits += 1 + symbol_bits_[kCodeRun][j - i - 1] + colour_bits(c, &context);
      } else {
        j = i + 1;
        while (j < 64 && j - i < 16 && !(j + 1 < 64 && std::abs(v[j + 1] - v[j]) <= tolerance)) ++j;
        for (int k = i; k < j; ++k) {
          uint8_t c = palette(v[k]);
          error += (v[k] - c) * (v[k] - c);
          bits += colour_bits(c, &context);
        }
        runs[run_count++] = {i, j - i, false, 0};
        bits += 1 + symbol_bits_[kCodeRun][j - i - 1];
      }
      i = j;
    }
    // Stopping short of 63 means the cost test ended the loop, and the pattern is dropped.
    if (i < 63) continue;  // given up
    // One value is left, which run_values fills from a final colour with no run symbol.
    if (i == 63) {
      uint8_t c = palette(v[63]);
      error += (v[63] - c) * (v[63] - c);
      bits += colour_bits(c, &context);
    }
    // The run stream's buffer holds 48 runs per block of a row.
    if (run_count > 40) continue;
    double cost = error * scale * scale + lambda_ * bits;
    if (cost < best_cost) {
      best_cost = cost;
      best_bits = bits;
      best_pattern = pattern;
      best_run_count = run_count;
      std::copy(runs, runs + run_count, best_runs);
    }
  }
  // No pattern beat the best candidate so far, so nothing is offered.
  if (best_pattern < 0) return;
  const auto& order = kRunPatterns[static_cast<size_t>(best_pattern)];
  std::vector<RunSpec> specs;
  std::vector<uint8_t> colours;
  int end = 0;
  for (int r = 0; r < best_run_count; ++r) {
    const Run& run = best_runs[r];
    specs.push_back({run.same, static_cast<uint8_t>(run.length)});
    if (run.same) {
      colours.push_back(run.colour);
    } else {
      // The colours of a different run are recomputed from s in the pattern's order, giving the
      // same palette values that were priced.
      for (int k = run.start; k < run.start + run.length; ++k) colours.push_back(palette(s[order[static_cast<size_t>(k)]]));
    }
    end = run.start + run.length;
  }
  if (end == 63) colours.push_back(palette(s[order[63]]));
  // offer re-renders the run block and measures its real error against target; best_bits supplies
  // only the rate.
  offer(best, blocks::run(static_cast<uint8_t>(best_pattern), std::move(specs), std::move(colours)), best_bits, target, scale,
        nullptr);
}

// Tries the zero vector, this block's vector from the previous frame, and the left and upper
// neighbours' vectors from this frame. It then searches rings of eight points at steps 8, 4, 2 and
// 1 around the best so far, repeating each step while it still improves. It stops at once when it
// finds an exact match.
void PlaneChooser::search_motion(uint32_t x, uint32_t y, int* best_dx, int* best_dy) {
  const ptrdiff_t stride = static_cast<ptrdiff_t>(src_.width);
  const uint8_t* target = src_.pixels.data() + y * stride + x;
  const uint8_t* ref = ref_->pixels.data();
  const long max_x = static_cast<long>(src_.width) - 8, max_y = static_cast<long>(src_.height) - 8;
  uint32_t best = std::numeric_limits<uint32_t>::max();
  const double vector_weight = std::sqrt(lambda_);
  double best_score = kInfinity;
  auto try_vector = [&](int dx, int dy) {
    // Vectors beyond the offset limit can't be coded, and the reference block must lie wholly
    // inside the plane.
    if (dx < -kOffsetLimit || dx > kOffsetLimit || dy < -kOffsetLimit || dy > kOffsetLimit) return false;
    long rx = static_cast<long>(x) + dx, ry = static_cast<long>(y) + dy;
    if (rx < 0 || ry < 0 || rx > max_x || ry > max_y) return false;
    uint32_t sad = absolute_error(target, stride, ref + ry * stride + rx, stride);
    // Any non-zero vector pays a flat 4 x sqrt(lambda), whatever its length, so the zero vector
    // wins ties and near-ties.
    double score = sad + vector_weight * (std::abs(dx) + std::abs(dy) ? 4 : 0);
    if (score < best_score) {
      best_score = score;
      best = sad;
      *best_dx = dx;
      *best_dy = dy;
      return true;
    }
    return false;
  };
  *best_dx = *best_dy = 0;
  try_vector(0, 0);
  const size_t block = size_t{y / 8} * bw_ + x / 8;
  // Skipped when the previous frame's table has no entry for this block.
  if (block * 2 + 1 < previous_vectors_.size()) try_vector(previous_vectors_[block * 2], previous_vectors_[block * 2 + 1]);
  // Blocks are visited left to right within each 16x16 area, and areas in raster order, so the
  // left and upper neighbours have always been chosen already.
  if (x >= 8) try_vector(vectors_[(block - 1) * 2], vectors_[(block - 1) * 2 + 1]);
  if (y >= 8) try_vector(vectors_[(block - bw_) * 2], vectors_[(block - bw_) * 2 + 1]);
  // Coarse steps around the best so far, then a fine search.
  for (int step : {8, 4, 2, 1}) {
    bool moved = true;
    while (moved) {
      moved = false;
      // The ring is centred where the pass started, even if an earlier point in the same pass
      // improved the best.
      int cx = *best_dx, cy = *best_dy;
      for (int k = 0; k < 8; ++k) {
        static const int ring[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
        moved |= try_vector(cx + ring[k][0] * step, cy + ring[k][1] * step);
      }
      if (best == 0) return;
    }
  }
}

// Offers a skip, a motion block, an inter block and a residue block, all from one searched vector,
// and stores that vector for the neighbours and the next frame. An exact skip returns before the
// search, leaving the stored vector at zero.
void PlaneChooser::offer_predicted(Candidate& best, uint32_t x, uint32_t y, const uint8_t* target) {
  const ptrdiff_t stride = static_cast<ptrdiff_t>(src_.width);
  const uint8_t* same = ref_->pixels.data() + y * stride + x;
  offer(best, blocks::skip(), block_type_bits(kBlockSkip), target, 1, same);
  if (best.error == 0) return;  // unchanged

  int dx, dy;
  search_motion(x, y, &dx, &dy);
  const uint8_t* moved = same + dy * stride + dx;
  const double vector_bits = offset_bits(dx, dy);
  // A zero vector would repeat the skip, so the motion block is offered only for a non-zero
  // vector.
  if (dx || dy) offer(best, blocks::motion(dx, dy), block_type_bits(kBlockMotion) + vector_bits, target, 1, moved);

  int residual[64];
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k) residual[r * 8 + k] = target[r * 8 + k] - moved[r * stride + k];

  // Inter: the residual through the transform.
  double dct[64];
  forward_dct(residual, dct);
  int16_t pixel_order[64];
  // Inter blocks round with 0.3, zeroing more small residual values than the 0.4 used for intra
  // blocks.
  quantise(dct, q_, 0.3, false, pixel_order);
  std::array<int16_t, 64> coding{};
  bool any = pixel_order[0] != 0;
  for (int j = 1; j < 64; ++j) {
    coding[static_cast<size_t>(j)] = pixel_order[kBlockScan[static_cast<size_t>(j)]];
    any |= coding[static_cast<size_t>(j)] != 0;
  }
  // An all-zero inter block would render the same as motion or skip, so it is not offered.
  if (any) {
    BitWriter scratch;
    write_coefficients(scratch, coding, -1);
    double bits = block_type_bits(kBlockInter) + vector_bits + static_cast<double>(scratch.bit_count()) + kQuantiserBits +
                  delta_bits(pixel_order[0] - last_inter_dc_);
    offer(best, blocks::inter(dx, dy, pixel_order[0], coding, static_cast<uint8_t>(q_)), bits, target, 1, moved);
  }

  // Residue: the residual itself, rounded to a step that grows with the quantiser, kept where
  // the reference plus the value stays a pixel.
  const int step = q_ <= 1 ? 1 : q_ <= 5 ? 2 : q_ <= 9 ? 4 : 8;
  std::array<int8_t, 64> residues{};
  int steps = 0;
  for (int j = 0; j < 64; ++j) {
    int pos = kBlockScan[static_cast<size_t>(j)];
    int d = residual[pos];
    // Rounds to the nearest multiple of the step, with halves going away from zero. For example, d
    // = -7 with step 4 gives -((7 + 2) / 4) x 4 = -8.
    int r = (d >= 0 ? (d + step / 2) / step : -((-d + step / 2) / step)) * step;
    int base = moved[(pos / 8) * stride + pos % 8];
    while (base + r > 255) r -= step;
    while (base + r < 0) r += step;
    r = std::clamp(r, -127, 127);
    if (std::abs(r) <= step / 2) r = 0;
    residues[static_cast<size_t>(j)] = static_cast<int8_t>(r);
    // The total number of set bits across all magnitudes. For example, residues 4 and -12 give 1 +
    // 2 = 3, so the limit is 2.
    steps += std::popcount(static_cast<unsigned>(std::abs(r)));
  }
  // The limit ends the data at the last step, so bit planes below the rounding cost nothing.
  if (steps > 0 && steps <= 128) {
    BitWriter scratch;
    write_residue(scratch, residues, -1, static_cast<uint8_t>(steps - 1));
    double bits = block_type_bits(kBlockResidue) + vector_bits + static_cast<double>(scratch.bit_count());
    offer(best, blocks::residue(dx, dy, residues, static_cast<uint8_t>(steps - 1)), bits, target, 1, moved);
  }
  // Stored whichever candidate won, so later searches can start from it.
  const size_t block = size_t{y / 8} * bw_ + x / 8;
  vectors_[block * 2] = static_cast<int8_t>(dx);
  vectors_[block * 2 + 1] = static_cast<int8_t>(dy);
}

// For a single block, target and source are the same 8x8 copy. Predicted planes try prediction
// first, and an exact skip ends the search, since every other kind costs type bits and can't lower
// an error of zero.
Candidate PlaneChooser::choose_block(uint32_t x, uint32_t y) {
  Candidate best;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(src_.width);
  uint8_t s[64];
  for (int r = 0; r < 8; ++r) std::memcpy(s + r * 8, src_.pixels.data() + (y + static_cast<uint32_t>(r)) * stride + x, 8);
  if (!key_) {
    offer_predicted(best, x, y, s);
    // An unchanged block: nothing else can cost less.
    if (best.recipe.type == kBlockSkip && best.error == 0) return best;
  }
  offer_palette_blocks(best, s, s, 1);
  offer_intra(best, s, s, 1);
  offer_run(best, s, s, 1);
  return best;
}

// The caller guarantees that the 16x16 area lies inside the plane. The area is averaged 2x2 with
// +2 rounding into s, and candidates are built from s but judged against the full-resolution area.
// Only palette, intra and run kinds are tried, because a scaled block has no prediction.
Candidate PlaneChooser::choose_scaled(uint32_t x, uint32_t y) {
  Candidate best;
  const ptrdiff_t stride = static_cast<ptrdiff_t>(src_.width);
  uint8_t target[256], s[64];
  for (int r = 0; r < 16; ++r) std::memcpy(target + r * 16, src_.pixels.data() + (y + static_cast<uint32_t>(r)) * stride + x, 16);
  for (int r = 0; r < 8; ++r)
    for (int k = 0; k < 8; ++k)
      s[r * 8 + k] = static_cast<uint8_t>((target[2 * r * 16 + 2 * k] + target[2 * r * 16 + 2 * k + 1] +
                                           target[(2 * r + 1) * 16 + 2 * k] + target[(2 * r + 1) * 16 + 2 * k + 1] + 2) / 4);
  offer_palette_blocks(best, s, target, 2);
  offer_intra(best, s, target, 2);
  offer_run(best, s, target, 2);
  // Wraps the winner as a scaled block, so its type becomes the sub-type.
  best.recipe = blocks::scaled(best.recipe);
  return best;
}

// Commits the pricing context after a block is chosen. A scaled block records kBlockScaled as the
// last type. The DC values pass through int16, so a negative inter DC stored in the uint16 field
// comes back signed. The colour context steps through every colour in stream order.
void PlaneChooser::note_choice(const Candidate& chosen) {
  const BlockSpec& b = chosen.recipe;
  last_type_ = b.type;
  int type = b.type == kBlockScaled ? b.sub_type : b.type;
  if (type == kBlockIntra) last_intra_dc_ = static_cast<int16_t>(b.dc);
  if (type == kBlockInter) last_inter_dc_ = static_cast<int16_t>(b.dc);
  for (uint8_t c : b.colours) colour_bits(c, &colour_context_);
}

// The decoder's view of a chosen block, for reconstruction with its own routine.
void parsed_block(const BlockSpec& b, ParsedBlock* p) {
  // Zeroes the whole structure first, so fields the type ignores hold defined values.
  std::memset(p, 0, sizeof *p);
  p->type = b.type;
  p->sub_type = b.sub_type;
  p->dx = static_cast<int8_t>(b.dx);
  p->dy = static_cast<int8_t>(b.dy);
  p->quantiser = b.quantiser;
  if (!b.colours.empty()) p->colour1 = b.colours[0];
  if (b.colours.size() > 1) p->colour2 = b.colours[1];
  // These pointers point into b, so b must stay alive while p is used; commit reconstructs at
  // once.
  p->patterns = b.patterns.data();
  p->pixels = b.colours.data();
  for (int j = 0; j < 64; ++j) {
    p->coefficients[kBlockScan[static_cast<size_t>(j)]] = b.coefficients[static_cast<size_t>(j)];
    p->residue[kBlockScan[static_cast<size_t>(j)]] = b.residues[static_cast<size_t>(j)];
  }
  p->coefficients[0] = static_cast<int16_t>(b.dc);
  if (b.type == kBlockRun || b.sub_type == kBlockRun) run_values(b, p->run_values);
  p->run_order = kRunPatterns[b.run_pattern].data();
}

}  // namespace

// ---- the encoder ----

VideoEncoder::VideoEncoder(const EncoderSettings& settings) : settings_(settings) {
  // lambda scales with the square of the quantiser step. Quality 90 and below use factor 1.
  // Quality 100 uses 1 / 11, so lambda = 1.5 x s x s / 11.
  quantiser_ = quantiser_for_quality(settings.quality);
  // Bits weigh with the square of the quantiser step; the finest settings weigh them less still,
  // down to near-lossless blocks at quality 100.
  const double s = quantiser_scale(quantiser_);
  lambda_ = 1.5 * s * s * std::min(1.0, (101 - std::clamp(settings.quality, 0, 100)) / 11.0);
}

uint32_t VideoEncoder::movie_flags() const {
  // The grey and alpha bits come from the settings; the scaling mode sits at bit 28 and up.
  return (settings_.grey ? zerva::kMovieGrey : 0) | (settings_.alpha ? zerva::kMovieAlpha : 0) |
         (settings_.scaling_mode << 28);
}

MovieSpec VideoEncoder::movie() const {
  MovieSpec m;
  m.version = settings_.version;
  m.width = settings_.width;
  m.height = settings_.height;
  m.rate_numerator = settings_.rate_numerator;
  m.rate_denominator = settings_.rate_denominator;
  m.movie_flags = movie_flags();
  return m;
}

// stride is in bytes per BGRA row.
std::string VideoEncoder::encode(const uint8_t* bgra, size_t stride, FrameSpec* frame) {
  PlaneSet source;
  convert_bgra(bgra, stride, settings_, &source);
  return encode_planes(source, frame);
}

// Codes one plane into recipe and reconstructs it into picture_. The plane is predicted only when
// this isn't a key frame and the reference has the same size; otherwise the chooser treats it as a
// key plane. Bit prices use the codes of this plane's last written frame when there is one.
void VideoEncoder::encode_plane(int index, const EncoderPlane& source, bool key, PlaneSpec* recipe) {
  EncoderPlane& picture = picture_[static_cast<size_t>(index)];
  const EncoderPlane& reference = reference_[static_cast<size_t>(index)];
  if (picture.pixels.size() != source.pixels.size()) resize_plane(picture, source.width, source.height);
  const bool predicted = !key && reference.pixels.size() == source.pixels.size();
  const bool fold = (version_open_flags(settings_.version) & zerva::kOpenNoLumaLength) != 0;
  PlaneChooser chooser(source, predicted ? &reference : nullptr, !predicted, fold, quantiser_, lambda_,
                       have_codes_[static_cast<size_t>(index)] ? &codes_[static_cast<size_t>(index)] : nullptr,
                       vectors_[static_cast<size_t>(index)]);

  const uint32_t bw = source.width / 8, bh = source.height / 8;
  std::vector<BlockSpec> grid(size_t{bw} * bh);
  std::vector<uint8_t> scaled_head(size_t{bw} * bh, 0);  // 1: a scaled block's top left
  // On key planes, the reference pointer is the picture itself.
  zerva::video::PlaneTarget target{picture.pixels.data(), predicted ? reference.pixels.data() : picture.pixels.data(),
                                   static_cast<ptrdiff_t>(source.width), &zerva::video::quantiser_tables()};
  ParsedBlock parsed;
  // Stores the recipe in its block's slot, rebuilds the pixels with the decoder's own routine, and
  // counts the block's type and, for a scaled block, its sub-type.
  auto commit = [&](const BlockSpec& b, uint32_t bx, uint32_t by) {
    grid[size_t{by} * bw + bx] = b;
    parsed_block(b, &parsed);
    reconstruct_block(video_kernels(), target, bx * 8, by * 8, parsed);
    ++counts_.types[b.type];
    if (b.type == kBlockScaled) ++counts_.scaled_sub_types[b.sub_type];
  };

  // Visits 16x16 areas in raster order. Inside each area the singles come in the order top left,
  // top right, bottom left, bottom right, and note_choice after each one lets the next block's
  // prices follow from it.
  for (uint32_t by = 0; by < bh; by += 2) {
    for (uint32_t bx = 0; bx < bw; bx += 2) {
      // The blocks of this 16x16 area one by one, then the area as one scaled block.
      Candidate singles[4];
      double single_cost = 0;
      int count = 0, unchanged = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t x = bx + (k & 1), y = by + (k >> 1);
        // Areas on a right or bottom edge with an odd block count have fewer than four singles.
        if (x >= bw || y >= bh) continue;
        singles[k] = chooser.choose_block(x * 8, y * 8);
        chooser.note_choice(singles[k]);
        single_cost += singles[k].cost;
        unchanged += singles[k].recipe.type == kBlockSkip && singles[k].error == 0;
        ++count;
      }
      // A scaled block must cover a whole area, and it is not tried when all four singles are
      // exact skips.
      if (count == 4 && unchanged < 4) {
        Candidate scaled = chooser.choose_scaled(bx * 8, by * 8);
        if (scaled.cost < single_cost) {
          chooser.note_choice(scaled);
          commit(scaled.recipe, bx, by);
          scaled_head[size_t{by} * bw + bx] = 1;
          // The scaled block replaces the four singles; only its top left slot holds a recipe.
          continue;
        }
      }
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t x = bx + (k & 1), y = by + (k >> 1);
        if (x < bw && y < bh) commit(singles[k].recipe, x, y);
      }
    }
  }
  // Kept for this plane's next frame's motion search.
  vectors_[static_cast<size_t>(index)] = chooser.vectors();

  // Flattens the grid row by row. On a scaled area's even row the head recipe is written, and on
  // its odd row a placeholder, each covering two block columns. For example, with 4 block columns
  // and a scaled head at (0, 0), row 0 becomes scaled, grid[2], grid[3], and row 1 becomes
  // odd-row, grid[6], grid[7].
  recipe->blocks.clear();
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw;) {
      uint32_t head_row = by & ~1u;
      if (scaled_head[size_t{head_row} * bw + bx]) {
        recipe->blocks.push_back(by == head_row ? grid[size_t{by} * bw + bx] : blocks::scaled_odd_row());
        bx += 2;
      } else {
        recipe->blocks.push_back(std::move(grid[size_t{by} * bw + bx]));
        ++bx;
      }
    }
}

// Checks the settings and the plane sizes, encodes each plane present, and writes the packet into
// frame->video. On success it keeps the codes used and advances the frame count.
std::string VideoEncoder::encode_planes(const PlaneSet& source, FrameSpec* frame) {
  std::string e = check_settings(settings_);
  if (!e.empty()) return e;
  const uint32_t lw = zerva::luma_plane_size(settings_.width), lh = zerva::luma_plane_size(settings_.height);
  const uint32_t cw = zerva::colour_plane_size(settings_.width), ch = zerva::colour_plane_size(settings_.height);
  auto sized = [&](int p, uint32_t w, uint32_t h) {
    const EncoderPlane& plane = source[static_cast<size_t>(p)];
    return plane.width == w && plane.height == h && plane.pixels.size() == size_t{w} * h;
  };
  if (!sized(zerva::kPlaneLuma, lw, lh) || (settings_.alpha && !sized(zerva::kPlaneAlpha, lw, lh)) ||
      (!settings_.grey && (!sized(zerva::kPlaneColour1, cw, ch) || !sized(zerva::kPlaneColour2, cw, ch))))
    return "the planes do not have the movie's plane sizes";
  // Frame 0 is always a key frame; with a key interval of 30, so are frames 30, 60 and so on. An
  // interval of 0 gives no further key frames.
  const bool key = frame_number_ == 0 || (settings_.key_interval > 0 && frame_number_ % settings_.key_interval == 0);
  // The last reconstruction becomes the reference, and the old reference buffer is overwritten as
  // the new picture.
  std::swap(picture_, reference_);

  VideoPacketSpec packet;
  packet.version = settings_.version;
  packet.width = settings_.width;
  packet.height = settings_.height;
  // Only the grey and alpha bits go into the packet; the scaling mode stays in the movie header.
  packet.movie_flags = movie_flags() & (zerva::kMovieGrey | zerva::kMovieAlpha);
  if (settings_.alpha) encode_plane(zerva::kPlaneAlpha, source[zerva::kPlaneAlpha], key, &packet.alpha);
  encode_plane(zerva::kPlaneLuma, source[zerva::kPlaneLuma], key, &packet.luma);
  if (!settings_.grey) {
    encode_plane(zerva::kPlaneColour1, source[zerva::kPlaneColour1], key, &packet.colour1);
    encode_plane(zerva::kPlaneColour2, source[zerva::kPlaneColour2], key, &packet.colour2);
  }
  // Only planes actually written save their codes for pricing the next frame.
  std::array<PlaneCodes, 4> chosen;
  e = write_video_packet(packet, &frame->video, &chosen);
  if (!e.empty()) return e;
  for (int p = 0; p < 4; ++p) {
    bool written = p == zerva::kPlaneLuma || (p == zerva::kPlaneAlpha ? settings_.alpha : !settings_.grey);
    if (!written) continue;
    codes_[static_cast<size_t>(p)] = chosen[static_cast<size_t>(p)];
    have_codes_[static_cast<size_t>(p)] = true;
  }
  frame->key = key;
  ++frame_number_;
  return "";
}

// Frames are packed one after another, each width x height x 4 bytes with no row padding. The
// first error stops the loop and is returned.
std::string encode_movie(const EncoderSettings& settings, const uint8_t* frames, uint32_t count, MovieSpec* movie) {
  std::string e = check_settings(settings);
  if (!e.empty()) return e;
  VideoEncoder encoder(settings);
  *movie = encoder.movie();
  const size_t frame_bytes = size_t{settings.width} * settings.height * 4;
  for (uint32_t n = 0; n < count; ++n) {
    FrameSpec frame;
    e = encoder.encode(frames + n * frame_bytes, size_t{settings.width} * 4, &frame);
    if (!e.empty()) return e;
    movie->frames.push_back(std::move(frame));
  }
  return "";
}

}  // namespace zrvenc
