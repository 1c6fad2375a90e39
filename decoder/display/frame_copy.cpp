// The frame copy driver: chooses a converter set, walks the source rows (and, for a changed-area
// copy, the runs of changed areas in each row), and hands each run to a row converter, doubling
// pixels and rows as the scaling mode asks.
#include "decoder/display/frame_copy.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "decoder/base/cpu_features.h"
#include "decoder/display/row_converters.h"

namespace zerva {
namespace {

// Runs are converted in pieces of this many pixels: the work buffer of the doubling pass holds
// one piece of 4-byte pixels, and the grey colour row covers one piece.
constexpr int kPieceLength = 256;
constexpr uint8_t kGreyRow[kPieceLength] = {
#define G8 128, 128, 128, 128, 128, 128, 128, 128
#define G64 G8, G8, G8, G8, G8, G8, G8, G8
    G64, G64, G64, G64
#undef G64
#undef G8
};

enum class Kind { kRgbAlpha, kRgb, kPacked, kPlanar };

struct Candidate {
  const char* name;
  bool vector;
  uint16_t formats;  // bit per format code
  bool needs_alpha;
  Kind kind;
};

constexpr uint16_t bits(std::initializer_list<int> codes) {
  uint16_t m = 0;
  for (int c : codes) m = static_cast<uint16_t>(m | (1u << c));
  return m;
}

// Tried in order; the first that accepts converts the copy.
constexpr Candidate kCandidates[] = {
    {"vector 32-bit with alpha", true, bits({5, 6}), true, Kind::kRgbAlpha},
    {"vector 24/32-bit", true, bits({1, 2, 3, 4, 5, 6}), false, Kind::kRgb},
    {"vector 16-bit with alpha", true, bits({7, 8}), true, Kind::kRgbAlpha},
    {"vector 16-bit", true, bits({7, 8, 9, 10, 11, 12}), false, Kind::kRgb},
    {"vector packed YUV", true, bits({13, 14}), false, Kind::kPacked},
    {"vector palettised", true, bits({0}), false, Kind::kRgb},
    {"plain 32-bit with alpha", false, bits({5, 6}), true, Kind::kRgbAlpha},
    {"plain 24/32-bit", false, bits({1, 2, 3, 4, 5, 6}), false, Kind::kRgb},
    {"plain 16-bit with alpha", false, bits({7, 8}), true, Kind::kRgbAlpha},
    {"plain 16-bit", false, bits({7, 8, 9, 10, 11, 12}), false, Kind::kRgb},
    {"plain packed YUV", false, bits({13, 14}), false, Kind::kPacked},
    {"planar YUV", false, bits({15}), false, Kind::kPlanar},
    {"plain palettised", false, bits({0}), false, Kind::kRgb},
};

// The library's build: only the 32-bit sets.
constexpr Candidate kLibraryCandidates[] = {
    {"vector 32-bit with alpha", true, bits({5, 6}), true, Kind::kRgbAlpha},
    {"vector 32-bit", true, bits({3, 4, 5, 6}), false, Kind::kRgb},
    {"plain 32-bit with alpha", false, bits({5, 6}), true, Kind::kRgbAlpha},
    {"plain 32-bit", false, bits({3, 4, 5, 6}), false, Kind::kRgb},
};

struct Converter {
  const char* name = nullptr;
  RowFunction row = nullptr;
  RowFunction doubled_row = nullptr;  // packed YUV only; RGB doubles by repeating pixels
  RowsFunction rows = nullptr;  // many rows in one call, where the set has it
  bool planar = false;
};

Converter choose_converter(int format, bool alpha_available, uint32_t cpu) {
  const bool library = decoder_profile() == DecoderProfile::kLibrary;
  const Candidate* first = library ? std::begin(kLibraryCandidates) : std::begin(kCandidates);
  const Candidate* last = library ? std::end(kLibraryCandidates) : std::end(kCandidates);
  for (const Candidate* candidate = first; candidate != last; ++candidate) {
    const Candidate& c = *candidate;
    if (!(c.formats & (1u << format)) || (c.needs_alpha && !alpha_available)) continue;
    // The library's vector sets stand in for MMX routines: switching MMX off switches them off.
    if (library && c.vector && !(cpu & kCpuMmx)) continue;
    Converter conv;
    conv.name = c.name;
    bool alpha = c.kind == Kind::kRgbAlpha;
    switch (c.kind) {
      case Kind::kRgbAlpha:
      case Kind::kRgb:
        conv.row = c.vector ? vector_rgb_row(format, alpha, cpu) : plain_rgb_row(format, alpha);
        if (c.vector) conv.rows = vector_rgb_rows(format, alpha, cpu);
        break;
      case Kind::kPacked:
        conv.row = c.vector ? vector_packed_row(format, false, cpu) : plain_packed_row(format, false);
        conv.doubled_row =
            c.vector ? vector_packed_row(format, true, cpu) : plain_packed_row(format, true);
        if (c.vector) conv.rows = vector_packed_rows(format, cpu);
        break;
      case Kind::kPlanar:
        conv.planar = true;
        return conv;
    }
    if (conv.row) return conv;
  }
  return Converter{};
}

struct Plan {
  Converter conv;
  int format = 0;
  int bytes = 1;       // destination bytes per pixel
  int hscale = 1;      // destination pixels per source pixel
  int row_step = 1;    // destination rows per source row
  bool repeat_row = false;
  bool half_rows = false;  // mode 6
  bool grey = false;

  const uint8_t* luma = nullptr;
  const uint8_t* alpha = nullptr;
  const uint8_t* cr = nullptr;
  const uint8_t* cb = nullptr;
  int32_t luma_stride = 0, alpha_stride = 0, colour_stride = 0;

  uint8_t* dest = nullptr;
  int32_t pitch = 0;  // magnitude
  bool bottom_up = false;
  uint32_t dest_rows = 0;
  int32_t dx = 0, dy = 0;
  // YV12 colour planes.
  uint8_t* dest_cr = nullptr;
  uint8_t* dest_cb = nullptr;
  int32_t colour_pitch = 0;
  uint32_t colour_rows = 0;

  uint32_t sx = 0, sy = 0, width = 0, height = 0;
  RowContext ctx[2];
};

uint8_t* plane_row(uint8_t* base, int32_t pitch, uint32_t rows, bool bottom_up, uint32_t row) {
  return base + static_cast<intptr_t>(bottom_up ? rows - 1 - row : row) * pitch;
}

bool make_plan(const FrameCopy& copy, Plan* p) {
  const ZervaFrameBuffers* fb = copy.buffers;
  if (!fb || !copy.destination || copy.destination_x < 0 || copy.destination_y < 0) return false;
  const ZervaPlane* set = fb->sets[fb->newest & 1];
  if (!set[kPlaneLuma].present || !set[kPlaneLuma].pixels) return false;
  const bool alpha_available = set[kPlaneAlpha].present && set[kPlaneAlpha].pixels;
  const bool colour_available = set[kPlaneColour1].present && set[kPlaneColour1].pixels &&
                                set[kPlaneColour2].present && set[kPlaneColour2].pixels;

  uint32_t flags = copy.copy_flags | (copy.open_flags & kOpenFlagsForCopy);
  if (!alpha_available) flags &= ~kCopyAlphaAsLuma;
  p->format = static_cast<int>(flags & kCopyFormatMask);
  p->grey = (flags & kCopyGrey) || !colour_available;

  // Clip to the picture the planes hold; colour is sampled at (x / 2, y / 2).
  uint32_t max_w = fb->luma_width, max_h = fb->luma_height;
  if (colour_available) {
    max_w = std::min(max_w, fb->colour_width * 2);
    max_h = std::min(max_h, fb->colour_height * 2);
  }
  if (copy.source_x >= max_w || copy.source_y >= max_h) return false;
  p->sx = copy.source_x;
  p->sy = copy.source_y;
  p->width = std::min(copy.source_width, max_w - p->sx);
  p->height = std::min(copy.source_height, max_h - p->sy);
  if (p->width == 0 || p->height == 0) return false;

  p->conv = choose_converter(p->format, alpha_available,
                             copy.cpu_features ? copy.cpu_features : enabled_cpu_features());
  if (!p->conv.name) return false;

  const int mode = scaling_mode(flags);
  p->hscale = (mode == 3 || mode == 4 || mode == 5) ? 2 : 1;
  p->row_step = (mode == 1 || mode == 2 || mode == 4 || mode == 5 || mode == 6) ? 2 : 1;
  p->repeat_row = mode == 1 || mode == 4;
  p->half_rows = mode == 6;
  if (p->half_rows) {
    p->sy &= ~1u;
    p->height /= 2;
    if (p->height == 0) return false;
  }
  p->bytes = kFormatLayouts[p->format].bytes_per_pixel;

  const ZervaPlane& luma = set[kPlaneLuma];
  const ZervaPlane& alpha = set[kPlaneAlpha];
  const bool swap = (flags & kCopyAlphaAsLuma) != 0;
  p->luma = swap ? alpha.pixels : luma.pixels;
  p->luma_stride = swap ? alpha.stride : luma.stride;
  if (alpha_available) {
    p->alpha = swap ? luma.pixels : alpha.pixels;
    p->alpha_stride = swap ? luma.stride : alpha.stride;
  }
  if (colour_available) {
    const bool colour1_is_cb = (flags & kCopyColour1IsCb) != 0;
    const ZervaPlane& c1 = set[kPlaneColour1];
    const ZervaPlane& c2 = set[kPlaneColour2];
    p->cr = colour1_is_cb ? c2.pixels : c1.pixels;
    p->cb = colour1_is_cb ? c1.pixels : c2.pixels;
    p->colour_stride = c1.stride;
  }

  p->bottom_up = copy.pitch < 0;
  p->pitch = copy.pitch < 0 ? -copy.pitch : copy.pitch;
  p->dest = copy.destination;
  p->dest_rows = copy.destination_height;
  p->dx = copy.destination_x;
  p->dy = copy.destination_y;
  if (p->conv.planar) {
    p->colour_pitch = p->pitch / 2;
    p->colour_rows = p->dest_rows / 2;
    p->dest_cr = p->dest + static_cast<intptr_t>(p->pitch) * p->dest_rows;
    p->dest_cb = p->dest_cr + static_cast<intptr_t>(p->colour_pitch) * p->colour_rows;
  }
  build_row_context(p->format, 0, &p->ctx[0]);
  build_row_context(p->format, 1, &p->ctx[1]);
  return true;
}

// Repeats each pixel of a converted piece: the doubling pass of scaling modes 3, 4 and 5.
void double_pixels(const uint8_t* src, uint8_t* dst, int count, int bytes) {
  switch (bytes) {
    case 1:
      for (int i = 0; i < count; ++i) dst[2 * i] = dst[2 * i + 1] = src[i];
      break;
    case 2:
      for (int i = 0; i < count; ++i) {
        std::memcpy(dst + 4 * i, src + 2 * i, 2);
        std::memcpy(dst + 4 * i + 2, src + 2 * i, 2);
      }
      break;
    case 3:
      for (int i = 0; i < count; ++i) {
        std::memcpy(dst + 6 * i, src + 3 * i, 3);
        std::memcpy(dst + 6 * i + 3, src + 3 * i, 3);
      }
      break;
    default:
      for (int i = 0; i < count; ++i) {
        std::memcpy(dst + 8 * i, src + 4 * i, 4);
        std::memcpy(dst + 8 * i + 4, src + 4 * i, 4);
      }
      break;
  }
}

// One source row's planes.
struct RowPlanes {
  const uint8_t* y;
  const uint8_t* a;
  const uint8_t* cr;
  const uint8_t* cb;
  const RowContext* ctx;
  uint32_t dest_row;
  bool colour_row;  // YV12: this destination row carries the colour of its pixel pairs
};

void convert_rgb_or_packed(const Plan& p, const RowPlanes& row, uint32_t x0, uint32_t n) {
  uint8_t* dst_row = plane_row(p.dest, p.pitch, p.dest_rows, p.bottom_up, row.dest_row);
  const size_t offset = static_cast<size_t>(p.dx + (x0 - p.sx) * p.hscale) * p.bytes;
  uint8_t* dst = dst_row + offset;
  alignas(32) uint8_t work[kPieceLength * 4];
  // Pieces are needed only for the work buffer and the grey row; otherwise one call per run.
  const bool pieces = p.grey || (p.hscale == 2 && !p.conv.doubled_row);
  uint32_t x = x0, left = n;
  while (left > 0) {
    const int count = static_cast<int>(pieces ? std::min<uint32_t>(left, kPieceLength) : left);
    RowSource in;
    in.y = row.y + x;
    in.a = row.a ? row.a + x : nullptr;
    in.cr = p.grey ? kGreyRow : row.cr + x / 2;
    in.cb = p.grey ? kGreyRow : row.cb + x / 2;
    const int odd = static_cast<int>(x & 1);
    if (p.hscale == 1) {
      p.conv.row(in, dst, odd, count, *row.ctx);
    } else if (p.conv.doubled_row) {
      p.conv.doubled_row(in, dst, odd, count, *row.ctx);
    } else {
      p.conv.row(in, work, odd, count, *row.ctx);
      double_pixels(work, dst, count, p.bytes);
    }
    dst += static_cast<size_t>(count) * p.hscale * p.bytes;
    x += count;
    left -= count;
  }
  if (p.repeat_row && row.dest_row + 1 < p.dest_rows) {
    uint8_t* next = plane_row(p.dest, p.pitch, p.dest_rows, p.bottom_up, row.dest_row + 1);
    std::memcpy(next + offset, dst_row + offset, static_cast<size_t>(n) * p.hscale * p.bytes);
  }
}

// YV12: luma bytes unchanged; the colour sample of each destination pixel pair goes to column
// x / 2 of colour row y / 2.
void convert_planar_row(const Plan& p, const RowPlanes& row, uint32_t dest_row, uint32_t x0,
                        uint32_t n) {
  uint8_t* luma = plane_row(p.dest, p.pitch, p.dest_rows, p.bottom_up, dest_row);
  const uint32_t d0 = p.dx + (x0 - p.sx) * p.hscale;
  if (p.hscale == 1) {
    std::memcpy(luma + d0, row.y + x0, n);
  } else {
    for (uint32_t i = 0; i < n; ++i) luma[d0 + 2 * i] = luma[d0 + 2 * i + 1] = row.y[x0 + i];
  }
  if (!row.colour_row || dest_row / 2 >= p.colour_rows) return;
  uint8_t* cr = plane_row(p.dest_cr, p.colour_pitch, p.colour_rows, p.bottom_up, dest_row / 2);
  uint8_t* cb = plane_row(p.dest_cb, p.colour_pitch, p.colour_rows, p.bottom_up, dest_row / 2);
  if (p.hscale == 1 && !((x0 | d0) & 1)) {
    const uint32_t pairs = (n + 1) / 2;
    if (p.grey) {
      std::memset(cr + d0 / 2, 128, pairs);
      std::memset(cb + d0 / 2, 128, pairs);
    } else {
      std::memcpy(cr + d0 / 2, row.cr + x0 / 2, pairs);
      std::memcpy(cb + d0 / 2, row.cb + x0 / 2, pairs);
    }
    return;
  }
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t x = x0 + i;
    if (p.hscale == 1 && (x & 1) && i != 0) continue;  // second pixel of a pair
    const uint32_t column = (d0 + i * p.hscale) / 2;
    cr[column] = p.grey ? 128 : row.cr[x / 2];
    cb[column] = p.grey ? 128 : row.cb[x / 2];
  }
}

void convert_run(const Plan& p, const RowPlanes& row, uint32_t x0, uint32_t n) {
  if (!p.conv.planar) {
    convert_rgb_or_packed(p, row, x0, n);
    return;
  }
  convert_planar_row(p, row, row.dest_row, x0, n);
  if (p.repeat_row && row.dest_row + 1 < p.dest_rows)
    convert_planar_row(p, row, row.dest_row + 1, x0, n);
}

template <typename RunsOfRow>
void walk_rows(const Plan& p, RunsOfRow&& runs_of_row) {
  for (uint32_t i = 0; i < p.height; ++i) {
    const uint32_t r = p.half_rows ? p.sy + 2 * i : p.sy + i;
    const uint64_t dest_row = static_cast<uint64_t>(p.dy) + static_cast<uint64_t>(i) * p.row_step;
    if (dest_row >= p.dest_rows) break;
    // Mode 6 steps the colour rows with the doubled luma stride: row r takes colour row
    // 2 x (r / 4).
    const uint32_t colour_row = p.half_rows ? 2 * (r / 4) : r / 2;
    RowPlanes row;
    row.y = p.luma + static_cast<size_t>(r) * p.luma_stride;
    row.a = p.alpha ? p.alpha + static_cast<size_t>(r) * p.alpha_stride : nullptr;
    row.cr = p.cr ? p.cr + static_cast<size_t>(colour_row) * p.colour_stride : nullptr;
    row.cb = p.cb ? p.cb + static_cast<size_t>(colour_row) * p.colour_stride : nullptr;
    row.ctx = &p.ctx[r & 1];
    row.dest_row = static_cast<uint32_t>(dest_row);
    // With one destination row per source row every other row carries the colour; when source
    // rows are spread over two destination rows each one has its own colour row.
    row.colour_row = p.row_step == 2 || !(r & 1);
    runs_of_row(r, row);
  }
}

// Whole rows, one destination pixel and row per source pixel and row, in colour: the copy made
// for every frame during playback. Each row is one call straight to the row converter, without
// pieces or runs; where the converter set has the many-row form, the rows from the first even row
// on are a single call.
bool converts_rows_directly(const Plan& p) {
  return p.hscale == 1 && p.row_step == 1 && !p.repeat_row && !p.half_rows && !p.grey &&
         !p.conv.planar;
}

void convert_rows_directly(const Plan& p) {
  if (static_cast<uint32_t>(p.dy) >= p.dest_rows) return;
  const uint32_t end = p.sy + std::min(p.height, p.dest_rows - static_cast<uint32_t>(p.dy));
  const intptr_t dst_step = p.bottom_up ? -static_cast<intptr_t>(p.pitch) : p.pitch;
  uint8_t* const first_dst =
      plane_row(p.dest, p.pitch, p.dest_rows, p.bottom_up, static_cast<uint32_t>(p.dy)) +
      static_cast<size_t>(p.dx) * p.bytes;
  auto source_row = [&](uint32_t r) {
    RowSource in;
    in.y = p.luma + static_cast<size_t>(r) * p.luma_stride + p.sx;
    in.a = p.alpha ? p.alpha + static_cast<size_t>(r) * p.alpha_stride + p.sx : nullptr;
    const size_t colour = static_cast<size_t>(r / 2) * p.colour_stride + p.sx / 2;
    in.cr = p.cr + colour;
    in.cb = p.cb + colour;
    return in;
  };
  auto dest_row = [&](uint32_t r) {
    return first_dst + static_cast<intptr_t>(r - p.sy) * dst_step;
  };
  const int odd = static_cast<int>(p.sx & 1);
  const int count = static_cast<int>(p.width);
  uint32_t r = p.sy;
  if (p.conv.rows) {
    if ((r & 1) && r < end) {
      p.conv.row(source_row(r), dest_row(r), odd, count, p.ctx[1]);
      ++r;
    }
    if (r < end) {
      const RowsSource rows{source_row(r), p.luma_stride, p.alpha_stride, p.colour_stride};
      p.conv.rows(rows, dest_row(r), dst_step, odd, count, static_cast<int>(end - r), p.ctx);
    }
    return;
  }
  for (; r < end; ++r) p.conv.row(source_row(r), dest_row(r), odd, count, p.ctx[r & 1]);
}

}  // namespace

bool copy_whole_rectangle(const FrameCopy& copy) {
  Plan p;
  if (!make_plan(copy, &p)) return false;
  if (converts_rows_directly(p)) {
    convert_rows_directly(p);
    return true;
  }
  walk_rows(p, [&](uint32_t, const RowPlanes& row) { convert_run(p, row, p.sx, p.width); });
  return true;
}

bool copy_changed_areas(const FrameCopy& copy, const uint8_t* block_map, uint32_t map_row_length) {
  if (!block_map || map_row_length == 0) return false;
  Plan p;
  if (!make_plan(copy, &p)) return false;
  const uint32_t end = p.sx + p.width;
  const uint32_t first_area = p.sx / 16;
  const uint32_t last_area = std::min((end - 1) / 16, map_row_length - 1);
  walk_rows(p, [&](uint32_t r, const RowPlanes& row) {
    const uint8_t* map = block_map + static_cast<size_t>(r / 16) * map_row_length;
    uint32_t area = first_area;
    while (area <= last_area) {
      if (!map[area]) {
        ++area;
        continue;
      }
      const uint32_t start = area;
      while (area <= last_area && map[area]) ++area;
      const uint32_t x0 = std::max(p.sx, start * 16);
      const uint32_t x1 = std::min(end, area * 16);
      convert_run(p, row, x0, x1 - x0);
    }
  });
  return true;
}

const char* converter_name(uint32_t copy_flags, bool alpha_available, uint32_t cpu_features) {
  return choose_converter(static_cast<int>(copy_flags & kCopyFormatMask), alpha_available,
                          cpu_features ? cpu_features : enabled_cpu_features())
      .name;
}

}  // namespace zerva
