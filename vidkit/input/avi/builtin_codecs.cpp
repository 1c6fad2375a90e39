// The built-in frame decoders: uncompressed rows (1 to 32 bits), bit fields (16 and 32 bits,
// decoded to 32-bit pixels) and the two run-length codings. They compress nothing.
#include <algorithm>
#include <cstring>
#include <new>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/input/avi/frame_pixels.h"

namespace vidkit::avi {

namespace {

// Implements the built-in table of frame decoders. open_decoder checks a stored bitmap format and
// allocates a BuiltinDecoder that holds both the stored layout and the output layout. decode uses
// that state to turn one frame into bottom-up output rows, and close_decoder frees the object. The
// decoder travels as an opaque FrameDecoder pointer and is cast back on each call. Uncompressed
// frames are copied row by row, bit-field frames become 32-bit pixels, and RLE frames go through
// the shared run-length walk. Every compressor entry fails, so this table never compresses.
struct BuiltinDecoder {
  BitmapFormat stored;
  BitmapFormat output;
  uint64_t stored_row_bytes = 0;
  uint64_t output_row_bytes = 0;
  int32_t width = 0;
  int32_t height = 0;  // rows, positive
  bool top_down = false;
  bool plain_bit_fields = false;  // 32-bit fields in the order of uncompressed pixels
  BitField fields[3];
};

// RLE codings are accepted only at their own depth and only with a positive (bottom-up) height,
// because decode writes RLE rows in stored order with no flip. Any other compression value is
// refused.
bool depth_allowed(const BitmapFormat& stored) {
  switch (stored.compression) {
    case kBiRgb:
      return stored.bit_count == 1 || stored.bit_count == 4 || stored.bit_count == 8 || stored.bit_count == 16 ||
             stored.bit_count == 24 || stored.bit_count == 32;
    case kBiBitfields:
      return stored.bit_count == 16 || stored.bit_count == 32;
    case kBiRle8:
      return stored.bit_count == 8 && stored.height > 0;
    case kBiRle4:
      return stored.bit_count == 4 && stored.height > 0;
    default:
      return false;
  }
}

FrameDecoder* open_decoder(const BitmapFormat& stored, BitmapFormat* output) {
  if (!depth_allowed(stored)) return nullptr;
  // The height is widened before it is negated, so INT32_MIN cannot overflow. A negative height
  // marks top-down rows.
  int64_t height = stored.height < 0 ? -int64_t(stored.height) : stored.height;
  if (stored.width < 1 || stored.width > kMaxPictureSide || height < 1 || height > kMaxPictureSide) return nullptr;
  // Bit fields always decode to 32 bits, and every other format keeps its depth. For example,
  // width 3 at 24 bits gives ((72 + 31) / 32) × 4 = 12 bytes per row.
  uint32_t output_bits = stored.compression == kBiBitfields ? 32 : stored.bit_count;
  uint64_t output_row = dib_row_bytes(stored.width, output_bits);
  uint64_t stored_row = dib_row_bytes(stored.width, stored.bit_count);
  // Both sizes are bounded because decode needs the whole stored picture in the input and the
  // whole output picture in the caller's buffer.
  if (output_row * uint64_t(height) > kMaxPictureBytes || stored_row * uint64_t(height) > kMaxPictureBytes) return nullptr;

  auto* decoder = new (std::nothrow) BuiltinDecoder;
  if (!decoder) return nullptr;
  decoder->stored = stored;
  decoder->width = stored.width;
  decoder->height = int32_t(height);
  decoder->top_down = stored.height < 0;
  decoder->stored_row_bytes = stored_row;
  decoder->output_row_bytes = output_row;
  if (stored.compression == kBiBitfields) {
    // Masks beyond the colour table's valid entries are passed as 0.
    for (int i = 0; i < 3; ++i) decoder->fields[i] = make_bit_field(stored.colour_count > uint32_t(i) ? stored.colours[i] : 0);
    // With the 8-8-8 masks at 32 bits, the stored bytes are already blue, green, red, spare, so
    // decode copies these rows instead of converting them.
    decoder->plain_bit_fields = stored.bit_count == 32 && stored.colour_count >= 3 && stored.colours[0] == 0xFF0000 &&
                                stored.colours[1] == 0xFF00 && stored.colours[2] == 0xFF;
  }
  BitmapFormat& out = decoder->output;
  out = BitmapFormat{};
  out.width = stored.width;
  out.height = int32_t(height);
  out.planes = 1;
  out.bit_count = uint16_t(output_bits);
  out.compression = kBiRgb;
  out.size_image = uint32_t(output_row * uint64_t(height));
  // Only depths of 8 and below carry a palette, and it is cut to 2^bits entries, so 4 bits keeps
  // at most 16.
  if (output_bits <= 8) {
    out.colour_count = std::min<uint32_t>(stored.colour_count, 1u << output_bits);
    std::memcpy(out.colours, stored.colours, out.colour_count * sizeof(uint32_t));
    out.colours_used = out.colour_count;
  }
  *output = out;
  return reinterpret_cast<FrameDecoder*>(decoder);
}

bool decode(FrameDecoder* handle, const uint8_t* data, size_t size, bool key_frame, const uint32_t*, uint32_t,
            uint8_t* pixels, size_t pixels_size) {
  auto* decoder = reinterpret_cast<BuiltinDecoder*>(handle);
  if (!decoder || !pixels) return false;
  uint64_t picture_bytes = decoder->output_row_bytes * uint64_t(decoder->height);
  if (pixels_size < picture_bytes) return false;
  const int32_t height = decoder->height;
  switch (decoder->stored.compression) {
    case kBiRle8:
    case kBiRle4:
      // RLE writes only the pixels its codes reach. A key frame therefore starts from a zeroed
      // picture, while a delta frame draws over the previous picture that the caller left in
      // place.
      if (key_frame) std::memset(pixels, 0, picture_bytes);
      // A missing payload counts as success only when it is empty, which leaves the picture as it
      // is (blank after a key-frame clear).
      if (!data) return size == 0;
      if (decoder->stored.compression == kBiRle8)
        decode_rle8(data, size, pixels, decoder->width, height, decoder->output_row_bytes);
      else
        decode_rle4(data, size, pixels, decoder->width, height, decoder->output_row_bytes);
      return true;
    default:
      break;
  }
  // Uncompressed rows: the whole picture must be there.
  if (!data || size < decoder->stored_row_bytes * uint64_t(height)) return false;
  for (int32_t y = 0; y < height; ++y) {
    // The output is always bottom-up, so for top-down data output row y reads stored row
    // height-1-y. With height 4, row 0 takes stored row 3.
    const uint8_t* source = data + decoder->stored_row_bytes * uint64_t(decoder->top_down ? height - 1 - y : y);
    uint8_t* destination = pixels + decoder->output_row_bytes * uint64_t(y);
    // Uncompressed depths and plain 32-bit fields have equal stored and output row sizes, so
    // copying the row is enough.
    if (decoder->stored.compression == kBiBitfields && !decoder->plain_bit_fields)
      convert_bit_fields_row(source, decoder->stored.bit_count, decoder->fields, destination, decoder->width);
    else
      std::memcpy(destination, source, decoder->output_row_bytes);
  }
  return true;
}

void close_decoder(FrameDecoder* decoder) { delete reinterpret_cast<BuiltinDecoder*>(decoder); }

ChoiceResult choose_compressor(void*, CompressorChoice*) { return ChoiceResult::kFailed; }
FrameCompressor* open_compressor(const CompressorChoice&, const BitmapFormat&, BitmapFormat*) { return nullptr; }
bool compress(FrameCompressor*, const uint8_t*, bool, const uint8_t**, size_t*, bool*) { return false; }
void close_compressor(FrameCompressor*) {}

// Aggregate initialisation fills members by position, so this order must match the member order of
// FrameCodecOps.
const FrameCodecOps kBuiltinCodecs = {open_decoder,      decode,          close_decoder, choose_compressor,
                                      open_compressor,   compress,        close_compressor};

}  // namespace

const FrameCodecOps& builtin_frame_codecs() { return kBuiltinCodecs; }

}  // namespace vidkit::avi
