// The service threads: one reading thread tops up every open movie's read-ahead buffer, one
// sound thread feeds every movie's sound output. A thread runs passes at a fixed period; in a
// pass it asks each client how urgently it needs service and serves the most urgent first, each
// under the client's own mutex.
#pragma once

#include <atomic>
#include <cstdint>

#include "os/os.h"

namespace zerva {

struct ServiceClient;
// 0 = no service wanted this pass, else the urgency (larger is more urgent).
using ServicePriorityFunction = uint32_t (*)(ServiceClient* client, uint32_t pass);
using ServiceFunction = void (*)(ServiceClient* client, uint32_t pass);

struct ServiceClient {
  std::atomic<ServiceClient*> next;
  os::Mutex* mutex;
  ServiceClient* sort_link;  // the pass's priority order
  uint32_t priority;         // of this pass
  ServicePriorityFunction priority_function;
  ServiceFunction service_function;
  std::atomic<uint32_t> last_pass;  // the last pass in which it was served
};

enum ServiceState : uint32_t {
  kServiceCreated = 0,  // suspended, never run
  kServiceRunning = 1,
  kServiceHeld = 2,     // a caller holds the thread mutex
  kServiceStopping = 3,
  kServiceTakingHold = 4,
};

struct ServiceThread {
  std::atomic<uint32_t> state;
  uint32_t period_ms;
  os::Event* wake;
  os::Thread* thread;
  os::Mutex* mutex;
  std::atomic<ServiceClient*> head;
  uint32_t pass_counter;
  uint32_t client_count;
};

// The decoder's two threads: reading 80 passes a second at normal priority, sound 13 a second
// below normal.
constexpr int kReadingThreadRate = 80;
constexpr int kSoundThreadRate = -13;
constexpr size_t kServiceStackBytes = 32 * 1024;
constexpr int kMaxClientsPerWait = 16;

// rate: passes per second, negative for below-normal priority. Null when the thread cannot be
// created.
ServiceThread* service_thread_create(int rate);
// Creates the client's mutex, links it in and starts the thread on its first client.
void service_attach(ServiceThread* thread, ServiceClient* client);
void service_take_hold(ServiceThread* thread);
void service_let_go(ServiceThread* thread);
// Stops and frees one or two threads: both are signalled before either is waited for.
void service_stop(ServiceThread* first, ServiceThread* second = nullptr);
// Removes the nodes (either may be null or not attached) and closes their mutexes. Threads
// whose list became empty are stopped when stop_when_empty is set; the answer tells which:
// 1 reading, 2 sound, 3 both. A thread that keeps clients is held and let go, so that no pass
// is still using a removed node when this returns.
int service_detach(ServiceThread* reading, ServiceThread* sound, ServiceClient* reading_client,
                   ServiceClient* sound_client, bool stop_when_empty);

// One pass over the client list, as the thread runs it. Exposed for tests.
void service_run_pass(ServiceThread* thread);

// The process-wide pair shared by all open movies. A thread is created on the first attach
// that needs it and forgotten when it is destroyed, so the next movie creates a new one.
enum class ServiceKind { Reading, Sound };
// False when the thread could not be created (the movie then runs without it).
bool shared_service_attach(ServiceKind kind, ServiceClient* client);
void shared_service_detach(ServiceClient* reading_client, ServiceClient* sound_client);
ServiceThread* shared_service_thread(ServiceKind kind);

}  // namespace zerva
