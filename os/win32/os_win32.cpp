// Win32 implementation of the OS layer.
#include "os/os.h"

#include <windows.h>
#include <mmsystem.h>

namespace os {

// A FileHandle carries the HANDLE's bits. kNoFile (-1) has the same value as INVALID_HANDLE_VALUE,
// which keeps the two in step.
static HANDLE as_handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

FileHandle file_open_read(const char* path, bool share_write) {
  // Read sharing is always allowed. Write sharing is added on request, so another program may keep
  // writing the file.
  DWORD share = FILE_SHARE_READ | (share_write ? FILE_SHARE_WRITE : 0);
  HANDLE file = CreateFileA(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

FileHandle file_create(const char* path) {
  // CREATE_ALWAYS creates or truncates the file, and others may read it while it is open.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  return file == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<FileHandle>(file);
}

bool file_seek(FileHandle file, uint64_t position) {
  LARGE_INTEGER to;
  to.QuadPart = static_cast<LONGLONG>(position);
  // SetFilePointerEx answers nonzero on success, and FILE_BEGIN makes the position absolute.
  return SetFilePointerEx(as_handle(file), to, nullptr, FILE_BEGIN) != 0;
}

bool file_tell(FileHandle file, uint64_t* position) {
  LARGE_INTEGER zero{}, at{};
  // A zero move from the current position answers the position in at.
  if (!SetFilePointerEx(as_handle(file), zero, &at, FILE_CURRENT)) return false;
  *position = static_cast<uint64_t>(at.QuadPart);
  return true;
}

// A single ReadFile call. At the end of the file it answers fewer bytes, or 0. On failure it
// answers the bytes already read, or -1 when there are none.
int64_t file_read(FileHandle file, void* destination, uint32_t count) {
  DWORD got = 0;
  if (!ReadFile(as_handle(file), destination, count, &got, nullptr)) return got ? got : -1;
  return got;
}

// A single WriteFile call: the bytes written, or -1 on failure.
int64_t file_write(FileHandle file, const void* source, uint32_t count) {
  DWORD put = 0;
  if (!WriteFile(as_handle(file), source, count, &put, nullptr)) return -1;
  return put;
}

void file_close(FileHandle file) {
  if (file != kNoFile) CloseHandle(as_handle(file));
}

// ---- threads ----

struct Thread {
  HANDLE handle;
  ThreadRoutine routine;
  void* argument;
};

static DWORD WINAPI thread_entry(LPVOID raw) {
  auto* thread = static_cast<Thread*>(raw);
  thread->routine(thread->argument);
  return 0;
}

// Normal and any other value map to the normal priority.
static int win32_priority(Priority priority) {
  switch (priority) {
    case Priority::BelowNormal: return THREAD_PRIORITY_BELOW_NORMAL;
    case Priority::TimeCritical: return THREAD_PRIORITY_TIME_CRITICAL;
    default: return THREAD_PRIORITY_NORMAL;
  }
}

Thread* thread_create(ThreadRoutine routine, void* argument, size_t stack_bytes,
                      Priority priority, bool suspended) {
  auto* thread = new Thread{nullptr, routine, argument};
  DWORD id = 0;
  // Always created suspended, so that the priority is set before the routine can run. It is
  // resumed below unless suspended was asked for.
  thread->handle = CreateThread(nullptr, stack_bytes, thread_entry, thread, CREATE_SUSPENDED, &id);
  if (!thread->handle) {
    delete thread;
    return nullptr;
  }
  SetThreadPriority(thread->handle, win32_priority(priority));
  if (!suspended) ResumeThread(thread->handle);
  return thread;
}

// ResumeThread lowers the suspend count by one.
void thread_resume(Thread* thread) { ResumeThread(thread->handle); }

void thread_set_priority(Thread* thread, Priority priority) {
  SetThreadPriority(thread->handle, win32_priority(priority));
}

void thread_join(Thread* thread) {
  // Waits for the routine to end, then closes the handle and frees the Thread, so the pointer is
  // invalid afterwards.
  WaitForSingleObject(thread->handle, INFINITE);
  CloseHandle(thread->handle);
  delete thread;
}

// ---- mutexes ----

static HANDLE as_handle(Mutex* mutex) { return reinterpret_cast<HANDLE>(mutex); }

// The Mutex pointer is the mutex handle itself, with no allocation. Win32 mutexes let their owner
// lock again.
Mutex* mutex_create() { return reinterpret_cast<Mutex*>(CreateMutexA(nullptr, FALSE, nullptr)); }
void mutex_destroy(Mutex* mutex) {
  if (mutex) CloseHandle(as_handle(mutex));
}
void mutex_lock(Mutex* mutex) { WaitForSingleObject(as_handle(mutex), INFINITE); }
bool mutex_try_lock(Mutex* mutex) { return WaitForSingleObject(as_handle(mutex), 0) == WAIT_OBJECT_0; }
void mutex_unlock(Mutex* mutex) { ReleaseMutex(as_handle(mutex)); }

int mutex_lock_any(Mutex* const* mutexes, int count, uint32_t timeout_ms) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  // At most MAXIMUM_WAIT_OBJECTS (64) mutexes take part. Any beyond that are never tried.
  if (count > MAXIMUM_WAIT_OBJECTS) count = MAXIMUM_WAIT_OBJECTS;
  for (int i = 0; i < count; ++i) handles[i] = as_handle(mutexes[i]);
  DWORD got = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, timeout_ms);
  // WAIT_OBJECT_0 is 0, so this test alone catches a normal success and gives its index.
  if (got < WAIT_OBJECT_0 + static_cast<DWORD>(count)) return static_cast<int>(got - WAIT_OBJECT_0);
  // An abandoned mutex, one whose owner ended without releasing it, is still handed to the caller,
  // so its index is answered too. A timeout or failure gives -1.
  if (got >= WAIT_ABANDONED_0 && got < WAIT_ABANDONED_0 + static_cast<DWORD>(count))
    return static_cast<int>(got - WAIT_ABANDONED_0);
  return -1;
}

// ---- events ----

Event* event_create() {
  // bManualReset FALSE makes the event auto-reset, and it starts not signalled.
  return reinterpret_cast<Event*>(CreateEventA(nullptr, FALSE, FALSE, nullptr));
}
void event_destroy(Event* event) {
  if (event) CloseHandle(reinterpret_cast<HANDLE>(event));
}
void event_signal(Event* event) { SetEvent(reinterpret_cast<HANDLE>(event)); }
bool event_wait(Event* event, uint32_t timeout_ms) {
  // True only for a signal. A timeout or a failed wait answers false.
  return WaitForSingleObject(reinterpret_cast<HANDLE>(event), timeout_ms) == WAIT_OBJECT_0;
}

// ---- private heap ----

static HANDLE private_heap() {
  // The heap starts at 256 bytes, and a maximum of 0 lets it grow. It is created once, on the
  // first call.
  static HANDLE heap = HeapCreate(0, 256, 0);  // thread-safe static initialisation
  return heap;
}

void* heap_alloc(size_t bytes) {
  HANDLE heap = private_heap();
  // If the heap could not be created, every allocation answers null.
  return heap ? HeapAlloc(heap, 0, bytes) : nullptr;
}

void* heap_alloc_zeroed(size_t bytes) {
  HANDLE heap = private_heap();
  // HEAP_ZERO_MEMORY zeroes the block.
  return heap ? HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes) : nullptr;
}

void heap_free(void* block) {
  // A null block is ignored.
  if (block) HeapFree(private_heap(), 0, block);
}

// ---- time ----

void sleep_ms(uint32_t ms) { Sleep(ms); }
// Sleep(0) gives up the rest of the time slice to other ready threads.
void yield() { Sleep(0); }

uint64_t performance_frequency() {
  LARGE_INTEGER frequency;
  // Answers 0 when the machine has no high-resolution counter.
  if (!QueryPerformanceFrequency(&frequency)) return 0;
  return static_cast<uint64_t>(frequency.QuadPart);
}

uint64_t performance_counter() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<uint64_t>(now.QuadPart);
}

// GetTickCount wraps after about 49.7 days.
uint32_t tick_count() { return GetTickCount(); }
uint32_t multimedia_time() { return timeGetTime(); }

// Each begin must be matched by an end with the same ms value.
void timer_resolution_begin(uint32_t ms) { timeBeginPeriod(ms); }
void timer_resolution_end(uint32_t ms) { timeEndPeriod(ms); }

}  // namespace os
