// POSIX implementation of the OS layer, for the native build and its tests.
#include "os/os.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace os {

FileHandle file_open_read(const char* path, bool /*share_write*/) {
  // POSIX has no sharing modes: a file being written is always readable.
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  // Only a hint for sequential reading. Its result is ignored, so the open does not fail on it.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

FileHandle file_create(const char* path) {
  // Creates or truncates the file, with mode 0644 before the umask.
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  return fd < 0 ? kNoFile : fd;
}

bool file_seek(FileHandle file, uint64_t position) {
  return ::lseek(static_cast<int>(file), static_cast<off_t>(position), SEEK_SET) >= 0;
}

// A zero move from the current position reads the offset without changing it.
bool file_tell(FileHandle file, uint64_t* position) {
  off_t at = ::lseek(static_cast<int>(file), 0, SEEK_CUR);
  if (at < 0) return false;
  *position = static_cast<uint64_t>(at);
  return true;
}

// Loops because read may return fewer bytes than asked, and retries when interrupted by a signal.
// An error after some bytes have arrived answers those bytes, as a short read. A read of 0 means
// end of file and ends the loop.
int64_t file_read(FileHandle file, void* destination, uint32_t count) {
  auto* out = static_cast<char*>(destination);
  uint32_t done = 0;
  while (done < count) {
    ssize_t got = ::read(static_cast<int>(file), out + done, count - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done ? done : -1;
    }
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

// Loops over partial writes. Any error other than an interruption answers -1, even when part of
// the data was already written.
int64_t file_write(FileHandle file, const void* source, uint32_t count) {
  auto* in = static_cast<const char*>(source);
  uint32_t done = 0;
  while (done < count) {
    ssize_t put = ::write(static_cast<int>(file), in + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += static_cast<uint32_t>(put);
  }
  return done;
}

void file_close(FileHandle file) {
  // kNoFile is ignored, so closing a failed open does nothing.
  if (file != kNoFile) ::close(static_cast<int>(file));
}

// ---- threads ----

struct Thread {
  pthread_t id{};
  ThreadRoutine routine = nullptr;
  void* argument = nullptr;
  std::mutex gate_lock;
  std::condition_variable gate;
  // started stays false for a suspended thread, keeping its routine waiting at the gate until
  // thread_resume.
  bool started = false;
};

static void* thread_entry(void* raw) {
  auto* thread = static_cast<Thread*>(raw);
  {
    std::unique_lock<std::mutex> hold(thread->gate_lock);
    // The predicate wait covers spurious wake-ups and a resume that arrives before the wait
    // begins.
    thread->gate.wait(hold, [thread] { return thread->started; });
  }
  thread->routine(thread->argument);
  return nullptr;
}

Thread* thread_create(ThreadRoutine routine, void* argument, size_t stack_bytes, Priority,
                      bool suspended) {
  auto* thread = new Thread;
  thread->routine = routine;
  thread->argument = argument;
  // started is set before the thread exists, so a thread that is not suspended runs its routine at
  // once.
  thread->started = !suspended;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // glibc and the sanitizers need far more than a Windows service thread's stack.
  pthread_attr_setstacksize(&attributes, std::max<size_t>(stack_bytes, 512 * 1024));
  int failed = pthread_create(&thread->id, &attributes, thread_entry, thread);
  pthread_attr_destroy(&attributes);
  // On failure the Thread is freed and null answered.
  if (failed) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void thread_resume(Thread* thread) {
  // Setting started under the gate lock means the waiting thread cannot miss it. Resuming a thread
  // that is already running changes nothing.
  std::lock_guard<std::mutex> hold(thread->gate_lock);
  thread->started = true;
  thread->gate.notify_all();
}

// Thread priorities are a scheduling hint that unprivileged Linux processes cannot raise.
void thread_set_priority(Thread*, Priority) {}

// Deletes the Thread, so the pointer must not be used or joined again.
void thread_join(Thread* thread) {
  pthread_join(thread->id, nullptr);
  delete thread;
}

// ---- mutexes ----

struct Mutex {
  pthread_mutex_t lock;
};

Mutex* mutex_create() {
  auto* mutex = new Mutex;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Recursive, so the owner may lock again but must unlock as many times as it locked.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex->lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
  return mutex;
}

void mutex_destroy(Mutex* mutex) {
  // A null mutex is accepted and ignored.
  if (!mutex) return;
  pthread_mutex_destroy(&mutex->lock);
  delete mutex;
}

void mutex_lock(Mutex* mutex) { pthread_mutex_lock(&mutex->lock); }
bool mutex_try_lock(Mutex* mutex) { return pthread_mutex_trylock(&mutex->lock) == 0; }
void mutex_unlock(Mutex* mutex) { pthread_mutex_unlock(&mutex->lock); }

// Polls: each round tries the mutexes in list order, so the earliest free one wins, then sleeps 50
// microseconds. The deadline is checked only after a full round, so a timeout of 0 still makes one
// attempt.
int mutex_lock_any(Mutex* const* mutexes, int count, uint32_t timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (int i = 0; i < count; ++i)
      if (mutex_try_lock(mutexes[i])) return i;
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    struct timespec pause = {0, 50 * 1000};
    nanosleep(&pause, nullptr);
  }
}

// ---- events ----

struct Event {
  std::mutex lock;
  std::condition_variable changed;
  // The signal is kept until a wait consumes it, so a signal given before the wait is not lost.
  // Two signals before a wait count as one.
  bool signalled = false;
};

Event* event_create() { return new Event; }
void event_destroy(Event* event) { delete event; }

void event_signal(Event* event) {
  std::lock_guard<std::mutex> hold(event->lock);
  event->signalled = true;
  // notify_one wakes at most one waiter, and only that one clears the flag.
  event->changed.notify_one();
}

bool event_wait(Event* event, uint32_t timeout_ms) {
  std::unique_lock<std::mutex> hold(event->lock);
  // On timeout the flag is left as it is. Only a successful wait clears it.
  if (!event->changed.wait_for(hold, std::chrono::milliseconds(timeout_ms),
                               [event] { return event->signalled; }))
    return false;
  event->signalled = false;  // auto-reset
  return true;
}

// ---- private heap ----

void* heap_alloc(size_t bytes) { return ::malloc(bytes); }
// calloc gives zeroed memory.
void* heap_alloc_zeroed(size_t bytes) { return ::calloc(1, bytes); }
void heap_free(void* block) { ::free(block); }

// ---- time ----

void sleep_ms(uint32_t ms) {
  // Splits ms into seconds and nanoseconds: 2500 gives {2, 500000000}. nanosleep writes the time
  // still left into pause, so an interrupted sleep resumes for only the remainder.
  struct timespec pause = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void yield() { sched_yield(); }

// performance_counter counts in nanoseconds, so its frequency is fixed at 10^9.
uint64_t performance_frequency() { return 1000000000ull; }

uint64_t performance_counter() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000ull + static_cast<uint64_t>(now.tv_nsec);
}

// Milliseconds of the monotonic clock cut to 32 bits, so the value wraps after about 49.7 days.
uint32_t tick_count() { return static_cast<uint32_t>(performance_counter() / 1000000ull); }
uint32_t multimedia_time() { return tick_count(); }

// Both are no-ops here, so begin and end need no pairing on this platform.
void timer_resolution_begin(uint32_t) {}
void timer_resolution_end(uint32_t) {}

}  // namespace os
