// The Skarn sound stream of one packet, written from a buffer of PCM samples: a lossy (or, with
// an exact quantiser, lossless) delta coding whose delta bytes are coded with fresh byte trees.
// Pure functions of the samples and the quantiser; the bits go through the caller's byte
// encoders to the caller's file.
#pragma once

#include <cstdint>

#include "vidkit/output/compressed_sound/quality.h"
#include "vidkit/vidkit.h"

namespace vidkit::compressed_sound {

struct PcmFormat {
  uint32_t bits;      // 8 (unsigned samples) or 16 (signed little-endian)
  uint32_t channels;  // 1 or 2, interleaved left first
  uint32_t frame_bytes() const { return bits / 8 * channels; }
};

// Delta byte streams, one byte encoder each: 8-bit mono: the delta; 16-bit mono: low, high;
// 8-bit stereo: left, right; 16-bit stereo: left low, left high, right low, right high.
constexpr uint32_t kMaxDeltaStreams = 4;
constexpr uint32_t delta_stream_count(PcmFormat format) { return format.bits / 8 * format.channels; }

struct DeltaCounts {
  uint32_t counts[kMaxDeltaStreams][256];
};

// How often each delta byte occurs in each stream, for the deltas the coder writes. `bytes` is
// taken as whole sample frames; the first frame is sent as it is and gives no deltas.
void count_deltas(const uint8_t* pcm, uint32_t bytes, PcmFormat format, DeltaQuantiser quantiser,
                  DeltaCounts* counts);

// The longest code a byte tree built from these counts would give (0 for fewer than two
// symbols). Built exactly as the byte encoder builds its tree.
uint32_t longest_code(const uint32_t counts[256]);

// Halves the counts (a nonzero count stays at least 1) until no code is longer than 30 bits.
void limit_code_lengths(uint32_t counts[256]);

// Writes the stream: header bits, one tree per delta stream, the first sample frame with its
// bytes in reverse order, the delta codes, zero bits to the end of the byte. `bytes` must hold
// at least one sample frame (taken as whole frames). A packet of one frame gives every tree a
// single leaf of delta 0. The encoders (delta_stream_count of them) are pointed at `out`.
// False when an encoder failed (its bits must then be discarded).
bool write_skarn_sound(const uint8_t* pcm, uint32_t bytes, PcmFormat format, DeltaQuantiser quantiser,
                       HuffEncoder* const* encoders, QELFile* out);

}  // namespace vidkit::compressed_sound
