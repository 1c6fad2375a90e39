// The native back end: libpng, libjpeg-turbo, giflib and libtiff. Loaders read from any
// ByteInput, so the fuzz targets and tests can feed them from memory; savers write files.
#pragma once

#include <cstdint>

#include "vidkit/input/stills/codecs/native/byte_input.h"
#include "vidkit/input/stills/codecs/still_codecs.h"

namespace vidkit::stills::native {

int32_t png_info(ByteInput& input, KitImageInfo* info);
int32_t png_load(ByteInput& input, KitImage* image);
int32_t png_save(const char* file_name, const KitImage& image, const SaveOptions& options);

int32_t jpeg_info(ByteInput& input, KitImageInfo* info);
int32_t jpeg_load(ByteInput& input, KitImage* image);
int32_t jpeg_save(const char* file_name, const KitImage& image, const SaveOptions& options);

int32_t gif_info(ByteInput& input, KitImageInfo* info);
int32_t gif_load(ByteInput& input, KitImage* image);
int32_t gif_save(const char* file_name, const KitImage& image, const SaveOptions& options);

int32_t tiff_info(ByteInput& input, KitImageInfo* info);
// `alpha` null: the colour picture alone.
int32_t tiff_load(ByteInput& input, KitImage* image, KitImage* alpha);
int32_t tiff_save(const char* file_name, const KitImage& image, const SaveOptions& options);

const StillCodecOps& native_still_codecs();

}  // namespace vidkit::stills::native
