// Opening a movie and closing it. The open movie owns all the memory a movie needs: every
// allocation happens in ZervaOpen, none during playback.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "decoder/audio/audio_decoder.h"
#include "decoder/core/memory_plan.h"
#include "decoder/core/movie_settings.h"
#include "decoder/core/open_movie.h"
#include "decoder/core/timer.h"
#include "decoder/video/video_format.h"

namespace zerva {
namespace {

// ---- service-thread clients ----

uint32_t sound_priority(ServiceClient* client, uint32_t pass) {
  uint32_t last = client->last_pass.load();
  return last == pass ? 0 : 0xFFFFFFFFu - last;
}

OpenMovie* movie_of_sound_client(ServiceClient* client) {
  return reinterpret_cast<OpenMovie*>(reinterpret_cast<uint8_t*>(client) - offsetof(OpenMovie, sound_client));
}

void sound_service(ServiceClient* client, uint32_t) {
  OpenMovie* m = movie_of_sound_client(client);
  if (m->played_count) sound_feed(m);
}

constexpr uint64_t kLengthUnknown = UINT64_MAX;

// ---- tear-down, shared by ZervaClose and failed opens ----

void release_movie(OpenMovie* m) {
  if (m->reading_attached || m->sound_attached)
    shared_service_detach(m->reading_attached ? &m->reader.client : nullptr,
                          m->sound_attached ? &m->sound_client : nullptr);
  for (uint32_t t = 0; t < m->played_count; ++t) {
    ZervaTrack* track = &m->tracks[t];
    if (track->ops.close) track->ops.close(track);
    if (track->ring_start) open_tracks.fetch_sub(1);
    release(track->ring_start);
    audio_decoder_destroy(static_cast<AudioDecoder*>(track->audio_decoder));
  }
  if (m->reader_open) m->reader.ops.close(&m->reader);
  release(m->read_ahead);
  release(m->preloaded);
  release(m->frame_buffer_allocation);
  release(m->pieces_allocation);
  m->~OpenMovie();
  std::memset(static_cast<void*>(m), 0, sizeof *m);
  release(m);
}

ZervaMovie* fail_open(OpenMovie* m, const char* text) {
  if (text) set_error(text);
  release_movie(m);
  return nullptr;
}

// The frame buffer set and its planes in one planned allocation. The planes start zeroed by the
// allocation itself, so pages the decoder never writes are never touched. Refused, before
// anything is allocated, when the picture would plan more memory than its limit.
bool allocate_frame_buffers(OpenMovie* m) {
  uint32_t sets = m->all_key_frames ? 1 : 2;
  bool alpha = m->visible.open_flags & kZervaAlpha;
  uint64_t picture = frame_buffer_bytes(m->unscaled_width, m->unscaled_height, sets, alpha) + m->block_count + 16 +
                     video::all_stream_buffer_bytes(m->visible.width);
  if (picture > picture_memory_limit()) return false;
  uint64_t luma_w = luma_plane_size(m->unscaled_width), luma_h = luma_plane_size(m->unscaled_height);
  uint64_t colour_w = colour_plane_size(m->unscaled_width), colour_h = colour_plane_size(m->unscaled_height);
  MemoryPlan& plan = open_plan();
  uint8_t* planes[2][4] = {};
  for (uint32_t s = 0; s < sets; ++s) {
    plan.add(&planes[s][kPlaneLuma], static_cast<size_t>(luma_w * luma_h));
    plan.add(&planes[s][kPlaneColour1], static_cast<size_t>(colour_w * colour_h));
    plan.add(&planes[s][kPlaneColour2], static_cast<size_t>(colour_w * colour_h));
    if (alpha) plan.add(&planes[s][kPlaneAlpha], static_cast<size_t>(luma_w * luma_h));
  }
  size_t bytes = 0;
  void* memory = plan.allocate(sizeof(ZervaFrameBuffers), &bytes, /*zeroed=*/true);
  if (!memory) return false;
  m->total_memory += static_cast<uint32_t>(bytes);
  auto* set = new (memory) ZervaFrameBuffers{};
  set->set_count = sets;
  set->luma_width = static_cast<uint32_t>(luma_w);
  set->luma_height = static_cast<uint32_t>(luma_h);
  set->colour_width = static_cast<uint32_t>(colour_w);
  set->colour_height = static_cast<uint32_t>(colour_h);
  for (uint32_t s = 0; s < sets; ++s) {
    for (int p = 0; p < 4; ++p) {
      bool present = p != kPlaneAlpha || alpha;
      if (!present) continue;
      bool colour = p == kPlaneColour1 || p == kPlaneColour2;
      set->sets[s][p] = ZervaPlane{1, planes[s][p], static_cast<int32_t>(colour ? colour_w : luma_w)};
    }
  }
  m->frame_buffers = set;
  m->frame_buffer_allocation = memory;
  return true;
}

// Opens the played tracks on the installed sound output, in list order.
void open_tracks_of(OpenMovie* m, uint32_t requested) {
  // The played list: for each requested identifier, the first track that has it.
  m->played_count = 0;
  for (uint32_t r = 0; r < requested; ++r) {
    for (uint32_t t = 0; t < m->header.track_count; ++t) {
      if (m->tables.id_of(t) == pending.track_ids[r]) {
        m->played[m->played_count++] = t;
        break;
      }
    }
  }
  reset_pending_tracks();

  uint32_t kept = 0;
  for (uint32_t i = 0; i < m->played_count; ++i) {
    uint32_t file_track = m->played[i];
    uint32_t format = m->tables.format_of(file_track);
    if (!track_playable(format) || !track_open) continue;
    uint32_t rate = format & kTrackRateMask;
    if (m->visible.rate_numerator != m->file_rate_numerator ||
        m->visible.rate_denominator != m->file_rate_denominator) {
      if (m->visible.rate_numerator && m->visible.rate_denominator)
        rate = static_cast<uint32_t>(std::lround(double(rate) * m->visible.rate_numerator *
                                                 m->file_rate_denominator /
                                                 (double(m->file_rate_numerator) * m->visible.rate_denominator)));
    }
    uint32_t bits = format & kTrack16Bit ? 16 : 8;
    uint32_t channels = format & kTrackStereo ? 2 : 1;
    ZervaTrack* track = &m->tracks[kept];
    new (track) ZervaTrack{};
    if (!track_open(track, rate, bits, channels, m->visible.open_flags, &m->visible)) continue;
    uint32_t ring = static_cast<uint32_t>(std::min<uint64_t>((uint64_t{m->tables.sound_need_of(file_track)} + 255) & ~uint64_t{255}, 0x7FFFFF00u));
    auto* memory = static_cast<uint8_t*>(ring ? allocate(ring) : nullptr);
    // The decoder reads the block layout of the file's own rate, whatever rate the sound plays at.
    bool alternative = (format & kTrackAlternative) && !(format & kTrackStandard);
    AudioDecoder* decoder = memory ? audio_decoder_create(format & kTrackRateMask, channels, alternative) : nullptr;
    if (!decoder) {
      release(memory);
      if (track->ops.close) track->ops.close(track);
      continue;
    }
    m->total_memory += ring + static_cast<uint32_t>(audio_decoder_size(format & kTrackRateMask, channels, alternative));
    track->audio_decoder = decoder;
    open_tracks.fetch_add(1);
    track->ring_size = ring;
    track->ring_start = track->read_pointer = track->write_pointer = memory;
    track->ring_end = memory + ring;
    track->buffered.store(0);
    track->eight_bit = bits == 8;
    track->lead_in = lead_in_bytes(rate, channels, track->latency_ms, ring);
    uint64_t guard = uint64_t{m->file_rate_numerator} * 3 / (uint64_t{m->file_rate_denominator} * 4);
    track->end_guard = m->header.frame_count > guard ? static_cast<uint32_t>(m->header.frame_count - guard) : 0;
    if (!track->time_scale) track->time_scale = 0x10000;
    m->played[kept++] = file_track;
  }
  m->played_count = kept;
}


// Opens a movie; length bounds a movie in memory (kLengthUnknown: the caller vouches for the
// length its header claims).
ZervaMovie* open_movie(const void* name, uint32_t flags, uint64_t length) {
  if (!(flags & kZervaUseTracks)) reset_pending_tracks();
  clear_error();
  uint32_t open_start = QELTimerRead();
  bool in_memory = flags & kZervaInMemory;
  ZervaReaderOpen open = (flags & kZervaUseReader) && pending.reader ? pending.reader : file_reader_open;
  pending.reader = nullptr;

  // The record comes first, so that the reader opens in place: a provider may keep its
  // record's address.
  auto* m = static_cast<OpenMovie*>(allocate(sizeof(OpenMovie)));
  if (!m) {
    set_error(kOutOfMemory);
    return nullptr;
  }
  std::memset(static_cast<void*>(m), 0, sizeof(OpenMovie));
  new (m) OpenMovie{};
  m->total_memory = static_cast<uint32_t>(sizeof(OpenMovie));

  // The header.
  uint8_t header_bytes[kHeaderSize];
  uint32_t header_got = 0;
  if (in_memory) {
    if (length < kHeaderSize) return fail_open(m, "Error reading Zerva header.");
    if (!name) return fail_open(m, "Not a Zerva file.");
    std::memcpy(header_bytes, name, kHeaderSize);
    header_got = kHeaderSize;
  } else {
    if (!open(&m->reader, name, flags)) {
      if (!error_set()) set_error("Error opening file.");
      // Whatever the provider left in the record is not an open reader.
      return fail_open(m, nullptr);
    }
    m->reader.owner = m;
    m->reader_open = true;
    header_got = m->reader.ops.read_header(&m->reader, 0, header_bytes, kHeaderSize);
  }

  MovieHeader header;
  HeaderStatus status = parse_header(header_bytes, header_got, &header);
  if (status != HeaderStatus::Ok) return fail_open(m, header_status_text(status));
  // A movie in memory holds at least its header, tables and index; frames beyond its length
  // are failed reads.
  if (in_memory && header.index_end() > length) return fail_open(m, "Error reading Zerva header.");

  // Flags, scaling and the reported size.
  uint32_t open_flags = ((flags | (header.movie_flags & kMovieGrey)) & ~kZervaScalingMask);
  if (!(header.movie_flags & kMovieAlpha)) open_flags &= ~kZervaAlpha;
  uint32_t mode = (flags & kZervaScalingMask) >> kZervaScalingShift;
  if (mode == 7) mode = 0;
  else if (mode == 0) mode = (header.movie_flags & kScalingModeMask) >> kScalingModeShift;
  if (mode == 7) mode = 0;
  open_flags |= mode << kZervaScalingShift;
  open_flags |= header.version_flags();
  uint64_t reported_w = uint64_t{header.width} << (mode >= 3 && mode <= 5 ? 1 : 0);
  uint64_t reported_h = uint64_t{header.height} << (mode >= 1 && mode <= 5 && mode != 3 ? 1 : 0);
  uint64_t blocks_per_row = (uint64_t{header.width} + 15) / 16;
  uint64_t block_count = blocks_per_row * ((reported_h + 15) / 16);
  if (reported_w > 0x7FFFFFFF || reported_h > 0x7FFFFFFF || block_count > 0x3FFFFFFF)
    return fail_open(m, kOutOfMemory);
  // The picture's memory, before any of it is planned: the block map, the stream buffers and,
  // unless there are none, at least one frame buffer set.
  bool alpha = open_flags & kZervaAlpha;
  uint64_t picture = block_count + 16 + video::all_stream_buffer_bytes(reported_w);
  if (!(flags & kZervaNoFrameBuffers)) picture += frame_buffer_bytes(header.width, header.height, 1, alpha);
  if (picture > picture_memory_limit()) return fail_open(m, kOutOfMemory);

  // Rate.
  uint32_t rate_num = header.rate_numerator, rate_den = header.rate_denominator;
  if ((flags & kZervaUseRate) && pending.rate_numerator >= 0) {
    rate_num = static_cast<uint32_t>(pending.rate_numerator);
    rate_den = static_cast<uint32_t>(pending.rate_denominator);
    pending.rate_numerator = pending.rate_denominator = -1;
  }
  uint32_t requested_tracks = pending.track_count;

  // Every piece of the record in one planned allocation.
  uint32_t rounded = rounded_rate(header.rate_numerator, header.rate_denominator);
  // No statistics window reaches back further than the movie's frames, so a ring longer than
  // that would never be read: an absurd rate costs no memory.
  uint32_t history_slots = static_cast<uint32_t>(std::min<uint64_t>(rounded, uint64_t{header.frame_count} + 1));
  MemoryPlan& plan = open_plan();
  plan.clear();
  uint32_t* history[kHistoryRings];
  uint8_t* block_map;
  ZervaTrack* tracks;
  uint32_t* played;
  uint8_t* table_memory = nullptr;
  for (auto& ring : history) plan.add(&ring, 4 * size_t{history_slots});
  plan.add(&block_map, static_cast<size_t>(block_count + 16));
  plan.add(&tracks, sizeof(ZervaTrack) * std::max<uint32_t>(requested_tracks, 1));
  plan.add(&played, 4 * size_t{requested_tracks});
  VideoStreams streams{};
  plan_video_streams(plan, &streams, static_cast<uint32_t>(reported_w));
  uint64_t table_bytes = header.index_end() - kHeaderSize;
  if (!in_memory && (table_bytes > SIZE_MAX || !plan.add(&table_memory, static_cast<size_t>(table_bytes)))) {
    plan.clear();
    return fail_open(m, kOutOfMemory);
  }
  size_t pieces_bytes = 0;
  void* pieces = plan.allocate(0, &pieces_bytes);
  if (!pieces) return fail_open(m, kOutOfMemory);
  std::memset(pieces, 0, pieces_bytes);
  m->pieces_allocation = pieces;

  m->header = header;
  m->total_memory += static_cast<uint32_t>(pieces_bytes);
  std::copy(history, history + kHistoryRings, m->history);
  m->block_map = block_map;
  m->streams = streams;
  m->tracks = tracks;
  m->played = played;
  m->table_memory = table_memory;
  m->visible.width = static_cast<uint32_t>(reported_w);
  m->visible.height = static_cast<uint32_t>(reported_h);
  m->visible.frame_count = header.frame_count;
  m->visible.rate_numerator = rate_num;
  m->visible.rate_denominator = rate_den;
  m->visible.open_flags = open_flags;
  m->visible.movie_flags = header.movie_flags;
  m->visible.size_less_8 = header.size_less_8;
  m->visible.changed_rect_count = -1;
  m->unscaled_width = header.width;
  m->unscaled_height = header.height;
  m->blocks_per_row = static_cast<uint32_t>(blocks_per_row);
  m->block_count = static_cast<uint32_t>(block_count);
  m->file_rate_numerator = header.rate_numerator;
  m->file_rate_denominator = header.rate_denominator;
  m->rounded_rate = rounded;
  m->history_slots = history_slots;
  m->two_frame_limit = rate_num ? static_cast<uint32_t>(2000ull * rate_den / rate_num) : 2000;

  // Tables and index.
  if (in_memory) {
    m->in_memory = static_cast<const uint8_t*>(name);
    m->in_memory_length = length;
    m->tables = tables_at(header, m->in_memory + kHeaderSize);
  } else {
    uint32_t got = m->reader.ops.read_header(&m->reader, kReaderContinue, table_memory,
                                             static_cast<uint32_t>(table_bytes));
    if (got != table_bytes || m->reader.failed.load()) return fail_open(m, "Error reading Zerva header.");
    m->tables = tables_at(header, table_memory);
  }
  if (!index_consistent(header, m->tables)) return fail_open(m, "Error reading Zerva header.");
  m->derived = derive_values(header, m->tables);
  m->all_key_frames = m->derived.all_key_frames;

  if (!(flags & kZervaNoFrameBuffers) && !allocate_frame_buffers(m)) return fail_open(m, kOutOfMemory);

  // Read-ahead and preload.
  uint32_t read_ahead = m->derived.peak_data_rate;
  if ((flags & kZervaUseReadAhead) && pending.read_ahead >= 0) {
    read_ahead = static_cast<uint32_t>(pending.read_ahead);
    pending.read_ahead = -1;
  }
  uint32_t read_rate = 0;
  if ((flags & kZervaUseReadRate) && pending.read_rate >= 0) {
    read_rate = static_cast<uint32_t>(pending.read_rate);
    pending.read_rate = -1;
  }
  if (!in_memory) {
    uint32_t buffer = m->reader.ops.buffer_size(&m->reader, read_ahead);
    if (uint64_t{buffer} * 10 >= uint64_t{header.size_less_8} * 9) {
      m->visible.open_flags |= kZervaPreload;
    }
    if (m->visible.open_flags & kZervaPreload) {
      uint32_t span = m->derived.preload_size;
      m->preloaded = static_cast<uint8_t*>(allocate(std::max<uint32_t>(span, 1)));
      if (!m->preloaded) return fail_open(m, kOutOfMemory);
      m->total_memory += span;
      // A short read leaves the reader failed: no byte it did not deliver is ever decoded.
      if (m->reader.ops.read_header(&m->reader, m->derived.first_frame_offset, m->preloaded, span) != span)
        m->reader.failed.store(1);
      m->reader.ops.close(&m->reader);
      m->reader_open = false;
    } else {
      plan.clear();
      plan.add(&m->frame_buffer, header.largest_frame);
      size_t bytes = 0;
      m->read_ahead = static_cast<uint8_t*>(plan.allocate(buffer, &bytes));
      uint32_t ring = buffer;
      if (!m->read_ahead) {
        // Without read-ahead, reading only becomes synchronous.
        ring = 0;
        plan.add(&m->frame_buffer, header.largest_frame);
        m->read_ahead = static_cast<uint8_t*>(plan.allocate(0, &bytes));
        if (!m->read_ahead) return fail_open(m, kOutOfMemory);
      }
      m->total_memory += static_cast<uint32_t>(bytes);
      m->read_ahead_size = ring;
      m->reader.ops.set_buffer(&m->reader, ring ? m->read_ahead : nullptr, ring,
                               static_cast<uint32_t>(std::min<uint64_t>(header.movie_length(), UINT32_MAX)),
                               read_rate);
    }
  }

  // The first frame.
  m->block_map[block_count] = 0;
  set_current_frame(m, 0xFFFFFFFF);
  m->video_enabled = 1;
  load_frame(m, 1);
  m->open_time = QELTimerRead() - open_start;

  // Sound.
  m->history_slot = 0;
  m->tracks[0].time_scale = 0x10000;
  open_tracks_of(m, requested_tracks);
  if (!m->played_count) m->tracks[0].time_scale = 0x10000;
  if (m->played_count) {
    m->sound_playing = 1;
    m->sound_client.priority_function = sound_priority;
    m->sound_client.service_function = sound_service;
    if (!m->tracks[0].no_service_thread)
      m->sound_attached = shared_service_attach(ServiceKind::Sound, &m->sound_client);
  }

  // Background reading. The lock hooks go in first: once attached, the reading thread calls
  // them, and a hook changing under it could release a mutex it never took.
  install_client_lock_hooks(&m->reader);
  if (is_streaming(m) && !(flags & kZervaNoReadingThread)) {
    m->reader.client.priority_function = reading_client_priority;
    m->reader.client.service_function = reading_client_service;
    m->reading_attached = shared_service_attach(ServiceKind::Reading, &m->reader.client);
  }

  // The initial fill goes on while the reading thread holds the mutex (-1), until the reader
  // has nothing more to do.
  if (is_streaming(m) && !(flags & kZervaNoInitialFill)) {
    while (m->reader.ops.service(&m->reader) != 0) {
    }
  }
  return &m->visible;
}

}  // namespace
}  // namespace zerva

using namespace zerva;

extern "C" {

ZervaMovie* ZervaOpen(const char* name, uint32_t flags) { return open_movie(name, flags, kLengthUnknown); }

ZervaMovie* ZervaOpenMemory(const void* movie, size_t length, uint32_t flags) {
  return open_movie(movie, flags | kZervaInMemory, length);
}

void ZervaClose(ZervaMovie* movie) {
  if (!movie) return;
  OpenMovie* m = open_movie_of(movie);
  pause_tracks(m, 1);
  release_movie(m);
}

}  // extern "C"
