// The frame codecs under the AVI layer, as a table of operations. The built-in decoders
// (uncompressed, bit fields, RLE8, RLE4) serve every platform; the platform's table (VCM on
// Windows) adds the installed codecs, the compressors and the compressor dialog. Natively the
// platform's table has no codecs: opening a decoder for another handler fails, and only the
// uncompressed preset is accepted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vidkit::avi {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3;

// A 40-byte bitmap information header followed by its colour table or bit masks, as a stream's
// 'strf' chunk and a packed bitmap carry it. `colours` holds the colour table (blue, green, red,
// 0), or the three masks first for bit fields; `colour_count` says how many entries are valid.
struct BitmapFormat {
  int32_t width = 0;
  int32_t height = 0;  // positive: rows bottom-up
  uint16_t planes = 1;
  uint16_t bit_count = 0;
  uint32_t compression = kBiRgb;  // kBi... or the codec's fourcc
  uint32_t size_image = 0;
  int32_t x_pels_per_meter = 0;
  int32_t y_pels_per_meter = 0;
  uint32_t colours_used = 0;
  uint32_t colours_important = 0;
  uint32_t colours[256] = {};
  uint32_t colour_count = 0;
};

// Bytes of one uncompressed row: ((bits x width + 31) / 32) x 4.
constexpr uint64_t dib_row_bytes(int32_t width, uint32_t bits) {
  return ((uint64_t(bits) * uint64_t(width < 0 ? -int64_t(width) : width) + 31) / 32) * 4;
}

// A compressor chosen in the dialog or given as a preset; handler 0 is "uncompressed".
struct CompressorChoice {
  uint32_t handler = 0;           // fourcc
  int32_t quality = -1;           // 0 to 10000; -1 the codec's default
  int32_t key_frame_interval = 0; // 0: only the first frame is a key frame
};

enum class ChoiceResult { kChosen, kCancelled, kFailed };

struct FrameDecoder;     // one per open video stream, owned by the table that opened it
struct FrameCompressor;  // one per written video stream

struct FrameCodecOps {
  // A decoder for frames stored in `stored` format, or null when no codec takes them. It fills
  // `output` with the format it decodes to (uncompressed, bottom-up, with the colour table for 8
  // bits and below).
  FrameDecoder* (*open_decoder)(const BitmapFormat& stored, BitmapFormat* output);
  // Decodes one stored frame into `pixels` (rows of the output format, `pixels_size` bytes). A
  // delta frame builds on what `pixels` holds: the caller keeps the previous picture there.
  // `colours` replaces the stored format's colour table first (palette changes), when not null.
  bool (*decode)(FrameDecoder* decoder, const uint8_t* data, size_t size, bool key_frame,
                 const uint32_t* colours, uint32_t colour_count, uint8_t* pixels, size_t pixels_size);
  void (*close_decoder)(FrameDecoder* decoder);

  // The compressor dialog (owner: a window handle or null); false when the platform has none.
  ChoiceResult (*choose_compressor)(void* owner_window, CompressorChoice* choice);
  // A compressor for frames of `input` format, or null when the codec cannot compress them (the
  // writer then stores frames uncompressed with its warning). `stored` receives the format the
  // stream records.
  FrameCompressor* (*open_compressor)(const CompressorChoice& choice, const BitmapFormat& input,
                                      BitmapFormat* stored);
  // Compresses one frame; *out and *out_size stay valid until the next call. *key_frame is set
  // when the codec made a key frame; the writer marks its own key frames besides.
  bool (*compress)(FrameCompressor* compressor, const uint8_t* pixels, bool want_key_frame,
                   const uint8_t** out, size_t* out_size, bool* key_frame);
  void (*close_compressor)(FrameCompressor* compressor);
};

// The built-in decoders alone (every platform).
const FrameCodecOps& builtin_frame_codecs();
// The platform's table: the built-in decoders first, then the platform's codecs.
const FrameCodecOps& platform_frame_codecs();

}  // namespace vidkit::avi
