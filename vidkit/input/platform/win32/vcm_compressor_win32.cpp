// Compressing through an installed codec: ICCompressQuery against the real frame format before
// the first frame decides whether the codec can take these frames at all (Wine's Video 1 and
// Cinepak open for compression and then refuse every frame), then one ICSeqCompressFrame per
// frame between ICSeqCompressFrameStart and ICSeqCompressFrameEnd.
#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <new>
#include <vector>

#include "vidkit/input/platform/win32/vcm_codecs_win32.h"
#include "vidkit/input/platform/win32/vcm_formats_win32.h"

namespace vidkit::avi::vcm {

namespace {

constexpr DWORD kMaxFormatBytes = 64 * 1024;

// The format the codec stores these frames in; 8-bit formats without their own colour table
// keep the frames' colours.
bool stored_format(HIC codec, VcmFormat* input, const BitmapFormat& frames, BitmapFormat* stored) {
  DWORD size = ICCompressGetFormatSize(codec, input->info());
  if (size < sizeof(BITMAPINFOHEADER) || size > kMaxFormatBytes) return false;
  std::vector<uint8_t> bytes(size, 0);
  if (ICCompressGetFormat(codec, input->info(), bytes.data()) != ICERR_OK) return false;
  if (!from_vcm_format(bytes.data(), size, stored)) return false;
  if (stored->bit_count <= 8 && stored->colour_count == 0 && frames.bit_count <= 8) {
    std::memcpy(stored->colours, frames.colours, sizeof stored->colours);
    stored->colour_count = frames.colour_count;
    stored->colours_used = frames.colour_count;
  }
  return true;
}

}  // namespace

struct VcmCompressor {
  COMPVARS vars{};
  VcmFormat input{};
  bool started = false;
  uint32_t frames_in_sequence = 0;
};

VcmCompressor* open_compressor(const CompressorChoice& choice, const BitmapFormat& input, BitmapFormat* stored) {
  if (choice.handler == 0) return nullptr;  // uncompressed: frames are stored as they come
  HIC codec = ICOpen(ICTYPE_VIDEO, choice.handler, ICMODE_COMPRESS);
  if (!codec) return nullptr;
  auto* compressor = new (std::nothrow) VcmCompressor;
  if (!compressor) {
    ICClose(codec);
    return nullptr;
  }
  compressor->vars.cbSize = sizeof(COMPVARS);
  compressor->vars.dwFlags = ICMF_COMPVARS_VALID;
  compressor->vars.hic = codec;
  compressor->vars.fccType = ICTYPE_VIDEO;
  compressor->vars.fccHandler = choice.handler;
  compressor->vars.lQ = choice.quality < 0 ? ICQUALITY_DEFAULT : (choice.quality > 10000 ? 10000 : choice.quality);
  compressor->vars.lKey = choice.key_frame_interval > 0 ? choice.key_frame_interval : 0;
  to_vcm_format(input, &compressor->input);
  compressor->input.header.biSizeImage = DWORD(picture_bytes(input));

  BitmapFormat result;
  bool usable = ICCompressQuery(codec, compressor->input.info(), nullptr) == ICERR_OK &&
                stored_format(codec, &compressor->input, input, &result);
  if (usable) usable = compressor->started = ICSeqCompressFrameStart(&compressor->vars, compressor->input.info());
  if (!usable) {
    close_compressor(compressor);
    return nullptr;
  }
  *stored = result;
  return compressor;
}

bool compress(VcmCompressor* compressor, const uint8_t* pixels, bool want_key_frame, const uint8_t** out,
              size_t* out_size, bool* key_frame) {
  // The first frame of a sequence is a key frame: a key frame the codec would not make on its
  // own schedule starts a new sequence.
  if (want_key_frame && compressor->frames_in_sequence > 0) {
    if (compressor->started) ICSeqCompressFrameEnd(&compressor->vars);
    compressor->started = ICSeqCompressFrameStart(&compressor->vars, compressor->input.info());
    compressor->frames_in_sequence = 0;
  }
  if (!compressor->started) return false;
  WINBOOL codec_key = FALSE;
  LONG size = 0;  // no size limit: the quality decides
  void* data = ICSeqCompressFrame(&compressor->vars, 0, const_cast<uint8_t*>(pixels), &codec_key, &size);
  if (!data || size < 0) return false;
  *out = static_cast<const uint8_t*>(data);
  *out_size = size_t(size);
  // Codecs do not always say so (Wine's never does for the first frame).
  *key_frame = codec_key || compressor->frames_in_sequence == 0;
  ++compressor->frames_in_sequence;
  return true;
}

void close_compressor(VcmCompressor* compressor) {
  if (!compressor) return;
  if (compressor->started) ICSeqCompressFrameEnd(&compressor->vars);
  ICCompressorFree(&compressor->vars);  // closes the codec
  delete compressor;
}

}  // namespace vidkit::avi::vcm
