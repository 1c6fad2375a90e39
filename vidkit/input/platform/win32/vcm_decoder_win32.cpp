// Decoding through an installed codec: ICLocate finds one for the stored format, the output is
// the codec's natural format (ICDecompressGetFormat) when that is a plain bottom-up bitmap, and
// every frame goes through ICDecompress.
#include <windows.h>
#include <vfw.h>

#include <cstring>
#include <new>
#include <vector>

#include "vidkit/input/platform/win32/vcm_codecs_win32.h"
#include "vidkit/input/platform/win32/vcm_formats_win32.h"

namespace vidkit::avi::vcm {

namespace {

constexpr int32_t kMaxSide = 32768;
constexpr uint64_t kMaxPicture = uint64_t{1} << 31;
// A format with a header and a full colour table is about 1 KB; a codec asking for more than
// this is not describing a bitmap.
constexpr LONG kMaxFormatBytes = 64 * 1024;

// The codec's own output format, or null when it has none usable.
bool natural_output(HIC codec, VcmFormat* input, BitmapFormat* output) {
  LONG size = ICDecompressGetFormatSize(codec, input->info());
  if (size < LONG(sizeof(BITMAPINFOHEADER)) || size > kMaxFormatBytes) return false;
  std::vector<uint8_t> bytes(size_t(size) + sizeof(VcmFormat), 0);
  if (ICDecompressGetFormat(codec, input->info(), bytes.data()) != ICERR_OK) return false;
  return from_vcm_format(bytes.data(), size_t(size), output) && is_plain_output(*output);
}

// When the natural format is not a plain bottom-up bitmap: 24 or 32 bits, if the codec takes it.
bool rgb_output(HIC codec, VcmFormat* input, const BitmapFormat& stored, BitmapFormat* output) {
  for (uint16_t bits : {uint16_t{24}, uint16_t{32}}) {
    BitmapFormat candidate;
    candidate.width = stored.width;
    candidate.height = stored.height < 0 ? -stored.height : stored.height;
    candidate.bit_count = bits;
    candidate.size_image = uint32_t(picture_bytes(candidate));
    VcmFormat vcm;
    to_vcm_format(candidate, &vcm);
    if (ICDecompressQuery(codec, input->info(), vcm.info()) == ICERR_OK) {
      *output = candidate;
      return true;
    }
  }
  return false;
}

}  // namespace

struct VcmDecoder {
  HIC codec = nullptr;
  VcmFormat input{};   // the stored format, with the colour table of the latest palette change
  VcmFormat output{};
  uint64_t output_bytes = 0;
  bool begun = false;
  bool output_colours_are_stored = false;  // 8-bit output that keeps the stored colours
};

namespace {

bool begin(VcmDecoder* decoder) {
  if (decoder->begun) ICDecompressEnd(decoder->codec);
  decoder->begun = ICDecompressBegin(decoder->codec, decoder->input.info(), decoder->output.info()) == ICERR_OK;
  return decoder->begun;
}

}  // namespace

VcmDecoder* open_decoder(const BitmapFormat& stored, BitmapFormat* output) {
  if (stored.width <= 0 || stored.width > kMaxSide || stored.height == 0 || stored.height > kMaxSide ||
      stored.height < -kMaxSide)
    return nullptr;
  auto* decoder = new (std::nothrow) VcmDecoder;
  if (!decoder) return nullptr;
  to_vcm_format(stored, &decoder->input);
  // By the format's own fourcc first, then any installed codec that takes the format.
  decoder->codec = ICLocate(ICTYPE_VIDEO, stored.compression, decoder->input.info_header(), nullptr, ICMODE_DECOMPRESS);
  if (!decoder->codec)
    decoder->codec = ICLocate(ICTYPE_VIDEO, 0, decoder->input.info_header(), nullptr, ICMODE_DECOMPRESS);
  BitmapFormat natural;
  bool usable = decoder->codec && (natural_output(decoder->codec, &decoder->input, &natural) ||
                                   rgb_output(decoder->codec, &decoder->input, stored, &natural));
  if (usable) {
    if (natural.bit_count <= 8 && natural.compression == kBiRgb && natural.colour_count == 0) {
      // The codec keeps the stored colours: the output carries the stored table.
      std::memcpy(natural.colours, stored.colours, sizeof natural.colours);
      natural.colour_count = stored.colour_count;
      natural.colours_used = stored.colour_count;
      decoder->output_colours_are_stored = true;
    }
    natural.size_image = uint32_t(picture_bytes(natural));
    decoder->output_bytes = picture_bytes(natural);
    usable = natural.width <= kMaxSide && natural.height <= kMaxSide && decoder->output_bytes < kMaxPicture;
  }
  if (usable) {
    to_vcm_format(natural, &decoder->output);
    usable = begin(decoder);
  }
  if (!usable) {
    close_decoder(decoder);
    return nullptr;
  }
  *output = natural;
  return decoder;
}

bool decode(VcmDecoder* decoder, const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
            uint32_t colour_count, uint8_t* pixels, size_t pixels_size) {
  if (pixels_size < decoder->output_bytes || size > 0xFFFFFFFFu) return false;
  if (colours && decoder->input.header.biBitCount <= 8) {
    uint32_t count = colour_count > 256 ? 256 : colour_count;
    BITMAPINFOHEADER& header = decoder->input.header;
    if (count != header.biClrUsed || std::memcmp(decoder->input.entries, colours, count * 4) != 0) {
      // A palette change: the codec starts again from the new stored format, since codecs may
      // take the colours in once at the start.
      if (decoder->begun) ICDecompressEnd(decoder->codec);
      std::memcpy(decoder->input.entries, colours, count * 4);
      header.biClrUsed = count;
      if (decoder->output_colours_are_stored) {
        std::memcpy(decoder->output.entries, colours, count * 4);
        decoder->output.header.biClrUsed = count;
      }
      decoder->begun = false;
    }
  }
  if (!decoder->begun && !begin(decoder)) return false;
  // An empty chunk is a dropped frame: the picture stays.
  if (size == 0) return true;
  decoder->input.header.biSizeImage = DWORD(size);
  DWORD flags = key_frame ? 0 : ICDECOMPRESS_NOTKEYFRAME;
  DWORD result = ICDecompress(decoder->codec, flags, decoder->input.info_header(), const_cast<uint8_t*>(data),
                              decoder->output.info_header(), pixels);
  return LONG(result) == ICERR_OK;
}

void close_decoder(VcmDecoder* decoder) {
  if (!decoder) return;
  if (decoder->begun) ICDecompressEnd(decoder->codec);
  if (decoder->codec) ICClose(decoder->codec);
  delete decoder;
}

}  // namespace vidkit::avi::vcm
