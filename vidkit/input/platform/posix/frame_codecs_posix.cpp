// The native frame-codec table: the built-in decoders and nothing else. There are no compressors
// and no dialog, so only the uncompressed preset can be written.
#include "vidkit/input/avi/frame_codecs.h"

namespace vidkit::avi {

namespace {

FrameDecoder* open_decoder(const BitmapFormat& stored, BitmapFormat* output) {
  return builtin_frame_codecs().open_decoder(stored, output);
}

bool decode(FrameDecoder* decoder, const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
            uint32_t colour_count, uint8_t* pixels, size_t pixels_size) {
  return builtin_frame_codecs().decode(decoder, data, size, key_frame, colours, colour_count, pixels, pixels_size);
}

void close_decoder(FrameDecoder* decoder) { builtin_frame_codecs().close_decoder(decoder); }

ChoiceResult choose_compressor(void*, CompressorChoice*) { return ChoiceResult::kFailed; }

FrameCompressor* open_compressor(const CompressorChoice&, const BitmapFormat&, BitmapFormat*) { return nullptr; }

bool compress(FrameCompressor*, const uint8_t*, bool, const uint8_t**, size_t*, bool*) { return false; }

void close_compressor(FrameCompressor*) {}

constexpr FrameCodecOps kPlatformCodecs = {
    open_decoder, decode, close_decoder, choose_compressor, open_compressor, compress, close_compressor,
};

}  // namespace

const FrameCodecOps& platform_frame_codecs() { return kPlatformCodecs; }

}  // namespace vidkit::avi
