// Numbered sequences of still images, written by the still-image kit: one file per frame.
#include <cstring>

#include "vidkit/output/frame_writer/writer_state.h"
#include "vidkit/platform/profile.h"

namespace vidkit::frame_writer {

namespace {

constexpr int kDefaultJpegQuality = 100;

// Maps output_kind to the kit's saver, passing the extra arguments as they stand; any other kind
// gives KIT_UNSUPPORTED, which put_frame counts as an error.
int32_t save_image(uint32_t kind, const char* name, const KitImage* image, uint32_t jpeg_quality) {
  switch (kind) {
    case OGFILE_BMP: return savebmp(name, image);
    case OGFILE_JPEG: return savejpg(name, image, int32_t(jpeg_quality));
    case OGFILE_TGA: return savetga(name, image, 1);
    case OGFILE_TIF: return savetif(name, image, 1);
    case OGFILE_PCX: return savepcx(name, image);
    case OGFILE_GIF: return savegif(name, image);
    case OGFILE_PNG: return savepng(name, image, 0);
  }
  return KIT_UNSUPPORTED;
}

void put_frame(Writer& writer, const uint8_t* pixels, const uint8_t* palette) {
  OGFile& record = *writer.record;
  // With no digits, only the first frame is written; each later one sets the error flag, and the
  // warning is reported once.
  if (writer.numbered.digits == 0 && record.next_number > 0) {
    // One picture named as given: a second frame would replace the first.
    if (!writer.single_picture_reported) writer.report(kSinglePicture, VIDKIT_WARNING);
    writer.single_picture_reported = true;
    record.error = 1;
    return;
  }
  // Numbers start at 0 and advance before saving, so a frame that fails still uses up its number.
  const std::string name = writer.numbered.file_name(record.next_number++);
  KitImage& image = record.image_storage;
  // Rows go bottom-up through the first-row pointer and negative step that create_image_sequence
  // set.
  store_frame_rows(writer.shape, pixels, palette, record.stored_bits, record.image_first_row, record.image_row_step);
  // The colour table is refreshed on every frame, since the palette may change between frames.
  if (record.stored_bits == 8) {
    palette_to_colour_table(palette, &image.palette[0][0]);
    image.colors_used = 256;
  }
  if (save_image(record.output_kind, name.c_str(), &image, record.jpeg_quality) != KIT_OK) record.error = 1;
  // The file's size is added even when saving failed.
  record.bytes_written += qelfilesize(name.c_str());
  const std::string shown = file_part(name);
  // The first frame's file name is kept, and the description then reads like "a000.bmp to
  // a012.bmp".
  if (record.first_file[0] == 0) {
    copy_to_field(record.first_file, sizeof record.first_file, shown);
    copy_to_field(record.description, sizeof record.description, shown);
  } else {
    copy_to_field(record.description, sizeof record.description, std::string(record.first_file) + " to " + shown);
  }
}

// Image sequences take no sound; both calls return 0.
uint32_t sound_amount(Writer&, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t put_sound(Writer&, const void*, uint32_t) { return 0; }

uint64_t close(Writer& writer) {
  // Returns the summed sizes of all the files written.
  freeimage(&writer.record->image_storage);
  writer.record->image = nullptr;
  return writer.record->bytes_written;
}

constexpr OutputKindOps kImageSequence = {put_frame, sound_amount, put_sound, close};

}  // namespace

bool create_image_sequence(Writer& writer) {
  OGFile& record = *writer.record;
  // JPEG holds no indices and TGA is written as true colour: 8-bit frames go through the palette.
  if (record.output_kind == OGFILE_TGA || record.output_kind == OGFILE_JPEG) record.stored_bits = 24;
  if (record.output_kind == OGFILE_JPEG) {
    int quality = profile_int("QEL Video Tools", "JPEGLevel", kDefaultJpegQuality);
    // A profile value outside 1 to 100, such as 0 or 150, becomes 100.
    record.jpeg_quality = uint32_t(quality >= 1 && quality <= 100 ? quality : kDefaultJpegQuality);
  }
  KitImage& image = record.image_storage;
  if (allocimage(&image, int32_t(record.width), int32_t(record.height), int32_t(record.stored_bits)) != KIT_OK) {
    writer.report(kOutOfMemory, VIDKIT_ERROR);
    return false;
  }
  record.image = &image;
  record.image_row_step = -image.row_bytes;
  // With height 480 and row_bytes 1920, writing starts 1920 times 479 bytes into the pixels.
  record.image_first_row = image.pixels + size_t(image.row_bytes) * (size_t(image.height) - 1);
  writer.ops = &kImageSequence;
  return true;
}

}  // namespace vidkit::frame_writer
