// The Zerva audio decoder: turns the audio blocks of a track's packets into 16-bit samples.
//
// How to use it:
//
//   1. At track open, make one decoder per played track from the track format word:
//        rate = format & 0xFFFF (the file's own rate, never a rate scaled for a replaced frame
//        rate: the block layout depends on it), channels = (format & 0x20000000) ? 2 : 1,
//        alternative = (format & 0x10000000) && !(format & 0x80000000).
//      Either  AudioDecoder* d = audio_decoder_create(rate, channels, alternative);  (one
//      allocation through zerva::allocate, null when it fails; free with audio_decoder_destroy)
//      or, to take the memory from a plan, reserve audio_decoder_size(rate, channels, alternative)
//      bytes (32-byte aligned) and call audio_decoder_place(memory, rate, channels, alternative).
//      The size depends only on the three arguments. Nothing is allocated after this.
//   2. For each frame, read the track's audio packet with read_audio_packet(). When it is not
//      empty, decode its blocks with audio_decode_blocks(d, packet.blocks, packet.blocks_size,
//      packet.decoded_bytes, sink, context): the sink receives each block's output in order, the
//      last piece cut so that exactly decoded_bytes come out in total. Pieces are whole samples
//      except when the count itself is odd. A decoded-byte count of 0 decodes nothing and leaves
//      the decoder as it was. audio_decode_into() does the same into one linear destination
//      (16-bit samples, or 8-bit ones as high byte + 128).
//   3. Blocks must be decoded in stream order: each block blends into the next. Seeking does not
//      reset a decoder.
//
// Corrupt data never makes the decoder read outside [blocks, blocks + size) or write outside its
// own buffers and the given destination: words beyond the packet read as zero bits, and
// decoding stops early when the packet holds no further block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "decoder/audio/audio_format.h"
#include "decoder/audio/fourier.h"

namespace zerva {

struct AudioDecoder {
  uint32_t transform_size;
  float output_scale;        // 2 / sqrt(N)
  uint32_t block_bytes;
  uint32_t overlap_bytes;
  uint32_t transforms;
  int16_t* output;           // block bytes of interleaved samples
  uint32_t first_block;      // 1 until the first block is decoded: nothing to blend with
  uint32_t band_count;
  uint32_t* band_boundaries; // band count + 1 entries, in coefficient pairs; the first is at least 1
  FourierTables tables;
  int16_t* tail;             // the previous block's last overlap bytes
  uint32_t alternative;
  uint32_t channels;
  bool owned;                // made by audio_decoder_create
  float* coefficients;       // N
  float* work_re;            // N / 2
  float* work_im;            // N / 2
  float* scratch;            // N (alternative transform)
  float* samples;            // block samples x channels (alternative transform)
};

size_t audio_decoder_size(uint32_t rate, uint32_t channels, bool alternative);

// memory: audio_decoder_size() bytes, 32-byte aligned. channels other than 2 count as 1.
AudioDecoder* audio_decoder_place(void* memory, uint32_t rate, uint32_t channels, bool alternative);

AudioDecoder* audio_decoder_create(uint32_t rate, uint32_t channels, bool alternative);
void audio_decoder_destroy(AudioDecoder* decoder);  // null allowed; placed decoders are left alone

struct AudioBlockOutput {
  const int16_t* samples;  // the decoder's output buffer, reused by the next block
  uint32_t bytes;          // block bytes - overlap bytes
  size_t consumed;         // bytes of the block, whole words (may pass the data's end)
};

// Decodes the block at the start of [block, block + size).
AudioBlockOutput audio_decode_block(AudioDecoder* decoder, const uint8_t* block, size_t size);

using AudioSink = void (*)(void* context, const uint8_t* bytes, uint32_t count);

// Decodes blocks until decoded_bytes have come out (see above). Answers the bytes delivered,
// less than decoded_bytes only when the packet ran out of blocks.
uint32_t audio_decode_blocks(AudioDecoder* decoder, const uint8_t* blocks, size_t size, uint32_t decoded_bytes,
                             AudioSink sink, void* context);

// The same into destination, at most capacity bytes; with eight_bit every 16-bit sample becomes
// one unsigned byte (its high byte + 128), so the output is half as long. Answers the bytes written.
uint32_t audio_decode_into(AudioDecoder* decoder, const uint8_t* blocks, size_t size, uint32_t decoded_bytes,
                           uint8_t* destination, uint32_t capacity, bool eight_bit);

// 16-bit samples as unsigned 8-bit ones: high byte + 128 modulo 256.
void audio_samples_to_8bit(const uint8_t* samples16, uint32_t sample_count, uint8_t* out);

// One track's audio packet inside a frame packet: a length word counting the bytes after it,
// then, when that is not 0, the decoded-byte count and the blocks.
struct AudioPacket {
  bool empty;              // length word 0: no sound in this frame
  uint32_t decoded_bytes;
  const uint8_t* blocks;
  size_t blocks_size;
  const uint8_t* next;     // where the next track's packet (or the video packet) starts
};

// Reads the packet at at; answers false when the packet does not fit before end (the fields
// are then unusable).
bool read_audio_packet(const uint8_t* at, const uint8_t* end, AudioPacket* packet);

}  // namespace zerva
