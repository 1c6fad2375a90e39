// GIF through giflib: the first picture on a canvas of the logical screen, filled with the
// background index where the picture does not cover it; transparency is not applied (indices
// are kept). The information call counts the image descriptors of the whole file.
#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vidkit/input/stills/codecs/native/native_codecs.h"
#include "vidkit/input/stills/codecs/picture_rows.h"

namespace vidkit::stills::native {

namespace {

// This is giflib's read callback: the ByteInput given to DGifOpen comes back as UserData.
int read_bytes(GifFileType* gif, GifByteType* data, int count) {
  return int(static_cast<ByteInput*>(gif->UserData)->read(data, size_t(count)));
}

// Owns the decoder handle. When gif is null, error holds giflib's open error code.
struct GifReader {
  GifFileType* gif = nullptr;
  int error = 0;
  explicit GifReader(ByteInput& input) { gif = DGifOpen(&input, read_bytes, &error); }
  ~GifReader() {
    if (gif) DGifCloseFile(gif, nullptr);
  }
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;
};

// The canvas and palette of the first picture, from its image descriptor.
void describe(const GifFileType* gif, PictureShape* shape) {
  const GifImageDesc& picture = gif->Image;
  // A zero logical screen size falls back to the picture's own size.
  shape->width = gif->SWidth > 0 ? gif->SWidth : picture.Width;
  shape->height = gif->SHeight > 0 ? gif->SHeight : picture.Height;
  shape->model = SampleModel::index;
  shape->samples = 1;
  shape->bits = 8;
  const ColorMapObject* map = picture.ColorMap ? picture.ColorMap : gif->SColorMap;
  if (!map) {
    set_grey_palette(*shape, false);  // a file without colour tables: the decoder's choice
    return;
  }
  // ColorCount is clamped to the range 1 to 256, and each entry is stored blue, green, red.
  shape->colors = std::clamp(map->ColorCount, 1, 256);
  for (int i = 0; i < shape->colors; ++i) {
    shape->palette[i][0] = map->Colors[i].Blue;
    shape->palette[i][1] = map->Colors[i].Green;
    shape->palette[i][2] = map->Colors[i].Red;
  }
}

// Moves to the first image descriptor, passing over extensions. False when there is none.
bool find_picture(GifFileType* gif) {
  GifRecordType record;
  do {
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return false;
    if (record == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
      // Every sub-block of the extension is read and dropped until giflib hands back a null block.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
      }
    } else if (record == IMAGE_DESC_RECORD_TYPE) {
      // The first image descriptor ends the search; its pixel data is left unread for the caller.
      return DGifGetImageDesc(gif) != GIF_ERROR;
    }
  } while (record != TERMINATE_RECORD_TYPE);
  return false;
}

// Passes over the pixel data of the current picture without decoding it.
bool skip_picture(GifFileType* gif) {
  int code_size;
  GifByteType* block;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block) {
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

int32_t open_first(GifReader& reader, PictureShape* shape) {
  // giflib's not-a-GIF error becomes KIT_NOT_THIS_FORMAT, and any other failure to open is a read
  // error.
  if (!reader.gif) return reader.error == D_GIF_ERR_NOT_GIF_FILE ? KIT_NOT_THIS_FORMAT : KIT_READ_ERROR;
  if (!find_picture(reader.gif)) return KIT_READ_ERROR;
  describe(reader.gif, shape);
  return check_shape(*shape);
}

int write_bytes(GifFileType* gif, const GifByteType* data, int count) {
  return int(std::fwrite(data, 1, size_t(count), static_cast<std::FILE*>(gif->UserData)));
}

}  // namespace

int32_t gif_info(ByteInput& input, KitImageInfo* info) {
  GifReader reader(input);
  PictureShape shape;
  if (int32_t opened = open_first(reader, &shape); opened != KIT_OK) return opened;
  fill_info(shape, info);
  // Counting stops at the first descriptor that cannot be found or skipped, so a damaged tail
  // gives a smaller count rather than an error.
  int32_t pictures = 1;
  // A file cut short after its first picture still has that picture.
  if (skip_picture(reader.gif)) {
    while (find_picture(reader.gif) && skip_picture(reader.gif)) ++pictures;
  }
  info->pictures = pictures;
  return KIT_OK;
}

int32_t gif_load(ByteInput& input, KitImage* image) {
  GifReader reader(input);
  PictureShape shape;
  if (int32_t opened = open_first(reader, &shape); opened != KIT_OK) return opened;
  PictureWriter writer;
  if (int32_t begun = writer.begin(shape, image, nullptr); begun != KIT_OK) return begun;
  GifFileType* gif = reader.gif;
  const size_t width = size_t(shape.width);
  // The canvas starts filled with the background index, so any area the picture does not cover
  // keeps it.
  std::vector<uint8_t> canvas(width * size_t(shape.height), uint8_t(gif->SBackGroundColor));
  const GifImageDesc& picture = gif->Image;
  // The line buffer has at least one entry, even for a zero-width picture.
  std::vector<GifPixelType> line(static_cast<size_t>(std::max(picture.Width, 1)));
  // Interlaced pictures store every 8th line from 0, every 8th from 4, every 4th from 2, then
  // every 2nd from 1.
  static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  const int passes = picture.Interlace ? 4 : 1;
  // Records which picture lines were decoded, so the cleanup after a failure touches only lines
  // that were never read.
  std::vector<bool> got(static_cast<size_t>(std::max(picture.Height, 0)), false);
  bool complete = true;
  for (int pass = 0; pass < passes && complete; ++pass) {
    // Without interlace, there is a single pass over every line in order.
    const int start = picture.Interlace ? kStart[pass] : 0, step = picture.Interlace ? kStep[pass] : 1;
    for (int y = start; y < picture.Height; y += step) {
      if (DGifGetLine(gif, line.data(), picture.Width) == GIF_ERROR) {
        complete = false;
        break;
      }
      got[size_t(y)] = true;
      const int top = picture.Top + y;
      if (top < 0 || top >= shape.height || picture.Left >= shape.width) continue;
      const int left = std::max(picture.Left, 0);
      // Only the part of the line inside the canvas is copied. For example, Left -3 and Width 10
      // on a 5-wide canvas gives left 0 and count 5, so line entries 3 to 7 fill columns 0 to 4.
      const int count = std::min(picture.Left + picture.Width, shape.width) - left;
      if (count > 0) std::memcpy(&canvas[size_t(top) * width + size_t(left)], &line[size_t(left - picture.Left)], size_t(count));
    }
  }
  if (!complete) {
    // Lines of the picture that were never read are black (index 0).
    for (int y = 0; y < picture.Height; ++y) {
      const int top = picture.Top + y;
      if (got[size_t(y)] || top < 0 || top >= shape.height || picture.Left >= shape.width) continue;
      const int left = std::max(picture.Left, 0);
      const int count = std::min(picture.Left + picture.Width, shape.width) - left;
      if (count > 0) std::memset(&canvas[size_t(top) * width + size_t(left)], 0, size_t(count));
    }
  }
  // Every canvas row goes to the writer even after a failure, so the caller gets the partial
  // picture along with KIT_READ_ERROR.
  for (int32_t y = 0; y < shape.height; ++y) writer.put_row(y, &canvas[size_t(y) * width]);
  return complete ? KIT_OK : KIT_READ_ERROR;
}

int32_t gif_save(const char* file_name, const KitImage& image, const SaveOptions&) {
  std::FILE* file = std::fopen(file_name, "wb");
  if (!file) return KIT_NO_FILE;
  int error = 0;
  GifFileType* gif = EGifOpen(file, write_bytes, &error);
  bool written = false;
  if (gif) {
    const int32_t needed = palette_entries_needed(image);
    int bits = 1;
    while ((1 << bits) < needed) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (map) {
      // All table entries are filled from the image's palette, which is stored blue, green, red.
      for (int i = 0; i < map->ColorCount; ++i) {
        map->Colors[i].Red = image.palette[i][2];
        map->Colors[i].Green = image.palette[i][1];
        map->Colors[i].Blue = image.palette[i][0];
      }
      std::vector<GifPixelType> line(static_cast<size_t>(image.width));
      // The screen and the picture share the image's size at origin 0,0, not interlaced, with only
      // the global table.
      written = EGifPutScreenDesc(gif, image.width, image.height, bits, 0, map) != GIF_ERROR &&
                EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr) != GIF_ERROR;
      for (int32_t y = 0; written && y < image.height; ++y) {
        read_index_row(image, y, line.data());
        written = EGifPutLine(gif, line.data(), image.width) != GIF_ERROR;
      }
      GifFreeMapObject(map);
    }
    // EGifCloseFile runs even after a failed write, and its failure also fails the save.
    written = EGifCloseFile(gif, &error) != GIF_ERROR && written;
  }
  // The stdio file is closed on every path after a successful open. A failed close turns the
  // result into KIT_WRITE_ERROR.
  const bool closed = std::fclose(file) == 0;
  return written && closed ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills::native
