/*
 * Builds audio decoders in one carved block of memory and decodes a packet's blocks into 16-bit
 * samples. carve_decoder lays out the decoder and all its buffers; audio_decoder_size runs it on a
 * carver built from nullptr to measure, and audio_decoder_place runs it on real memory. For each
 * transform, audio_decode_block reads two leading floats, one quantiser index per band and the
 * run-coded coefficients, then inverts them through the Fourier tables and DSP table chosen at
 * placement. blend_tail then cross-fades the block's start with the previous block's saved tail.
 * audio_decode_blocks and audio_decode_into feed successive blocks to a sink until the requested
 * byte count is met.
 */
#include "decoder/audio/audio_decoder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "decoder/audio/audio_bit_reader.h"
#include "decoder/base/allocator.h"
#include "decoder/base/cpu_features.h"
#include "decoder/core/movie_format.h"

namespace zerva {

namespace {

struct DecoderPieces {
  AudioDecoder* head;
  int16_t* output;
  int16_t* tail;
  uint32_t* boundaries;
  float* coefficients;
  float* work_re;
  float* work_im;
  float* scratch;
  float* samples;
  void* tables;
};

// Sizing and placement both run this sequence with the same layout, so any change here changes
// both and keeps them in step.
DecoderPieces carve_decoder(MemoryCarver& carver, const AudioLayout& layout) {
  uint32_t n = layout.transform_size;
  DecoderPieces p{};
  p.head = carver.take<AudioDecoder>(1);
  p.output = carver.take<int16_t>(layout.block_bytes / 2);
  p.tail = carver.take<int16_t>(layout.overlap_bytes / 2);
  p.boundaries = carver.take<uint32_t>(kAudioMaxBands + 1);
  p.coefficients = carver.take<float>(n);
  p.work_re = carver.take<float>(n / 2);
  p.work_im = carver.take<float>(n / 2);
  if (layout.alternative) {
    p.scratch = carver.take<float>(n);
    p.samples = carver.take<float>(n * layout.channels);
  }
  p.tables = carver.take<uint8_t>(fourier_tables_bytes(n, layout.alternative));
  return p;
}

uint32_t normal_channels(uint32_t channels) { return channels == 2 ? 2 : 1; }

// 5 bits power p, 23 bits mantissa m, 1 bit sign: m x 2^(p - 23).
float read_audio_float(AudioBitReader& bits) {
  // Example: power 25 and mantissa 3 give 3 x 2^2 = 12, negated when the top bit is set.
  uint32_t field = bits.read(kAudioFloatBits);
  int power = static_cast<int>(field & 31);
  uint32_t mantissa = (field >> kAudioFloatPowerBits) & ((1u << kAudioFloatMantissaBits) - 1);
  float value = std::ldexp(static_cast<float>(mantissa), power - kAudioFloatMantissaBits);
  return (field >> (kAudioFloatPowerBits + kAudioFloatMantissaBits)) ? -value : value;
}

// Coefficients 2 .. N-1 as runs of equal width; each band's first coefficient takes its quantiser.
void read_coefficients(AudioBitReader& bits, const AudioDecoder& d, const float* band_steps, float* c) {
  const uint32_t n = d.transform_size;
  const uint32_t* boundary = d.band_boundaries;
  // Coefficients 0 and 1 are read as floats beforehand. Boundaries count pairs, so band k starts
  // at coefficient 2 x boundary[k]; with boundaries 1 and 4, band 1 starts at coefficient 8.
  uint32_t j = 2, k = 0;
  float step = 0;
  while (j < n) {
    bits.top_up();
    uint32_t end = j + kAudioRunGroup;
    // A set flag picks a multiple of the run group from kAudioRunLengths, and the run is then cut
    // at N.
    if (bits.read_held(1)) end = j + kAudioRunGroup * kAudioRunLengths[bits.read_held(kAudioRunLengthBits)];
    if (end > n) end = n;
    int width = static_cast<int>(bits.read_held(kAudioRunWidthBits));
    // A width-0 run is all zeros, but k still advances past every band starting before the run's
    // end, so the next run uses the right step.
    if (width == 0) {
      std::memset(c + j, 0, (end - j) * sizeof(float));
      while (2 * boundary[k] < end) step = band_steps[k++];
      j = end;
      continue;
    }
    while (j < end) {
      // The stretch up to the next band start or the run's end uses one step.
      uint32_t band_start = 2 * boundary[k];
      // With a first boundary of 1, band 0 starts at coefficient 2, so its step is set before the
      // first magnitude; coefficients before the first band start would use step 0.
      if (j == band_start) {
        step = band_steps[k++];
        band_start = 2 * boundary[k];
      }
      uint32_t stop = band_start < end ? band_start : end;
      for (; j < stop; ++j) {
        bits.top_up();
        uint32_t magnitude = bits.read_held(width);
        if (magnitude == 0) {
          c[j] = 0;
          continue;
        }
        float value = step * static_cast<float>(magnitude);
        c[j] = bits.read_held(1) ? -value : value;
      }
    }
  }
}

void blend_tail(AudioDecoder* d) {
  int16_t* out = d->output;
  const int16_t* tail = d->tail;
  uint32_t n = d->overlap_bytes / 2;
  if (d->first_block) {
    d->first_block = 0;
  } else {
    int shift = 0;
    while ((1u << shift) < n) ++shift;
    for (uint32_t i = 0; i < n; ++i) {
      // Cross-fade: the saved tail fades out as the new output fades in; for n = 4, entry 1
      // becomes (3 x tail + 1 x out) >> 2.
      int32_t mixed = int32_t{tail[i]} * static_cast<int32_t>(n - i) + int32_t{out[i]} * static_cast<int32_t>(i);
      out[i] = static_cast<int16_t>(mixed >> shift);  // n is a power of two: a floor division
    }
  }
  // The block's last overlap bytes are saved for the next block, on the first block as well.
  std::memcpy(d->tail, reinterpret_cast<const uint8_t*>(out) + d->block_bytes - d->overlap_bytes, d->overlap_bytes);
}

}  // namespace

size_t audio_decoder_size(uint32_t rate, uint32_t channels, bool alternative) {
  MemoryCarver carver(nullptr);
  carve_decoder(carver, audio_layout(rate, normal_channels(channels), alternative));
  return carver.used();
}

AudioDecoder* audio_decoder_place(void* memory, uint32_t rate, uint32_t channels, bool alternative) {
  channels = normal_channels(channels);
  AudioLayout layout = audio_layout(rate, channels, alternative);
  MemoryCarver carver(memory);
  DecoderPieces p = carve_decoder(carver, layout);
  AudioDecoder* d = new (p.head) AudioDecoder{};
  uint32_t n = layout.transform_size;
  d->transform_size = n;
  d->output_scale = 2.0f / std::sqrt(static_cast<float>(n));
  d->block_bytes = layout.block_bytes;
  d->overlap_bytes = layout.overlap_bytes;
  d->transforms = layout.transforms;
  d->output = p.output;
  d->first_block = 1;
  d->band_count = layout.band_count;
  d->band_boundaries = p.boundaries;
  // Only band starts are raised from 0 to 1; the closing boundary at index band_count is copied
  // unchanged.
  for (uint32_t k = 0; k <= layout.band_count; ++k) p.boundaries[k] = layout.band_start[k];
  for (uint32_t k = 0; k < layout.band_count; ++k)
    if (p.boundaries[k] == 0) p.boundaries[k] = 1;
  d->tail = p.tail;
  d->alternative = alternative ? 1 : 0;
  d->channels = channels;
  d->coefficients = p.coefficients;
  d->work_re = p.work_re;
  d->work_im = p.work_im;
  d->scratch = p.scratch;
  d->samples = p.samples;
  std::memset(p.output, 0, layout.block_bytes);
  std::memset(p.tail, 0, layout.overlap_bytes);
  fourier_tables_place(&d->tables, p.tables, n, alternative, audio_dsp_for(enabled_cpu_features()));
  return d;
}

AudioDecoder* audio_decoder_create(uint32_t rate, uint32_t channels, bool alternative) {
  void* memory = allocate(audio_decoder_size(rate, channels, alternative));
  if (!memory) return nullptr;
  AudioDecoder* d = audio_decoder_place(memory, rate, channels, alternative);
  // Only create sets owned; placed decoders keep false from the value-initialised AudioDecoder{},
  // so destroy leaves their memory alone.
  d->owned = true;
  return d;
}

void audio_decoder_destroy(AudioDecoder* decoder) {
  if (decoder && decoder->owned) release(decoder);
}

AudioBlockOutput audio_decode_block(AudioDecoder* d, const uint8_t* block, size_t size) {
  AudioBitReader bits(block, size);
  const float* quantisers = audio_quantisers();
  float band_steps[kAudioMaxBands];
  const uint32_t n = d->transform_size;
  const AudioDsp& dsp = *d->tables.dsp;
  // An alternative block starts with a lead field that is read and discarded.
  if (d->alternative) bits.read(kAudioAlternativeLeadBits);
  for (uint32_t t = 0; t < d->transforms; ++t) {
    float* c = d->coefficients;
    c[0] = read_audio_float(bits);
    c[1] = read_audio_float(bits);
    for (uint32_t k = 0; k < d->band_count; ++k) {
      uint32_t index = bits.read(kAudioBandIndexBits);
      band_steps[k] = quantisers[index < kAudioQuantiserCount ? index : kAudioQuantiserCount - 1];
    }
    read_coefficients(bits, *d, band_steps, c);
    if (d->alternative) {
      // One channel per transform, interleaved into the block's samples.
      inverse_cosine(d->tables, c, d->work_re, d->work_im, d->scratch, d->samples + t, d->transforms);
    } else {
      inverse_real_fourier_split(d->tables, c, d->work_re, d->work_im);
      dsp.pairs_to_int16(d->work_re, d->work_im, n / 2, d->output_scale, d->output);
    }
  }
  // Alternative samples collect as floats across all transforms and are converted once, n x
  // transforms values.
  if (d->alternative) dsp.floats_to_int16(d->samples, n * d->transforms, d->output_scale, d->output);
  blend_tail(d);
  // The last overlap bytes are withheld: blend_tail has saved them to mix into the start of the
  // next block.
  return {d->output, d->block_bytes - d->overlap_bytes, bits.consumed()};
}

uint32_t audio_decode_blocks(AudioDecoder* d, const uint8_t* blocks, size_t size, uint32_t decoded_bytes,
                             AudioSink sink, void* context) {
  uint32_t delivered = 0;
  size_t offset = 0;
  // Stops when decoded_bytes are out or the offset reaches the end; consumed may pass size, which
  // also ends the loop.
  while (delivered < decoded_bytes && offset < size) {
    AudioBlockOutput block = audio_decode_block(d, blocks + offset, size - offset);
    uint32_t piece = block.bytes;
    // The last piece is cut: with 1000 bytes wanted and 384 per block, the pieces are 384, 384 and
    // 232.
    if (piece > decoded_bytes - delivered) piece = decoded_bytes - delivered;
    sink(context, reinterpret_cast<const uint8_t*>(block.samples), piece);
    delivered += piece;
    offset += block.consumed;
  }
  return delivered;
}

namespace {

struct LinearDestination {
  uint8_t* at;
  uint32_t room;
  uint32_t written;
  bool eight_bit;
};

void write_linear(void* context, const uint8_t* bytes, uint32_t count) {
  auto* dest = static_cast<LinearDestination*>(context);
  if (dest->eight_bit) {
    // In 8-bit mode the byte count is halved to samples, so a trailing odd byte is dropped, and
    // written counts output bytes.
    uint32_t samples = count / 2;
    if (samples > dest->room) samples = dest->room;
    audio_samples_to_8bit(bytes, samples, dest->at);
    count = samples;
  } else {
    if (count > dest->room) count = dest->room;
    std::memcpy(dest->at, bytes, count);
  }
  dest->at += count;
  dest->room -= count;
  dest->written += count;
}

}  // namespace

uint32_t audio_decode_into(AudioDecoder* d, const uint8_t* blocks, size_t size, uint32_t decoded_bytes,
                           uint8_t* destination, uint32_t capacity, bool eight_bit) {
  LinearDestination dest{destination, capacity, 0, eight_bit};
  // Blocks beyond what fits are not decoded: the destination is full.
  uint32_t limit = eight_bit ? (capacity > UINT32_MAX / 2 ? UINT32_MAX : capacity * 2) : capacity;
  audio_decode_blocks(d, blocks, size, decoded_bytes < limit ? decoded_bytes : limit, write_linear, &dest);
  return dest.written;
}

void audio_samples_to_8bit(const uint8_t* samples16, uint32_t sample_count, uint8_t* out) {
  // Reads the high byte of each little-endian sample; adding 128 wraps modulo 256, so -32768
  // becomes 0 and 32767 becomes 255.
  for (uint32_t i = 0; i < sample_count; ++i) out[i] = static_cast<uint8_t>(samples16[2 * i + 1] + 128);
}

bool read_audio_packet(const uint8_t* at, const uint8_t* end, AudioPacket* packet) {
  *packet = AudioPacket{};
  if (at > end || end - at < 4) return false;
  uint32_t length = load_le32(at);
  if (length == 0) {
    packet->empty = true;
    packet->next = at + 4;
    return true;
  }
  // A non-zero length must hold the 4-byte decoded count; comparing against end - at - 4 forms no
  // pointer past end.
  if (length < 4 || static_cast<size_t>(end - at - 4) < length) return false;
  packet->decoded_bytes = load_le32(at + 4);
  packet->blocks = at + 8;
  packet->blocks_size = length - 4;
  packet->next = at + 4 + length;
  return true;
}

}  // namespace zerva
