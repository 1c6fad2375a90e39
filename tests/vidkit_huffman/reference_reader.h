// A plain, bit-by-bit reading of the tree format: byte trees, big trees with their sub-trees,
// escape values and recent values. It shares nothing with the library, so the encoder's output
// is checked against the format itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace reference {

class BitReader {
 public:
  explicit BitReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  uint32_t bit() {
    if (position_ >= bytes_.size() * 8) throw std::runtime_error("read past the end");
    uint32_t value = (bytes_[position_ / 8] >> (position_ % 8)) & 1;
    ++position_;
    return value;
  }
  uint32_t bits(uint32_t count) {
    uint32_t value = 0;
    for (uint32_t i = 0; i < count; ++i) value |= bit() << i;
    return value;
  }
  size_t position() const { return position_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
};

struct Node {
  bool leaf;
  uint32_t value;             // leaf
  std::unique_ptr<Node> zero, one;  // node
};

struct ByteTree {
  std::unique_ptr<Node> root;
  uint32_t leaves = 0;
  uint32_t decode(BitReader& in) const {
    const Node* at = root.get();
    while (!at->leaf) at = in.bit() ? at->one.get() : at->zero.get();
    return at->value;
  }
};

template <typename ReadValue>
std::unique_ptr<Node> read_node(BitReader& in, ReadValue& read_value, uint32_t& leaves) {
  auto node = std::make_unique<Node>();
  if (in.bit()) {
    node->leaf = false;
    node->zero = read_node(in, read_value, leaves);
    node->one = read_node(in, read_value, leaves);
  } else {
    node->leaf = true;
    node->value = read_value();
    ++leaves;
  }
  return node;
}

// The tree after its presence bit: preorder, then the closing 0 bit.
inline ByteTree read_byte_tree(BitReader& in) {
  ByteTree tree;
  auto value = [&] { return in.bits(8); };
  tree.root = read_node(in, value, tree.leaves);
  if (in.bit() != 0) throw std::runtime_error("closing bit of a byte tree is 1");
  return tree;
}

struct BigTree {
  bool present = false;
  ByteTree tree;  // leaf values are 16-bit
  uint32_t escapes[3] = {};
  uint32_t recent[3] = {};
  void reset_recent() { recent[0] = recent[1] = recent[2] = 0; }
  uint32_t decode(BitReader& in) {
    uint32_t value = tree.decode(in);
    for (int i = 0; i < 3; ++i) {
      if (value == escapes[i]) {
        value = recent[i];
        break;
      }
    }
    if (value != recent[0]) {
      recent[2] = recent[1];
      recent[1] = recent[0];
      recent[0] = value;
    }
    return value;
  }
};

// A big tree from its presence bit on. Sub-trees given by a flag of 0 are the ones read last.
struct BigTreeReader {
  std::optional<ByteTree> low, high;
  BigTree read(BitReader& in) {
    BigTree big;
    big.present = in.bit();
    if (!big.present) return big;
    if (in.bit()) low = read_byte_tree(in);
    if (in.bit()) high = read_byte_tree(in);
    if (!low || !high) throw std::runtime_error("no sub-tree to reuse");
    for (uint32_t& e : big.escapes) e = in.bits(16);
    auto value = [&] {
      uint32_t l = low->decode(in);
      return l | high->decode(in) << 8;
    };
    big.tree.root = read_node(in, value, big.tree.leaves);
    if (in.bit() != 0) throw std::runtime_error("closing bit of a big tree is 1");
    return big;
  }
};

}  // namespace reference
