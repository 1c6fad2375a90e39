// PNG, JPEG, GIF and TIFF through a table of operations. Each platform fills one: natively
// libpng, libjpeg-turbo, giflib and libtiff (native/), on Windows the imaging component (win32/).
// The exports (codec_exports.cpp) call only through the table; the rules they share (which depth
// a picture is delivered at, how it is placed into the caller's image, what a truncated file
// leaves) live in picture_rows.h, so both back ends deliver the same pixels.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::stills {

enum class CodecFormat { png, jpeg, gif, tiff };

struct SaveOptions {
  int32_t option = 0;        // PNG: 0 not interlaced, 1 interlaced; TIFF: 0 uncompressed, 1 LZW
  int32_t jpeg_quality = 90; // 1 to 100, already clamped
};

struct StillCodecOps {
  const char* name;
  // Once per process; loads and saves call it themselves. KIT_OK or KIT_UNSUPPORTED.
  int32_t (*prepare)();
  int32_t (*info)(CodecFormat format, const char* file_name, KitImageInfo* info);
  // `alpha` is null except for the TIFF alpha loader.
  int32_t (*load)(CodecFormat format, const char* file_name, KitImage* image, KitImage* alpha);
  // `image` has passed check_image_for_saving.
  int32_t (*save)(CodecFormat format, const char* file_name, const KitImage& image, const SaveOptions& options);
};

// The platform's table.
const StillCodecOps& platform_still_codecs();
// The table the exports use: the platform's unless a test chose another.
const StillCodecOps& still_codecs();
void use_still_codecs(const StillCodecOps* chosen);  // null goes back to the platform's

}  // namespace vidkit::stills
