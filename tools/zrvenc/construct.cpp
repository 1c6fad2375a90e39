/*
 * Builds video packets from block recipes. The blocks helpers make BlockSpec values, and
 * write_video_packet codes each plane of a packet through write_plane. A PlaneWriter first
 * collects every block's values into per-stream lists, row by row. It then runs emit twice over
 * the same rows: the first run only counts the symbols each code slot sees, and between the runs
 * each slot's table and order is chosen or checked. The second run writes the code descriptions,
 * refills and block fields. Every step answers an empty text on success and otherwise the reason,
 * which stops the whole packet.
 */
#include "tools/zrvenc/construct.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "decoder/core/frame_buffers.h"
#include "decoder/core/movie_format.h"
#include "decoder/video/coefficient_list.h"

namespace zrvenc {

using namespace zerva::video;

namespace blocks {

BlockSpec skip() { return {}; }

// Only the type is set. collect_block and emit_block_fields push and write nothing for a type
// their switches do not name, so such a block adds just its type value to the block-type stream.
BlockSpec undefined(uint8_t type) {
  BlockSpec b;
  b.type = type;
  return b;
}

BlockSpec fill(uint8_t colour) {
  BlockSpec b;
  b.type = kBlockFill;
  b.colours = {colour};
  return b;
}

// collect_source pushes both colours to the colour stream and the eight row bytes to the pattern
// stream.
BlockSpec pattern(uint8_t colour1, uint8_t colour2, const std::array<uint8_t, 8>& rows) {
  BlockSpec b;
  b.type = kBlockPattern;
  b.colours = {colour1, colour2};
  b.patterns = rows;
  return b;
}

// collect_source rejects the block unless exactly 64 pixels are given.
BlockSpec raw(const std::vector<uint8_t>& pixels) {
  BlockSpec b;
  b.type = kBlockRaw;
  b.colours = pixels;
  return b;
}

BlockSpec motion(int dx, int dy) {
  BlockSpec b;
  b.type = kBlockMotion;
  b.dx = dx;
  b.dy = dy;
  return b;
}

// The runs and colour count are checked only when the plane is written, in collect_source.
BlockSpec run(uint8_t pattern, std::vector<RunSpec> runs, std::vector<uint8_t> colours) {
  BlockSpec b;
  b.type = kBlockRun;
  b.run_pattern = pattern;
  b.runs = std::move(runs);
  b.colours = std::move(colours);
  return b;
}

BlockSpec intra(uint16_t dc, const std::array<int16_t, 64>& coefficients, uint8_t quantiser) {
  BlockSpec b;
  b.type = kBlockIntra;
  b.dc = dc;
  b.coefficients = coefficients;
  b.quantiser = quantiser;
  return b;
}

// Reuses intra for the coefficients and quantiser. The signed DC is stored as its 16-bit pattern
// and read back as int16 when the inter-DC refill is coded.
BlockSpec inter(int dx, int dy, int16_t dc, const std::array<int16_t, 64>& coefficients, uint8_t quantiser) {
  BlockSpec b = intra(static_cast<uint16_t>(dc), coefficients, quantiser);
  b.type = kBlockInter;
  b.dx = dx;
  b.dy = dy;
  return b;
}

BlockSpec residue(int dx, int dy, const std::array<int8_t, 64>& residues, uint8_t limit) {
  BlockSpec b;
  b.type = kBlockResidue;
  b.dx = dx;
  b.dy = dy;
  b.residues = residues;
  b.residue_limit = limit;
  return b;
}

// Keeps every field of the source and moves its type into sub_type, so collect_source and
// emit_block_fields code the source's data under the sub-type on even rows.
BlockSpec scaled(const BlockSpec& source) {
  BlockSpec b = source;
  b.sub_type = source.type;
  b.type = kBlockScaled;
  return b;
}

// A scaled block whose sub-type carries no data. On even rows only the sub-type value is pushed.
BlockSpec scaled_undefined(uint8_t sub_type) {
  BlockSpec b;
  b.type = kBlockScaled;
  b.sub_type = sub_type;
  return b;
}

// Meant for odd rows, where collect_block returns before sub_type is read.
BlockSpec scaled_odd_row() {
  BlockSpec b;
  b.type = kBlockScaled;
  return b;
}

}  // namespace blocks

// Fills an otherwise zeroed header with just the version letter and answers the flags that header
// derives from it.
uint32_t version_open_flags(char version) {
  zerva::MovieHeader header{};
  header.version = version;
  return header.version_flags();
}

namespace {

// Formats up to three long arguments into 256 bytes; snprintf cuts longer messages short. Callers
// pass ints and casts, which convert to long.
std::string text(const char* format, long a = 0, long b = 0, long c = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// ---- code descriptions ----

// Merge bits for an order reachable with the given depth, level 0 first; false if unreachable.
bool merge_bits(const std::array<uint8_t, 16>& order, int depth, std::vector<bool>* bits) {
  // Undoes the merges from the deepest level down. At a level with run r, each block of 2r
  // positions must hold only symbols from its own range. Its symbols are split back into the first
  // and second halves in order, with one bit per symbol until either half is full, after which the
  // rest is forced. Example at depth 0 with order {1,0,2,3,...}: block 0 gives bit 1 for symbol 1,
  // and no bit for 0; block 2 gives bit 0 for 2, and no bit for 3.
  std::vector<std::vector<bool>> levels(static_cast<size_t>(depth + 1));
  std::array<uint8_t, 16> after = order;
  for (int level = depth; level >= 0; --level) {
    int run = 1 << level;
    std::array<uint8_t, 16> before{};
    std::vector<bool> level_bits;
    for (int base = 0; base < 16; base += 2 * run) {
      int first = base, second = base + run;
      int taken_first = 0, taken_second = 0;
      for (int i = base; i < base + 2 * run; ++i) {
        int s = after[static_cast<size_t>(i)];
        // A symbol outside its block can never have been merged into it.
        if (s < base || s >= base + 2 * run) return false;
        bool from_second = s >= base + run;
        if (taken_first < run && taken_second < run) level_bits.push_back(from_second);
        if (from_second) {
          before[static_cast<size_t>(second + taken_second++)] = static_cast<uint8_t>(s);
        } else {
          before[static_cast<size_t>(first + taken_first++)] = static_cast<uint8_t>(s);
        }
      }
    }
    levels[static_cast<size_t>(level)] = std::move(level_bits);
    after = before;
  }
  // Once every level is undone, each position must hold its own symbol, or the order is not
  // reachable.
  for (int i = 0; i < 16; ++i)
    if (after[static_cast<size_t>(i)] != i) return false;
  // The bits are kept per level so that level 0 comes out first, although the levels were undone
  // in the opposite order.
  for (const auto& level : levels) bits->insert(bits->end(), level.begin(), level.end());
  return true;
}

// The fewest listed symbols after which the rest of the order is the unlisted ones ascending.
int fewest_listed(const std::array<uint8_t, 16>& order) {
  // Tries each count from 1 to kMaxListed. Example: {3,0,1,2,4,5,...,15} succeeds at 1, since
  // after listing 3 the rest is 0,1,2,4,... in ascending order. Answers 0 when no count up to
  // kMaxListed works.
  for (int listed = 1; listed <= kMaxListed; ++listed) {
    bool used[16] = {};
    for (int p = 0; p < listed; ++p) used[order[static_cast<size_t>(p)]] = true;
    int p = listed;
    bool ok = true;
    for (int s = 0; s < 16 && ok; ++s)
      if (!used[s]) ok = order[static_cast<size_t>(p++)] == s;
    if (ok) return listed;
  }
  return 0;
}

// With 16 entries, every value below 16 and no repeats means each symbol appears exactly once.
bool is_permutation(const std::array<uint8_t, 16>& order) {
  bool seen[16] = {};
  for (uint8_t s : order) {
    if (s > 15 || seen[s]) return false;
    seen[s] = true;
  }
  return true;
}

// Counts the same fields write_code_description writes. Example: an explicit choice listing 3
// symbols costs 4+1+3+12 = 20 bits.
int description_bits(const CodeChoice& c) {
  if (c.kind == CodeChoice::Identity) return 4;
  if (c.kind == CodeChoice::Explicit) return 4 + 1 + 3 + 4 * c.listed;
  std::vector<bool> bits;
  merge_bits(c.order, c.depth, &bits);
  return 4 + 1 + 2 + static_cast<int>(bits.size());
}

// The symbol at position p costs that position's code length. Identity uses table 0 with each
// symbol at its own position.
uint64_t data_bits(const CodeChoice& c, const std::array<uint64_t, 16>& counts) {
  const PrefixCode& code = prefix_code(c.kind == CodeChoice::Identity ? 0 : c.table);
  uint64_t total = 0;
  for (int p = 0; p < 16; ++p) {
    uint8_t symbol = c.kind == CodeChoice::Identity ? static_cast<uint8_t>(p) : c.order[static_cast<size_t>(p)];
    total += counts[symbol] * code.length[p];
  }
  return total;
}

// The cheapest table and order for a stream's symbol counts.
CodeChoice choose_code(const std::array<uint64_t, 16>& counts) {
  // Identity is the baseline; its description is the 4-bit zero table field. Only a strictly lower
  // cost replaces it, so ties keep the earlier candidate.
  CodeChoice best;
  best.kind = CodeChoice::Identity;
  uint64_t best_cost = data_bits(best, counts) + 4;
  std::array<uint8_t, 16> by_count{};
  for (int s = 0; s < 16; ++s) by_count[static_cast<size_t>(s)] = static_cast<uint8_t>(s);
  // Most frequent symbols first; the stable sort keeps tied symbols in ascending order.
  std::stable_sort(by_count.begin(), by_count.end(), [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
  // The eight most frequent listed, the rest ascending.
  std::array<uint8_t, 16> listed_order = by_count;
  // Because the tail is ascending, fewest_listed of this order always succeeds at kMaxListed or
  // fewer.
  std::sort(listed_order.begin() + kMaxListed, listed_order.end());
  // For each table, tries the count-ranked order as a full-depth merge and as an explicit list,
  // and keeps whichever total of data and description bits is lowest.
  for (int table = 1; table < kCodeTables; ++table) {
    CodeChoice merge;
    merge.kind = CodeChoice::Merge;
    merge.table = table;
    merge.order = by_count;
    merge.depth = kMaxMergeDepth;
    CodeChoice list;
    list.kind = CodeChoice::Explicit;
    list.table = table;
    list.order = listed_order;
    list.listed = fewest_listed(listed_order);
    for (const CodeChoice& c : {merge, list}) {
      uint64_t cost = data_bits(c, counts) + static_cast<uint64_t>(description_bits(c));
      if (cost < best_cost) {
        best_cost = cost;
        best = c;
      }
    }
  }
  return best;
}

}  // namespace

// Copies the choice into resolved before checking it, so resolved holds the input even when an
// error is answered. Auto choices are turned away; write settles them with choose_code instead.
std::string resolve_code_choice(const CodeChoice& choice, CodeChoice* resolved) {
  *resolved = choice;
  switch (choice.kind) {
    case CodeChoice::Auto: return "an automatic code choice needs the stream's symbols";
    case CodeChoice::Identity: return "";
    case CodeChoice::Explicit: {
      if (choice.table < 1 || choice.table > 15) return "an explicit symbol list needs a table from 1 to 15";
      if (!is_permutation(choice.order)) return "a symbol order must list each of the 16 symbols once";
      int fewest = fewest_listed(choice.order);
      if (fewest == 0) return "this symbol order needs more than 8 listed symbols; use a merge order";
      // A listed count of 0 means use the fewest that works. Any count from that up to kMaxListed
      // also works, because the unlisted tail stays ascending.
      if (choice.listed == 0) resolved->listed = fewest;
      if (resolved->listed < fewest || resolved->listed > kMaxListed)
        return text("this symbol order needs between %ld and 8 listed symbols", fewest);
      return "";
    }
    case CodeChoice::Merge: {
      if (choice.table < 1 || choice.table > 15) return "a merge order needs a table from 1 to 15";
      if (choice.depth < 0 || choice.depth > kMaxMergeDepth) return "a merge depth is 0 to 3";
      std::vector<bool> bits;
      if (!is_permutation(choice.order) || !merge_bits(choice.order, choice.depth, &bits))
        return text("this symbol order cannot be reached by merging to depth %ld", choice.depth);
      return "";
    }
  }
  return "unknown code choice";
}

// Expects an already resolved choice. Layout: a 4-bit table, where 0 means identity and ends the
// description. Then one kind bit. An explicit list follows with listed-1 in 3 bits and 4 bits per
// listed symbol; a merge follows with a 2-bit depth and its merge bits.
void write_code_description(BitWriter& bits, const CodeChoice& c) {
  if (c.kind == CodeChoice::Identity) {
    bits.put(0, 4);
    return;
  }
  bits.put(static_cast<uint32_t>(c.table), 4);
  if (c.kind == CodeChoice::Explicit) {
    bits.put(kDescriptionExplicit, 1);
    bits.put(static_cast<uint32_t>(c.listed - 1), 3);
    for (int p = 0; p < c.listed; ++p) bits.put(c.order[static_cast<size_t>(p)], 4);
    return;
  }
  bits.put(kDescriptionMerge, 1);
  bits.put(static_cast<uint32_t>(c.depth), 2);
  std::vector<bool> merge;
  merge_bits(c.order, c.depth, &merge);
  for (bool b : merge) bits.bit(b);
}

// ---- coefficient and residue data ----

namespace {

int magnitude_of(int v) { return v < 0 ? -v : v; }

template <typename Value>
bool any_significant(const Value* values, int index, int mode, int pass) {
  int limit = 1 << (pass - 1);
  for (int j = index; j < index + list_entry_span(mode) && j < 64; ++j)
    if (magnitude_of(values[j]) >= limit) return true;
  return false;
}

// The list's decision bits follow from the values: an entry opens when a value in its span is
// significant in this pass, and a handled coefficient waits while it is not.
template <typename Value>
struct SignificanceBits {
  BitWriter& bits;
  const Value* values;

  bool entry_bit(int mode, int index, int pass) {
    bool b = any_significant(values, index, mode, pass);
    bits.bit(b);
    return b;
  }
  bool defer_bit(int j, int pass) {
    bool defer = magnitude_of(values[j]) < (1 << (pass - 1));
    bits.bit(defer);
    return defer;
  }
};

struct CoefficientWriter : SignificanceBits<int16_t> {
  bool begin_pass(int) { return true; }
  // Writes the bits below the leading one, then the sign. Example: -5 given in pass 3 writes 5-4 =
  // 1 in 2 bits, then sign bit 1.
  bool give_value(int j, int pass) {
    int m = magnitude_of(values[j]);
    if (pass > 1) bits.put(static_cast<uint32_t>(m - (1 << (pass - 1))), pass - 1);
    bits.bit(values[j] < 0);
    return true;
  }
};

struct ResidueWriter : SignificanceBits<int8_t> {
  // Each value given and each set refinement bit spends one step, and a step that finds limit
  // already used answers false. Example: limit 0 writes the first value's sign and then answers
  // false.
  uint32_t limit;
  uint32_t steps = 0;
  std::vector<int> nonzero{};

  bool step() { return steps++ < limit; }
  // For each value given in an earlier call, writes its bit at this pass's plane. Set bits spend
  // steps.
  bool begin_pass(int pass) {
    int mask = 1 << (pass - 1);
    for (int j : nonzero) {
      bool b = (magnitude_of(values[j]) & mask) != 0;
      bits.bit(b);
      if (b && !step()) return false;
    }
    return true;
  }
  // Only the sign is written here; the value's lower magnitude bits follow through begin_pass in
  // later calls.
  bool give_value(int j, int) {
    bits.bit(values[j] < 0);
    nonzero.push_back(j);
    return step();
  }
};


}  // namespace

std::string write_coefficients(BitWriter& bits, const std::array<int16_t, 64>& coefficients, int bit_planes) {
  // Index 0 is the DC, which travels in a DC stream; it is left out of the range check and zeroed
  // before the walk.
  int largest = 0;
  for (int j = 1; j < 64; ++j) {
    if (coefficients[static_cast<size_t>(j)] == -32768) return "a coefficient of -32768 cannot be coded";
    largest = std::max(largest, magnitude_of(coefficients[static_cast<size_t>(j)]));
  }
  int needed = zerva::video::bit_count(static_cast<uint32_t>(largest));
  // A negative plane count means just enough planes for the largest magnitude.
  if (bit_planes < 0) bit_planes = needed;
  if (bit_planes < needed || bit_planes > 15)
    return text("the coefficients need %ld bit planes; %ld were asked (at most 15)", needed, bit_planes);
  bits.put(static_cast<uint32_t>(bit_planes), kCoefficientPlaneBits);
  std::array<int16_t, 64> c = coefficients;
  c[0] = 0;
  CoefficientWriter writer{{bits, c.data()}};
  walk_coefficient_list(kDctListStart, bit_planes, writer);
  return "";
}

// top is the index of the highest bit plane used, so top+1 passes are walked. An all-zero block
// has top 0 and needs one pass.
std::string write_residue(BitWriter& bits, const std::array<int8_t, 64>& residues, int top, uint8_t limit) {
  if (limit > 127) return "a residue limit is 0 to 127";
  int largest = 0;
  for (int8_t r : residues) largest = std::max(largest, magnitude_of(r));
  int needed = largest == 0 ? 0 : zerva::video::bit_count(static_cast<uint32_t>(largest)) - 1;
  if (top < 0) top = needed;
  if (top < needed || top > 7) return text("the residues need a top bit of %ld; %ld was asked (at most 7)", needed, top);
  bits.put(limit, kResidueLimitBits);
  bits.put(static_cast<uint32_t>(top), kResiduePlaneBits);
  ResidueWriter writer{{bits, residues.data()}, limit};
  walk_coefficient_list(kResidueListStart, top + 1, writer);
  return "";
}

// ---- planes ----

namespace {

// What one stream carries for the plane: its values in order, and how many each row takes.
struct StreamValues {
  std::vector<uint16_t> values;
  // Cumulative: row_end[r] is the number of values of this stream taken by rows 0 to r together.
  std::vector<size_t> row_end;  // values taken once row r is done
};

// Symbols go through a sink: the first pass counts them for the code choice, the second codes.
struct SymbolSink {
  BitWriter* bits = nullptr;
  const CodeChoice* codes = nullptr;
  std::array<std::array<uint64_t, 16>, kCodeSlots>* counts = nullptr;
  uint8_t position_of[kCodeSlots][16] = {};

  void symbol(int slot, uint32_t s) {
    if (counts) {
      ++(*counts)[static_cast<size_t>(slot)][s];
      return;
    }
    const CodeChoice& c = codes[slot];
    const PrefixCode& code = prefix_code(c.kind == CodeChoice::Identity ? 0 : c.table);
    int p = position_of[slot][s];
    bits->put(code.bits[p], code.length[p]);
  }
};

// collect must run once before emit. write does this, which is why write_plane makes a new writer
// for every plane.
class PlaneWriter {
 public:
  PlaneWriter(const PlaneSpec& plane, const PlaneFormat& format) : plane_(plane), format_(format) {}

  std::string write(std::vector<uint8_t>* out, PlaneCodes* chosen);

 private:
  std::string collect();
  std::string collect_block(const BlockSpec& b, uint32_t x, uint32_t y, bool even_row, bool* scaled);
  std::string collect_source(const BlockSpec& b, int type);
  std::string check_offsets(const BlockSpec& b, uint32_t x, uint32_t y);
  void push(int stream, uint32_t value) { streams_[static_cast<size_t>(stream)].values.push_back(static_cast<uint16_t>(value)); }
  std::string emit(BitWriter& bits, SymbolSink& sink);
  std::string emit_refill(BitWriter& bits, SymbolSink& sink, int stream, size_t from, size_t count);
  std::string emit_block_fields(BitWriter& bits, const BlockSpec& b, int type);
  uint32_t colour_symbol_value(uint32_t stored) const;

  const PlaneSpec& plane_;
  const PlaneFormat& format_;
  std::array<StreamValues, kStreamCount> streams_;
  // For each row, the blocks of the row (index into plane_.blocks) and whether they are scaled
  // sources (even rows).
  std::vector<std::vector<size_t>> rows_;
  // The high nibble of the previous colour. It picks which of the kCodeHighNibble slots codes the
  // next high nibble, and emit resets it so both runs see the same symbols.
  uint32_t colour_context_ = 0;
};

std::string PlaneWriter::check_offsets(const BlockSpec& b, uint32_t x, uint32_t y) {
  // The range of an offset is always checked. Unless the format is unchecked, the 8x8 reference
  // block must also lie inside the plane; for example, x=0 with dx=-1 gives rx=-1, which is
  // rejected.
  if (b.dx < -kOffsetLimit || b.dx > kOffsetLimit || b.dy < -kOffsetLimit || b.dy > kOffsetLimit)
    return text("offsets are -15 to 15 (block at %ld, %ld)", x, y);
  if (format_.unchecked) return "";
  long rx = static_cast<long>(x) + b.dx, ry = static_cast<long>(y) + b.dy;
  if (rx < 0 || ry < 0 || rx + 8 > static_cast<long>(format_.width) || ry + 8 > static_cast<long>(format_.height))
    return text("the reference block of the block at %ld, %ld lies outside the plane", x, y);
  return "";
}

std::string PlaneWriter::collect_source(const BlockSpec& b, int type) {
  // The colours are pushed only when their number matches.
  auto need_colours = [&](size_t n) -> std::string {
    if (b.colours.size() != n) return text("a block of type %ld needs %ld colour values, not %ld", type, static_cast<long>(n), static_cast<long>(b.colours.size()));
    for (uint8_t c : b.colours) push(kStreamColour, c);
    return "";
  };
  switch (type) {
    case kBlockRun: {
      if (b.run_pattern > 15) return "a run pattern is 0 to 15";
      size_t colours = 0;
      uint32_t i = 0;
      // Each run length is pushed as length-1, so 1 to 16 fits in 4 bits. A run marked same takes
      // one colour; any other run takes one colour per pixel.
      for (const RunSpec& r : b.runs) {
        if (i >= 63) return "a run block's runs go on after 63 pixels";
        if (r.length < 1 || r.length > 16) return "a run is 1 to 16 pixels long";
        if (i + r.length > 64) return "a run block's runs pass 64 pixels";
        push(kStreamRun, r.length - 1u);
        colours += r.same ? 1 : r.length;
        i += r.length;
      }
      if (i < 63) return "a run block's runs must cover 63 or 64 pixels";
      // Runs covering only 63 pixels take one more colour for the last pixel. Example: three same
      // runs of 16 plus a plain run of 15 reach 63 pixels and need 3+15+1 = 19 colours.
      if (i == 63) ++colours;
      return need_colours(colours);
    }
    case kBlockIntra:
      push(kStreamIntraDc, b.dc);
      if (b.quantiser > 15) return "a quantiser index is 0 to 15";
      return "";
    case kBlockFill: return need_colours(1);
    case kBlockPattern: {
      std::string e = need_colours(2);
      for (uint8_t p : b.patterns) push(kStreamPattern, p);
      return e;
    }
    case kBlockRaw: return need_colours(64);
    default: return "";
  }
}

std::string PlaneWriter::collect_block(const BlockSpec& b, uint32_t x, uint32_t y, bool even_row, bool* scaled) {
  // Every block pushes its type first, before its other values.
  if (b.type > 15) return "a block type is 0 to 15";
  push(kStreamBlockType, b.type);
  *scaled = false;
  switch (b.type) {
    // A scaled block spans 16 pixels across. On even rows it also covers the row below and carries
    // the sub-type and source data; on odd rows only its type is pushed.
    case kBlockScaled:
      *scaled = true;
      if (x + 16 > format_.width) return text("a scaled block at %ld, %ld needs the column to its right", x, y);
      if (!even_row) return "";
      if (y + 16 > format_.height) return text("a scaled block at %ld, %ld needs the row below", x, y);
      if (b.sub_type > 15) return "a sub-block type is 0 to 15";
      push(kStreamSubBlockType, b.sub_type);
      return scaled_sub_type_defined(b.sub_type) ? collect_source(b, b.sub_type) : "";
    case kBlockMotion:
    case kBlockResidue: {
      std::string e = check_offsets(b, x, y);
      // Negative offsets are pushed as their 16-bit pattern; emit_refill turns them back into
      // int16. Residue data is not a stream value; emit_block_fields writes it inline.
      push(kStreamXOffset, static_cast<uint16_t>(b.dx));
      push(kStreamYOffset, static_cast<uint16_t>(b.dy));
      return e;
    }
    case kBlockInter: {
      std::string e = check_offsets(b, x, y);
      push(kStreamXOffset, static_cast<uint16_t>(b.dx));
      push(kStreamYOffset, static_cast<uint16_t>(b.dy));
      push(kStreamInterDc, b.dc);
      if (b.quantiser > 15) return "a quantiser index is 0 to 15";
      return e;
    }
    case kBlockRun:
    case kBlockIntra:
    case kBlockFill:
    case kBlockPattern:
    case kBlockRaw: return collect_source(b, b.type);
    default: return "";
  }
}

std::string PlaneWriter::collect() {
  // Blocks are consumed in order along each 8-pixel row. Because the width is a multiple of 8 and
  // a scaled block needs the 16 pixels it covers, x lands exactly on the width.
  if (format_.width % 8 || format_.height % 8 || format_.width == 0 || format_.height == 0)
    return "plane sizes are non-zero multiples of 8";
  size_t next = 0;
  for (uint32_t y = 0, row = 0; y < format_.height; y += 8, ++row) {
    rows_.emplace_back();
    for (uint32_t x = 0; x < format_.width;) {
      if (next >= plane_.blocks.size())
        return text("the plane needs more blocks than the %ld listed (row %ld)", static_cast<long>(plane_.blocks.size()), row);
      const BlockSpec& b = plane_.blocks[next];
      bool scaled;
      std::string e = collect_block(b, x, y, (row & 1) == 0, &scaled);
      if (!e.empty()) return e;
      rows_.back().push_back(next++);
      x += scaled ? 16 : 8;
    }
    for (auto& s : streams_) s.row_end.push_back(s.values.size());
  }
  // A surplus of blocks is also an error, so the list must match the plane exactly.
  if (next != plane_.blocks.size()) return text("%ld blocks listed but the plane holds %ld", static_cast<long>(plane_.blocks.size()), static_cast<long>(next));
  return "";
}

uint32_t PlaneWriter::colour_symbol_value(uint32_t stored) const {
  if (!format_.fold_colours) return stored;
  // The inverse of the decoder's fold around 128.
  return stored >= 128 ? stored - 128 : 0x80 | (128 - stored);
}

std::string PlaneWriter::emit_refill(BitWriter& bits, SymbolSink& sink, int stream, size_t from, size_t count) {
  const StreamCoding& coding = plane_.streams[static_cast<size_t>(stream)];
  const uint16_t* v = streams_[static_cast<size_t>(stream)].values.data() + from;
  bool all_equal = std::all_of(v, v + count, [&](uint16_t x) { return x == v[0]; });
  // Fill mode needs a stream that has the mode, a coding that allows it and a refill of equal
  // values. The fill bit itself is written only for streams that have the mode.
  bool fill = stream_has_fill_mode(stream) && coding.fill != FillChoice::Never && all_equal;
  if (coding.fill == FillChoice::Always && !fill) return text("stream %ld cannot use fill mode: its refill holds different values", stream);
  if (stream_has_fill_mode(stream)) bits.bit(fill);
  size_t n_coded = fill ? 1 : count;

  // The high nibble is coded in the slot picked by the previous colour's high nibble, and the low
  // nibble in one shared slot. Example: after 0x35, the high nibble of 0x3A is coded in slot
  // kCodeHighNibble0+3.
  auto colour = [&](uint32_t stored) {
    uint32_t value = colour_symbol_value(stored);
    sink.symbol(kCodeHighNibble0 + static_cast<int>(colour_context_), value >> 4);
    colour_context_ = value >> 4;
    sink.symbol(kCodeColourLow, value & 15);
  };
  // Codes the magnitude as a symbol, or as a raw 4-bit value in fill mode, then adds a sign bit
  // only for nonzero values. Example: -3 gives magnitude 3, then 1.
  auto offset = [&](int slot, uint16_t raw, bool raw_magnitude) {
    int value = static_cast<int16_t>(raw);
    uint32_t magnitude = static_cast<uint32_t>(value < 0 ? -value : value);
    if (raw_magnitude) bits.put(magnitude, 4); else sink.symbol(slot, magnitude);
    if (magnitude) bits.bit(value < 0);
  };

  switch (stream) {
    case kStreamBlockType:
    case kStreamSubBlockType: {
      if (fill) {
        bits.put(v[0], 4);
        break;
      }
      int slot = stream == kStreamBlockType ? kCodeBlockType : kCodeSubBlockType;
      // last is the last value sent as a plain symbol. It starts at 0, so a refill that opens with
      // zeros can use a run code at once.
      uint16_t last = 0;
      for (size_t i = 0; i < count;) {
        size_t same = 0;
        while (i + same < count && v[i + same] == last) ++same;
        // A run code repeats last. The largest code whose length fits the equal values ahead is
        // chosen, and that many values are skipped.
        if (coding.run_codes && same >= static_cast<size_t>(kRunCodeLengths[0])) {
          int code = 3;
          while (static_cast<size_t>(kRunCodeLengths[code]) > same) --code;
          sink.symbol(slot, static_cast<uint32_t>(kFirstRunCode + code));
          i += static_cast<size_t>(kRunCodeLengths[code]);
          continue;
        }
        // Outside fill mode, a value from kFirstRunCode upward would be read as a run code.
        if (v[i] >= kFirstRunCode) return text("type %ld can only be sent in fill mode", v[i]);
        sink.symbol(slot, v[i]);
        last = v[i++];
      }
      break;
    }
    case kStreamColour:
      for (size_t i = 0; i < n_coded; ++i) {
        if (format_.fold_colours && v[i] == 0) return "colour value 0 cannot be stored in versions f, g and h";
        colour(v[i]);
      }
      break;
    case kStreamPattern:
      for (size_t i = 0; i < count; ++i) {
        // Each byte becomes two 4-bit symbols, low nibble first.
        sink.symbol(kCodePattern, v[i] & 15u);
        sink.symbol(kCodePattern, static_cast<uint32_t>(v[i]) >> 4);
      }
      break;
    case kStreamXOffset:
    case kStreamYOffset:
      for (size_t i = 0; i < n_coded; ++i) offset(stream == kStreamXOffset ? kCodeXOffset : kCodeYOffset, v[i], fill);
      break;
    case kStreamRun:
      if (fill) {
        bits.put(v[0], 4);
        break;
      }
      for (size_t i = 0; i < count; ++i) sink.symbol(kCodeRun, v[i]);
      break;
    case kStreamIntraDc:
    case kStreamInterDc: {
      // The first DC of a refill is sent whole. Intra uses an unsigned field; inter uses a
      // magnitude field plus a sign bit when nonzero.
      if (stream == kStreamIntraDc) {
        if (v[0] >= (1u << kIntraDcStartBits)) return text("an intra-DC refill must start with a value from 0 to 2047, not %ld", v[0]);
        bits.put(v[0], kIntraDcStartBits);
      } else {
        int start = static_cast<int16_t>(v[0]);
        if (start < -1023 || start > 1023) return text("an inter-DC refill must start with a value from -1023 to 1023, not %ld", start);
        bits.put(static_cast<uint32_t>(magnitude_of(start)), kInterDcStartBits);
        if (start) bits.bit(start < 0);
      }
      // The remaining values are coded as deltas in groups of kDcGroup. Each group sends a width
      // field, then every delta's magnitude in that width plus a sign bit when nonzero. A width of
      // 0 means the whole group repeats and sends nothing more.
      for (size_t group = 1; group < count; group += kDcGroup) {
        size_t end = std::min(count, group + kDcGroup);
        int width = 0;
        for (size_t i = group; i < end; ++i) {
          // The difference is taken modulo 16 bits and read as int16. Example: 100 then 98 gives
          // -2.
          int d = static_cast<int16_t>(static_cast<uint16_t>(v[i] - v[i - 1]));
          if (d == -32768) return "two neighbouring DC values differ by 32768, which no delta codes";
          width = std::max(width, zerva::video::bit_count(static_cast<uint32_t>(magnitude_of(d))));
        }
        bits.put(static_cast<uint32_t>(width), kDcDeltaWidthBits);
        if (width == 0) continue;
        for (size_t i = group; i < end; ++i) {
          int d = static_cast<int16_t>(static_cast<uint16_t>(v[i] - v[i - 1]));
          bits.put(static_cast<uint32_t>(magnitude_of(d)), width);
          if (d) bits.bit(d < 0);
        }
      }
      break;
    }
  }
  return "";
}

// Writes the data that does not travel in streams, inline after the row's refills. The quantiser
// follows the coefficients.
std::string PlaneWriter::emit_block_fields(BitWriter& bits, const BlockSpec& b, int type) {
  switch (type) {
    case kBlockRun:
      bits.put(b.run_pattern, kRunPatternBits);
      for (const RunSpec& r : b.runs) bits.bit(r.same);
      return "";
    case kBlockResidue: return write_residue(bits, b.residues, b.residue_top, b.residue_limit);
    case kBlockIntra:
    case kBlockInter: {
      std::string e = write_coefficients(bits, b.coefficients, b.bit_planes);
      bits.put(b.quantiser, kQuantiserBits);
      return e;
    }
    default: return "";
  }
}

std::string PlaneWriter::emit(BitWriter& bits, SymbolSink& sink) {
  colour_context_ = 0;
  const uint32_t capacity_width = format_.capacity_width ? format_.capacity_width : format_.width;
  std::array<size_t, kStreamCount> filled{}, taken{};
  std::array<size_t, kStreamCount> explicit_used{};
  std::array<bool, kStreamCount> closed{};
  for (size_t row = 0; row < rows_.size(); ++row) {
    for (int s = 0; s < kStreamCount; ++s) {
      const StreamValues& sv = streams_[static_cast<size_t>(s)];
      const size_t need_end = sv.row_end[row];
      size_t& fill_end = filled[static_cast<size_t>(s)];
      // A stream gets at most one refill per row, and only once its previous refill is used up.
      // The count comes from the plane's explicit counts list first, then from what this row still
      // lacks.
      if (!closed[static_cast<size_t>(s)] && taken[static_cast<size_t>(s)] == fill_end) {
        const auto& counts = plane_.streams[static_cast<size_t>(s)].counts;
        size_t count;
        if (explicit_used[static_cast<size_t>(s)] < counts.size()) {
          count = counts[explicit_used[static_cast<size_t>(s)]++];
        } else if (need_end > fill_end) {
          count = need_end - fill_end;
        } else {
          // Nothing for this row: take the next row that uses the stream, or close it.
          count = 0;
          for (size_t later = row + 1; later < rows_.size(); ++later)
            if (sv.row_end[later] > fill_end) {
              count = sv.row_end[later] - fill_end;
              break;
            }
        }
        const int width = count_width(s, format_.width);
        if (count >= (size_t{1} << width))
          return text("a refill of %ld values does not fit stream %ld's %ld-bit count", static_cast<long>(count), s, width);
        if (!format_.unchecked && count > stream_capacity(s, capacity_width))
          return text("row %ld needs a refill of %ld values, more than stream %ld's buffer holds", static_cast<long>(row), static_cast<long>(count), s);
        if (fill_end + count > sv.values.size())
          return text("a refill count of %ld asks stream %ld for more values than the blocks use", static_cast<long>(count), s);
        bits.put(static_cast<uint32_t>(count), width);
        if (count == 0) {
          closed[static_cast<size_t>(s)] = true;
        } else {
          std::string e = emit_refill(bits, sink, s, fill_end, count);
          if (!e.empty()) return e;
          fill_end += count;
        }
      }
      // Explicit counts smaller than a row's need end up here, since the row has no second refill.
      if (need_end > fill_end)
        return text("row %ld needs more values of stream %ld than its refills hold", static_cast<long>(row), s);
      taken[static_cast<size_t>(s)] = need_end;
    }
    for (size_t index : rows_[row]) {
      const BlockSpec& b = plane_.blocks[index];
      int type = b.type;
      // Only even rows carry a scaled block's source fields, and only for sub-types that have
      // data.
      if (type == kBlockScaled) {
        if ((row & 1) || !scaled_sub_type_defined(b.sub_type)) continue;
        type = b.sub_type;
      }
      std::string e = emit_block_fields(bits, b, type);
      if (!e.empty()) return e;
    }
  }
  return "";
}

// Both emit runs walk the same rows and reset the colour context, so the counts match the symbols
// coded later.
std::string PlaneWriter::write(std::vector<uint8_t>* out, PlaneCodes* chosen) {
  std::string e = collect();
  if (!e.empty()) return e;
  // First pass: count the symbols each code sees.
  std::array<std::array<uint64_t, 16>, kCodeSlots> counts{};
  {
    BitWriter scratch;
    SymbolSink counter;
    counter.counts = &counts;
    e = emit(scratch, counter);
    if (!e.empty()) return e;
  }
  // Auto slots get the cheapest choice for their counts; the other slots are checked and resolved.
  std::array<CodeChoice, kCodeSlots> codes;
  for (int slot = 0; slot < kCodeSlots; ++slot) {
    const CodeChoice& asked = plane_.codes[static_cast<size_t>(slot)];
    if (asked.kind == CodeChoice::Auto) {
      codes[static_cast<size_t>(slot)] = choose_code(counts[static_cast<size_t>(slot)]);
    } else {
      e = resolve_code_choice(asked, &codes[static_cast<size_t>(slot)]);
      if (!e.empty()) return text("code description %ld: ", slot) + e;
    }
  }
  BitWriter bits;
  SymbolSink coder;
  coder.bits = &bits;
  coder.codes = codes.data();
  for (int slot = 0; slot < kCodeSlots; ++slot) {
    const CodeChoice& c = codes[static_cast<size_t>(slot)];
    // position_of is the inverse of the slot's order, so SymbolSink can find each symbol's code.
    for (int p = 0; p < 16; ++p) {
      uint8_t symbol = c.kind == CodeChoice::Identity ? static_cast<uint8_t>(p) : c.order[static_cast<size_t>(p)];
      coder.position_of[slot][symbol] = static_cast<uint8_t>(p);
    }
    // All descriptions are written before any refill.
    write_code_description(bits, c);
  }
  e = emit(bits, coder);
  if (!e.empty()) return e;
  *out = bits.finish();
  if (chosen) *chosen = codes;
  return "";
}

}  // namespace

std::string write_plane(const PlaneSpec& plane, const PlaneFormat& format, std::vector<uint8_t>* out,
                        PlaneCodes* chosen) {
  PlaneWriter writer(plane, format);
  return writer.write(out, chosen);
}

std::string write_video_packet(const VideoPacketSpec& recipe, std::vector<uint8_t>* packet,
                               std::array<PlaneCodes, 4>* chosen) {
  auto codes_of = [&](int plane) { return chosen ? &(*chosen)[static_cast<size_t>(plane)] : nullptr; };
  // strchr also finds the terminating zero, so the zero letter is excluded separately.
  if (!std::strchr(zerva::kVersionLetters, recipe.version) || recipe.version == 0) return "the version letter is f, g, h or i";
  // The same flag drops the luma length word and turns on colour folding.
  const bool fold = (version_open_flags(recipe.version) & zerva::kOpenNoLumaLength) != 0;
  PlaneFormat luma{zerva::luma_plane_size(recipe.width), zerva::luma_plane_size(recipe.height),
                   recipe.capacity_width ? recipe.capacity_width : recipe.width, fold, recipe.unchecked};
  PlaneFormat colour = luma;
  colour.width = zerva::colour_plane_size(recipe.width);
  colour.height = zerva::colour_plane_size(recipe.height);

  packet->clear();
  auto append_word = [&](uint32_t v) {
    uint8_t word[4];
    zerva::store_le32(word, v);
    packet->insert(packet->end(), word, word + 4);
  };
  std::vector<uint8_t> bytes;
  std::string e;
  if (recipe.movie_flags & zerva::kMovieAlpha) {
    if (!(e = write_plane(recipe.alpha, luma, &bytes, codes_of(zerva::kPlaneAlpha))).empty()) return "alpha plane: " + e;
    // The length word counts itself: a 1000-byte alpha plane gets 1004. Packet layout: optional
    // alpha plane with its word, then luma (with a word unless folded), then, unless the movie is
    // grey, both colour planes with no words.
    append_word(static_cast<uint32_t>(4 + bytes.size()));
    packet->insert(packet->end(), bytes.begin(), bytes.end());
  }
  if (!(e = write_plane(recipe.luma, luma, &bytes, codes_of(zerva::kPlaneLuma))).empty()) return "luma plane: " + e;
  if (!fold) append_word(static_cast<uint32_t>(4 + bytes.size()));
  packet->insert(packet->end(), bytes.begin(), bytes.end());
  // Grey movies end after the luma plane.
  if (recipe.movie_flags & zerva::kMovieGrey) return "";
  // Colour planes use the colour plane size but keep the luma's capacity width and flags. On an
  // error the packet is left partly built.
  if (!(e = write_plane(recipe.colour1, colour, &bytes, codes_of(zerva::kPlaneColour1))).empty()) return "colour plane 1: " + e;
  packet->insert(packet->end(), bytes.begin(), bytes.end());
  if (!(e = write_plane(recipe.colour2, colour, &bytes, codes_of(zerva::kPlaneColour2))).empty()) return "colour plane 2: " + e;
  packet->insert(packet->end(), bytes.begin(), bytes.end());
  return "";
}

}  // namespace zrvenc
