// The Huffman encoder against the Skarn decoders: a symbol sequence taken from the input is coded
// by a byte or a word encoder (with recent values reset at points the input chooses) and decoded
// back through the code tables and byte trees the movie readers use; the two must agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/skarn/bit_reader.h"
#include "vidkit/input/skarn/byte_tree.h"
#include "vidkit/input/skarn/code_tables.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace {

using namespace vidkit::skarn;

constexpr uint32_t kResetLasts = 0xFFFFFFFF;

std::vector<uint8_t> close_and_take(vidkit::MemoryFiles& files, QELFile* file, const char* name) {
  QELFileClose(file);
  return files.bytes(name);
}

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool byte_mode = data[0] & 1;
  // Each symbol is two input bytes; a pair starting 0xFF 0xFF resets the recent values. A small
  // alphabet from the first byte's upper bits makes repeats, and so escapes, likely.
  const uint32_t alphabet = (data[0] >> 1) ? (data[0] >> 1) * 7u : 65536u;
  std::vector<uint32_t> sequence;
  for (size_t i = 1; i + 1 < size; i += 2) {
    uint32_t pair = data[i] | uint32_t{data[i + 1]} << 8;
    sequence.push_back(pair == 0xFFFF ? kResetLasts : pair % alphabet);
  }

  vidkit::MemoryFiles files;
  QELFile* tree_file = vidkit::bit_file_create(files.ops(), 4096, "tree", false);
  QELFile* code_file = vidkit::bit_file_create(files.ops(), 4096, "codes", false);
  // One encoder of each kind for the whole run: statistics gathered again make every tree anew.
  static HuffEncoder* const encoders[2] = {HuffOpen(0), HuffOpen(1)};
  HuffEncoder* encoder = encoders[byte_mode];
  check(encoder && tree_file && code_file);
  HuffInitStats(encoder);
  for (uint32_t v : sequence) {
    if (v == kResetLasts)
      HuffInitLasts(encoder);
    else
      HuffAddStat(encoder, v);
  }
  HuffSetOutput(encoder, tree_file);
  HuffInitLasts(encoder);
  int32_t tree_size = HuffStartEncode(encoder);
  if (tree_size < 0) {  // a code over 30 bits: the output is abandoned
    check(encoder->too_deep);
    QELFileClose(tree_file);
    QELFileClose(code_file);
    return 0;
  }
  HuffSetOutput(encoder, code_file);
  for (uint32_t v : sequence) {
    if (v == kResetLasts)
      HuffInitLasts(encoder);
    else
      HuffEncode(encoder, v);
  }
  check(!encoder->uncoded_symbol);
  if (!byte_mode) QELFilePutBits(tree_file, 0, 3);  // three absent trees after the word tree
  std::vector<uint8_t> tree = close_and_take(files, tree_file, "tree");
  std::vector<uint8_t> codes = close_and_take(files, code_file, "codes");

  SkarnBitReader code_bits(codes.data(), codes.size());
  if (byte_mode) {
    SkarnBitReader tree_bits(tree.data(), tree.size());
    if (!tree_bits.bit()) {
      check(tree_size == 12);
      for (uint32_t v : sequence) check(v == kResetLasts);
      return 0;
    }
    auto* byte_tree = new ByteTree;
    check(read_byte_tree(tree_bits, byte_tree) == ByteTreeError::kNone);
    for (uint32_t v : sequence)
      if (v != kResetLasts) check(byte_tree->decode(code_bits) == (v & 0xFF));
    delete byte_tree;
    return 0;
  }

  const uint32_t sizes[kTreeCount] = {static_cast<uint32_t>(tree_size), 12, 12, 12};
  CodeTablesBuild build = build_code_tables(tree.data(), tree.size(), sizes);
  check(build.result == CodeTablesResult::kBuilt);
  RecentValues recent;
  for (uint32_t v : sequence) {
    if (v == kResetLasts) {
      recent = RecentValues{};
      continue;
    }
    check(decode_value(*build.tables, kMapTree, code_bits, recent) == v);
  }
  free_code_tables(build.tables);
  return 0;
}
