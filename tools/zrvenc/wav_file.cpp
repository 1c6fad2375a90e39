/*
 * Reads RIFF WAVE files into interleaved 16-bit samples and writes 16-bit PCM wave files.
 * parse_wav walks the chunks from byte 12 and keeps the fields of the last "fmt " chunk it passes.
 * At the first "data" chunk it converts every sample with sample_at and stops. read_wav_file loads
 * the whole file into memory and hands it to parse_wav. make_wav writes a fixed 44-byte header
 * followed by the samples in little-endian order.
 */
#include "tools/zrvenc/wav_file.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "decoder/core/movie_format.h"

namespace zrvenc {

namespace {

using zerva::load_le32;

// Format tags: 1 is integer PCM and 3 is IEEE float; 0xFFFE (extensible) carries the real tag in
// its sub-format.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t load_le16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

bool tag_is(const uint8_t* at, const char* tag) { return std::memcmp(at, tag, 4) == 0; }

// Converts one sample to 16 bits. Floats are scaled by 32768, rounded and clamped, so 1.0 gives
// 32767 and -1.0 gives -32768. Unsigned 8-bit samples are re-centred, so 0 gives -32768 and 255
// gives 32512. Wider integers keep only their top two bytes. parse_wav admits only 8, 16, 24 and
// 32 bits, so the default case serves 32.
int16_t sample_at(const uint8_t* at, uint16_t format, uint16_t bits) {
  if (format == kFormatFloat) {
    uint32_t word = load_le32(at);
    float value;
    std::memcpy(&value, &word, 4);
    // Only NaN compares unequal to itself, so NaN samples become silence.
    if (!(value == value)) return 0;
    float scaled = std::nearbyint(value * 32768.0f);
    if (scaled > 32767.0f) return 32767;
    if (scaled < -32768.0f) return -32768;
    return static_cast<int16_t>(scaled);
  }
  switch (bits) {
    case 8: return static_cast<int16_t>((at[0] - 128) * 256);
    case 16: return static_cast<int16_t>(load_le16(at));
    case 24: return static_cast<int16_t>(load_le16(at + 1));
    default: return static_cast<int16_t>(load_le16(at + 2));
  }
}

}  // namespace

// The sound is reset first, so any error leaves it empty.
std::string parse_wav(const uint8_t* data, size_t size, PcmSound* sound) {
  *sound = PcmSound{};
  if (size < 12 || !tag_is(data, "RIFF") || !tag_is(data + 8, "WAVE")) return "not a wave file";
  uint16_t format = 0, channels = 0, bits = 0, block_align = 0;
  uint32_t rate = 0;
  bool have_format = false;
  size_t at = 12;
  // The loop runs while a whole 8-byte chunk header fits. Because at never passes size, size - at
  // cannot wrap.
  while (size - at >= 8) {
    const uint8_t* chunk = data + at;
    uint32_t length = load_le32(chunk + 4);
    size_t body = at + 8;
    size_t available = size - body;
    if (tag_is(chunk, "fmt ")) {
      // The first 16 bytes must be both claimed by the chunk and present in the file. The byte
      // rate at offset 8 is skipped.
      if (length < 16 || available < 16) return "short format chunk";
      format = load_le16(data + body);
      channels = load_le16(data + body + 2);
      rate = load_le32(data + body + 4);
      block_align = load_le16(data + body + 12);
      bits = load_le16(data + body + 14);
      if (format == kFormatExtensible) {
        if (length < 26 || available < 26) return "short format chunk";
        // The sub-format starts at offset 24, after cbSize, the valid bits and the channel mask.
        format = load_le16(data + body + 24);  // the sub-format's first two bytes
      }
      have_format = true;
    } else if (tag_is(chunk, "data")) {
      if (!have_format) return "data before the format chunk";
      bool integer = format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      bool floating = format == kFormatFloat && bits == 32;
      if (!integer && !floating) return "unsupported sample format";
      if (channels != 1 && channels != 2) return "only mono and stereo sound is supported";
      if (rate == 0 || rate > 65535) return "unsupported sample rate";
      uint32_t frame_bytes = channels * (bits / 8u);
      // A block_align smaller than one frame, including 0, is raised to the frame size, so the
      // division below never divides by zero. A larger value is kept, and the padding bytes
      // between frames are skipped.
      if (block_align < frame_bytes) block_align = static_cast<uint16_t>(frame_bytes);
      size_t bytes = length < available ? length : available;
      // A partial trailing frame is dropped. For example, 10 bytes of 16-bit stereo give 2 frames.
      size_t frames = bytes / block_align;
      sound->rate = rate;
      sound->channels = channels;
      sound->samples.resize(frames * channels);
      for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
          sound->samples[f * channels + c] = sample_at(data + body + f * block_align + c * (bits / 8u), format, bits);
      return "";
    }
    // Chunk bodies are padded to an even length, so a 5-byte chunk advances 6 bytes.
    size_t step = size_t{length} + (length & 1);
    // A chunk that runs past the end stops the search, and the function answers "no sound data".
    if (step > available) break;
    at = body + step;
  }
  return "no sound data";
}

std::string read_wav_file(const std::string& path, PcmSound* sound) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return "cannot open " + path;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  // ferror tells a read failure apart from the normal end of the file.
  bool failed = std::ferror(file);
  std::fclose(file);
  if (failed) return "cannot read " + path;
  return parse_wav(bytes.data(), bytes.size(), sound);
}

// For example, 44100 Hz stereo gives a byte rate of 176400 and a block align of 4.
std::vector<uint8_t> make_wav(const PcmSound& sound) {
  uint32_t data_bytes = static_cast<uint32_t>(sound.samples.size() * 2);
  std::vector<uint8_t> out(44 + data_bytes);
  uint8_t* h = out.data();
  std::memcpy(h, "RIFF", 4);
  zerva::store_le32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  zerva::store_le32(h + 16, 16);
  // Each 32-bit store packs two 16-bit header fields, the lower one first: format and channels
  // here, block align and bits at offset 32.
  zerva::store_le32(h + 20, kFormatPcm | sound.channels << 16);
  zerva::store_le32(h + 24, sound.rate);
  zerva::store_le32(h + 28, sound.rate * sound.channels * 2);
  zerva::store_le32(h + 32, sound.channels * 2 | 16u << 16);
  std::memcpy(h + 36, "data", 4);
  zerva::store_le32(h + 40, data_bytes);
  for (size_t i = 0; i < sound.samples.size(); ++i) {
    uint16_t v = static_cast<uint16_t>(sound.samples[i]);
    out[44 + 2 * i] = static_cast<uint8_t>(v);
    out[45 + 2 * i] = static_cast<uint8_t>(v >> 8);
  }
  return out;
}

}  // namespace zrvenc
