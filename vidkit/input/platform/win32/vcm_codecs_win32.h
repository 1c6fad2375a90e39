// The VCM back end of the frame-codec table: installed codecs for decoding and compressing, and
// the compressor dialog. The table in vcm_codecs_win32.cpp puts the built-in decoders first.
//
// Callers run these under their crash guard, which leaves a crashed call by a jump that skips
// destructors: the calls that reach a codec hold no objects with destructors.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vidkit/input/avi/frame_codecs.h"

namespace vidkit::avi::vcm {

struct VcmDecoder;
VcmDecoder* open_decoder(const BitmapFormat& stored, BitmapFormat* output);
bool decode(VcmDecoder* decoder, const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
            uint32_t colour_count, uint8_t* pixels, size_t pixels_size);
void close_decoder(VcmDecoder* decoder);

ChoiceResult choose_compressor(void* owner_window, CompressorChoice* choice);

struct VcmCompressor;
VcmCompressor* open_compressor(const CompressorChoice& choice, const BitmapFormat& input, BitmapFormat* stored);
bool compress(VcmCompressor* compressor, const uint8_t* pixels, bool want_key_frame, const uint8_t** out,
              size_t* out_size, bool* key_frame);
void close_compressor(VcmCompressor* compressor);

}  // namespace vidkit::avi::vcm
