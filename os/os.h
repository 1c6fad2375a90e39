// The thin operating-system layer: files, threads, locks, events and clocks. The decoder core
// and the tools call only this; one implementation each for Win32 and POSIX.
#pragma once

#include <cstddef>
#include <cstdint>

namespace os {

// ---- files ----
using FileHandle = intptr_t;  // a Win32 HANDLE or a POSIX descriptor
constexpr FileHandle kNoFile = -1;

// Opens for sequential reading. Sharing read access only, or read and write access (so that a
// movie still being written by another program can be read).
FileHandle file_open_read(const char* path, bool share_write);
FileHandle file_create(const char* path);  // for writing; truncates
bool file_seek(FileHandle file, uint64_t position);
bool file_tell(FileHandle file, uint64_t* position);
// Bytes read, fewer at the end of the file, -1 on error.
int64_t file_read(FileHandle file, void* destination, uint32_t count);
int64_t file_write(FileHandle file, const void* source, uint32_t count);
void file_close(FileHandle file);

// ---- threads ----
struct Thread;
enum class Priority { Normal, BelowNormal, TimeCritical };
using ThreadRoutine = void (*)(void* argument);
// The thread does not run until thread_resume when created suspended.
Thread* thread_create(ThreadRoutine routine, void* argument, size_t stack_bytes,
                      Priority priority, bool suspended);
void thread_resume(Thread* thread);
void thread_set_priority(Thread* thread, Priority priority);
// Waits for the routine to return, then releases the thread.
void thread_join(Thread* thread);

// ---- mutexes: recursive for their owner, as Win32 mutexes are ----
struct Mutex;
Mutex* mutex_create();
void mutex_destroy(Mutex* mutex);
void mutex_lock(Mutex* mutex);
bool mutex_try_lock(Mutex* mutex);
void mutex_unlock(Mutex* mutex);
// Takes whichever of the mutexes becomes free first, waiting at most timeout_ms. Answers its
// position in the list, or -1 when none could be taken in time.
int mutex_lock_any(Mutex* const* mutexes, int count, uint32_t timeout_ms);

// ---- events: auto-reset, initially not signalled ----
struct Event;
Event* event_create();
void event_destroy(Event* event);
void event_signal(Event* event);
// True when signalled, false on timeout.
bool event_wait(Event* event, uint32_t timeout_ms);

// ---- the private heap: growable, created on first use with 256 bytes ----
void* heap_alloc(size_t bytes);
// Zeroed: fresh pages come zeroed from the system and are not touched.
void* heap_alloc_zeroed(size_t bytes);
void heap_free(void* block);

// ---- time ----
void sleep_ms(uint32_t ms);
void yield();
// The high-resolution counter; frequency 0 means the machine has none.
uint64_t performance_frequency();
uint64_t performance_counter();
uint32_t tick_count();        // milliseconds since start-up, wraps
uint32_t multimedia_time();   // the multimedia system time, milliseconds
// Raises the system timer's resolution to ms for as long as a matching end is not called.
void timer_resolution_begin(uint32_t ms);
void timer_resolution_end(uint32_t ms);

}  // namespace os
