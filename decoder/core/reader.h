// The reader record and its table of operations. An open movie reads every byte of its file
// through the table; the built-in streaming reader is one provider of it.
#pragma once

#include <atomic>
#include <cstdint>

#include "decoder/core/service_thread.h"
#include "os/os.h"

namespace zerva {

struct ZervaReader;

constexpr uint32_t kReaderContinue = 0xFFFFFFFF;  // offset argument: go on where the file is
constexpr uint32_t kReadPiece = 65536;             // background reads and buffer granularity

// suspend/resume commands
constexpr uint32_t kReaderSuspend = 1;
constexpr uint32_t kReaderResume = 2;
constexpr uint32_t kReaderWaitOrServe = 0x80000000;  // suspend: let a read end; resume: serve once

// Open flag: the name argument is an open file handle positioned at the movie's first byte.
constexpr uint32_t kOpenFileHandle = 0x00800000;

struct ZervaReaderOps {
  uint32_t (*read_header)(ZervaReader* reader, uint32_t offset, void* destination, uint32_t count);
  uint32_t (*read_frame)(ZervaReader* reader, uint32_t frame, uint32_t offset, void* destination,
                         uint32_t count);
  uint32_t (*buffer_size)(ZervaReader* reader, uint32_t requested);
  void (*set_buffer)(ZervaReader* reader, void* buffer, uint32_t size, uint32_t movie_length,
                     uint32_t simulated_rate);
  int32_t (*service)(ZervaReader* reader);  // bytes read, 0 nothing to do, -1 mutex busy
  void (*close)(ZervaReader* reader);
  uint32_t (*suspend_resume)(ZervaReader* reader, uint32_t command);
};

// name: a file name, or with kOpenFileHandle a pointer to an os::FileHandle. Non-zero on success.
using ZervaReaderOpen = int (*)(ZervaReader* reader, const void* name, uint32_t open_flags);

using ReaderLockHook = void (*)(ZervaReader* reader);
using ReaderTryHook = int (*)(ZervaReader* reader);

struct ZervaReader {
  ZervaReaderOps ops;
  void* owner;
  std::atomic<uint32_t> failed;       // a read came up short; sticky
  std::atomic<uint32_t> reading_now;  // around the background thread's file read
  std::atomic<uint32_t> total_read;
  std::atomic<uint32_t> decoder_busy;  // set by the open movie inside decoder calls
  std::atomic<uint32_t> read_time;             // ms, all file reads
  std::atomic<uint32_t> foreground_time;       // ms inside frame reads
  std::atomic<uint32_t> background_idle_time;  // ms read in the background, decoder idle
  std::atomic<uint32_t> background_busy_time;  // ms read in the background, decoder busy
  uint32_t capacity;
  std::atomic<uint32_t> highest_fill;
  std::atomic<uint32_t> full_level;
  std::atomic<int32_t> buffered;
  std::atomic<uint32_t> suspended;
  os::FileHandle file;
  uint32_t physical;  // movie offset of the next byte the file delivers
  uint32_t logical;   // movie offset of the next byte the decoder consumes
  uint8_t* read_pointer;
  std::atomic<int32_t> free_space;
  uint8_t* start;
  uint8_t* end;
  uint8_t* write_pointer;
  uint32_t callers_handle;
  uint64_t base_offset;
  uint32_t movie_length;
  uint32_t simulated_rate;  // bytes per second, 0 = off
  int32_t simulation_debt;  // ms
  ReaderLockHook wait;
  ReaderTryHook try_lock;
  ReaderLockHook release;
  ReaderLockHook yield;
  ServiceClient client;  // the open movie's reading node: its mutex is what the hooks take
};

// The built-in streaming reader.
int file_reader_open(ZervaReader* reader, const void* name, uint32_t open_flags);

// Hooks that take the reading node's mutex, for owners that use the node (the open movie).
void install_client_lock_hooks(ZervaReader* reader);

// The reading client of the service thread: urgent while the buffer is below half full.
uint32_t reading_client_priority(ServiceClient* client, uint32_t pass);
void reading_client_service(ServiceClient* client, uint32_t pass);
ZervaReader* reader_of_client(ServiceClient* client);

}  // namespace zerva
