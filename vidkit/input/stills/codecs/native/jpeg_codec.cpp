// JPEG through libjpeg-turbo. Its errors end in error_exit, which jumps back to the setjmp of
// the step that failed (decode_header, decode_rows, encode); those steps own nothing, so the
// jump skips no destructor. Grey pictures come as 8 bits with a grey palette, CMYK ones are
// turned into 24 bits here, everything else is decoded straight to blue, green, red.
#include <cstdio>
// jpeglib.h needs size_t and FILE first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "vidkit/input/stills/codecs/native/native_codecs.h"
#include "vidkit/input/stills/codecs/picture_rows.h"

namespace vidkit::stills::native {

namespace {

// This is the number of bytes asked of the ByteInput per refill. JpegReader's buffer has exactly
// this size.
constexpr size_t kInputChunk = 64 * 1024;
// Coefficient buffers of large progressive pictures are the decoder's only big allocations.
constexpr long kMaxDecoderMemory = 1l << 30;

// manager must stay the first member. The library hands back a pointer to it, and exit_on_error
// casts that pointer to the whole ErrorState.
struct ErrorState {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  int last_code;
};

void exit_on_error(j_common_ptr cinfo) {
  auto* state = reinterpret_cast<ErrorState*>(cinfo->err);
  // The message code is kept so that, after the jump, jpeg_load can tell memory failures apart
  // from damaged data.
  state->last_code = cinfo->err->msg_code;
  std::longjmp(state->jump, 1);
}

// Library messages and warnings are dropped rather than printed.
void no_output(j_common_ptr) {}

// A source manager over a ByteInput. At the end of the bytes it feeds an end-of-image marker,
// as libjpeg expects, and remembers that the file was cut short.
struct Source {
  // manager is first for the same reason: fill_input and skip_input cast cinfo->src back to
  // Source.
  jpeg_source_mgr manager;
  ByteInput* input;
  uint8_t* buffer;
  bool truncated;
};

void init_source(j_decompress_ptr) {}

boolean fill_input(j_decompress_ptr cinfo) {
  auto* source = reinterpret_cast<Source*>(cinfo->src);
  size_t got = source->input->read(source->buffer, kInputChunk);
  // The buffer holds kInputChunk bytes, so the two-byte marker always fits. Callers check
  // truncated after each library call.
  if (got == 0) {
    source->truncated = true;
    source->buffer[0] = 0xFF;
    source->buffer[1] = JPEG_EOI;
    got = 2;
  }
  source->manager.next_input_byte = source->buffer;
  source->manager.bytes_in_buffer = got;
  return TRUE;
}

void skip_input(j_decompress_ptr cinfo, long count) {
  auto* source = reinterpret_cast<Source*>(cinfo->src);
  // Skips across refills until the remainder lies in the buffer. At the end of the input it stops
  // at the fed marker, leaving the rest of count unskipped.
  while (count > long(source->manager.bytes_in_buffer)) {
    count -= long(source->manager.bytes_in_buffer);
    fill_input(cinfo);
    if (source->truncated) return;
  }
  source->manager.next_input_byte += count;
  source->manager.bytes_in_buffer -= size_t(count);
}

void term_source(j_decompress_ptr) {}

// Owns the decompressor and its input buffer.
struct JpegReader {
  jpeg_decompress_struct cinfo{};
  ErrorState error{};
  Source source{};
  std::vector<uint8_t> buffer;
  bool created = false;
  // The vector is allocated before source.buffer points into it, and it is not resized here, so
  // the pointer stays valid while the reader lives.
  explicit JpegReader(ByteInput& input) : buffer(kInputChunk) {
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = exit_on_error;
    error.manager.output_message = no_output;
    source.manager.init_source = init_source;
    source.manager.fill_input_buffer = fill_input;
    source.manager.skip_input_data = skip_input;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = term_source;
    source.input = &input;
    source.buffer = buffer.data();
  }
  ~JpegReader() {
    // created is set only after jpeg_create_decompress returns, so a creation that jumped out is
    // not destroyed.
    if (created) jpeg_destroy_decompress(&cinfo);
  }
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
};

bool create(JpegReader& reader) {
  // setjmp returns nonzero only when exit_on_error jumps back, that is, when the library reports
  // an error inside this function.
  if (setjmp(reader.error.jump)) return false;
  jpeg_create_decompress(&reader.cinfo);
  reader.created = true;
  reader.cinfo.src = &reader.source.manager;
  // The memory limit is set right after creation, before any header is read, so the buffers the
  // header asks for are bounded.
  reader.cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  return true;
}

// Reads the markers up to the first scan and chooses the output colours.
bool decode_header(JpegReader& reader, PictureShape* shape) {
  j_decompress_ptr cinfo = &reader.cinfo;
  if (setjmp(reader.error.jump)) return false;
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return false;
  shape->width = int32_t(cinfo->image_width);
  shape->height = int32_t(cinfo->image_height);
  shape->bits = 8;
  switch (cinfo->jpeg_color_space) {
    case JCS_GRAYSCALE:
      cinfo->out_color_space = JCS_GRAYSCALE;
      shape->samples = 1;
      set_grey_palette(*shape, false);
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      cinfo->out_color_space = JCS_CMYK;
      shape->model = SampleModel::cmyk;
      shape->samples = 4;
      // cmyk_inverted follows the Adobe marker, the usual sign that the CMYK samples are stored
      // inverted.
      shape->cmyk_inverted = cinfo->saw_Adobe_marker;
      break;
    case JCS_UNKNOWN:
      // A colour space the library cannot name is refused. open_header reports this as
      // KIT_UNSUPPORTED unless the input ran out.
      return false;
    default:
      cinfo->out_color_space = JCS_EXT_BGR;
      shape->model = SampleModel::bgr;
      shape->samples = 3;
      break;
  }
  return true;
}

struct RowJob {
  JpegReader* reader;
  PictureWriter* writer;
  uint8_t* scratch;
  int32_t rows_done;  // rows decoded before the file ran out
};

bool decode_rows(RowJob* job) {
  j_decompress_ptr cinfo = &job->reader->cinfo;
  if (setjmp(job->reader->error.jump)) return false;
  jpeg_start_decompress(cinfo);
  // A truncation seen here ends the decode with rows_done still 0.
  if (job->reader->source.truncated) return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    const int32_t y = int32_t(cinfo->output_scanline);
    // Rows the writer can take in place are decoded straight into the image; the rest are decoded
    // into scratch and passed on through put_row.
    uint8_t* direct = job->writer->direct_row(y);
    JSAMPROW row = direct ? direct : job->scratch;
    if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return false;
    // A row decoded after the input ran out is not counted, so rows_done covers only rows decoded
    // before that point.
    if (job->reader->source.truncated) return false;
    job->writer->put_row(y, row);
    job->rows_done = y + 1;
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

int32_t open_header(JpegReader& reader, PictureShape* shape) {
  uint8_t marker[2] = {};
  // The start-of-image marker is checked by hand, so other formats are told apart before the
  // library is involved. The input is then rewound so the library reads the marker itself.
  if (reader.source.input->read(marker, 2) != 2 || marker[0] != 0xFF || marker[1] != 0xD8) return KIT_NOT_THIS_FORMAT;
  reader.source.input->seek(0);
  // create fails only when the library jumps out, and that is reported here as out of memory.
  if (!create(reader)) return KIT_NO_MEMORY;
  // A header failure after the input ran out is a read error; any other header failure is
  // unsupported.
  if (!decode_header(reader, shape)) return reader.source.truncated ? KIT_READ_ERROR : KIT_UNSUPPORTED;
  return check_shape(*shape);
}

struct EncodeJob {
  jpeg_compress_struct* cinfo;
  ErrorState* error;
  const KitImage* image;
  int32_t quality;
  uint8_t* row;
};

bool encode(EncodeJob* job) {
  jpeg_compress_struct* cinfo = job->cinfo;
  if (setjmp(job->error->jump)) return false;
  const KitImage& image = *job->image;
  cinfo->image_width = JDIMENSION(image.width);
  cinfo->image_height = JDIMENSION(image.height);
  // The compressor always gets three samples per pixel in blue, green, red order. 24-bit rows are
  // passed in place, and other depths are converted into job->row.
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, job->quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const int32_t y = int32_t(cinfo->next_scanline);
    JSAMPROW row;
    if (image.bits == 24) {
      row = const_cast<uint8_t*>(image_top_row(image, y));
    } else {
      read_colour_row(image, y, job->row, false);
      row = job->row;
    }
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

bool create_compressor(jpeg_compress_struct* cinfo, ErrorState* error, std::FILE* file) {
  if (setjmp(error->jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, file);
  return true;
}

}  // namespace

int32_t jpeg_info(ByteInput& input, KitImageInfo* info) {
  JpegReader reader(input);
  PictureShape shape;
  if (int32_t opened = open_header(reader, &shape); opened != KIT_OK) return opened;
  fill_info(shape, info);
  return KIT_OK;
}

int32_t jpeg_load(ByteInput& input, KitImage* image) {
  JpegReader reader(input);
  PictureShape shape;
  if (int32_t opened = open_header(reader, &shape); opened != KIT_OK) return opened;
  PictureWriter writer;
  if (int32_t begun = writer.begin(shape, image, nullptr); begun != KIT_OK) return begun;
  // This is one row at the writer's row size, used for rows that cannot be decoded in place.
  std::vector<uint8_t> scratch(writer.row_bytes());
  RowJob job{&reader, &writer, scratch.data(), 0};
  if (decode_rows(&job)) return KIT_OK;
  // The partial picture keeps its first rows_done rows, and clear_rows_from is given the rest.
  writer.clear_rows_from(job.rows_done);
  const int code = reader.error.last_code;
  // Only the library's out-of-memory and backing-store codes become KIT_NO_MEMORY. Every other
  // failure is a read error, including a truncation that returned without a jump, where last_code
  // is still 0.
  return code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE ? KIT_NO_MEMORY : KIT_READ_ERROR;
}

int32_t jpeg_save(const char* file_name, const KitImage& image, const SaveOptions& options) {
  std::FILE* file = std::fopen(file_name, "wb");
  if (!file) return KIT_NO_FILE;
  jpeg_compress_struct cinfo{};
  ErrorState error{};
  cinfo.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = exit_on_error;
  error.manager.output_message = no_output;
  // One converted scanline at three bytes per pixel, filled by read_colour_row for images that are
  // not 24 bits.
  std::vector<uint8_t> row(static_cast<size_t>(image.width) * 3);
  bool written = false;
  // After any failure in creating or encoding, the compressor is still destroyed and the file
  // closed before the result is returned.
  if (create_compressor(&cinfo, &error, file)) {
    EncodeJob job{&cinfo, &error, &image, options.jpeg_quality, row.data()};
    written = encode(&job);
  }
  jpeg_destroy_compress(&cinfo);
  const bool closed = std::fclose(file) == 0;
  // A failed close also fails the save, since buffered bytes may not have reached the file.
  return written && closed ? KIT_OK : KIT_WRITE_ERROR;
}

}  // namespace vidkit::stills::native
