// The frame reader's still images through the kit: one frame each, loaded on the first read and
// kept. BMP, PCX and TGA are the kit's own code, GIF, TIF, JPEG and PNG the platform's codecs.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"

namespace vidkit::frames {

namespace {

using InfoCall = int32_t(VIDKIT_API*)(const char* file_name, KitImageInfo* info);
using LoadCall = int32_t(VIDKIT_API*)(const char* file_name, KitImage* image);
using AlphaLoadCall = int32_t(VIDKIT_API*)(const char* file_name, KitImage* image, KitImage* alpha);

// Pictures the frame reader takes as BMP, PCX, TGA, JPEG or PNG stills are at most this wide
// and high.
constexpr int32_t kMaxStillSide = 4096;
// A JPEG file this large or larger is not taken as a still.
constexpr uint64_t kMaxJpegFileBytes = 1500000;

struct StillKind {
  uint32_t format_code;
  const char* format_text;
  const char* extension;
  InfoCall info;
  LoadCall load;
  AlphaLoadCall load_with_alpha;  // null for kinds without an alpha loader
};

const StillKind kBmp{GFILE_BMP, "BMP still image", ".bmp", bmpinfo, loadbmp, nullptr};
const StillKind kPcx{GFILE_PCX, "PCX still image", ".pcx", pcxinfo, loadpcx, nullptr};
const StillKind kTga{GFILE_TGA, "TGA still image", ".tga", tgainfo, loadtga, loadtgawithalpha};
const StillKind kGif{GFILE_GIF, "GIF still image", ".gif", gifinfo, loadgif, nullptr};
const StillKind kTif{GFILE_TIF, "TIF still image", ".tif", tiffinfo, loadtif, loadtifwithalpha};
const StillKind kJpeg{GFILE_JPEG, "JPEG still image", ".jpg", jpeginfo, loadjpg, nullptr};
const StillKind kPng{GFILE_PNG, "PNG still image", ".png", pnginfo, loadpng, nullptr};

bool sides_at_most(const KitImageInfo& info, int32_t limit) { return info.width <= limit && info.height <= limit; }
bool sides_from_1_to(const KitImageInfo& info, int32_t limit) {
  return info.width >= 1 && info.height >= 1 && sides_at_most(info, limit);
}

// What the guarded load hands back; it holds nothing with a destructor, since a crash leaves it
// without unwinding.
struct LoadStep {
  const StillKind* kind;
  const char* name;
  KitImage* image;
  KitImage* alpha;  // null: the plain loader
  int32_t result;
};

void run_load(void* context) {
  auto* step = static_cast<LoadStep*>(context);
  step->result = step->alpha ? step->kind->load_with_alpha(step->name, step->image, step->alpha)
                             : step->kind->load(step->name, step->image);
}

class StillSource final : public SourceReader {
 public:
  StillSource(const StillKind& kind, const OpenRequest& request) : kind_(kind), callback_(request.callback) {
    keep_alpha_ = request.keep_alpha();
  }
  ~StillSource() override {
    freeimage(&image_);
    freeimage(&alpha_);
  }

  // Fills the properties from the information the kit gave.
  void describe(const std::string& name, const KitImageInfo& info, bool alpha_loader);
  void start_at(uint32_t, SkipProgress&) override {}
  ReadOutcome read_frame(SourceFrame* frame) override;
  // The one frame stays loaded.
  void reset() override {}

 private:
  void send(const char* text, uint32_t severity) const {
    if (callback_) callback_(text, severity);
  }
  bool allocate_images();
  void merge_alpha();
  void show(SourceFrame* frame);
  bool show_black(SourceFrame* frame);

  const StillKind& kind_;
  VidkitMessageCallback callback_;
  bool keep_alpha_ = false;
  bool alpha_loader_ = false;
  bool loaded_ = false;
  uint32_t data_size_ = 0;
  KitImage image_{};
  KitImage alpha_{};
  // With an alpha image: blue, green, red and the alpha byte, top row first.
  std::vector<uint8_t> merged_;
  // A black picture when not even the kit image could be allocated.
  std::vector<uint8_t> black_;
  uint8_t palette_[256 * 3] = {};
};

void StillSource::describe(const std::string& name, const KitImageInfo& info, bool alpha_loader) {
  SourceProperties& p = properties_;
  p.format_code = kind_.format_code;
  p.format_text = kind_.format_text;
  p.opened_name = name;
  p.width = info.width;
  p.height = info.height;
  p.bits = info.bits > 8 ? 24 : 8;
  p.rate_numerator = 15;
  p.rate_denominator = 1;
  p.frame_count = 1;
  p.has_alpha = alpha_loader;
  alpha_loader_ = alpha_loader;
  // One frame: its data size is the whole file.
  uint64_t size = qelfilesize(name.c_str());
  data_size_ = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
}

bool StillSource::allocate_images() {
  // One column more than the picture, as the kit's loaders have always been given.
  const int32_t width = properties_.width + 1, height = properties_.height;
  if (image_.pixels == nullptr && allocimage(&image_, width, height, properties_.bits) != KIT_OK) return false;
  if (alpha_loader_ && keep_alpha_ && alpha_.pixels == nullptr && allocimage(&alpha_, width, height, 8) != KIT_OK)
    return false;
  return true;
}

void StillSource::merge_alpha() {
  const int32_t width = properties_.width, height = properties_.height;
  merged_.resize(size_t(width) * size_t(height) * 4);
  for (int32_t y = 0; y < height; ++y) {
    // Kit images are bottom-up.
    const uint8_t* colour = image_.pixels + size_t(height - 1 - y) * size_t(image_.row_bytes);
    const uint8_t* alpha = alpha_.pixels + size_t(height - 1 - y) * size_t(alpha_.row_bytes);
    uint8_t* out = merged_.data() + size_t(y) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      if (image_.bits == 24) {
        std::memcpy(out, colour + 3 * size_t(x), 3);
      } else {
        std::memcpy(out, image_.palette[colour[x]], 3);
      }
      out[3] = alpha[x];
    }
  }
}

void StillSource::show(SourceFrame* frame) {
  picture::PictureView& view = frame->picture;
  view.width = properties_.width;
  view.height = properties_.height;
  frame->palette_changed = false;
  frame->brings_palette = false;
  view.palette = nullptr;
  if (alpha_.pixels != nullptr) {
    view.bits = 32;
    view.row_step = intptr_t(properties_.width) * 4;
    view.start = merged_.data();
    return;
  }
  view.bits = image_.bits;
  view.row_step = -intptr_t(image_.row_bytes);
  view.start = image_.pixels + size_t(image_.row_bytes) * size_t(properties_.height - 1);
  if (image_.bits == 8) {
    for (int i = 0; i < 256; ++i) {
      palette_[3 * i] = image_.palette[i][2];
      palette_[3 * i + 1] = image_.palette[i][1];
      palette_[3 * i + 2] = image_.palette[i][0];
    }
    view.palette = palette_;
    frame->brings_palette = true;
  }
}

bool StillSource::show_black(SourceFrame* frame) {
  const size_t row_bytes = (size_t(properties_.width) * size_t(properties_.bits) / 8 + 3) & ~size_t{3};
  try {
    black_.assign(row_bytes * size_t(properties_.height), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::memset(palette_, 0, sizeof palette_);
  picture::PictureView& view = frame->picture;
  view.width = properties_.width;
  view.height = properties_.height;
  view.bits = properties_.bits;
  view.row_step = intptr_t(row_bytes);
  view.start = black_.data();
  view.palette = properties_.bits == 8 ? palette_ : nullptr;
  frame->brings_palette = properties_.bits == 8;
  frame->palette_changed = false;
  return true;
}

ReadOutcome StillSource::read_frame(SourceFrame* frame) {
  ReadOutcome outcome;
  frame->data_size = data_size_;
  if (loaded_) {
    show(frame);
    return outcome;
  }
  if (!allocate_images()) {
    send("Out of memory", VIDKIT_ERROR);
    // The picture stays as it was; before the first there is only black to give.
    freeimage(&alpha_);
    if (image_.pixels != nullptr) {
      show(frame);
    } else {
      show_black(frame);
    }
    return outcome;
  }
  const std::string& name = properties_.opened_name;
  LoadStep step{&kind_, name.c_str(), &image_, alpha_.pixels ? &alpha_ : nullptr, KIT_OK};
  GuardResult guard = guarded_call(CrashKind::Stills, run_load, &step);
  if (guard != GuardResult::Completed) {
    // Nothing good was read: the replacement is black at the picture's size.
    outcome.crash.guard = guard;
    outcome.crash.kind = CrashKind::Stills;
    std::memset(image_.pixels, 0, size_t(image_.row_bytes) * size_t(image_.height));
    std::memset(image_.palette, 0, sizeof image_.palette);
    if (alpha_.pixels != nullptr) std::memset(alpha_.pixels, 0, size_t(alpha_.row_bytes) * size_t(alpha_.height));
  } else {
    loaded_ = true;
    // A damaged file leaves what was read (the rest black); either way the frame goes on.
    if (step.result != KIT_OK) send("Error reading the input file.", VIDKIT_WARNING);
  }
  if (alpha_.pixels != nullptr) {
    try {
      merge_alpha();
    } catch (const std::bad_alloc&) {
      send("Out of memory", VIDKIT_ERROR);
      freeimage(&alpha_);
    }
  }
  show(frame);
  return outcome;
}

KindOpen open_still(const StillKind& kind, const OpenRequest& request,
                    bool (*accept)(const std::string& name, const KitImageInfo& info, bool* alpha_loader)) {
  KindOpen result;
  std::string name = with_extension(request.name, kind.extension);
  KitImageInfo info;
  if (kind.info(name.c_str(), &info) != KIT_OK) return result;
  bool alpha_loader = false;
  if (!accept(name, info, &alpha_loader)) return result;
  try {
    auto source = std::make_unique<StillSource>(kind, request);
    source->describe(name, info, alpha_loader);
    result.reader = std::move(source);
    result.outcome = OpenOutcome::kOpened;
  } catch (const std::bad_alloc&) {
  }
  return result;
}

bool accept_sized(const std::string&, const KitImageInfo& info, bool*) { return sides_at_most(info, kMaxStillSide); }

bool accept_tga(const std::string&, const KitImageInfo& info, bool* alpha_loader) {
  if (!sides_from_1_to(info, kMaxStillSide)) return false;
  *alpha_loader = info.bits == 24 && info.tga_alpha_bits == 8;
  return true;
}

bool accept_gif(const std::string&, const KitImageInfo& info, bool*) { return info.pictures == 1; }

bool accept_tif(const std::string&, const KitImageInfo& info, bool* alpha_loader) {
  if (info.tiff_bits_per_sample < 2 || info.tiff_bits_per_sample > 15) return false;
  const bool rgb_and_extra = info.tiff_samples_per_pixel == 4 && info.tiff_photometric == 2;
  const bool grey_and_extra =
      info.tiff_samples_per_pixel == 2 && (info.tiff_photometric == 0 || info.tiff_photometric == 1);
  *alpha_loader = info.bits == 24 && (rgb_and_extra || grey_and_extra);
  return true;
}

bool accept_jpeg(const std::string& name, const KitImageInfo& info, bool*) {
  return sides_from_1_to(info, kMaxStillSide) && qelfilesize(name.c_str()) < kMaxJpegFileBytes;
}

}  // namespace

KindOpen open_bmp_kind(const OpenRequest& request) { return open_still(kBmp, request, accept_sized); }
KindOpen open_pcx_kind(const OpenRequest& request) { return open_still(kPcx, request, accept_sized); }
KindOpen open_tga_kind(const OpenRequest& request) { return open_still(kTga, request, accept_tga); }
KindOpen open_gif_kind(const OpenRequest& request) { return open_still(kGif, request, accept_gif); }
KindOpen open_tif_kind(const OpenRequest& request) { return open_still(kTif, request, accept_tif); }
KindOpen open_png_kind(const OpenRequest& request) { return open_still(kPng, request, accept_sized); }

KindOpen open_jpeg_kind(const OpenRequest& request) {
  // Movie names are never JPEG stills, whatever their bytes.
  if (extension_is(request.name, ".mov") || extension_is(request.name, ".qt")) return {};
  return open_still(kJpeg, request, accept_jpeg);
}

}  // namespace vidkit::frames
