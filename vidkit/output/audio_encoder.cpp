#include "vidkit/output/audio_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "decoder/audio/fourier.h"
#include "decoder/base/allocator.h"
#include "decoder/base/cpu_features.h"
#include "vidkit/output/audio_bit_writer.h"

namespace zerva {

namespace {

// Spreading of a band's energy into a band d places higher (d > 0) or lower (d < 0).
float spreading(int d) {
  static constexpr float kUp[8] = {1.0f, 0.07875f, 0.0146941f, 0.0052495f, 0.0005273f, 0.0000507f, 0.0000048f,
                                   0.0000004f};
  static constexpr float kDown[4] = {1.0f, 0.1347701f, 0.0010497f, 0.0000038f};
  if (d >= 0) return d < 8 ? kUp[d] : 0.0f;
  return -d < 4 ? kDown[-d] : 0.0f;
}

struct Predictor {
  float* magnitude1;  // last block
  float* magnitude2;  // the one before
  float* phase1;
  float* phase2;
};

int bit_length(uint32_t n) {
  int bits = 0;
  while (n) {
    ++bits;
    n >>= 1;
  }
  return bits;
}

float round_half_away(float v) { return std::round(v); }

// The bands the psychoacoustic model judges the spectrum by. For one channel (mono, or each
// transform of the alternative transform) they are the coded bands. A stereo track with the
// standard transform has one spectrum of the interleaved channels: bin b below a quarter of the
// bins holds the channels' common signal at b's own frequency, and bin N/2 - b above it holds
// their difference at that same frequency. The model then has two sides (common, difference),
// each with the bands of one channel, so that every bin is judged at the frequency it carries.
struct ModelBands {
  uint32_t sides;     // 1, or 2 for common and difference
  uint32_t per_side;  // bands on each side
  uint32_t bins[2 * kAudioMaxBands];
  float normaliser[kAudioMaxBands];
  float masking_base;  // G
};

// The part of a coded band that lies in one model band.
struct BandPiece {
  uint32_t first, end;  // coefficient indexes
  uint32_t model_band;
  float share;  // of the model band's bins
};
constexpr uint32_t kMaxPieces = 3 * kAudioMaxBands + 1;

}  // namespace

struct AudioEncoder {
  AudioLayout layout;
  uint32_t n;
  float scale;          // 1 / sqrt(N)
  bool first_block;
  uint64_t accepted;    // input bytes so far
  uint64_t accounted;   // sound bytes the blocks accounted for
  float* hearing;       // dB per coefficient index
  float* hearing_power; // 10^(hearing / 10)
  int32_t* levels;      // N: quantised coefficients
  float band_floor[kAudioMaxBands];
  ModelBands model;
  uint8_t* bin_band;    // N / 2: the model band of each complex bin
  // The coded bands cut into pieces that each lie in one model band: coded band k is pieces
  // first_piece[k] .. first_piece[k + 1] - 1.
  BandPiece pieces[kMaxPieces];
  uint32_t first_piece[kAudioMaxBands + 1];
  Predictor predictor[2];
  FourierTables tables;
  int16_t* input;       // block bytes
  uint8_t* output;      // 1.5 x block bytes
  uint32_t output_capacity;
  float* samples;       // N: one transform's input
  float* analysis;      // N: the windowed spectrum
  float* coding;        // N: the spectrum that is sent
  float* re;
  float* im;
  float* scratch;       // N
};

namespace {

struct EncoderPieces {
  AudioEncoder* head;
  float* hearing;
  float* hearing_power;
  int32_t* levels;
  uint8_t* bin_band;
  float* predictor;
  int16_t* input;
  uint8_t* output;
  float *samples, *analysis, *coding, *re, *im, *scratch;
  void* tables;
};

EncoderPieces carve_encoder(MemoryCarver& carver, const AudioLayout& layout) {
  uint32_t n = layout.transform_size;
  EncoderPieces p{};
  p.head = carver.take<AudioEncoder>(1);
  p.hearing = carver.take<float>(n);
  p.hearing_power = carver.take<float>(n);
  p.levels = carver.take<int32_t>(n);
  p.bin_band = carver.take<uint8_t>(n / 2);
  p.predictor = carver.take<float>(size_t{2} * layout.transforms * n);
  p.input = carver.take<int16_t>(layout.block_bytes / 2);
  p.output = carver.take<uint8_t>(layout.block_bytes * 3 / 2);
  p.samples = carver.take<float>(n);
  p.analysis = carver.take<float>(n);
  p.coding = carver.take<float>(n);
  p.re = carver.take<float>(n / 2);
  p.im = carver.take<float>(n / 2);
  p.scratch = carver.take<float>(n);
  p.tables = carver.take<uint8_t>(fourier_tables_bytes(n, layout.alternative));
  return p;
}

// Pads the input block after the present samples by repeating the last one (per channel with
// the alternative transform, the last interleaved value with the standard one).
void pad_input(AudioEncoder* e, uint32_t present_bytes) {
  const AudioLayout& l = e->layout;
  uint32_t total = l.block_bytes / 2;
  uint32_t present = present_bytes / 2;
  if (present >= total) return;
  if (l.alternative && l.channels == 2) {
    present &= ~1u;
    for (uint32_t i = present; i < total; ++i) e->input[i] = present >= 2 ? e->input[present - 2 + (i & 1)] : 0;
  } else {
    for (uint32_t i = present; i < total; ++i) e->input[i] = present ? e->input[present - 1] : 0;
  }
}

// One transform's samples, as floats.
void gather(const AudioEncoder* e, uint32_t transform, float* out) {
  const AudioLayout& l = e->layout;
  uint32_t stride = l.alternative ? l.channels : 1;
  for (uint32_t i = 0; i < e->n; ++i) out[i] = e->input[i * stride + transform];
}

void window(float* x, uint32_t n) {
  uint32_t edge = n / 32;
  for (uint32_t i = 0; i < edge; ++i) {
    float t = edge > 1 ? static_cast<float>(i) / static_cast<float>(edge - 1) : 1.0f;
    float factor = t * t * (3 - 2 * t);
    x[i] *= factor;
    x[n - 1 - i] *= factor;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (std::fabs(x[i]) <= 0.001f) x[i] = 0;
}

// The noise each model band may carry, from the analysis spectrum.
void noise_limits(AudioEncoder* e, uint32_t transform, float allowance, float* limit) {
  const ModelBands& m = e->model;
  const float* x = e->analysis;
  Predictor& pr = e->predictor[transform];
  const uint32_t bands = m.sides * m.per_side, bins = e->n / 2;
  float energy[2 * kAudioMaxBands] = {}, tonal[2 * kAudioMaxBands];
  float sum_magnitude[2 * kAudioMaxBands] = {}, sum_weighted[2 * kAudioMaxBands] = {};
  for (uint32_t b = 0; b < bins; ++b) {
    const uint32_t v = e->bin_band[b];
    float power = 1, phase = 0;
    if (b > 0) {
      float re = x[2 * b], im = x[2 * b + 1];
      power = re * re + im * im;
      phase = std::atan2(-im, re);
      if (power <= 0.0005f) {
        power = 0.0005f;
        phase = 0;
      }
    }
    energy[v] += power;
    float a = std::sqrt(power);
    float predicted = 2 * pr.magnitude1[b] - pr.magnitude2[b];
    float predicted_phase = 2 * pr.phase1[b] - pr.phase2[b];
    pr.magnitude2[b] = pr.magnitude1[b];
    pr.phase2[b] = pr.phase1[b];
    pr.magnitude1[b] = a;
    pr.phase1[b] = phase;
    float reach = a + std::fabs(predicted);
    float u = 0.5f;
    if (reach >= 2.5f) {
      float dm = predicted - a, dp = predicted_phase - phase;
      u = std::sqrt(dm * dm + dp * dp) / reach;
      if (u > 0.5f || u < 0.05f) u = 0.5f;
    }
    sum_magnitude[v] += a;
    sum_weighted[v] += a * (-0.43f * std::log(u) - 0.29f);
  }
  for (uint32_t v = 0; v < bands; ++v) {
    float tonality =
        sum_magnitude[v] < 2.5f * static_cast<float>(m.bins[v]) ? 0.0f : sum_weighted[v] / sum_magnitude[v];
    tonal[v] = tonality * energy[v];
  }
  for (uint32_t v = 0; v < bands; ++v) {
    const uint32_t side = v / m.per_side, k = v % m.per_side;
    float spread_energy = 0, spread_tonal = 0;
    for (uint32_t i = 0; i < m.per_side; ++i) {
      float s = spreading(static_cast<int>(k) - static_cast<int>(i));
      spread_energy += energy[side * m.per_side + i] * s;
      spread_tonal += tonal[side * m.per_side + i] * s;
    }
    float alpha = 0;
    if (spread_energy > 0.0005f) alpha = std::clamp(spread_tonal / spread_energy, 0.0f, 1.0f);
    float offset = alpha * (static_cast<float>(k) + 14.5f) + (1 - alpha) * 5.5f + m.masking_base;
    if (k < 8) offset += m.masking_base;
    offset -= allowance >= 48 ? 12.0f : allowance / 4;
    float level = 10 * std::log10(spread_energy);
    limit[v] = level >= offset ? std::pow(10.0f, (level - offset) / 10) * m.normaliser[k] : 0.0f;
  }
}

// Bisection over the 96 quantiser steps, starting at `index`: answers the coarsest step that
// `noise_at` accepts (it answers the step's noise, or a negative value for a refused step).
template <class NoiseAt>
uint32_t bisect_steps(uint32_t lower, uint32_t index, uint32_t result, float energy, NoiseAt noise_at) {
  const float* q = audio_quantisers();
  uint32_t upper = kAudioQuantiserCount;
  float best = 0;
  for (;;) {
    float noise = noise_at(q[index]);
    if (noise >= 0) {
      if (noise >= best) {
        best = noise;
        result = index;
      }
      if (noise < energy - 0.01f) lower = index;
      else upper = index;
    } else {
      upper = index;
    }
    uint32_t next = (lower + upper) / 2;
    if (next == index) break;
    index = next;
  }
  return result;
}

float quantisation_noise(const float* values, uint32_t count, float step) {
  float noise = 0;
  for (uint32_t i = 0; i < count; ++i) {
    float level = std::clamp(round_half_away(values[i] / step), -32767.0f, 32767.0f);
    float error = level * step - values[i];
    noise += error * error;
  }
  return noise;
}

// The coarsest step whose noise stays within the limit.
uint32_t search_band_index(const float* values, uint32_t count, float limit) {
  float energy = 0;
  for (uint32_t i = 0; i < count; ++i) energy += values[i] * values[i];
  return bisect_steps(0, 48, 0, energy, [&](float step) {
    float noise = quantisation_noise(values, count, step);
    return noise <= limit ? noise : -1.0f;
  });
}

// The same search for a coded band that spans several model bands: its noise stays within the
// sum of what they allow, and the noise of every piece that holds a real part of the band's
// energy (a hundredth or more) within its own model band's share. A piece whose limit is 0 is
// too quiet to mask anything and never binds. A loud piece would clip at fine steps that a
// quiet one may ask for, so the search starts at the finest step at which nothing clips.
uint32_t search_pieces_index(const float* spectrum, const BandPiece* pieces, uint32_t piece_count,
                             const float* piece_limit, float band_limit) {
  constexpr float kBindingShare = 0.01f;
  const float* q = audio_quantisers();
  float energy = 0, largest = 0;
  float piece_energy[kMaxPieces];
  for (uint32_t p = 0; p < piece_count; ++p) {
    piece_energy[p] = 0;
    for (uint32_t i = pieces[p].first; i < pieces[p].end; ++i) {
      piece_energy[p] += spectrum[i] * spectrum[i];
      largest = std::max(largest, std::fabs(spectrum[i]));
    }
    energy += piece_energy[p];
  }
  uint32_t lower = 0;
  while (lower + 1 < kAudioQuantiserCount && largest / q[lower] >= 32767.5f) ++lower;
  const uint32_t start = std::max(48u, (lower + kAudioQuantiserCount) / 2);
  return bisect_steps(lower, start, lower, energy, [&](float step) {
    float noise = 0;
    bool within = true;
    for (uint32_t p = 0; p < piece_count; ++p) {
      float piece_noise = quantisation_noise(spectrum + pieces[p].first, pieces[p].end - pieces[p].first, step);
      noise += piece_noise;
      if (piece_limit[p] > 0 && piece_energy[p] >= kBindingShare * energy && piece_noise > piece_limit[p])
        within = false;
    }
    return within && noise <= band_limit ? noise : -1.0f;
  });
}

void write_coefficients(AudioBitWriter& out, const int32_t* level, uint32_t n) {
  // Groups of 8 from index 2; the last group is shorter.
  const uint32_t groups = (n - 2 + kAudioRunGroup - 1) / kAudioRunGroup;
  uint8_t width[4096 / kAudioRunGroup + 1];
  for (uint32_t g = 0; g < groups; ++g) {
    uint32_t largest = 0;
    uint32_t end = std::min(n, 2 + (g + 1) * kAudioRunGroup);
    for (uint32_t j = 2 + g * kAudioRunGroup; j < end; ++j)
      largest = std::max(largest, static_cast<uint32_t>(std::abs(level[j])));
    width[g] = static_cast<uint8_t>(std::min(bit_length(largest), 15));
  }
  uint32_t g = 0;
  while (g < groups) {
    int position = -1;
    uint32_t same = 1;  // groups from g on with g's width
    while (g + same < groups && width[g + same] == width[g]) ++same;
    for (int p = 0; p < 16; ++p)
      if (kAudioRunLengths[p] <= same) position = p;
      else break;
    uint32_t run = position < 0 ? 1 : kAudioRunLengths[position];
    if (position < 0) {
      out.write(0, 1);
    } else {
      out.write(1, 1);
      out.write(static_cast<uint32_t>(position), kAudioRunLengthBits);
    }
    int w = width[g];
    out.write(static_cast<uint32_t>(w), kAudioRunWidthBits);
    if (w) {
      uint32_t end = std::min(n, 2 + (g + run) * kAudioRunGroup);
      for (uint32_t j = 2 + g * kAudioRunGroup; j < end; ++j) {
        uint32_t magnitude = static_cast<uint32_t>(std::abs(level[j]));
        out.write(magnitude, w);
        if (magnitude) out.write(level[j] < 0 ? 1 : 0, 1);
      }
    }
    g += run;
  }
}

void encode_transform(AudioEncoder* e, uint32_t transform, int allowance, AudioBitWriter& out) {
  const AudioLayout& l = e->layout;
  const uint32_t n = e->n;
  const float* q = audio_quantisers();

  gather(e, transform, e->samples);
  window(e->samples, n);
  forward_real_fourier(e->tables, e->samples, e->re, e->im, e->analysis);
  for (uint32_t i = 0; i < n; ++i) e->analysis[i] *= e->scale;

  float limit[2 * kAudioMaxBands];
  noise_limits(e, transform, static_cast<float>(allowance), limit);
  uint32_t index[kAudioMaxBands];
  for (uint32_t k = 0; k < l.band_count; ++k) {
    const BandPiece* pieces = e->pieces + e->first_piece[k];
    const uint32_t piece_count = e->first_piece[k + 1] - e->first_piece[k];
    float piece_limit[kMaxPieces];
    float band_limit = 0;
    for (uint32_t p = 0; p < piece_count; ++p) {
      piece_limit[p] = limit[pieces[p].model_band] * pieces[p].share;
      band_limit += piece_limit[p];
    }
    uint32_t r = piece_count == 1 ? search_band_index(e->analysis + pieces[0].first, pieces[0].end - pieces[0].first,
                                                      band_limit)
                                  : search_pieces_index(e->analysis, pieces, piece_count, piece_limit, band_limit);
    float x = static_cast<float>(allowance) / 2 + e->band_floor[k];
    if (r < 255 && x > 0.664f * static_cast<float>(r))
      r = std::min<uint32_t>(255, static_cast<uint32_t>(std::lround((x + 0.3319f) * 1.5060241f)));
    index[k] = r;
  }

  gather(e, transform, e->samples);
  if (l.alternative) {
    forward_cosine(e->tables, e->samples, e->re, e->im, e->scratch, e->coding);
    e->coding[0] *= 0.5f;
  } else {
    forward_real_fourier(e->tables, e->samples, e->re, e->im, e->coding);
  }
  for (uint32_t i = 0; i < n; ++i) e->coding[i] *= e->scale;

  out.write(audio_float_field(e->coding[0]), kAudioFloatBits);
  out.write(audio_float_field(e->coding[1]), kAudioFloatBits);
  for (uint32_t k = 0; k < l.band_count; ++k) out.write(index[k], kAudioBandIndexBits);

  int32_t* level = e->levels;
  // Above the model's band 7 the allowance raises the threshold:
  // 10^((h + m) / 10) = 10^(h / 10) x 10^(m / 10).
  float raise = std::pow(10.0f, static_cast<float>(allowance) / 10);
  for (uint32_t k = 0; k < l.band_count; ++k) {
    float reciprocal = 1.0f / q[std::min<uint32_t>(index[k], kAudioQuantiserCount - 1)];
    for (uint32_t j = std::max(2u, 2 * l.band_start[k]); j < 2 * l.band_start[k + 1]; ++j) {
      float v = e->coding[j];
      const bool raised = e->bin_band[j / 2] % e->model.per_side >= 8;
      float threshold = raised ? e->hearing_power[j] * raise : e->hearing_power[j];
      level[j] = v * v < threshold
                     ? 0
                     : static_cast<int32_t>(std::clamp(round_half_away(v * reciprocal), -32767.0f, 32767.0f));
    }
  }
  write_coefficients(out, level, n);
}

// Threshold of hearing in dB at f kHz.
float hearing_threshold_db(double f, float* power) {
  double db = 3.64 * std::pow(f, -0.8) - 6.5 * std::exp(-0.6 * (f - 3.3) * (f - 3.3)) + 0.001 * std::pow(f, 4.0);
  *power = static_cast<float>(std::pow(10.0, db / 10));
  return static_cast<float>(db);
}

void place_normalisers(ModelBands* m) {
  for (uint32_t k = 0; k < m->per_side; ++k) {
    float sum = 0;
    for (uint32_t i = 0; i < m->per_side; ++i) sum += spreading(static_cast<int>(k) - static_cast<int>(i));
    m->normaliser[k] = 1 / sum;
  }
}

// Mono, or one transform per channel: the model's bands are the coded bands, and the hearing
// threshold is taken at each coefficient's frequency.
void place_channel_model(AudioEncoder* e) {
  const AudioLayout& l = e->layout;
  const uint32_t n = e->n;
  ModelBands& m = e->model;
  m.sides = 1;
  m.per_side = l.band_count;
  m.masking_base = 12.0f;
  place_normalisers(&m);
  for (uint32_t j = 0; j < n; ++j) {
    double f = static_cast<double>(j * l.half_rate / n) * 0.001;
    e->hearing[j] = hearing_threshold_db(f, &e->hearing_power[j]);
  }
  uint32_t pieces = 0;
  for (uint32_t k = 0; k < l.band_count; ++k) {
    for (uint32_t b = l.band_start[k]; b < l.band_start[k + 1]; ++b) e->bin_band[b] = static_cast<uint8_t>(k);
    m.bins[k] = l.band_start[k + 1] - l.band_start[k];
    e->first_piece[k] = pieces;
    e->pieces[pieces++] = {2 * l.band_start[k], 2 * l.band_start[k + 1], k, 1.0f};
  }
  e->first_piece[l.band_count] = pieces;
}

// Stereo with the standard transform. With d samples per channel, bin b of the interleaved
// spectrum is L[b] + w^b R[b] and bin d - b is the conjugate of L[b] - w^b R[b] (w = e^(-i pi / d),
// L and R the channels' own spectra): both carry frequency b x rate / d. The model gives each
// side the bands and the masking base of one channel, and the hearing threshold of every
// coefficient at the frequency its bin carries.
void place_mirrored_model(AudioEncoder* e, uint32_t rate) {
  const AudioLayout& l = e->layout;
  const uint32_t n = e->n, bins = n / 2, half = bins / 2;
  const AudioLayout channel = audio_layout(rate, 1, false);  // the bins of 0 .. half: one channel's
  ModelBands& m = e->model;
  m.sides = 2;
  m.per_side = channel.band_count;
  m.masking_base = 12.0f;
  place_normalisers(&m);
  for (uint32_t j = 0; j < n; ++j) {
    uint32_t mirrored = std::min(j, n - j);
    double f = static_cast<double>(mirrored * l.half_rate / n) * 0.001;
    e->hearing[j] = hearing_threshold_db(f, &e->hearing_power[j]);
  }
  for (uint32_t v = 0; v < 2 * m.per_side; ++v) m.bins[v] = 0;
  for (uint32_t b = 0; b < bins; ++b) {
    const bool difference = b >= half;
    uint32_t carried = difference ? bins - b : b;  // bin of one channel's spectrum
    uint32_t k = 0;
    while (k + 1 < channel.band_count && channel.band_start[k + 1] <= carried) ++k;
    uint32_t v = (difference ? m.per_side : 0) + k;
    e->bin_band[b] = static_cast<uint8_t>(v);
    ++m.bins[v];
  }
  uint32_t pieces = 0;
  for (uint32_t k = 0; k < l.band_count; ++k) {
    e->first_piece[k] = pieces;
    uint32_t b = l.band_start[k];
    while (b < l.band_start[k + 1]) {
      uint32_t end = b + 1;
      while (end < l.band_start[k + 1] && e->bin_band[end] == e->bin_band[b]) ++end;
      uint32_t v = e->bin_band[b];
      e->pieces[pieces++] = {2 * b, 2 * end, v, static_cast<float>(end - b) / static_cast<float>(m.bins[v])};
      b = end;
    }
  }
  e->first_piece[l.band_count] = pieces;
}

}  // namespace

uint32_t audio_float_field(float v) {
  float magnitude = std::fabs(v);
  uint32_t n = magnitude >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(std::lround(magnitude));
  int power = n / 32768 ? 15 + bit_length(n / 32768) : bit_length(n);
  if (power > 31) power = 31;
  double scaled = std::nearbyint(std::ldexp(static_cast<double>(magnitude), kAudioFloatMantissaBits - power));
  uint32_t mantissa = scaled >= (1 << kAudioFloatMantissaBits) ? (1u << kAudioFloatMantissaBits) - 1
                                                                : static_cast<uint32_t>(scaled);
  return static_cast<uint32_t>(power) | mantissa << kAudioFloatPowerBits |
         (v < 0 ? 1u << (kAudioFloatPowerBits + kAudioFloatMantissaBits) : 0u);
}

AudioEncoder* audio_encoder_create(uint32_t rate, uint32_t channels, bool alternative) {
  if (rate == 0 || (channels != 1 && channels != 2)) return nullptr;
  AudioLayout layout = audio_layout(rate, channels, alternative);
  MemoryCarver sizing(nullptr);
  carve_encoder(sizing, layout);
  void* memory = allocate(sizing.used());
  if (!memory) return nullptr;
  MemoryCarver carver(memory);
  EncoderPieces p = carve_encoder(carver, layout);
  AudioEncoder* e = new (p.head) AudioEncoder{};
  const uint32_t n = layout.transform_size;
  e->layout = layout;
  e->n = n;
  e->scale = 1.0f / std::sqrt(static_cast<float>(n));
  e->first_block = true;
  e->hearing = p.hearing;
  e->hearing_power = p.hearing_power;
  e->levels = p.levels;
  e->input = p.input;
  e->output = p.output;
  e->output_capacity = layout.block_bytes * 3 / 2;
  e->samples = p.samples;
  e->analysis = p.analysis;
  e->coding = p.coding;
  e->re = p.re;
  e->im = p.im;
  e->scratch = p.scratch;
  std::memset(p.input, 0, layout.block_bytes);
  std::memset(p.predictor, 0, sizeof(float) * 2 * layout.transforms * n);
  for (uint32_t t = 0; t < layout.transforms; ++t) {
    float* base = p.predictor + size_t{2} * n * t;
    e->predictor[t] = {base, base + n / 2, base + n, base + n + n / 2};
  }
  fourier_tables_place(&e->tables, p.tables, n, alternative, audio_dsp_for(enabled_cpu_features()));

  e->bin_band = p.bin_band;
  if (!alternative && channels == 2) place_mirrored_model(e, rate);
  else place_channel_model(e);
  for (uint32_t k = 0; k < layout.band_count; ++k) {
    float lowest = 1000;
    for (uint32_t j = 2 * layout.band_start[k]; j < 2 * layout.band_start[k + 1]; ++j)
      lowest = std::min(lowest, e->hearing[j]);
    e->band_floor[k] = lowest;
  }
  return e;
}

void audio_encoder_destroy(AudioEncoder* encoder) { release(encoder); }

const AudioLayout& audio_encoder_layout(const AudioEncoder* encoder) { return encoder->layout; }

uint8_t* audio_encoder_input(AudioEncoder* e, uint32_t* room) {
  uint32_t overlap = e->first_block ? 0 : e->layout.overlap_bytes;
  *room = e->layout.block_bytes - overlap;
  return reinterpret_cast<uint8_t*>(e->input) + overlap;
}

AudioEncodedBlock audio_encode_block(AudioEncoder* e, uint32_t bytes_placed, int quality_step) {
  const AudioLayout& l = e->layout;
  uint32_t overlap = e->first_block ? 0 : l.overlap_bytes;
  bytes_placed = std::min(bytes_placed, l.block_bytes - overlap);
  e->accepted += bytes_placed;
  pad_input(e, bytes_placed + overlap);

  int q = std::clamp(quality_step, 0, 99);
  int allowance = q <= 4 ? 9 * q : 36 + (q - 4) * 60 / 95;

  AudioBitWriter out(e->output, e->output_capacity);
  if (l.alternative) out.write(0, kAudioAlternativeLeadBits);
  for (uint32_t t = 0; t < l.transforms; ++t) encode_transform(e, t, allowance, out);
  uint32_t bytes = static_cast<uint32_t>(out.finish());

  std::memmove(e->input, reinterpret_cast<uint8_t*>(e->input) + l.block_bytes - l.overlap_bytes, l.overlap_bytes);
  e->first_block = false;
  uint64_t sound = std::min<uint64_t>(l.delivered_bytes(), e->accepted - e->accounted);
  e->accounted += sound;
  return {e->output, bytes, static_cast<uint32_t>(sound)};
}

}  // namespace zerva
