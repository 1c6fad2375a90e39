// The OGFile exports: the checks every output shares, the overwrite question, and the calls
// handed to the output kind the name's extension chose.
#include <cstddef>
#include <cstring>
#include <new>

#include "vidkit/output/frame_writer/writer_state.h"
#include "vidkit/vidkit.h"

#if defined(_WIN32) && defined(__i386__)
// Pins these OGFile field offsets on 32-bit Windows builds, so moving or resizing an earlier field
// fails the build here.
static_assert(offsetof(OGFile, true_colour) == 512 && offsetof(OGFile, bytes_written) == 552 &&
                  offsetof(OGFile, callback) == 568 && offsetof(OGFile, dib_block) == 612 &&
                  offsetof(OGFile, sound_format) == 636 && offsetof(OGFile, jpeg_quality) == 656 &&
                  offsetof(OGFile, image_storage) == 660,
              "OGFile layout");
#endif
// The sound format record must stay 18 bytes on every platform.
static_assert(sizeof(OGFileSoundFormat) == 18, "the wave format record is 18 bytes");

namespace vidkit::frame_writer {

Writer::~Writer() = default;

namespace {

// Largest width or height OGFileCreate accepts.
constexpr uint32_t kMaxSide = 32768;

// Whether a file of that name can be opened for reading.
bool file_exists(const std::string& name) {
  // Any failure to open, not only absence, counts as no file.
  QELFile* file = QELFileOpen(0, name.c_str(), QELFILE_READ_ONLY);
  if (!file) return false;
  QELFileClose(file);
  return true;
}

// The overwrite rule: never asked with OGFILE_NEVER_ASK; else the question about `name`, in a
// message box with OGFILE_ASK_IN_MESSAGE_BOX or through the status window. A "no" is reported
// as a null text with severity 3.
bool may_overwrite(const Writer& writer, const std::string& name, uint32_t flags) {
  if (flags & OGFILE_NEVER_ASK) return true;
  // A nonzero answer from overwrite() means yes; the second argument picks the message box over
  // the status window.
  if (overwrite(name.c_str(), (flags & OGFILE_ASK_IN_MESSAGE_BOX) ? 1 : 0)) return true;
  writer.report(nullptr, VIDKIT_DECLINED_OVERWRITE);
  return false;
}

// The first existing file among the names the announced frames will take.
bool first_existing_image(const NumberedName& numbered, uint32_t frame_count, std::string* found) {
  // With frame_count 250 and 3 digits, names numbered 0 to 249 are tried until one exists; a
  // single picture, or a count of 0, checks one name.
  uint32_t count = numbered.digits == 0 || frame_count == 0 ? 1 : frame_count;
  for (uint32_t number = 0; number < count; ++number) {
    std::string name = numbered.file_name(number);
    if (file_exists(name)) {
      *found = name;
      return true;
    }
  }
  return false;
}

void release(RecordBlock* block) {
  // Deleting the writer runs its destructor, whose deleters release any AVI or FLIC output; the
  // block is then zeroed and handed back to the shared allocator.
  delete block->writer;
  std::memset(block, 0, sizeof *block);
  utilfree(block);
}

}  // namespace

// Exact match only, so the caller must upper-case first: ".bmp" finds nothing.
int image_kind_of(const std::string& upper_extension) {
  static const struct {
    const char* extension;
    int kind;
  } kKinds[] = {{".BMP", OGFILE_BMP}, {".JPG", OGFILE_JPEG}, {".TGA", OGFILE_TGA}, {".TIF", OGFILE_TIF},
                {".PCX", OGFILE_PCX}, {".GIF", OGFILE_GIF},  {".PNG", OGFILE_PNG}};
  for (const auto& entry : kKinds)
    if (upper_extension == entry.extension) return entry.kind;
  return -1;
}

}  // namespace vidkit::frame_writer

using namespace vidkit::frame_writer;

extern "C" {

OGFile* VIDKIT_API OGFileCreate(VidkitWindow owner_window, const char* name, uint32_t frame_count,
                                uint32_t rate_numerator, uint32_t rate_denominator, uint32_t width, uint32_t height,
                                uint32_t input_row_length, VidkitMessageCallback callback, uint32_t flags,
                                uint32_t palette_mode) {
  // Record and writer share one block with the record first, so the returned OGFile pointer is the
  // block's address and writer_of can recover the writer from it.
  auto* block = static_cast<RecordBlock*>(utilmalloc(sizeof(RecordBlock)));
  if (!block) {
    if (callback) callback(kOutOfMemory, VIDKIT_ERROR);
    return nullptr;
  }
  // Every record field not set below starts at zero, including error, next_number, bytes_written
  // and first_file.
  std::memset(block, 0, sizeof *block);
  block->writer = new (std::nothrow) Writer;
  // Report cannot be used yet because writer.record is unset, so the callback is called directly.
  if (!block->writer) {
    utilfree(block);
    if (callback) callback(kOutOfMemory, VIDKIT_ERROR);
    return nullptr;
  }
  Writer& writer = *block->writer;
  OGFile& record = block->record;
  writer.record = &record;
  record.callback = callback;
  record.width = width;
  record.height = height;
  record.frame_count = frame_count;
  record.rate_numerator = rate_numerator;
  record.rate_denominator = rate_denominator;
  record.input_row_length = input_row_length;
  // Only the low three bits of palette_mode count: all zero means 4-byte pixels, so palette_mode 8
  // still gives true colour.
  record.true_colour = (palette_mode & 7) == 0 ? 1 : 0;
  record.stored_bits = record.true_colour ? 24 : 8;
  writer.shape = {width, height, input_row_length, record.true_colour != 0};
  // 8-bit frames use this grey ramp until OGFilePut supplies a palette.
  grey_palette(writer.palette);

  // The row size is computed in 64 bits: 600000000 pixels times 4 bytes is 2.4 billion, which
  // exceeds INT32_MAX and is rejected.
  const bool bad_size = width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
                        uint64_t(input_row_length) * (record.true_colour ? 4 : 1) > uint64_t(INT32_MAX);
  // When both checks fail, the size problem is the one reported.
  if (bad_size || input_row_length < width) {
    writer.report(bad_size ? kUnsupportedSize : kShortRows, VIDKIT_ERROR);
    release(block);
    return nullptr;
  }

  writer.output_name = name ? name : "";
  const std::string extension = upper_case(extension_of(writer.output_name));
  const bool is_avi = extension == ".AVI";
  // FLIC accepts only 8-bit frames, so a true-colour ".FLC" falls through to the unsupported case.
  const bool is_flic = extension == ".FLC" && !record.true_colour;
  const int image_kind = image_kind_of(extension);
  // PCX and GIF are refused for true-colour frames.
  const bool image_supported =
      image_kind >= 0 && !(record.true_colour && (image_kind == OGFILE_PCX || image_kind == OGFILE_GIF));
  if (!is_avi && !is_flic && !image_supported) {
    // With OGFILE_ASK_IN_MESSAGE_BOX set, an unsupported type returns null without a report.
    if (!(flags & OGFILE_ASK_IN_MESSAGE_BOX)) writer.report(kUnsupportedOutput, VIDKIT_ERROR);
    release(block);
    return nullptr;
  }
  // Only AVI and FLIC need a rate; image sequences accept zero.
  if ((is_avi || is_flic) && (rate_numerator == 0 || rate_denominator == 0)) {
    writer.report(kUnsupportedRate, VIDKIT_ERROR);
    release(block);
    return nullptr;
  }

  bool created = false;
  if (is_avi || is_flic) {
    record.output_kind = is_avi ? OGFILE_AVI : OGFILE_FLIC;
    // Both fields get the full name, cut to each field's size.
    copy_to_field(record.name, sizeof record.name, writer.output_name);
    copy_to_field(record.description, sizeof record.description, writer.output_name);
    if (may_overwrite(writer, writer.output_name, flags))
      created = is_avi ? create_avi(writer, owner_window) : create_flic(writer);
  } else {
    record.output_kind = uint32_t(image_kind);
    writer.numbered = make_numbered_name(writer.output_name, frame_count);
    // The record shows the printf-style pattern, with any '%' in the name doubled.
    copy_to_field(record.name, sizeof record.name, writer.numbered.format_text());
    std::string existing;
    // The question is asked once for the whole sequence, about the first existing name; if none
    // exists, nothing is asked.
    if (!first_existing_image(writer.numbered, frame_count, &existing) || may_overwrite(writer, existing, flags))
      created = create_image_sequence(writer);
  }
  // A declined overwrite and a failed creation both end here; the create functions leave nothing
  // of their kind behind.
  if (!created) {
    release(block);
    return nullptr;
  }
  return &record;
}

void VIDKIT_API OGFilePut(OGFile* file, const uint8_t* pixels, const uint8_t* palette) {
  Writer* writer = writer_of(file);
  if (!writer) return;
  // Null pixels only raise the error flag; nothing is written and any palette passed is not kept.
  if (!pixels) {
    file->error = 1;
    return;
  }
  // A palette given with an 8-bit frame replaces the kept one and serves later frames passed
  // without one; true-colour frames ignore it.
  if (!file->true_colour && palette) std::memcpy(writer->palette, palette, sizeof writer->palette);
  // put_frame always gets the writer's own palette, never null.
  writer->ops->put_frame(*writer, pixels, writer->palette);
}

uint32_t VIDKIT_API OGFilePutSoundAmount(OGFile* file, uint32_t sample_rate, uint32_t bits, uint32_t channels) {
  Writer* writer = writer_of(file);
  return writer ? writer->ops->sound_amount(*writer, sample_rate, bits, channels) : 0;
}

uint32_t VIDKIT_API OGFilePutSound(OGFile* file, const void* data, uint32_t bytes) {
  Writer* writer = writer_of(file);
  return writer ? writer->ops->put_sound(*writer, data, bytes) : 0;
}

uint64_t VIDKIT_API OGFileClose(OGFile* file) {
  Writer* writer = writer_of(file);
  if (!writer) return 0;
  uint64_t size = writer->ops->close(*writer);
  // The size is taken before the block is released; the file pointer must not be used afterwards.
  release(reinterpret_cast<RecordBlock*>(file));
  return size;
}

}  // extern "C"
