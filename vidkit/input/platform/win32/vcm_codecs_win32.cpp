// The Windows frame-codec table: the built-in decoders take every format they know, VCM's
// installed codecs the rest; compressors and the compressor dialog are VCM's.
#include <new>

#include "vidkit/input/avi/frame_codecs.h"
#include "vidkit/input/platform/win32/vcm_codecs_win32.h"

namespace vidkit::avi {

namespace {

// What the table's decoder handle points at: one of the two decoders.
struct PlatformDecoder {
  // open_decoder sets vcm only when builtin stayed null, so an opened decoder has exactly one of
  // the two set.
  FrameDecoder* builtin = nullptr;
  vcm::VcmDecoder* vcm = nullptr;
};

// Handles from this table are opaque: a FrameDecoder* it hands out is really a PlatformDecoder*,
// so decode and close_decoder must only get handles from this table's open_decoder.
PlatformDecoder* from_handle(FrameDecoder* decoder) { return reinterpret_cast<PlatformDecoder*>(decoder); }

FrameDecoder* open_decoder(const BitmapFormat& stored, BitmapFormat* output) {
  // Allocation failure comes back as a null handle, the same as a format nobody takes, instead of
  // an exception.
  auto* decoder = new (std::nothrow) PlatformDecoder;
  if (!decoder) return nullptr;
  decoder->builtin = builtin_frame_codecs().open_decoder(stored, output);
  // VCM is asked only when the built-in decoders refuse the format; output is filled by whichever
  // back end opened.
  if (!decoder->builtin) decoder->vcm = vcm::open_decoder(stored, output);
  // Neither back end took the format, so the wrapper is freed and the caller sees null.
  if (!decoder->builtin && !decoder->vcm) {
    delete decoder;
    return nullptr;
  }
  return reinterpret_cast<FrameDecoder*>(decoder);
}

bool decode(FrameDecoder* handle, const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
            uint32_t colour_count, uint8_t* pixels, size_t pixels_size) {
  PlatformDecoder* decoder = from_handle(handle);
  // Dispatch by the back end that opened; builtin is non-null only when it succeeded.
  if (decoder->builtin)
    return builtin_frame_codecs().decode(decoder->builtin, data, size, key_frame, colours, colour_count, pixels,
                                         pixels_size);
  return vcm::decode(decoder->vcm, data, size, key_frame, colours, colour_count, pixels, pixels_size);
}

void close_decoder(FrameDecoder* handle) {
  PlatformDecoder* decoder = from_handle(handle);
  if (!decoder) return;
  if (decoder->builtin) builtin_frame_codecs().close_decoder(decoder->builtin);
  // Reached with a null vcm when the built-in decoder was used; vcm::close_decoder returns at once
  // on null.
  vcm::close_decoder(decoder->vcm);
  delete decoder;
}

// Compressors need no wrapper: the VCM handle is cast straight through, and a null one
// (uncompressed, or a codec that refused) stays null.
FrameCompressor* open_compressor(const CompressorChoice& choice, const BitmapFormat& input, BitmapFormat* stored) {
  return reinterpret_cast<FrameCompressor*>(vcm::open_compressor(choice, input, stored));
}

bool compress(FrameCompressor* compressor, const uint8_t* pixels, bool want_key_frame, const uint8_t** out,
              size_t* out_size, bool* key_frame) {
  return vcm::compress(reinterpret_cast<vcm::VcmCompressor*>(compressor), pixels, want_key_frame, out, out_size,
                       key_frame);
}

void close_compressor(FrameCompressor* compressor) {
  vcm::close_compressor(reinterpret_cast<vcm::VcmCompressor*>(compressor));
}

constexpr FrameCodecOps kPlatformCodecs = {
    open_decoder, decode, close_decoder, vcm::choose_compressor, open_compressor, compress, close_compressor,
};

}  // namespace

// The table is a constant with static storage, so the returned reference stays valid for the whole
// process.
const FrameCodecOps& platform_frame_codecs() { return kPlatformCodecs; }

}  // namespace vidkit::avi
