/*
 * Codes one packet's PCM samples as deltas between successive frames, with each delta byte going
 * to its own stream's byte tree. walk_deltas yields the one sequence of quantised deltas:
 * count_deltas runs it to gather counts, and write_skarn_sound runs it again to emit codes, so the
 * statistics and the codes agree. limit_code_lengths builds trial trees with the shared huffman
 * builder and halves counts until every code fits. write_skarn_sound takes each encoder through
 * statistics, start and encoding, and reads its failure flags last.
 */
#include "vidkit/output/compressed_sound/skarn_sound_stream.h"

#include <cstdlib>
#include <cstring>

#include "vidkit/output/huffman/huffman_tree.h"

namespace vidkit::compressed_sound {
namespace {

using huffman::ListEntry;
using huffman::SortedList;
using huffman::Tree;

constexpr uint32_t kMaxCodeBits = huffman::kMaxCodeBits;

// Reads a signed little-endian sample; the int16_t cast sign-extends, so bytes 0xFE 0xFF give -2.
int32_t load16(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// Calls visit(stream, delta byte) for every delta after the first frame, in coding order: frame
// by frame, left before right, low byte before high byte. The reconstructed previous sample
// follows the coarse deltas, so the coder and the decoder stay in step.
template <class Visit>
void walk_deltas(const uint8_t* pcm, uint32_t frames, PcmFormat format, DeltaQuantiser q, Visit&& visit) {
  const uint32_t channels = format.channels;
  if (format.bits == 8) {
    int32_t previous[2] = {pcm[0], channels == 2 ? pcm[1] : 0};
    for (uint32_t f = 1; f < frames; ++f) {
      const uint8_t* frame = pcm + f * channels;
      for (uint32_t c = 0; c < channels; ++c) {
        const int32_t x = frame[c];
        const int32_t p = previous[c];
        const uint32_t exact = static_cast<uint32_t>(x - p) & 0xFF;
        uint32_t delta = exact & q.mask;
        // The masked delta is kept only when the sample it rebuilds, wrapped to 0..255, lies
        // within limit of the true one; otherwise the exact delta is sent.
        if (static_cast<uint32_t>(std::abs(((p + static_cast<int32_t>(delta)) & 0xFF) - x)) > q.limit) delta = exact;
        visit(c, delta);
        previous[c] = (p + static_cast<int32_t>(delta)) & 0xFF;
      }
    }
    return;
  }
  int32_t previous[2] = {load16(pcm), channels == 2 ? load16(pcm + 2) : 0};
  for (uint32_t f = 1; f < frames; ++f) {
    const uint8_t* frame = pcm + f * channels * 2;
    for (uint32_t c = 0; c < channels; ++c) {
      const int32_t x = load16(frame + 2 * c);
      const int32_t p = previous[c];
      const uint32_t exact = static_cast<uint32_t>(x - p) & 0xFFFF;
      uint32_t delta = exact & q.mask;
      // The int16_t cast wraps the sum to 16 bits, so the error test measures the sample that is
      // actually rebuilt.
      int32_t rebuilt = static_cast<int16_t>(p + static_cast<int32_t>(delta));
      if (static_cast<uint32_t>(std::abs(rebuilt - x)) > q.limit) {
        delta = exact;
        rebuilt = x;
      }
      // Stream 2c takes the low byte and 2c + 1 the high byte, so channel 1's bytes land in
      // streams 2 and 3.
      visit(2 * c, delta & 0xFF);
      visit(2 * c + 1, delta >> 8);
      previous[c] = rebuilt;
    }
  }
}

}  // namespace

void count_deltas(const uint8_t* pcm, uint32_t bytes, PcmFormat format, DeltaQuantiser quantiser,
                  DeltaCounts* counts) {
  std::memset(counts, 0, sizeof *counts);
  const uint32_t frames = bytes / format.frame_bytes();
  if (frames == 0) return;
  walk_deltas(pcm, frames, format, quantiser, [&](uint32_t stream, uint32_t delta) { ++counts->counts[stream][delta]; });
}

uint32_t longest_code(const uint32_t counts[256]) {
  ListEntry entries[256];
  SortedList list(entries);
  for (uint32_t v = 0; v < 256; ++v)
    if (counts[v]) list.insert(counts[v], v);
  if (list.size() < 2) return 0;
  uint32_t weights[256], zero[256], one[256], codes[256];
  uint8_t lengths[256];
  std::memset(lengths, 0, sizeof lengths);
  const Tree tree{weights, zero, one};
  const uint32_t root = huffman::build_tree(list, tree);
  // A failed code assignment counts as one bit over the maximum, so limit_code_lengths keeps
  // halving.
  if (!huffman::assign_codes(tree, root, codes, lengths)) return kMaxCodeBits + 1;
  uint32_t longest = 0;
  for (uint32_t v = 0; v < 256; ++v)
    if (counts[v] && lengths[v] > longest) longest = lengths[v];
  return longest;
}

void limit_code_lengths(uint32_t counts[256]) {
  // Halving flattens the counts and so shortens the deepest codes. For example, counts 5 and 1
  // become 2 and 1. A count of 1 stays 1, so no used symbol loses its leaf.
  while (longest_code(counts) > kMaxCodeBits) {
    for (uint32_t v = 0; v < 256; ++v)
      if (counts[v]) counts[v] = counts[v] / 2 ? counts[v] / 2 : 1;
  }
}

bool write_skarn_sound(const uint8_t* pcm, uint32_t bytes, PcmFormat format, DeltaQuantiser quantiser,
                       HuffEncoder* const* encoders, QELFile* out) {
  const uint32_t frame_bytes = format.frame_bytes();
  const uint32_t frames = bytes / frame_bytes;
  const uint32_t streams = delta_stream_count(format);
  if (frames == 0) return false;

  // Statistics: the deltas' counts, limited so that every code fits 30 bits. A single frame has
  // no deltas; a leaf of delta 0 keeps every tree readable.
  auto* counts = static_cast<DeltaCounts*>(utilmalloc(sizeof(DeltaCounts)));
  if (!counts) return false;
  count_deltas(pcm, bytes, format, quantiser, counts);
  for (uint32_t s = 0; s < streams; ++s) {
    HuffEncoder* encoder = encoders[s];
    HuffInitStats(encoder);
    HuffSetOutput(encoder, out);
    // The lone leaf of delta 0 is added before limiting, so it reaches the encoder's statistics.
    if (frames == 1) counts->counts[s][0] = 1;
    limit_code_lengths(counts->counts[s]);
    for (uint32_t v = 0; v < 256; ++v)
      for (uint32_t n = counts->counts[s][v]; n; --n) HuffAddStat(encoder, v);
  }
  utilfree(counts);

  // Header: data bit, stereo bit, 16-bit bit.
  QELFilePutBits(out, 1u | (format.channels == 2 ? 2u : 0u) | (format.bits == 16 ? 4u : 0u), 3);
  // Started in stream order after the header; a negative result stops with partial bits already
  // written.
  for (uint32_t s = 0; s < streams; ++s)
    if (HuffStartEncode(encoders[s]) < 0) return false;
  // The first frame goes out raw, last byte first, 8 bits per byte.
  for (uint32_t i = frame_bytes; i-- > 0;) QELFilePutBits(out, pcm[i], 8);
  walk_deltas(pcm, frames, format, quantiser, [&](uint32_t stream, uint32_t delta) { HuffEncode(encoders[stream], delta); });
  QELFileByteAlign(out);

  // The flags are read only after every code is out; any one set voids the packet.
  for (uint32_t s = 0; s < streams; ++s)
    if (encoders[s]->too_deep || encoders[s]->uncoded_symbol) return false;
  return true;
}

}  // namespace vidkit::compressed_sound
