// The kit's PNG, JPEG, GIF and TIFF exports: argument checks, then the platform's table.
#include <algorithm>
#include <cstring>

#include "vidkit/input/stills/codecs/picture_rows.h"
#include "vidkit/input/stills/codecs/still_codecs.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

namespace {

// The info block is zeroed before the name check or any codec work. A caller that passes a
// non-null info therefore sees zeros on every failure. The codec table's prepare step runs on each
// call, and its failure code is returned unchanged.
int32_t info_of(CodecFormat format, const char* file_name, KitImageInfo* info) {
  if (!info) return KIT_BAD_IMAGE;
  std::memset(info, 0, sizeof *info);
  if (!file_name) return KIT_NO_FILE;
  const StillCodecOps& ops = still_codecs();
  if (int32_t prepared = ops.prepare(); prepared != KIT_OK) return prepared;
  return ops.info(format, file_name, info);
}

// The target image must already carry a pixel buffer. Only the TIFF alpha export passes a non-null
// alpha.
int32_t load(CodecFormat format, const char* file_name, KitImage* image, KitImage* alpha) {
  if (!image || !image->pixels) return KIT_BAD_IMAGE;
  if (!file_name) return KIT_NO_FILE;
  const StillCodecOps& ops = still_codecs();
  if (int32_t prepared = ops.prepare(); prepared != KIT_OK) return prepared;
  return ops.load(format, file_name, image, alpha);
}

// The image is checked before the file name. A bad image with a null name therefore reports the
// image fault.
int32_t save(CodecFormat format, const char* file_name, const KitImage* image, const SaveOptions& options) {
  if (int32_t checked = check_image_for_saving(image); checked != KIT_OK) return checked;
  if (!file_name) return KIT_NO_FILE;
  const StillCodecOps& ops = still_codecs();
  if (int32_t prepared = ops.prepare(); prepared != KIT_OK) return prepared;
  return ops.save(format, file_name, *image, options);
}

}  // namespace

}  // namespace vidkit::stills

using vidkit::stills::CodecFormat;
using vidkit::stills::SaveOptions;

extern "C" {

// Each export below also calls prepare itself, so this call is not needed before them.
int32_t VIDKIT_API QELVICInit(void) { return vidkit::stills::still_codecs().prepare(); }

int32_t VIDKIT_API pnginfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::info_of(CodecFormat::png, file_name, info);
}
int32_t VIDKIT_API loadpng(const char* file_name, KitImage* image) {
  return vidkit::stills::load(CodecFormat::png, file_name, image, nullptr);
}
int32_t VIDKIT_API savepng(const char* file_name, const KitImage* image, int32_t options) {
  // Only 0 and 1 are accepted; the value becomes the first SaveOptions field, and the quality
  // field stays 0.
  if (options != 0 && options != 1) return KIT_UNSUPPORTED;
  return vidkit::stills::save(CodecFormat::png, file_name, image, SaveOptions{options, 0});
}

int32_t VIDKIT_API jpeginfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::info_of(CodecFormat::jpeg, file_name, info);
}
int32_t VIDKIT_API loadjpg(const char* file_name, KitImage* image) {
  return vidkit::stills::load(CodecFormat::jpeg, file_name, image, nullptr);
}
int32_t VIDKIT_API savejpg(const char* file_name, const KitImage* image, int32_t quality) {
  // Quality is clamped rather than refused: 0 becomes 1, and 150 becomes 100.
  return vidkit::stills::save(CodecFormat::jpeg, file_name, image, SaveOptions{0, std::clamp(quality, 1, 100)});
}

int32_t VIDKIT_API gifinfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::info_of(CodecFormat::gif, file_name, info);
}
int32_t VIDKIT_API loadgif(const char* file_name, KitImage* image) {
  return vidkit::stills::load(CodecFormat::gif, file_name, image, nullptr);
}
int32_t VIDKIT_API savegif(const char* file_name, const KitImage* image) {
  // GIF takes only images of up to 8 bits. A null image falls through to the shared check inside
  // save.
  if (image && image->bits > 8) return KIT_BAD_IMAGE;
  return vidkit::stills::save(CodecFormat::gif, file_name, image, SaveOptions{});
}

int32_t VIDKIT_API tiffinfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::info_of(CodecFormat::tiff, file_name, info);
}
int32_t VIDKIT_API loadtif(const char* file_name, KitImage* image) {
  return vidkit::stills::load(CodecFormat::tiff, file_name, image, nullptr);
}
int32_t VIDKIT_API loadtifwithalpha(const char* file_name, KitImage* image, KitImage* alpha) {
  // The alpha target must be an 8-bit plane with pixels, and the main image must be 24 bits. The
  // main image's pixel check happens in load.
  if (!alpha || !alpha->pixels || alpha->bits != 8 || !image || image->bits != 24) return KIT_BAD_IMAGE;
  return vidkit::stills::load(CodecFormat::tiff, file_name, image, alpha);
}
int32_t VIDKIT_API savetif(const char* file_name, const KitImage* image, int32_t options) {
  // The same 0-or-1 rule applies as for PNG, again passed as the first SaveOptions field.
  if (options != 0 && options != 1) return KIT_UNSUPPORTED;
  return vidkit::stills::save(CodecFormat::tiff, file_name, image, SaveOptions{options, 0});
}

}  // extern "C"
