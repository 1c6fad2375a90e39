// Stands in for the built-in decoders until the AVI container's folder provides them: a table
// that takes no format.
#include "vidkit/input/avi/frame_codecs.h"

namespace vidkit::avi {

namespace {

FrameDecoder* open_decoder(const BitmapFormat&, BitmapFormat*) { return nullptr; }
bool decode(FrameDecoder*, const uint8_t*, size_t, bool, const uint32_t*, uint32_t, uint8_t*, size_t) { return false; }
void close_decoder(FrameDecoder*) {}
ChoiceResult choose_compressor(void*, CompressorChoice*) { return ChoiceResult::kFailed; }
FrameCompressor* open_compressor(const CompressorChoice&, const BitmapFormat&, BitmapFormat*) { return nullptr; }
bool compress(FrameCompressor*, const uint8_t*, bool, const uint8_t**, size_t*, bool*) { return false; }
void close_compressor(FrameCompressor*) {}

constexpr FrameCodecOps kNoCodecs = {open_decoder,    decode,   close_decoder,   choose_compressor,
                                     open_compressor, compress, close_compressor};

}  // namespace

const FrameCodecOps& builtin_frame_codecs() { return kNoCodecs; }

}  // namespace vidkit::avi
