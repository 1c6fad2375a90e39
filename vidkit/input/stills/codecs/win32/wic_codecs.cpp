// The Windows back end: the Windows Imaging Component, part of the system, so the DLL links
// nothing beside it. Decoders hand over their pixel formats as they are (indices with their
// palette, grey levels, 8- and 16-bit colour samples) and picture_rows.h places them exactly as
// the native back end does; formats it does not know go through the component's converter to
// 24 bits.
#include <initguid.h>
// initguid.h first: the pixel-format and container GUIDs are defined in this file.
#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "vidkit/input/stills/codecs/header_sizes.h"
#include "vidkit/input/stills/codecs/picture_rows.h"
#include "vidkit/input/stills/codecs/still_codecs.h"
#include "vidkit/input/stills/kit_image.h"

namespace vidkit::stills::wic {

namespace {

// Owns one COM interface reference and releases it on destruction. out() releases any held pointer
// before handing its address to a creating call, so reusing a Com does not keep the earlier object
// alive. Copying is deleted, so a held reference is released once.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() { reset(); }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() {
    reset();
    return &pointer_;
  }
  T* operator->() const { return pointer_; }
  T* get() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  void reset() {
    if (pointer_) pointer_->Release();
    pointer_ = nullptr;
  }

 private:
  T* pointer_ = nullptr;
};

// How much of the file's start check_header_size is given.
constexpr DWORD kHeaderBytes = 64 * 1024;

std::mutex g_factory_lock;
IWICImagingFactory* g_factory = nullptr;  // created once, kept for the process
// COM is set up per thread, so each calling thread initialises it once through prepare.
thread_local bool t_com_ready = false;

// Initialises COM for the calling thread, then creates the shared factory on first use under the
// lock. A failed creation leaves g_factory null, so a later call tries again.
int32_t prepare() {
  if (!t_com_ready) {
    // A thread that already has an apartment keeps it (RPC_E_CHANGED_MODE: single-threaded).
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (FAILED(result) && result != RPC_E_CHANGED_MODE) return KIT_UNSUPPORTED;
    t_com_ready = true;
  }
  std::lock_guard<std::mutex> hold(g_factory_lock);
  if (!g_factory &&
      FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(&g_factory)))) {
    g_factory = nullptr;
    return KIT_UNSUPPORTED;
  }
  return KIT_OK;
}

// Reads the shared factory under the same lock; it is null until some prepare has succeeded.
IWICImagingFactory* factory() {
  std::lock_guard<std::mutex> hold(g_factory_lock);
  return g_factory;
}

// Converts through the system ANSI code page. The first call measures the length including the
// terminator. The buffer holds at least one character, so a failed conversion (count 0) still has
// storage, and the result is cut before the terminator, giving an empty string on failure.
std::wstring wide(const char* name) {
  const int count = MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
  std::wstring out(size_t(std::max(count, 1)), L'\0');
  MultiByteToWideChar(CP_ACP, 0, name, -1, out.data(), count);
  out.resize(size_t(std::max(count - 1, 0)));
  return out;
}

// The component's container for each format; the final return is reached only for a value outside
// the enum.
const GUID& container_of(CodecFormat format) {
  switch (format) {
    case CodecFormat::png: return GUID_ContainerFormatPng;
    case CodecFormat::jpeg: return GUID_ContainerFormatJpeg;
    case CodecFormat::gif: return GUID_ContainerFormatGif;
    case CodecFormat::tiff: return GUID_ContainerFormatTiff;
  }
  return GUID_ContainerFormatPng;
}

// Compares the fixed bytes each format starts with; fewer bytes read than a signature needs count
// as a mismatch.
bool has_signature(CodecFormat format, const uint8_t* head, DWORD size) {
  switch (format) {
    case CodecFormat::png:
      return size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
    case CodecFormat::jpeg:
      return size >= 2 && head[0] == 0xFF && head[1] == 0xD8;
    case CodecFormat::gif:
      return size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0);
    case CodecFormat::tiff:
      return size >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                           (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42));
  }
  return false;
}

// The start of the file: KIT_NO_FILE when it cannot be read, KIT_NOT_THIS_FORMAT when it does
// not start like the format.
int32_t check_file(CodecFormat format, const std::wstring& name, uint8_t* head, DWORD* got) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return KIT_NO_FILE;
  *got = 0;
  const BOOL read = ReadFile(file, head, 32, got, nullptr);
  if (!read || !has_signature(format, head, *got)) {
    CloseHandle(file);
    // A failed read gives KIT_READ_ERROR, while a short or foreign start gives
    // KIT_NOT_THIS_FORMAT.
    return read ? KIT_NOT_THIS_FORMAT : KIT_READ_ERROR;
  }
  // Rewinds so that the second read starts at offset 0 and includes the signature.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  // Sizes the decoder would only fail on, or spend minutes on (Wine's JPEG decoder decodes the
  // whole picture when it opens it).
  std::vector<uint8_t> header(kHeaderBytes);
  DWORD header_size = 0;
  // A failed read passes zero bytes on, leaving the decision to check_header_size.
  if (!ReadFile(file, header.data(), kHeaderBytes, &header_size, nullptr)) header_size = 0;
  CloseHandle(file);
  return check_header_size(format, header.data(), header_size);
}

// A pixel format of the component that is taken without conversion: how its samples map onto a
// PictureShape, and whether it is grey and so gets a grey palette instead of the decoder's.
struct KnownFormat {
  const GUID* guid;
  SampleModel model;
  int32_t samples;
  int32_t bits;
  int32_t alpha_sample;
  bool grey;
};

// The pixel formats taken as they are. 16-bit samples come in the machine's order.
const KnownFormat kKnownFormats[] = {
    {&GUID_WICPixelFormat1bppIndexed, SampleModel::index, 1, 1, -1, false},
    {&GUID_WICPixelFormat2bppIndexed, SampleModel::index, 1, 2, -1, false},
    {&GUID_WICPixelFormat4bppIndexed, SampleModel::index, 1, 4, -1, false},
    {&GUID_WICPixelFormat8bppIndexed, SampleModel::index, 1, 8, -1, false},
    {&GUID_WICPixelFormatBlackWhite, SampleModel::index, 1, 1, -1, true},
    {&GUID_WICPixelFormat2bppGray, SampleModel::index, 1, 2, -1, true},
    {&GUID_WICPixelFormat4bppGray, SampleModel::index, 1, 4, -1, true},
    {&GUID_WICPixelFormat8bppGray, SampleModel::index, 1, 8, -1, true},
    {&GUID_WICPixelFormat16bppGray, SampleModel::index, 1, 16, -1, true},
    {&GUID_WICPixelFormat24bppBGR, SampleModel::bgr, 3, 8, -1, false},
    {&GUID_WICPixelFormat24bppRGB, SampleModel::rgb, 3, 8, -1, false},
    {&GUID_WICPixelFormat32bppBGR, SampleModel::bgr, 4, 8, -1, false},
    {&GUID_WICPixelFormat32bppBGRA, SampleModel::bgr, 4, 8, 3, false},
    {&GUID_WICPixelFormat32bppPBGRA, SampleModel::bgr, 4, 8, 3, false},
    {&GUID_WICPixelFormat32bppRGBA, SampleModel::rgb, 4, 8, 3, false},
    {&GUID_WICPixelFormat32bppPRGBA, SampleModel::rgb, 4, 8, 3, false},
    {&GUID_WICPixelFormat48bppRGB, SampleModel::rgb, 3, 16, -1, false},
    {&GUID_WICPixelFormat48bppBGR, SampleModel::bgr, 3, 16, -1, false},
    {&GUID_WICPixelFormat64bppRGBA, SampleModel::rgb, 4, 16, 3, false},
    {&GUID_WICPixelFormat64bppBGRA, SampleModel::bgr, 4, 16, 3, false},
    {&GUID_WICPixelFormat32bppCMYK, SampleModel::cmyk, 4, 8, -1, false},
};

// An open file's first picture, as the loaders see it.
struct Picture {
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;  // only for formats not in the table
  // Pixels are copied from here: the frame itself, or the converter when one was made. The pointer
  // is borrowed from one of those members and is not released on its own.
  IWICBitmapSource* source = nullptr;
  PictureShape shape;
  // The file's frame count; only GIF reports it.
  int32_t pictures = 1;
  int32_t tags[4] = {};  // TIFF: bits per sample, samples per pixel, photometric, extra samples
  // GIF: where the picture stands on the logical screen, and the screen's background index.
  int32_t left = 0, top = 0, frame_width = 0, frame_height = 0, background = 0;
  bool on_canvas = false;
  bool invert_levels = false;  // grey levels come inverted
};

// Reads one metadata value as a number, accepting 8-, 16- and 32-bit unsigned values and the first
// element of a 16-bit vector. With count_vector, a 16-bit value yields its element count instead
// (a lone value counts as 1). Returns 0 and leaves *value untouched when the value is missing or
// of another type.
int32_t read_ushort(IWICMetadataQueryReader* reader, const wchar_t* name, int32_t* value, bool count_vector = false) {
  PROPVARIANT variant;
  PropVariantInit(&variant);
  if (FAILED(reader->GetMetadataByName(name, &variant))) return false;
  bool found = true;
  if (variant.vt == VT_UI2) {
    *value = count_vector ? 1 : variant.uiVal;
  } else if (variant.vt == (VT_VECTOR | VT_UI2) && variant.caui.cElems > 0) {
    *value = count_vector ? int32_t(variant.caui.cElems) : variant.caui.pElems[0];
  } else if (variant.vt == VT_UI1) {
    *value = variant.bVal;
  } else if (variant.vt == VT_UI4) {
    *value = int32_t(variant.ulVal);
  } else {
    found = false;
  }
  // Frees any vector the variant holds.
  PropVariantClear(&variant);
  return found;
}

// Takes the frame's palette, or else the decoder's, and stores at most 256 of the component's
// 0xAARRGGBB colours in blue, green, red order, dropping alpha. colors is set to at least 1 even
// when none were read, which check_shape requires.
void read_palette(IWICImagingFactory* wic, IWICBitmapSource* source, IWICBitmapFrameDecode* frame,
                  IWICBitmapDecoder* decoder, PictureShape* shape) {
  Com<IWICPalette> palette;
  if (FAILED(wic->CreatePalette(palette.out()))) return;
  if (FAILED(frame->CopyPalette(palette.get())) && FAILED(decoder->CopyPalette(palette.get()))) return;
  UINT count = 0;
  palette->GetColorCount(&count);
  WICColor colours[256] = {};
  UINT got = 0;
  palette->GetColors(std::min<UINT>(count, 256), colours, &got);
  shape->colors = int32_t(std::max<UINT>(got, 1));
  for (UINT i = 0; i < got; ++i) {
    shape->palette[i][0] = uint8_t(colours[i]);
    shape->palette[i][1] = uint8_t(colours[i] >> 8);
    shape->palette[i][2] = uint8_t(colours[i] >> 16);
  }
}

// Opens the first frame of a file and builds the shape the writer needs. The signature and
// header-size checks run on the raw file before the component opens it, the container must match
// the requested format, and the size is capped before metadata or pixels are read. On error the
// picture is left partly filled, and its Com members release whatever was created.
int32_t open_picture(CodecFormat format, const char* file_name, Picture* picture) {
  IWICImagingFactory* wic = factory();
  if (!wic) return KIT_UNSUPPORTED;
  const std::wstring name = wide(file_name);
  uint8_t head[32];
  DWORD head_size = 0;
  if (int32_t checked = check_file(format, name, head, &head_size); checked != KIT_OK) return checked;
  if (FAILED(wic->CreateDecoderFromFilename(name.c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            picture->decoder.out()))) {
    return KIT_READ_ERROR;
  }
  GUID container{};
  if (FAILED(picture->decoder->GetContainerFormat(&container)) || container != container_of(format)) {
    return KIT_NOT_THIS_FORMAT;
  }
  UINT frames = 0;
  if (FAILED(picture->decoder->GetFrameCount(&frames)) || frames == 0) return KIT_READ_ERROR;
  picture->pictures = int32_t(frames);
  if (FAILED(picture->decoder->GetFrame(0, picture->frame.out()))) return KIT_READ_ERROR;
  UINT width = 0, height = 0;
  if (FAILED(picture->frame->GetSize(&width, &height))) return KIT_READ_ERROR;
  // Checked before the cast to int32_t.
  if (width > UINT(kMaxSide) || height > UINT(kMaxSide)) return KIT_TOO_LARGE;
  PictureShape& shape = picture->shape;
  shape.width = int32_t(width);
  shape.height = int32_t(height);
  // Each 16-bit sample arrives low byte first, so put_row takes the second byte as the high one.
  shape.big_endian = false;

  Com<IWICMetadataQueryReader> metadata;
  if (SUCCEEDED(picture->frame->GetMetadataQueryReader(metadata.out()))) {
    if (format == CodecFormat::tiff) {
      // The TIFF tags read are bits per sample, samples per pixel, photometric and extra samples;
      // for extra samples, count_vector counts the entries instead of reading the first.
      read_ushort(metadata.get(), L"/ifd/{ushort=258}", &picture->tags[0]);
      read_ushort(metadata.get(), L"/ifd/{ushort=277}", &picture->tags[1]);
      read_ushort(metadata.get(), L"/ifd/{ushort=262}", &picture->tags[2]);
      read_ushort(metadata.get(), L"/ifd/{ushort=338}", &picture->tags[3], true);
      if (picture->tags[0] == 0) picture->tags[0] = 1;  // the format's defaults
      if (picture->tags[1] == 0) picture->tags[1] = 1;
    }
    if (format == CodecFormat::gif) {
      read_ushort(metadata.get(), L"/imgdesc/Left", &picture->left);
      read_ushort(metadata.get(), L"/imgdesc/Top", &picture->top);
    }
  }
  // A GIF frame may be smaller than the logical screen and offset into it. The shape takes the
  // screen size while the frame keeps its own, so load can compose the frame onto the screen.
  if (format == CodecFormat::gif) {
    Com<IWICMetadataQueryReader> screen;
    int32_t screen_width = 0, screen_height = 0;
    if (SUCCEEDED(picture->decoder->GetMetadataQueryReader(screen.out()))) {
      read_ushort(screen.get(), L"/logscrdesc/Width", &screen_width);
      read_ushort(screen.get(), L"/logscrdesc/Height", &screen_height);
      read_ushort(screen.get(), L"/logscrdesc/BackgroundColorIndex", &picture->background);
    }
    picture->frame_width = shape.width;
    picture->frame_height = shape.height;
    if (screen_width > 0 && screen_height > 0) {
      // The screen size comes from the file, so it is capped like the frame size.
      if (screen_width > kMaxSide || screen_height > kMaxSide) return KIT_TOO_LARGE;
      shape.width = screen_width;
      shape.height = screen_height;
    }
    picture->on_canvas = true;
  }

  WICPixelFormatGUID pixel_format{};
  if (FAILED(picture->frame->GetPixelFormat(&pixel_format))) return KIT_READ_ERROR;
  const KnownFormat* known = nullptr;
  // Linear search; a format not in the table leaves known null and is sent through the converter.
  for (const KnownFormat& candidate : kKnownFormats) {
    if (*candidate.guid == pixel_format) known = &candidate;
  }
  picture->source = picture->frame.get();
  if (known) {
    shape.model = known->model;
    shape.samples = known->samples;
    shape.bits = known->bits;
    shape.alpha_sample = known->alpha_sample;
    if (known->grey) {
      // The component turns min-is-white levels round; the kit keeps the stored levels as
      // indices with a palette from white, as the native back end does.
      picture->invert_levels = format == CodecFormat::tiff && picture->tags[2] == 0;
      set_grey_palette(shape, picture->invert_levels);
    } else if (format == CodecFormat::png && head_size >= 26 && (head[25] == 0 || head[25] == 4)) {
      // A grey PNG the decoder widened to colour (grey plus alpha): its first sample is the level.
      set_grey_palette(shape, false);
    } else if (known->model == SampleModel::index) {
      // Palette formats take the decoder's colours.
      read_palette(wic, picture->frame.get(), picture->frame.get(), picture->decoder.get(), &shape);
    }
  } else {
    // Any other format is converted by the component to 24-bit blue, green, red, a layout that
    // put_row copies directly.
    if (FAILED(wic->CreateFormatConverter(picture->converter.out())) ||
        FAILED(picture->converter->Initialize(picture->frame.get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                              nullptr, 0, WICBitmapPaletteTypeCustom))) {
      return KIT_UNSUPPORTED;
    }
    picture->source = picture->converter.get();
    shape.model = SampleModel::bgr;
    shape.samples = 3;
    shape.bits = 8;
  }
  // Rejects layouts the writer cannot take, and pictures too large in delivered bytes, before info
  // or load goes on.
  if (int32_t checked = check_shape(shape); checked != KIT_OK) return checked;
  if (format == CodecFormat::tiff) {
    // Some variants open but fail when their pixels are copied (Wine cannot decode grey plus
    // alpha with min-is-white levels): the first row tells before the information call answers.
    std::vector<uint8_t> row(size_t((uint64_t(shape.width) * shape.samples * shape.bits + 31) / 32 * 4));
    const WICRect first{0, 0, shape.width, 1};
    if (FAILED(picture->source->CopyPixels(&first, UINT(row.size()), UINT(row.size()), row.data()))) return KIT_UNSUPPORTED;
  }
  return KIT_OK;
}

// The TIFF tags are copied before the open result is checked, so a TIFF that opens but is refused
// still reports what it holds; for other formats they stay zero.
int32_t info(CodecFormat format, const char* file_name, KitImageInfo* info) {
  Picture picture;
  const int32_t opened = open_picture(format, file_name, &picture);
  info->tiff_bits_per_sample = picture.tags[0];
  info->tiff_samples_per_pixel = picture.tags[1];
  info->tiff_photometric = picture.tags[2];
  info->tiff_extra_samples = picture.tags[3];
  if (opened != KIT_OK) return opened;
  fill_info(picture.shape, info);
  // fill_info reports one picture; only GIF replaces that with its frame count.
  info->pictures = format == CodecFormat::gif ? picture.pictures : 1;
  return KIT_OK;
}

// Decodes the first picture into image (and alpha) through a PictureWriter, in bands of 64 rows,
// so the buffer holds at most 64 rows.
int32_t load(CodecFormat format, const char* file_name, KitImage* image, KitImage* alpha) {
  Picture picture;
  if (int32_t opened = open_picture(format, file_name, &picture); opened != KIT_OK) return opened;
  const PictureShape& shape = picture.shape;
  if (alpha) {
    const int32_t* tags = picture.tags;
    // The alpha loader accepts only 8-bit TIFFs with at least one extra sample: either RGBA
    // (photometric 2, four samples) or grey plus alpha (photometric 0 or 1, two samples). The
    // pixel format must also carry an alpha sample.
    const bool rgba = tags[2] == 2 && tags[1] == 4;
    const bool grey_alpha = (tags[2] == 0 || tags[2] == 1) && tags[1] == 2;
    if (tags[0] != 8 || tags[3] < 1 || !(rgba || grey_alpha) || shape.alpha_sample < 0) return KIT_UNSUPPORTED;
  }
  PictureWriter writer;
  if (int32_t begun = writer.begin(shape, image, alpha); begun != KIT_OK) return begun;
  // GIF: the picture goes onto a canvas of the logical screen, filled with the background.
  const int32_t frame_width = picture.on_canvas ? picture.frame_width : shape.width;
  const int32_t frame_height = picture.on_canvas ? picture.frame_height : shape.height;
  // Stride of the frame as the component delivers it, aligned to 4 bytes; for a GIF it follows the
  // frame's width, not the screen's.
  const UINT stride = UINT((uint64_t(frame_width) * uint64_t(shape.samples) * uint64_t(shape.bits) + 31) / 32 * 4);
  constexpr int32_t kBand = 64;
  std::vector<uint8_t> band(size_t(stride) * kBand);
  std::vector<uint8_t> canvas_row;
  // A screen-wide row in the shape's layout, filled with the background index. It is used for rows
  // outside the frame and as the base of each frame row.
  if (picture.on_canvas) canvas_row.assign(writer.row_bytes(), uint8_t(picture.background));
  // Rows above and below the frame are filled with background first; the rows the frame covers are
  // written as they are decoded.
  for (int32_t y = 0; picture.on_canvas && y < shape.height; ++y) {
    if (y < picture.top || y >= picture.top + frame_height) writer.put_row(y, canvas_row.data());
  }
  for (int32_t first = 0; first < frame_height; first += kBand) {
    const int32_t rows = std::min(kBand, frame_height - first);
    const WICRect rect{0, first, frame_width, rows};
    // On failure, rows already written stay, and from the first row of the failed band on, the
    // image is blanked. For a GIF the blanking starts at the band's row on the screen, so
    // background rows below the frame are cleared as well.
    if (FAILED(picture.source->CopyPixels(&rect, stride, UINT(band.size()), band.data()))) {
      writer.clear_rows_from(picture.on_canvas ? picture.top + first : first);
      return KIT_READ_ERROR;
    }
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* row = band.data() + size_t(r) * stride;
      // Min-is-white TIFF levels are complemented in place, undoing the component's inversion so
      // the stored levels meet the palette that runs from white; the whole stride, padding
      // included, is flipped.
      if (picture.invert_levels) {
        uint8_t* levels = band.data() + size_t(r) * stride;
        for (UINT i = 0; i < stride; ++i) levels[i] = uint8_t(~levels[i]);
      }
      // Other formats hand each row to the writer in picture coordinates.
      if (!picture.on_canvas) {
        writer.put_row(first + r, row);
        continue;
      }
      // Indices of 8 bits: GIF pictures always come as 8bppIndexed.
      const int32_t y = picture.top + first + r;
      // Frame rows that fall outside the screen are skipped.
      if (y < 0 || y >= shape.height) continue;
      std::fill(canvas_row.begin(), canvas_row.end(), uint8_t(picture.background));
      // Clips the frame horizontally to the screen. Example: left 10 and frame width 100 on a
      // screen 50 wide gives count min(110, 50) - 10 = 40 bytes, copied to columns 10 to 49 from
      // the frame's first byte.
      const int32_t left = std::max(picture.left, 0);
      const int32_t count = std::min(picture.left + frame_width, shape.width) - left;
      // A frame that is not 8 bits leaves the row as background.
      if (count > 0 && shape.bits == 8) std::memcpy(&canvas_row[size_t(left)], row + (left - picture.left), size_t(count));
      writer.put_row(y, canvas_row.data());
    }
  }
  return KIT_OK;
}

// Writes one named encoder option. The copy exists because Write takes a non-const variant. The
// callers ignore the result, so an option the encoder lacks does not stop the save.
bool write_option(IPropertyBag2* options, const wchar_t* name, const VARIANT& value) {
  PROPBAG2 option{};
  option.pstrName = const_cast<LPOLESTR>(name);
  VARIANT copy = value;
  return SUCCEEDED(options->Write(1, &option, &copy));
}

// Encodes one frame in this order: a stream on the file, an encoder of the format, the format's
// one option, the frame's size and pixel format, then the rows from top to bottom, and both
// commits. Images of 8 bits and less go as 8-bit indices except for JPEG; everything else goes as
// 24-bit blue, green, red.
int32_t save(CodecFormat format, const char* file_name, const KitImage& image, const SaveOptions& options) {
  IWICImagingFactory* wic = factory();
  if (!wic) return KIT_UNSUPPORTED;
  const std::wstring name = wide(file_name);
  Com<IWICStream> stream;
  if (FAILED(wic->CreateStream(stream.out())) || FAILED(stream->InitializeFromFilename(name.c_str(), GENERIC_WRITE))) {
    return KIT_NO_FILE;
  }
  Com<IWICBitmapEncoder> encoder;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> bag;
  if (FAILED(wic->CreateEncoder(container_of(format), nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), bag.out()))) {
    return KIT_WRITE_ERROR;
  }
  VARIANT value;
  VariantInit(&value);
  if (format == CodecFormat::jpeg) {
    value.vt = VT_R4;
    // Quality 1..100 becomes the component's 0..1 scale: 90 gives 0.9.
    value.fltVal = float(options.jpeg_quality) / 100.0f;
    write_option(bag.get(), L"ImageQuality", value);
  } else if (format == CodecFormat::tiff) {
    value.vt = VT_UI1;
    value.bVal = options.option == 1 ? WICTiffCompressionLZW : WICTiffCompressionNone;
    write_option(bag.get(), L"TiffCompressionMethod", value);
  } else if (format == CodecFormat::png) {
    value.vt = VT_BOOL;
    value.boolVal = options.option == 1 ? VARIANT_TRUE : VARIANT_FALSE;
    write_option(bag.get(), L"InterlaceOption", value);
  }
  // JPEG stores no indices: palette pictures are expanded first.
  const bool indexed = image.bits <= 8 && format != CodecFormat::jpeg;
  WICPixelFormatGUID pixel_format = indexed ? GUID_WICPixelFormat8bppIndexed : GUID_WICPixelFormat24bppBGR;
  if (FAILED(frame->Initialize(bag.get())) || FAILED(frame->SetSize(UINT(image.width), UINT(image.height))) ||
      FAILED(frame->SetPixelFormat(&pixel_format))) {
    return KIT_WRITE_ERROR;
  }
  const WICPixelFormatGUID wanted = indexed ? GUID_WICPixelFormat8bppIndexed : GUID_WICPixelFormat24bppBGR;
  // SetPixelFormat may hand back a different format than asked. The rows would not match that
  // format, so the save stops.
  if (pixel_format != wanted) return KIT_UNSUPPORTED;
  if (indexed) {
    Com<IWICPalette> palette;
    // TIFF always gets all 256 entries, other formats as many as the pixels need. Each entry is
    // made opaque and rearranged from blue, green, red into 0xAARRGGBB.
    const int32_t count = format == CodecFormat::tiff ? 256 : palette_entries_needed(image);
    WICColor colours[256];
    for (int32_t i = 0; i < count; ++i) {
      colours[i] = 0xFF000000u | uint32_t(image.palette[i][2]) << 16 | uint32_t(image.palette[i][1]) << 8 | image.palette[i][0];
    }
    if (FAILED(wic->CreatePalette(palette.out())) || FAILED(palette->InitializeCustom(colours, UINT(count))) ||
        FAILED(frame->SetPalette(palette.get()))) {
      return KIT_WRITE_ERROR;
    }
  }
  // Rows are written one per WritePixels call, so the stride and the buffer size are both one row.
  const UINT stride = UINT(indexed ? image.width : image.width * 3);
  std::vector<uint8_t> row(size_t(image.width) * 3);
  for (int32_t y = 0; y < image.height; ++y) {
    BYTE* pixels = row.data();
    if (indexed) {
      // Indices are unpacked to one byte per pixel, which is the 8bppIndexed layout.
      read_index_row(image, y, row.data());
    } else if (image.bits == 24) {
      // 24-bit rows are already blue, green, red and are passed as stored, without a copy.
      pixels = const_cast<BYTE*>(image_top_row(image, y));
    } else {
      // A palette image saved as JPEG is expanded to blue, green, red.
      read_colour_row(image, y, row.data(), false);
    }
    if (FAILED(frame->WritePixels(1, stride, stride, pixels))) return KIT_WRITE_ERROR;
  }
  // Both the frame and the encoder must commit before the file is finished.
  if (FAILED(frame->Commit()) || FAILED(encoder->Commit())) return KIT_WRITE_ERROR;
  return KIT_OK;
}

// The Windows table, with prepare, info, load and save in StillCodecOps order.
constexpr StillCodecOps kWic{"Windows Imaging Component", prepare, info, load, save};

}  // namespace

}  // namespace vidkit::stills::wic

namespace vidkit::stills {

const StillCodecOps& platform_still_codecs() { return wic::kWic; }

}  // namespace vidkit::stills
