/*
 * Decodes one video packet into a frame's planes. decode_frame_video_with finds the alpha, luma
 * and colour sections and passes each to decode_plane. decode_plane reads the stream codes, then
 * walks the plane in rows of 8-pixel blocks, refilling the value streams for each row and parsing
 * and reconstructing each block. All planes share one block map. A non-skip block marks the areas
 * it writes, and skip blocks in unmarked areas are counted as unchanged. The planes run in order,
 * because without a luma length word the first colour plane starts where the luma bits end.
 */
#include "decoder/video/frame_decoder.h"

#include "decoder/core/movie_format.h"
#include "decoder/video/block_parser.h"
#include "decoder/video/block_reconstruction.h"
#include "decoder/video/value_streams.h"

namespace zerva::video {

const uint8_t* decode_plane(const VideoKernels& kernels, const PlaneJob& job, VideoStreams* streams,
                            uint32_t* unchanged) {
  BitReader bits(job.begin, job.end);
  PlaneStreams values(streams, job.width, job.fold_colours);
  values.read_codes(bits);
  if (bits.overrun()) return nullptr;
  const PlaneTarget target{job.pixels, job.reference, job.stride, &quantiser_tables()};
  // Luma and alpha areas hold two block columns and rows, colour areas one.
  const int area_shift = job.map_step == 1 ? 1 : 0;
  ParsedBlock block;
  for (uint32_t y = 0, row = 0; y < job.height; y += 8, ++row) {
    if (!values.refill(bits)) return nullptr;
    // With area_shift 1, luma rows share a map row in pairs (row >> 1); colour rows have one each.
    uint8_t* map_row = job.block_map + static_cast<size_t>(row >> area_shift) * job.map_row_length;
    BlockPosition at{0, y, job.width, job.height, (row & 1) == 0};
    for (uint32_t x = 0; x < job.width;) {
      // Runs of skip blocks, the commonest kind, are taken and copied together.
      if (uint32_t skips = values.take_equal(kStreamBlockType, kBlockSkip, (job.width - x) / 8)) {
        reconstruct_skips(target, x, y, skips);
        // Each block of the run counts when its area is unmarked.
        const uint32_t last = x / 8 + skips;
        for (uint32_t column = x / 8; column < last;) {
          uint32_t area = column >> area_shift;
          // next is the first column of the following area, capped at the run's end. With
          // area_shift 1, columns 3 to 6 (last 7) count 1, then 2 (columns 4-5), then 1 (column
          // 6).
          uint32_t next = (area + 1) << area_shift < last ? (area + 1) << area_shift : last;
          // The area bound keeps columns beyond the map from reading it.
          if (area < job.map_row_length && map_row[area] == 0) *unchanged += next - column;
          column = next;
        }
        x += skips * 8;
        continue;
      }
      at.x = x;
      // On corrupt data the plane stops here, partly written, and null tells the caller nothing
      // follows.
      if (!parse_block(bits, values, at, &block)) return nullptr;
      reconstruct_block(kernels, target, x, y, block);
      uint32_t area = x / 8 >> area_shift;
      // A scaled block covers two block columns, and the map marking below covers the areas of
      // both.
      uint32_t step = block.type == kBlockScaled ? 16 : 8;
      if (block.type == kBlockSkip) {
        if (area < job.map_row_length && map_row[area] == 0) ++*unchanged;
      } else if (block.type < kBlockTypes) {
        // For example, with area_shift 1, x 8 and step 16 give areas 0 to 1, while x 16 and step
        // 16 give area 1 alone.
        uint32_t last_area = (x + step - 8) / 8 >> area_shift;
        for (uint32_t a = area; a <= last_area && a < job.map_row_length; ++a) map_row[a] = 1;
      }
      x += step;
    }
    // Without columns no value is ever taken, so after the first row's counts every further
    // row reads nothing; a corrupt height of millions of rows would only spin.
    if (job.width == 0) break;
  }
  // A plane whose last word is cut short by the packet end leaves nothing for the next one.
  uint64_t length = static_cast<uint64_t>(job.end - job.begin);
  // The end offset is clamped to the packet, so the returned pointer never passes end.
  return job.begin + (bits.end_offset() < length ? bits.end_offset() : length);
}

uint32_t decode_frame_video_with(const VideoKernels& kernels, ZervaFrameBuffers* buffers, uint8_t* block_map,
                                 uint32_t map_row_length, const uint8_t* packet, uint32_t packet_length,
                                 uint32_t open_flags, uint32_t movie_flags, VideoStreams* streams) {
  // With two buffer sets the sets alternate: the new frame is written over the older set, and the
  // previous frame becomes the reference.
  if (buffers->set_count == 2) buffers->newest ^= 1;
  const ZervaPlane* planes = buffers->sets[buffers->newest];
  const ZervaPlane* reference = buffers->set_count == 2 ? buffers->sets[buffers->newest ^ 1] : planes;
  const uint8_t* end = packet + packet_length;
  const bool fold = (open_flags & kOpenNoLumaLength) != 0;

  // Colour planes use the colour dimensions and map_step 2; each colour block column then has its
  // own map area, matching a luma area's two columns.
  auto job_for = [&](int plane, const uint8_t* begin, bool colour) {
    PlaneJob job{};
    job.begin = begin;
    job.end = end;
    job.pixels = planes[plane].pixels;
    job.reference = reference[plane].pixels;
    job.stride = planes[plane].stride;
    job.width = colour ? buffers->colour_width : buffers->luma_width;
    job.height = colour ? buffers->colour_height : buffers->luma_height;
    job.block_map = block_map;
    job.map_row_length = map_row_length;
    job.map_step = colour ? 2 : 1;
    job.fold_colours = fold;
    return job;
  };
  // A section length word must lie inside the packet, and so must the section it points to.
  auto section_after = [&](const uint8_t* at, const uint8_t** next) {
    if (end - at < 4) return false;
    uint32_t length = load_le32(at);
    // The length counts its own word, so a value under 4 is rejected and 4 means an empty section.
    if (length < 4 || length > static_cast<uint64_t>(end - at)) return false;
    *next = at + length;
    return true;
  };

  const uint8_t* p = packet;
  uint32_t unchanged = 0;
  // The alpha section comes first and is skipped over when alpha is not opened or the plane is
  // absent; its count is discarded by the reset below.
  if (movie_flags & kMovieAlpha) {
    const uint8_t* luma_section;
    if (!section_after(p, &luma_section)) return 0;
    if ((open_flags & kMovieAlpha) && planes[kPlaneAlpha].present)
      decode_plane(kernels, job_for(kPlaneAlpha, p + 4, false), streams, &unchanged);
    p = luma_section;
  }
  unchanged = 0;
  const uint8_t* colour = nullptr;
  const uint8_t* luma = p;
  // With a length word the colour section starts at p + length; without one it starts where the
  // luma bits ended.
  if (!(open_flags & kOpenNoLumaLength)) {
    if (!section_after(p, &colour)) return 0;
    luma = p + 4;
  }
  const uint8_t* luma_end = decode_plane(kernels, job_for(kPlaneLuma, luma, false), streams, &unchanged);
  // Four luma blocks share one area, so the quarter puts the count on the one-block-per-area scale
  // of a colour plane.
  if (open_flags & kMovieGrey) return unchanged / 4;
  if (open_flags & kOpenNoLumaLength) colour = luma_end;
  // In the folded layout, colour is null when the luma plane failed.
  if (!colour) return 0;
  const uint8_t* colour2 = decode_plane(kernels, job_for(kPlaneColour1, colour, true), streams, &unchanged);
  // Only the second colour plane's count is answered.
  unchanged = 0;
  if (colour2) decode_plane(kernels, job_for(kPlaneColour2, colour2, true), streams, &unchanged);
  return unchanged;
}

}  // namespace zerva::video

namespace zerva {

// Each stream gets a value capacity and a buffer registered in the memory plan, both sized from
// the reported width.
void plan_video_streams(MemoryPlan& plan, VideoStreams* streams, uint32_t reported_width) {
  for (int i = 0; i < video::kStreamCount; ++i) {
    streams->capacities[i] = video::stream_capacity(i, reported_width);
    plan.add(&streams->buffers[i], static_cast<size_t>(video::stream_buffer_bytes(i, reported_width)));
  }
}

uint32_t decode_frame_video(ZervaFrameBuffers* buffers, uint8_t* block_map, uint32_t map_row_length,
                            const uint8_t* packet, uint32_t packet_length, uint32_t open_flags,
                            uint32_t movie_flags, VideoStreams* streams) {
  // Uses the process-wide kernel table chosen from the enabled CPU features.
  return video::decode_frame_video_with(video::video_kernels(), buffers, block_map, map_row_length, packet,
                                        packet_length, open_flags, movie_flags, streams);
}

}  // namespace zerva
