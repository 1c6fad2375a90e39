// Hand-made Skarn bitstreams for the decoder tests: a bit writer (least significant bit first),
// byte trees and big trees given as maps from codes to values, and tree data of four big trees.
// A code is a string of '0' and '1' in the order the decoder reads the bits.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "vidkit/input/skarn/skarn_format.h"

namespace skarn_test {

using Codes = std::map<std::string, uint32_t>;  // code -> value

class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) bit((value >> i) & 1);
  }
  void bit(uint32_t b) {
    if (count_ % 8 == 0) bytes_.push_back(0);
    if (b) bytes_.back() |= static_cast<uint8_t>(1u << (count_ % 8));
    ++count_;
  }
  void code(const std::string& bits) {
    for (char c : bits) bit(c == '1');
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  size_t bit_count() const { return count_; }

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// The code of a value in a tree (the first code carrying it).
inline std::string code_of(const Codes& codes, uint32_t value) {
  for (const auto& [code, v] : codes)
    if (v == value) return code;
  throw std::logic_error("no code for value " + std::to_string(value));
}

// Writes the tree in preorder; every prefix of a code must lead to a node, so the codes have to
// form a complete tree.
template <typename WriteValue>
void write_tree(BitWriter& w, const Codes& codes, WriteValue write_value, const std::string& prefix = "") {
  auto leaf = codes.find(prefix);
  if (leaf != codes.end()) {
    w.bit(0);
    write_value(leaf->second);
    return;
  }
  if (prefix.size() > 64) throw std::logic_error("codes do not form a complete tree");
  w.bit(1);
  write_tree(w, codes, write_value, prefix + "0");
  write_tree(w, codes, write_value, prefix + "1");
}

inline void write_byte_tree(BitWriter& w, const Codes& codes, uint32_t closing = 0) {
  write_tree(w, codes, [&](uint32_t v) { w.put(v, 8); });
  w.bit(closing);
}

// Codes of a complete tree of depth `bits` whose leaves in preorder are 0, 1, 2, ...: the code of
// v is v's bits from the most significant.
inline std::string flat_code(uint32_t v, int bits) {
  std::string code;
  for (int i = bits - 1; i >= 0; --i) code += ((v >> i) & 1) ? '1' : '0';
  return code;
}
inline Codes flat_tree(int bits, uint32_t first_value = 0) {
  Codes codes;
  for (uint32_t v = 0; v < (1u << bits); ++v) codes[flat_code(v, bits)] = first_value + v;
  return codes;
}
inline Codes single_leaf(uint32_t value) { return Codes{{"", value}}; }

// A big tree: leaves are 16-bit values, each written as its low byte in the low sub-tree's code and
// its high byte in the high sub-tree's code.
struct BigTreeSpec {
  bool present = true;
  bool write_low = true, write_high = true;  // false: flag 0, the previous sub-tree stays
  Codes low = flat_tree(8), high = flat_tree(8);  // what the decoder will use for the leaves
  std::array<uint16_t, 3> escapes = {0xFFFD, 0xFFFE, 0xFFFF};
  Codes leaves;
  uint32_t closing = 0;
  uint32_t low_closing = 0;

  uint32_t leaf_count() const { return static_cast<uint32_t>(leaves.size()); }
  // The size the encoder writes: room for all three escapes.
  uint32_t encoder_size() const { return present ? 8 * leaf_count() + 8 : 4; }
  // The exact minimum: 2n - 1 entries plus one per escape without a leaf.
  uint32_t minimum_size() const {
    if (!present) return 4;
    uint32_t missing = 0;
    for (uint16_t e : escapes) {
      bool leaf = false;
      for (const auto& entry : leaves) leaf |= entry.second == e;
      missing += !leaf;
    }
    return static_cast<uint32_t>(vidkit::skarn::big_tree_bytes(leaf_count(), missing));
  }
};

inline void write_big_tree(BitWriter& w, const BigTreeSpec& t) {
  w.bit(t.present);
  if (!t.present) return;
  w.bit(t.write_low);
  if (t.write_low) write_byte_tree(w, t.low, t.low_closing);
  w.bit(t.write_high);
  if (t.write_high) write_byte_tree(w, t.high);
  for (uint16_t e : t.escapes) w.put(e, 16);
  std::map<uint32_t, std::string> low_codes, high_codes;  // the first code of each byte
  for (const auto& [code, v] : t.low) low_codes.emplace(v, code);
  for (const auto& [code, v] : t.high) high_codes.emplace(v, code);
  auto code_for = [](const std::map<uint32_t, std::string>& codes, uint32_t v) {
    auto found = codes.find(v);
    if (found == codes.end()) throw std::logic_error("no sub-tree code for byte " + std::to_string(v));
    return found->second;
  };
  write_tree(w, t.leaves, [&](uint32_t v) {
    w.code(code_for(low_codes, v & 0xFF));
    w.code(code_for(high_codes, v >> 8));
  });
  w.bit(t.closing);
}

struct TreeSet {
  std::array<BigTreeSpec, 4> trees;
  std::array<uint32_t, 4> sizes{};  // 0: the encoder's size

  TreeSet() {
    for (auto& t : trees) t.present = false;
  }
  std::vector<uint8_t> data() const {
    BitWriter w;
    for (const auto& t : trees) write_big_tree(w, t);
    return w.bytes();
  }
  std::array<uint32_t, 4> header_sizes() const {
    std::array<uint32_t, 4> s{};
    for (int i = 0; i < 4; ++i) s[i] = sizes[i] ? sizes[i] : trees[i].encoder_size();
    return s;
  }
};

}  // namespace skarn_test
