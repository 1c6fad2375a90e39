// The built-in streaming reader: a ring of 64 KB pieces that the reading thread fills ahead of
// the decoder, frame reads that take what they can from the ring and read the rest straight
// from the file, and an optional simulated read rate.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>

#include "decoder/core/reader.h"
#include "decoder/core/timer.h"

namespace zerva {
namespace {

// Default hooks for a reader nobody shares: waiting and releasing do nothing and a try always
// succeeds, so the ring needs no mutex until install_client_lock_hooks replaces them.
void no_lock(ZervaReader*) {}
int no_try_lock(ZervaReader*) { return 1; }
void yield_slice(ZervaReader*) { os::yield(); }

// Unsigned subtraction keeps the difference right across a wrap of the timer.
uint32_t elapsed_since(uint32_t start) { return QELTimerRead() - start; }

// Holds the file back to the simulated byte rate: a read of bytes that started at start may not
// end before bytes / rate seconds have passed. A read that took longer leaves a negative debt,
// which shortens the next delay.
void apply_simulated_rate(ZervaReader* reader, uint32_t bytes, uint32_t start) {
  if (!reader->simulated_rate) return;
  uint32_t now = QELTimerRead();
  // Example: a 65536-byte read at 32768 bytes per second is allowed 2000 timer units; if the read
  // took 500 and no debt was carried, the loop below waits out the other 1500.
  int64_t allowed = int64_t{bytes} * 1000 / reader->simulated_rate;
  int64_t debt = int64_t{reader->simulation_debt} + allowed - int64_t{now - start};
  uint32_t since = now;
  // The wait goes through the yield hook, and any overshoot of the inner loop stays in debt as a
  // negative carry.
  while (debt > 0) {
    while (static_cast<int64_t>(QELTimerRead() - since) < debt) reader->yield(reader);
    now = QELTimerRead();
    debt -= now - since;
    since = now;
  }
  // Clamped at INT32_MIN so that a read that ran far over cannot wrap the carry into a long
  // positive delay.
  reader->simulation_debt = static_cast<int32_t>(std::max<int64_t>(debt, INT32_MIN));
}

// Sets the fill at which the ring counts as full. It is the smaller of the capacity and what is
// left past the logical position, or the current fill when that is less than one piece short,
// because the service reads only whole pieces.
void update_full_level(ZervaReader* reader) {
  uint32_t remaining = reader->movie_length > reader->logical ? reader->movie_length - reader->logical : 0;
  uint32_t level = std::min(remaining, reader->capacity);
  int32_t buffered = reader->buffered.load();
  // Example with 64 KB pieces: level 200 KB and 150 KB buffered give 214 KB, which is over 200, so
  // the level drops to 150 KB and the ring reads as full.
  if (uint64_t(uint32_t(buffered)) + kReadPiece > level) level = static_cast<uint32_t>(buffered);
  reader->full_level.store(level);
}

// Header reads go straight to the file under the hook, bypassing the ring, and leave the logical
// position where the read ended.
uint32_t read_header(ZervaReader* reader, uint32_t offset, void* destination, uint32_t count) {
  reader->wait(reader);
  if (offset != kReaderContinue && offset != reader->physical) {
    os::file_seek(reader->file, reader->base_offset + offset);
    reader->physical = offset;
  }
  int64_t got = os::file_read(reader->file, destination, count);
  uint32_t bytes = got > 0 ? static_cast<uint32_t>(got) : 0;
  // A short or failed read marks the reader failed; read_frame then answers 0 and service reads
  // nothing.
  if (bytes < count) reader->failed.store(1);
  reader->physical += bytes;
  reader->logical = reader->physical;
  reader->total_read += bytes;
  uint32_t remaining = reader->movie_length > reader->physical ? reader->movie_length - reader->physical : 0;
  reader->full_level.store(std::min(reader->capacity, remaining));
  reader->release(reader);
  return bytes;
}

// Takes what the ring holds, up to count bytes; answers how many were taken.
uint32_t take_from_ring(ZervaReader* reader, uint8_t* destination, uint32_t count) {
  // Acquire pairs with the service's acq_rel add, so the counted bytes are visible before they are
  // copied.
  int32_t buffered = reader->buffered.load(std::memory_order_acquire);
  uint32_t take = std::min(static_cast<uint32_t>(std::max(buffered, 0)), count);
  if (!take) return 0;
  uint32_t to_end = static_cast<uint32_t>(reader->end - reader->read_pointer);
  // The copy splits at the ring's end. Example: capacity 8, read pointer at 6, take 5: 2 bytes
  // come from the end and 3 from the start, and the pointer lands on 6 + 5 - 8 = 3.
  uint32_t first = std::min(take, to_end);
  std::memcpy(destination, reader->read_pointer, first);
  if (first < take) std::memcpy(destination + first, reader->start, take - first);
  reader->read_pointer += take;
  if (reader->read_pointer >= reader->end) reader->read_pointer -= reader->capacity;
  reader->logical += take;
  reader->buffered.fetch_sub(static_cast<int32_t>(take), std::memory_order_acq_rel);
  reader->free_space.fetch_add(static_cast<int32_t>(take), std::memory_order_acq_rel);
  return take;
}

// Empties the ring and seeks the file, so the next service or direct read continues at offset; the
// caller holds the hook.
void drop_buffer(ZervaReader* reader, uint32_t offset) {
  os::file_seek(reader->file, reader->base_offset + offset);
  reader->physical = reader->logical = offset;
  reader->free_space.store(static_cast<int32_t>(reader->capacity));
  reader->buffered.store(0);
  reader->read_pointer = reader->write_pointer = reader->start;
}

uint32_t read_frame(ZervaReader* reader, uint32_t /*frame*/, uint32_t offset, void* destination,
                    uint32_t count) {
  if (reader->failed.load()) return 0;
  uint32_t start_time = QELTimerRead();
  auto* out = static_cast<uint8_t*>(destination);
  bool held = false;

  // A jump holds the hook because it moves the ring pointers and may seek the file under the
  // service.
  if (offset != kReaderContinue && offset != reader->logical) {
    reader->wait(reader);
    held = true;
    // Service and take_from_ring move physical and logical along with buffered, so an offset from
    // logical up to physical is reached by discarding ring bytes; an offset behind logical or past
    // physical needs a seek.
    if (offset < reader->logical || offset > reader->physical) {
      drop_buffer(reader, offset);
    } else {
      // Skip forward inside the ring.
      uint32_t skip = offset - reader->logical;
      reader->read_pointer += skip;
      if (reader->read_pointer >= reader->end) reader->read_pointer -= reader->capacity;
      reader->logical = offset;
      reader->buffered.fetch_sub(static_cast<int32_t>(skip));
      reader->free_space.fetch_add(static_cast<int32_t>(skip));
    }
  }

  uint32_t delivered = take_from_ring(reader, out, count);
  if (delivered < count) {
    // The first take runs without the hook and may miss a piece the service is still reading; once
    // the hook is held that read has finished, so a second take picks it up.
    if (!held) {
      reader->wait(reader);
      held = true;
      delivered += take_from_ring(reader, out + delivered, count - delivered);
    }
    if (delivered < count) {
      // The ring is empty and the hook is held: the file is ours, at the logical position.
      uint32_t read_start = QELTimerRead();
      uint32_t missing = count - delivered;
      int64_t got = os::file_read(reader->file, out + delivered, missing);
      uint32_t bytes = got > 0 ? static_cast<uint32_t>(got) : 0;
      if (bytes < missing) reader->failed.store(1);
      reader->physical += bytes;
      reader->logical += bytes;
      reader->total_read += bytes;
      delivered += bytes;
      // The simulated rate covers direct reads too, so a frame the ring could not supply still
      // pays for its bytes.
      apply_simulated_rate(reader, bytes, read_start);
      reader->read_time += elapsed_since(read_start);
    }
  }

  reader->foreground_time += elapsed_since(start_time);
  update_full_level(reader);
  if (held) reader->release(reader);
  return delivered;
}

// Rounds up to whole pieces, capped at 0xFFFF0000. Example with 64 KB pieces: 100000 becomes
// 131072.
uint32_t buffer_size(ZervaReader*, uint32_t requested) {
  uint64_t rounded = (uint64_t{requested} + kReadPiece - 1) / kReadPiece * kReadPiece;
  return static_cast<uint32_t>(std::min<uint64_t>(rounded, 0xFFFF0000u));
}

void set_buffer(ZervaReader* reader, void* buffer, uint32_t size, uint32_t movie_length,
                uint32_t simulated_rate) {
  reader->wait(reader);
  // Capacity is cut to whole pieces so that service reads end exactly at the ring's end, and kept
  // below INT32_MAX so free_space can hold it. A null buffer gives capacity 0, and then every
  // frame comes straight from the file.
  uint32_t capacity = buffer ? std::min<uint32_t>(size / kReadPiece * kReadPiece, 0x7FFF0000u) : 0;
  reader->start = reader->read_pointer = reader->write_pointer = static_cast<uint8_t*>(buffer);
  reader->capacity = capacity;
  reader->free_space.store(static_cast<int32_t>(capacity));
  reader->end = reader->start ? reader->start + capacity : nullptr;
  reader->buffered.store(0);
  reader->movie_length = movie_length;
  reader->simulated_rate = simulated_rate;
  reader->release(reader);
}

// Answers the bytes of one piece read ahead; 0 when failed, suspended, full or less than a piece
// remains; -1 after yielding when the hook is taken.
int32_t service(ZervaReader* reader) {
  if (reader->failed.load() || reader->suspended.load()) return 0;
  if (!reader->try_lock(reader)) {
    reader->yield(reader);
    return -1;
  }
  uint32_t remaining = reader->movie_length > reader->physical ? reader->movie_length - reader->physical : 0;
  if (reader->free_space.load() < static_cast<int32_t>(kReadPiece) || remaining < kReadPiece) {
    // As full as it gets: the last piece of the movie, shorter than 64 KB, is left to the
    // frame reads.
    reader->full_level.store(static_cast<uint32_t>(reader->buffered.load()));
    reader->release(reader);
    return 0;
  }
  // decoder_busy is sampled before and after the read, and the time counts as busy if either
  // sample shows the decoder working.
  bool busy_before = reader->decoder_busy.load();
  uint32_t read_start = QELTimerRead();
  reader->reading_now.store(1);
  int64_t got = os::file_read(reader->file, reader->write_pointer, kReadPiece);
  reader->reading_now.store(0);
  uint32_t bytes = got > 0 ? static_cast<uint32_t>(got) : 0;
  if (bytes < kReadPiece) reader->failed.store(1);
  reader->total_read += bytes;
  reader->physical += bytes;
  reader->write_pointer += bytes;
  // Whole pieces in a whole-piece capacity land exactly on end, so the wrap resets to start; a
  // short read sets failed, so no later piece is misplaced.
  if (reader->write_pointer >= reader->end) reader->write_pointer = reader->start;
  reader->free_space.fetch_sub(static_cast<int32_t>(bytes), std::memory_order_acq_rel);
  int32_t filled = reader->buffered.fetch_add(static_cast<int32_t>(bytes), std::memory_order_acq_rel) +
                   static_cast<int32_t>(bytes);
  if (static_cast<uint32_t>(filled) > reader->highest_fill.load())
    reader->highest_fill.store(static_cast<uint32_t>(filled));
  apply_simulated_rate(reader, bytes, read_start);
  uint32_t took = elapsed_since(read_start);
  reader->read_time += took;
  if (busy_before || reader->decoder_busy.load())
    reader->background_busy_time += took;
  else
    reader->background_idle_time += took;
  reader->release(reader);
  return static_cast<int32_t>(bytes);
}

// The hook keeps any service read off the file while it closes; a handle the caller passed in
// stays open.
void close(ZervaReader* reader) {
  reader->wait(reader);
  if (!reader->callers_handle) os::file_close(reader->file);
  reader->file = os::kNoFile;
  reader->release(reader);
}

// With kReaderWaitOrServe, a suspend also waits for a read in progress, and a resume reads one
// piece at once; the answer is the suspended state afterwards.
uint32_t suspend_resume(ZervaReader* reader, uint32_t command) {
  if (command & kReaderSuspend) {
    reader->suspended.store(1);
    if (command & kReaderWaitOrServe) {
      reader->wait(reader);  // a read in progress ends first
      reader->release(reader);
    }
  } else if (command & kReaderResume) {
    reader->suspended.store(0);
    if (command & kReaderWaitOrServe) service(reader);
  }
  return reader->suspended.load();
}

constexpr ZervaReaderOps kFileReaderOps = {read_header, read_frame, buffer_size, set_buffer,
                                           service,     close,      suspend_resume};

// Client-mutex hooks; without a mutex they act like the lock-free defaults.
void wait_client_mutex(ZervaReader* reader) {
  if (reader->client.mutex) os::mutex_lock(reader->client.mutex);
}
int try_client_mutex(ZervaReader* reader) {
  return reader->client.mutex ? os::mutex_try_lock(reader->client.mutex) : 1;
}
void release_client_mutex(ZervaReader* reader) {
  if (reader->client.mutex) os::mutex_unlock(reader->client.mutex);
}

}  // namespace

int file_reader_open(ZervaReader* reader, const void* name, uint32_t open_flags) {
  // The old object is ended and a fresh one built in place, so every field starts from its
  // default.
  reader->~ZervaReader();
  new (reader) ZervaReader{};
  reader->wait = no_lock;
  reader->try_lock = no_try_lock;
  reader->release = no_lock;
  reader->yield = yield_slice;
  // A caller's handle is read from its current position, which becomes offset 0 of the movie.
  if (open_flags & kOpenFileHandle) {
    reader->file = reinterpret_cast<os::FileHandle>(name);
    reader->callers_handle = 1;
    uint64_t position = 0;
    if (!os::file_tell(reader->file, &position)) return 0;
    reader->base_offset = position;
  } else {
    const char* path = static_cast<const char*>(name);
    if (!path) return 0;
    reader->file = os::file_open_read(path, /*share_write=*/false);
    // A second open that allows sharing writes is tried after the first one fails.
    if (reader->file == os::kNoFile) reader->file = os::file_open_read(path, /*share_write=*/true);
    if (reader->file == os::kNoFile) return 0;
  }
  // ops is set only on success.
  reader->ops = kFileReaderOps;
  return 1;
}

void install_client_lock_hooks(ZervaReader* reader) {
  reader->wait = wait_client_mutex;
  reader->try_lock = try_client_mutex;
  reader->release = release_client_mutex;
  reader->yield = yield_slice;
}

// Recovers the reader from its client member; client must be embedded in a ZervaReader.
ZervaReader* reader_of_client(ServiceClient* client) {
  return reinterpret_cast<ZervaReader*>(reinterpret_cast<uint8_t*>(client) -
                                        offsetof(ZervaReader, client));
}

// Below half full, a reader outranks every reader above half, and the emptier one comes first;
// above half, it answers 0x80000000 less the pass it was last served in, or 0 if that is this
// pass.
uint32_t reading_client_priority(ServiceClient* client, uint32_t pass) {
  ZervaReader* reader = reader_of_client(client);
  // A failed or suspended reader reads nothing, however empty its buffer: asking for service
  // would keep the pass spinning.
  if (reader->failed.load() || reader->suspended.load()) return 0;
  uint64_t buffered = static_cast<uint32_t>(std::max(reader->buffered.load(), 0));
  // The +1 terms keep a zero level from dividing by zero. Example: 299 bytes buffered of a
  // 999-byte level give 300 * 100 / 1000 = 30, so the answer is 0xFFFFFFFF - 30.
  uint64_t fill = (buffered + 1) * 100 / (uint64_t{reader->full_level.load()} + 1);
  if (fill < 50) return 0xFFFFFFFFu - static_cast<uint32_t>(fill);
  uint32_t last = client->last_pass.load();
  if (last == pass) return 0;
  return 0x80000000u - last;
}

void reading_client_service(ServiceClient* client, uint32_t) {
  ZervaReader* reader = reader_of_client(client);
  reader->ops.service(reader);
}

}  // namespace zerva
