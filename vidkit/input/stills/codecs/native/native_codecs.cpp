/*
 * Binds the four native still formats into one StillCodecOps table. info and load open the named
 * file as a FileInput, give KIT_NO_FILE when it will not open, and hand it to the format's reader.
 * save passes the name straight to the format's saver, which opens its own file. A format missing
 * from a switch falls through to KIT_UNSUPPORTED. platform_still_codecs returns this same table,
 * so callers reach these codecs without naming the native namespace.
 */
#include "vidkit/input/stills/codecs/native/native_codecs.h"

namespace vidkit::stills::native {

namespace {

// Nothing is set up here, so preparation always reports KIT_OK.
int32_t prepare() { return KIT_OK; }

int32_t info(CodecFormat format, const char* file_name, KitImageInfo* info) {
  FileInput input(file_name);
  if (!input.is_open()) return KIT_NO_FILE;
  switch (format) {
    case CodecFormat::png: return png_info(input, info);
    case CodecFormat::jpeg: return jpeg_info(input, info);
    case CodecFormat::gif: return gif_info(input, info);
    case CodecFormat::tiff: return tiff_info(input, info);
  }
  return KIT_UNSUPPORTED;
}

int32_t load(CodecFormat format, const char* file_name, KitImage* image, KitImage* alpha) {
  FileInput input(file_name);
  if (!input.is_open()) return KIT_NO_FILE;
  switch (format) {
    case CodecFormat::png: return png_load(input, image);
    case CodecFormat::jpeg: return jpeg_load(input, image);
    case CodecFormat::gif: return gif_load(input, image);
    // Only TIFF receives the alpha target; the other formats ignore `alpha`.
    case CodecFormat::tiff: return tiff_load(input, image, alpha);
  }
  return KIT_UNSUPPORTED;
}

int32_t save(CodecFormat format, const char* file_name, const KitImage& image, const SaveOptions& options) {
  switch (format) {
    case CodecFormat::png: return png_save(file_name, image, options);
    case CodecFormat::jpeg: return jpeg_save(file_name, image, options);
    case CodecFormat::gif: return gif_save(file_name, image, options);
    case CodecFormat::tiff: return tiff_save(file_name, image, options);
  }
  return KIT_UNSUPPORTED;
}

// Aggregate order follows StillCodecOps: the description string, then prepare, info, load and
// save.
constexpr StillCodecOps kNative{"libpng, libjpeg-turbo, giflib, libtiff", prepare, info, load, save};

}  // namespace

const StillCodecOps& native_still_codecs() { return kNative; }

}  // namespace vidkit::stills::native

namespace vidkit::stills {

const StillCodecOps& platform_still_codecs() { return native::native_still_codecs(); }

}  // namespace vidkit::stills
