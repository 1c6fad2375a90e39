// The Huffman encoder's exports: statistics, the tree written for the Skarn decoders, and the
// codes. Trees are built in process-wide scratch arrays, one call chain at a time.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "vidkit/output/huffman/huffman_tree.h"
#include "vidkit/vidkit.h"

#if defined(_WIN32) && defined(__i386__)
// The 32-bit layout the tools read.
static_assert(offsetof(HuffEncoder, symbols_written) == 0);
static_assert(offsetof(HuffEncoder, bits_written) == 4);
static_assert(offsetof(HuffEncoder, output) == 8);
static_assert(offsetof(HuffEncoder, low) == 12);
static_assert(offsetof(HuffEncoder, high) == 16);
static_assert(offsetof(HuffEncoder, recent) == 20);
static_assert(offsetof(HuffEncoder, escapes) == 32);
static_assert(offsetof(HuffEncoder, codes) == 44);
static_assert(offsetof(HuffEncoder, lengths) == 48);
static_assert(offsetof(HuffEncoder, has_statistics) == 52);
static_assert(offsetof(HuffEncoder, too_deep) == 53);
static_assert(offsetof(HuffEncoder, uncoded_symbol) == 54);
static_assert(sizeof(HuffEncoder) == 56);
#endif

namespace {

using namespace vidkit::huffman;

constexpr uint32_t kByteSymbols = 256;
constexpr uint32_t kWordSymbols = 65536;
constexpr uint32_t kLastEscape = 0xFFFF;
// An escape needs this many hits of its recent value to earn a leaf.
constexpr uint32_t kEscapeLeafHits = 32;

constexpr int32_t kAbsentTreeSize = 12;
constexpr int32_t kSingleLeafTreeSize = 20;
constexpr int32_t kFailed = -1;

bool is_word(const HuffEncoder* encoder) { return encoder->low != nullptr; }
uint32_t symbol_count(const HuffEncoder* encoder) { return is_word(encoder) ? kWordSymbols : kByteSymbols; }

void shift_recent(HuffEncoder* encoder, uint32_t value) {
  encoder->recent[2] = encoder->recent[1];
  encoder->recent[1] = encoder->recent[0];
  encoder->recent[0] = value;
}

// Bits straight into the file's buffer while the whole bytes they complete fit; anything else
// (no buffer yet, read mode, a full buffer) goes through QELFilePutBits.
void put_bits(QELFile* file, uint32_t value, uint32_t bits) {
  if (!file || bits == 0) return;
  if (file->buffer && file->mode == 1) {
    uint32_t pending = file->bit_count;
    uint64_t word = (pending ? uint64_t{file->bit_byte} : 0) | (uint64_t{value} & ((uint64_t{1} << bits) - 1)) << pending;
    uint32_t total = pending + bits;
    uint32_t whole = total / 8;
    if (file->limit - file->cursor >= 8) {
      // Eight bytes stored at once: those past the whole ones are overwritten later.
      uint8_t bytes[8];
      for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(word >> (8 * i));
      std::memcpy(file->buffer + file->cursor, bytes, 8);
      file->cursor += whole;
      file->bit_count = total % 8;
      file->bit_byte = static_cast<uint32_t>(word >> (8 * whole)) & 0xFF;
      return;
    }
    if (file->cursor + whole <= file->limit) {
      for (uint32_t i = 0; i < whole; ++i) file->buffer[file->cursor++] = static_cast<uint8_t>(word >> (8 * i));
      file->bit_count = total % 8;
      file->bit_byte = static_cast<uint32_t>(word >> (8 * whole)) & 0xFF;
      return;
    }
  }
  QELFilePutBits(file, value, bits);
}

// Where trees are built, shared by the whole call chain of one HuffStartEncode. A word encoder's
// sub-encoders build their trees in the node arrays before the word tree is built there, but its
// sorted list is already filled by then: theirs go in a list area of their own.
struct Scratch {
  Tree tree;
  ListEntry* list;
  ListEntry* sub_list;  // kByteSymbols entries
};

std::mutex& scratch_lock() {
  static std::mutex lock;
  return lock;
}

// Sized for the encoder at the head of the chain: a byte tree has at most 256 leaves.
bool allocate_scratch(Scratch* scratch, uint32_t symbols) {
  uint32_t node_bytes = symbols * sizeof(uint32_t);
  scratch->tree.weights = static_cast<uint32_t*>(utilmalloc(node_bytes));
  scratch->tree.zero = static_cast<uint32_t*>(utilmalloc(node_bytes));
  scratch->tree.one = static_cast<uint32_t*>(utilmalloc(node_bytes));
  scratch->list = static_cast<ListEntry*>(utilmalloc((symbols + kByteSymbols) * sizeof(ListEntry)));
  scratch->sub_list = scratch->list ? scratch->list + symbols : nullptr;
  return scratch->tree.weights && scratch->tree.zero && scratch->tree.one && scratch->list;
}

void release_scratch(Scratch* scratch) {
  utilfree(scratch->tree.weights);
  utilfree(scratch->tree.zero);
  utilfree(scratch->tree.one);
  utilfree(scratch->list);
}

void clear_statistics(HuffEncoder* encoder) {
  std::memset(encoder->codes, 0, symbol_count(encoder) * sizeof(uint32_t));
  encoder->has_statistics = 0;
  std::memset(encoder->recent, 0, sizeof encoder->recent);
  std::memset(encoder->escapes, 0, sizeof encoder->escapes);
}

void encode_symbol(HuffEncoder* encoder, uint32_t symbol);

void write_leaf_value(HuffEncoder* encoder, uint32_t value) {
  if (is_word(encoder)) {
    encode_symbol(encoder->low, value & 0xFF);
    encode_symbol(encoder->high, value >> 8);
  } else {
    put_bits(encoder->output, value, 8);
  }
}

void write_subtree(HuffEncoder* encoder, const Tree& tree, uint32_t node) {
  for (uint32_t child : {tree.zero[node], tree.one[node]}) {
    if (child >= kNodeBase) {
      put_bits(encoder->output, 1, 1);
      write_subtree(encoder, tree, child - kNodeBase);
    } else {
      put_bits(encoder->output, 0, 1);
      write_leaf_value(encoder, child);
    }
  }
}

void write_escapes(HuffEncoder* encoder) {
  for (uint32_t escape : encoder->escapes) put_bits(encoder->output, escape, 16);
}

// Each escape takes the smallest unused value after the previous one; 65535 when nothing below
// it is free. False when 65535 is itself taken: two equal escapes would make the tree unreadable.
bool choose_escapes(HuffEncoder* encoder) {
  uint32_t* counts = encoder->codes;
  uint32_t from = 0;
  for (uint32_t j = 0; j < 3; ++j) {
    if (from > kLastEscape) return false;  // the previous escape took 65535
    uint32_t value = from;
    while (value < kLastEscape && counts[value] != 0) ++value;
    if (counts[value] != 0) return false;
    if (encoder->escapes[j] >= kEscapeLeafHits)
      counts[value] = encoder->escapes[j];  // the escape earns a leaf weighted by its uses
    else
      encoder->lengths[value] = kNoCode;
    encoder->escapes[j] = value;
    from = value + 1;
  }
  return true;
}

int32_t tree_written(HuffEncoder* encoder, int32_t size) {
  encoder->symbols_written = 0;
  encoder->bits_written = 0;
  return size;
}

int32_t start_encode(HuffEncoder* encoder, const Scratch& scratch, ListEntry* list_storage) {
  std::memset(encoder->recent, 0, sizeof encoder->recent);
  encoder->uncoded_symbol = 0;
  if (!encoder->has_statistics) {
    put_bits(encoder->output, 0, 1);
    return tree_written(encoder, kAbsentTreeSize);
  }
  if (is_word(encoder) && !choose_escapes(encoder)) return kFailed;
  put_bits(encoder->output, 1, 1);

  uint32_t* counts = encoder->codes;
  uint8_t* lengths = encoder->lengths;
  uint32_t symbols = symbol_count(encoder);
  if (is_word(encoder)) {
    clear_statistics(encoder->low);
    clear_statistics(encoder->high);
  }
  SortedList list(list_storage);
  for (uint32_t value = 0; value < symbols; ++value) {
    if (counts[value] == 0) {
      lengths[value] = kNoCode;
      continue;
    }
    if (is_word(encoder)) {
      HuffAddStat(encoder->low, value & 0xFF);
      HuffAddStat(encoder->high, value >> 8);
    }
    list.insert(counts[value], value);
  }
  if (is_word(encoder)) {
    if (start_encode(encoder->low, scratch, scratch.sub_list) == kFailed) return kFailed;
    if (start_encode(encoder->high, scratch, scratch.sub_list) == kFailed) return kFailed;
  }

  if (list.size() == 1) {
    uint32_t leaf = list.take_last().item;
    lengths[leaf] = 0;
    counts[leaf] = 0;
    if (is_word(encoder)) write_escapes(encoder);
    put_bits(encoder->output, 0, 1);
    write_leaf_value(encoder, leaf);
    put_bits(encoder->output, 0, 1);
    return tree_written(encoder, kSingleLeafTreeSize);
  }

  uint32_t root = build_tree(list, scratch.tree);
  if (!assign_codes(scratch.tree, root, counts, lengths)) {
    encoder->too_deep = 1;
    return kFailed;
  }
  if (is_word(encoder)) write_escapes(encoder);
  put_bits(encoder->output, 1, 1);
  write_subtree(encoder, scratch.tree, root - kNodeBase);
  put_bits(encoder->output, 0, 1);
  uint32_t nodes = root - kNodeBase + 1;
  return tree_written(encoder, static_cast<int32_t>(8 * nodes + 16));
}

void encode_symbol(HuffEncoder* encoder, uint32_t symbol) {
  uint32_t chosen = symbol;
  if (is_word(encoder)) {
    for (uint32_t i = 0; i < 3; ++i) {
      // Masked: before the first tree the slots still hold hit counts.
      uint32_t escape = encoder->escapes[i] & 0xFFFF;
      if (encoder->recent[i] == symbol && encoder->lengths[symbol] > encoder->lengths[escape]) {
        chosen = escape;
        break;
      }
    }
    if (symbol != encoder->recent[0]) shift_recent(encoder, symbol);
  }
  uint8_t length = encoder->lengths[chosen];
  if (length == kNoCode) {
    encoder->uncoded_symbol = 1;
    return;
  }
  put_bits(encoder->output, encoder->codes[chosen], length);
  encoder->symbols_written += is_word(encoder) ? 2 : 1;
  encoder->bits_written += length;
}

HuffEncoder* open_encoder(bool byte_mode) {
  auto* encoder = static_cast<HuffEncoder*>(utilmalloc(sizeof(HuffEncoder)));
  if (!encoder) return nullptr;
  std::memset(encoder, 0, sizeof *encoder);
  uint32_t symbols = byte_mode ? kByteSymbols : kWordSymbols;
  // Lengths first, then the codes, in one block.
  auto* tables = static_cast<uint8_t*>(utilmalloc(symbols * (1 + sizeof(uint32_t))));
  if (!tables) {
    utilfree(encoder);
    return nullptr;
  }
  std::memset(tables, 0, symbols * (1 + sizeof(uint32_t)));
  encoder->lengths = tables;
  encoder->codes = reinterpret_cast<uint32_t*>(tables + symbols);
  return encoder;
}

void release_encoder(HuffEncoder* encoder) {
  utilfree(encoder->lengths);
  std::memset(encoder, 0, sizeof *encoder);
  utilfree(encoder);
}

}  // namespace

HuffEncoder* VIDKIT_API HuffOpen(int32_t byte_mode) {
  HuffEncoder* encoder = open_encoder(byte_mode != 0);
  if (!encoder || byte_mode) return encoder;
  HuffEncoder* low = open_encoder(true);
  HuffEncoder* high = open_encoder(true);
  if (!low || !high) {
    if (low) release_encoder(low);
    if (high) release_encoder(high);
    release_encoder(encoder);
    return nullptr;
  }
  encoder->low = low;
  encoder->high = high;
  return encoder;
}

void VIDKIT_API HuffSetOutput(HuffEncoder* encoder, QELFile* output) {
  if (!encoder) return;
  encoder->output = output;
  if (is_word(encoder)) {
    encoder->low->output = output;
    encoder->high->output = output;
  }
}

int32_t VIDKIT_API HuffInitStats(HuffEncoder* encoder) {
  if (encoder) clear_statistics(encoder);
  return 0;
}

int32_t VIDKIT_API HuffInitLasts(HuffEncoder* encoder) {
  if (encoder) std::memset(encoder->recent, 0, sizeof encoder->recent);
  return 0;
}

void VIDKIT_API HuffAddStat(HuffEncoder* encoder, uint32_t symbol) {
  if (!encoder) return;
  encoder->has_statistics = 1;
  uint32_t* counts = encoder->codes;
  if (!is_word(encoder)) {
    ++counts[symbol & 0xFF];
    return;
  }
  symbol &= 0xFFFF;
  for (uint32_t i = 0; i < 3; ++i) {
    if (encoder->recent[i] != symbol) continue;
    // A recent value may be coded through its escape, but keeps a leaf of its own.
    if (counts[symbol] == 0) counts[symbol] = 1;
    ++encoder->escapes[i];
    if (i > 0) shift_recent(encoder, symbol);
    return;
  }
  shift_recent(encoder, symbol);
  ++counts[symbol];
}

int32_t VIDKIT_API HuffStartEncode(HuffEncoder* encoder) {
  if (!encoder) return kFailed;
  std::lock_guard<std::mutex> hold(scratch_lock());
  Scratch scratch{};
  int32_t result = kFailed;
  if (allocate_scratch(&scratch, symbol_count(encoder))) result = start_encode(encoder, scratch, scratch.list);
  release_scratch(&scratch);
  return result;
}

void VIDKIT_API HuffEncode(HuffEncoder* encoder, uint32_t symbol) {
  if (encoder) encode_symbol(encoder, symbol & (is_word(encoder) ? 0xFFFF : 0xFF));
}

void VIDKIT_API HuffClose(HuffEncoder* encoder) {
  if (!encoder) return;
  if (encoder->low) release_encoder(encoder->low);
  if (encoder->high) release_encoder(encoder->high);
  release_encoder(encoder);
}
