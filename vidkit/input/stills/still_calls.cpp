/*
 * Routes the kit's named-file calls to the BMP, PCX and TGA readers and writers. Information calls
 * read only a file's start and end into GlimpseBytes. Loads read the whole file into a ByteBuffer
 * that the loader decodes from. Saves write through a FileSink whose finish closes the file and
 * erases it on failure. Image arguments are checked before any file is opened.
 */
#include "vidkit/input/stills/still_calls.h"

#include "vidkit/input/stills/bmp_reader.h"
#include "vidkit/input/stills/bmp_writer.h"
#include "vidkit/input/stills/image_sink.h"
#include "vidkit/input/stills/pcx_reader.h"
#include "vidkit/input/stills/pcx_writer.h"
#include "vidkit/input/stills/still_files.h"
#include "vidkit/input/stills/tga_reader.h"
#include "vidkit/input/stills/tga_writer.h"

namespace vidkit::stills {

int32_t still_info(const FileOps& ops, StillFormat format, const char* name, KitImageInfo* info) {
  // A null record is refused before the file is opened.
  if (!info) return KIT_BAD_IMAGE;
  GlimpseBytes bytes;
  int32_t result = read_glimpse(ops, name, &bytes);
  if (result != KIT_OK) return result;
  switch (format) {
    case StillFormat::kBmp: return bmp_info(bytes.glimpse, info);
    case StillFormat::kPcx: return pcx_info(bytes.glimpse, info);
    case StillFormat::kTga: return tga_info(bytes.glimpse, info);
  }
  // Reached only for a format value outside the three enumerators.
  return KIT_UNSUPPORTED;
}

int32_t still_load(const FileOps& ops, StillFormat format, const char* name, KitImage* image, KitImage* alpha) {
  // alpha is checked here even though only TGA receives it.
  if (!image_is_usable(image) || (alpha && !image_is_usable(alpha))) return KIT_BAD_IMAGE;
  ByteBuffer bytes;
  // The loaders decode from this buffer's view, so the buffer stays alive as a local until they
  // have returned.
  int32_t result = read_whole_file(ops, name, &bytes);
  if (result != KIT_OK) return result;
  switch (format) {
    case StillFormat::kBmp: return bmp_load(bytes.view(), image);
    case StillFormat::kPcx: return pcx_load(bytes.view(), image);
    case StillFormat::kTga: return tga_load(bytes.view(), image, alpha);
  }
  return KIT_UNSUPPORTED;
}

int32_t still_save(const FileOps& ops, StillFormat format, const char* name, const KitImage* image, int32_t option) {
  if (!image_is_usable(image)) return KIT_BAD_IMAGE;
  // Refusals that need no file come first, so that nothing is created for them.
  const int32_t bits = image->bits;
  if ((format == StillFormat::kBmp && bits != 8 && bits != 24) || (format == StillFormat::kPcx && bits != 8) ||
      (format == StillFormat::kTga && bits != 24))
    return KIT_BAD_IMAGE;
  FileSink sink(ops);
  int32_t result = sink.create(name);
  if (result != KIT_OK) return result;
  switch (format) {
    case StillFormat::kBmp: result = bmp_save(*image, sink); break;
    case StillFormat::kPcx: result = pcx_save(*image, sink); break;
    case StillFormat::kTga: result = tga_save(*image, option, sink); break;
  }
  // Even a failed save passes through finish, which then erases the file it created.
  return sink.finish(result);
}

}  // namespace vidkit::stills
