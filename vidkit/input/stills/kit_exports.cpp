// The still-image kit's exports: each forwards to the portable kit with this build's table of
// file operations.
#include "vidkit/input/stills/conversions.h"
#include "vidkit/input/stills/kit_image.h"
#include "vidkit/input/stills/still_calls.h"
#include "vidkit/vidkit.h"

using vidkit::platform_file_ops;
using vidkit::stills::StillFormat;

// Forwards to allocate_kit_image, which leaves the record zeroed whenever it fails.
int32_t VIDKIT_API allocimage(KitImage* image, int32_t width, int32_t height, int32_t bits) {
  return vidkit::stills::allocate_kit_image(image, width, height, bits);
}

void VIDKIT_API freeimage(KitImage* image) { vidkit::stills::free_kit_image(image); }

// The info and load entries pass this build's file operations and the format; the shared code does
// the rest.
int32_t VIDKIT_API bmpinfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::still_info(platform_file_ops(), StillFormat::kBmp, file_name, info);
}

int32_t VIDKIT_API loadbmp(const char* file_name, KitImage* image) {
  // A null alpha image: loaders deliver colour only.
  return vidkit::stills::still_load(platform_file_ops(), StillFormat::kBmp, file_name, image, nullptr);
}

int32_t VIDKIT_API savebmp(const char* file_name, const KitImage* image) {
  // BMP and PCX saves pass option 0; only savetga passes the caller's option through.
  return vidkit::stills::still_save(platform_file_ops(), StillFormat::kBmp, file_name, image, 0);
}

int32_t VIDKIT_API pcxinfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::still_info(platform_file_ops(), StillFormat::kPcx, file_name, info);
}

int32_t VIDKIT_API loadpcx(const char* file_name, KitImage* image) {
  return vidkit::stills::still_load(platform_file_ops(), StillFormat::kPcx, file_name, image, nullptr);
}

int32_t VIDKIT_API savepcx(const char* file_name, const KitImage* image) {
  return vidkit::stills::still_save(platform_file_ops(), StillFormat::kPcx, file_name, image, 0);
}

int32_t VIDKIT_API tgainfo(const char* file_name, KitImageInfo* info) {
  return vidkit::stills::still_info(platform_file_ops(), StillFormat::kTga, file_name, info);
}

int32_t VIDKIT_API loadtga(const char* file_name, KitImage* image) {
  return vidkit::stills::still_load(platform_file_ops(), StillFormat::kTga, file_name, image, nullptr);
}

int32_t VIDKIT_API loadtgawithalpha(const char* file_name, KitImage* image, KitImage* alpha) {
  // Unlike loadtga, an alpha image is required; a null one is rejected before the file is opened.
  if (!alpha) return KIT_BAD_IMAGE;
  return vidkit::stills::still_load(platform_file_ops(), StillFormat::kTga, file_name, image, alpha);
}

int32_t VIDKIT_API savetga(const char* file_name, const KitImage* image, int32_t option) {
  return vidkit::stills::still_save(platform_file_ops(), StillFormat::kTga, file_name, image, option);
}

int32_t VIDKIT_API convertpaltorgb(const KitImage* source, KitImage* destination) {
  // The conversions take the source by reference, so a null source is rejected here; a null
  // destination fails image_is_usable inside them.
  if (!source) return KIT_BAD_IMAGE;
  return vidkit::stills::convert_palette_to_rgb(*source, destination);
}

int32_t VIDKIT_API convertrgbtopal(int32_t colors, const KitImage* source, KitImage* destination) {
  if (!source) return KIT_BAD_IMAGE;
  return vidkit::stills::convert_rgb_to_palette(colors, *source, destination);
}
