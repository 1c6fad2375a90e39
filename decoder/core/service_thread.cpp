/*
 * Runs the service threads and the lists of clients they serve. Each thread wakes once a period
 * and runs a pass under its own mutex. A pass ranks clients by the urgency they report and serves
 * one at a time under that client's mutex, until none wants more. Attach and detach change the
 * singly linked list under a process-wide lock. Detach then holds and lets go of any thread that
 * keeps clients, so no pass still touches a removed node. The process-wide reading and sound
 * threads are created on first need and forgotten once detach destroys them.
 */
#include "decoder/core/service_thread.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "decoder/base/allocator.h"

namespace zerva {
namespace {

// Attaches and detaches may come from more than one caller thread; list changes are made one
// at a time. The service threads themselves only read the list.
std::mutex list_lock;

// The pass runs under the thread mutex, so service_take_hold can wait out a running pass. The
// state is checked again afterwards, so a stop set during the pass ends the thread before it waits
// for another period.
void service_thread_routine(void* argument) {
  auto* thread = static_cast<ServiceThread*>(argument);
  for (;;) {
    if (os::event_wait(thread->wake, thread->period_ms)) return;  // an event means stop
    os::mutex_lock(thread->mutex);
    uint32_t state = thread->state.load();
    if (state == kServiceRunning && thread->head.load()) service_run_pass(thread);
    if (thread->state.load() == kServiceStopping) {
      os::mutex_unlock(thread->mutex);
      return;
    }
    os::mutex_unlock(thread->mutex);
  }
}

// Sorted by priority, highest first; a new client goes before an existing one of equal
// priority.
ServiceClient* insert_by_priority(ServiceClient* sorted, ServiceClient* client) {
  // Rebuilt on every round of a pass, through sort_link, so the next links that attach and detach
  // change are left alone.
  ServiceClient** at = &sorted;
  while (*at && (*at)->priority > client->priority) at = &(*at)->sort_link;
  client->sort_link = *at;
  *at = client;
  return sorted;
}

// The caller holds list_lock. Storing the successor into the predecessor's link means a pass
// walking the list sees either the removed node or its successor, never a broken link. The answer
// is false, and the count is unchanged, for a null argument or a node not in this list.
bool unlink(ServiceThread* thread, ServiceClient* client) {
  if (!thread || !client) return false;
  std::atomic<ServiceClient*>* link = &thread->head;
  for (ServiceClient* at = link->load(); at; at = link->load()) {
    if (at == client) {
      link->store(client->next.load());
      --thread->client_count;
      return true;
    }
    link = &at->next;
  }
  return false;
}

}  // namespace

// The period is 1000 / |rate| ms: 80 gives 12 ms, and -13 gives 76 ms at below-normal priority.
// The thread is created suspended and resumed on its first attach. The timer resolution begun here
// is ended once for each thread in service_stop.
ServiceThread* service_thread_create(int rate) {
  if (rate == 0) return nullptr;
  void* memory = allocate(sizeof(ServiceThread));
  if (!memory) return nullptr;
  auto* thread = new (memory) ServiceThread{};
  thread->state = kServiceCreated;
  thread->pass_counter = 1;
  thread->period_ms = 1000u / static_cast<uint32_t>(std::abs(rate));
  thread->mutex = os::mutex_create();
  thread->wake = os::event_create();
  if (thread->mutex && thread->wake)
    thread->thread = os::thread_create(service_thread_routine, thread, kServiceStackBytes,
                                       rate < 0 ? os::Priority::BelowNormal : os::Priority::Normal,
                                       /*suspended=*/true);
  if (!thread->thread) {
    os::mutex_destroy(thread->mutex);
    os::event_destroy(thread->wake);
    thread->~ServiceThread();
    release(memory);
    return nullptr;
  }
  os::timer_resolution_begin(1);
  return thread;
}

// Every client's priority function is asked again each round. Only the first kMaxClientsPerWait
// clients in priority order are offered to mutex_lock_any, and the one whose mutex it takes is
// served. The pass returns only when no client reports a non-zero priority, or the state leaves
// running, so a priority function must drop to 0 once served. A negative answer serves no one and
// the round is asked again.
void service_run_pass(ServiceThread* thread) {
  uint32_t pass = ++thread->pass_counter;
  for (;;) {
    ServiceClient* sorted = nullptr;
    for (ServiceClient* client = thread->head.load();
         client && thread->state.load() == kServiceRunning; client = client->next.load()) {
      uint32_t priority = client->priority_function(client, pass);
      if (!priority) continue;
      client->priority = priority;
      sorted = insert_by_priority(sorted, client);
    }
    if (!sorted) return;

    ServiceClient* candidates[kMaxClientsPerWait];
    os::Mutex* mutexes[kMaxClientsPerWait];
    int count = 0;
    for (ServiceClient* client = sorted; client && count < kMaxClientsPerWait;
         client = client->sort_link) {
      candidates[count] = client;
      mutexes[count++] = client->mutex;
    }
    int taken = os::mutex_lock_any(mutexes, count, 1);
    if (taken >= 0) {
      ServiceClient* client = candidates[taken];
      client->service_function(client, pass);
      client->last_pass.store(pass);
      os::mutex_unlock(client->mutex);
    }
  }
}

// The first attach moves a created thread to running and resumes it. Later attaches only link in.
void service_attach(ServiceThread* thread, ServiceClient* client) {
  client->mutex = os::mutex_create();
  client->sort_link = nullptr;
  client->priority = 0;
  {
    std::lock_guard<std::mutex> hold(list_lock);
    // The link is written before the head, so a running pass never sees a half-linked node.
    client->next.store(thread->head.load());
    thread->head.store(client);
    ++thread->client_count;
  }
  if (thread->state.load() == kServiceCreated) {
    thread->state.store(kServiceRunning);
    os::thread_resume(thread->thread);
  }
}

// Setting the taking-hold state first stops the pass gathering further clients. Must be followed
// by service_let_go.
void service_take_hold(ServiceThread* thread) {
  thread->state.store(kServiceTakingHold);
  os::mutex_lock(thread->mutex);  // the running pass ends first
  thread->state.store(kServiceHeld);
}

void service_let_go(ServiceThread* thread) {
  thread->state.store(kServiceRunning);
  os::mutex_unlock(thread->mutex);
}

// The exchange tells the thread to stop; the event wakes it from its wait. A thread never resumed
// is resumed so that it can see the event, and a held thread's mutex is unlocked here so the
// routine can go on. Both threads are signalled before either is joined and freed.
void service_stop(ServiceThread* first, ServiceThread* second) {
  ServiceThread* threads[2] = {first, second};
  for (ServiceThread* thread : threads) {
    if (!thread) continue;
    uint32_t previous = thread->state.exchange(kServiceStopping);
    os::event_signal(thread->wake);
    os::thread_set_priority(thread->thread, os::Priority::TimeCritical);
    if (previous == kServiceCreated) os::thread_resume(thread->thread);
    if (previous == kServiceHeld) os::mutex_unlock(thread->mutex);
  }
  for (ServiceThread* thread : threads) {
    if (!thread) continue;
    os::thread_join(thread->thread);
    os::mutex_destroy(thread->mutex);
    os::event_destroy(thread->wake);
    thread->~ServiceThread();
    release(thread);
    os::timer_resolution_end(1);
  }
}

// Nodes are unlinked under list_lock. Empty threads are stopped when asked; the others are held
// and let go, which waits out any pass that saw the old list. Client mutexes are destroyed only
// after that.
int service_detach(ServiceThread* reading, ServiceThread* sound, ServiceClient* reading_client,
                   ServiceClient* sound_client, bool stop_when_empty) {
  bool reading_removed, sound_removed;
  {
    std::lock_guard<std::mutex> hold(list_lock);
    reading_removed = unlink(reading, reading_client);
    sound_removed = unlink(sound, sound_client);
  }
  ServiceThread* to_stop[2] = {nullptr, nullptr};
  ServiceThread* to_hold[2] = {nullptr, nullptr};
  int destroyed = 0;
  if (reading_removed) {
    if (stop_when_empty && reading->client_count == 0) {
      to_stop[0] = reading;
      destroyed |= 1;
    } else {
      to_hold[0] = reading;
    }
  }
  if (sound_removed) {
    if (stop_when_empty && sound->client_count == 0) {
      to_stop[1] = sound;
      destroyed |= 2;
    } else {
      to_hold[1] = sound;
    }
  }
  for (ServiceThread* thread : to_hold)
    if (thread) service_take_hold(thread);
  for (ServiceThread* thread : to_hold)
    if (thread) service_let_go(thread);
  if (to_stop[0] || to_stop[1]) service_stop(to_stop[0], to_stop[1]);
  if (reading_removed) {
    os::mutex_destroy(reading_client->mutex);
    reading_client->mutex = nullptr;
  }
  if (sound_removed) {
    os::mutex_destroy(sound_client->mutex);
    sound_client->mutex = nullptr;
  }
  return destroyed;
}

// ---- the process-wide pair ----

namespace {
std::mutex shared_lock;
ServiceThread* shared_reading = nullptr;
ServiceThread* shared_sound = nullptr;
}  // namespace

// Creation and attach happen under shared_lock, so two movies cannot both create the same thread.
bool shared_service_attach(ServiceKind kind, ServiceClient* client) {
  std::lock_guard<std::mutex> hold(shared_lock);
  ServiceThread*& thread = kind == ServiceKind::Reading ? shared_reading : shared_sound;
  if (!thread)
    thread = service_thread_create(kind == ServiceKind::Reading ? kReadingThreadRate
                                                                : kSoundThreadRate);
  if (!thread) return false;
  service_attach(thread, client);
  return true;
}

void shared_service_detach(ServiceClient* reading_client, ServiceClient* sound_client) {
  std::lock_guard<std::mutex> hold(shared_lock);
  int destroyed = service_detach(shared_reading, shared_sound, reading_client, sound_client,
                                 /*stop_when_empty=*/true);
  // Forgetting a destroyed thread makes the next attach create a new one.
  if (destroyed & 1) shared_reading = nullptr;
  if (destroyed & 2) shared_sound = nullptr;
}

ServiceThread* shared_service_thread(ServiceKind kind) {
  std::lock_guard<std::mutex> hold(shared_lock);
  // May be null when no movie has attached one or it was destroyed.
  return kind == ServiceKind::Reading ? shared_reading : shared_sound;
}

}  // namespace zerva
