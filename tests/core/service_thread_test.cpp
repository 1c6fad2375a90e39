/*
 * Tests the service pass scheduler and the shared service threads that keep streaming readers'
 * ring buffers filled. ManualThread builds a ServiceThread record by hand and pushes clients onto
 * the front of its list, so the test thread can drive service_run_pass one pass at a time.
 * StreamingMovie opens a reader on its own file and gives it a ring buffer and the reading
 * priority and service functions. The pass tests check which client each pass serves and in what
 * order, based on the priority each client reports. The shared-thread tests attach and detach
 * clients on the real background threads and use wait_until to poll for rings to fill.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "decoder/core/reader.h"
#include "decoder/core/service_thread.h"
#include "movie_builders.h"
#include "os/os.h"
#include "temp_files.h"
#include "tools/common/movie_probe.h"

namespace {

using zerva::kReadPiece;
using zerva::ServiceClient;
using zerva::ZervaReader;

// A service thread record that runs its passes on the test's own thread.
struct ManualThread {
  zerva::ServiceThread thread{};
  ManualThread() { thread.state = zerva::kServiceRunning; }
  // Each added client gets its own new mutex and becomes the new head, so clients added as 0, 1, 2
  // sit in the list as 2, 1, 0.
  void add(ServiceClient* client) {
    client->mutex = os::mutex_create();
    client->next = thread.head.load();
    thread.head = client;
  }
  // The clients may outlive the thread (their readers close later): they forget the mutex.
  ~ManualThread() {
    // Only clients still linked from head are visited, following next until it is null.
    for (ServiceClient* c = thread.head.load(); c; c = c->next.load()) {
      os::mutex_destroy(c->mutex);
      c->mutex = nullptr;
    }
  }
};

// A streaming reader on its own movie file, set up as the open movie sets it up.
struct StreamingMovie {
  std::unique_ptr<ZervaReader> reader = std::make_unique<ZervaReader>();
  std::vector<uint8_t> ring;
  tools::MovieProbe probe;

  // The EXPECTs report a failed open or probe but do not stop construction. An empty string from
  // probe_movie means success. The ring is handed to the reader together with the movie length
  // from the probed header.
  StreamingMovie(const std::string& path, uint32_t ring_bytes) {
    EXPECT_TRUE(zerva::file_reader_open(reader.get(), path.c_str(), 0));
    EXPECT_EQ(tools::probe_movie(reader.get(), &probe), "");
    ring.resize(ring_bytes);
    reader->ops.set_buffer(reader.get(), ring.data(), ring_bytes,
                           static_cast<uint32_t>(probe.header.movie_length()), 0);
    reader->client.priority_function = zerva::reading_client_priority;
    reader->client.service_function = zerva::reading_client_service;
  }
  ~StreamingMovie() { reader->ops.close(reader.get()); }
  // Counts whole pieces and truncates the rest. For example, 8.5 pieces buffered in a 10-piece
  // ring reads as 8, which is 80%.
  uint32_t pieces() const { return static_cast<uint32_t>(reader->buffered.load()) / kReadPiece; }
};

// A global log, because service_function is a plain function pointer with no context.
// logging_service records which reader is served and then does the real reading service.
std::vector<ZervaReader*> service_log;
void logging_service(ServiceClient* client, uint32_t pass) {
  service_log.push_back(zerva::reader_of_client(client));
  zerva::reading_client_service(client, pass);
}

TEST(ServicePassTest, EmptiestBufferIsToppedUpToHalfFirst) {
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(100, [](uint32_t) { return 20000u; });
  StreamingMovie low(dir.write("low.zrv", movie), 10 * kReadPiece);
  StreamingMovie high(dir.write("high.zrv", movie), 10 * kReadPiece);
  std::vector<uint8_t> frame(20000);
  for (StreamingMovie* m : {&low, &high})  // the first frame read sets the full level
    m->reader->ops.read_frame(m->reader.get(), 0, m->probe.view.frame_start(1), frame.data(), 20000);
  // Each direct service call adds one piece, as the asserts below show: eight calls leave high at
  // 8 pieces and one call leaves low at 1.
  for (int i = 0; i < 8; ++i) high.reader->ops.service(high.reader.get());
  low.reader->ops.service(low.reader.get());
  ASSERT_EQ(low.reader->full_level.load(), 10 * kReadPiece);
  ASSERT_EQ(low.pieces(), 1u);   // 10%
  ASSERT_EQ(high.pieces(), 8u);  // 80%

  ManualThread manual;
  // high is added first and low second, so low heads the list.
  for (StreamingMovie* m : {&high, &low}) {
    m->reader->client.service_function = logging_service;
    // The lock hooks go in before the client is linked, so no pass can reach a client without
    // them.
    zerva::install_client_lock_hooks(m->reader.get());
    manual.add(&m->reader->client);
  }
  ZervaReader* l = low.reader.get();
  ZervaReader* h = high.reader.get();
  service_log.clear();
  // Low climbs from 1 to 5 pieces (half of a 10-piece ring) in four services. High then goes from
  // 8 to 9 pieces.
  zerva::service_run_pass(&manual.thread);
  // The emptier buffer is topped up piece by piece until half full, then the other gets its
  // one piece of the pass.
  EXPECT_EQ(service_log, (std::vector<ZervaReader*>{l, l, l, l, h}));
  EXPECT_EQ(low.pieces(), 5u);
  EXPECT_EQ(high.pieces(), 9u);

  // Beyond half full each gets one piece a pass; with equal claims the one met later in the
  // list goes first.
  service_log.clear();
  // Both clients were served in the previous pass, so they report equal claims, and high is after
  // low in the list.
  zerva::service_run_pass(&manual.thread);
  EXPECT_EQ(service_log, (std::vector<ZervaReader*>{h, l}));
  EXPECT_EQ(low.pieces(), 6u);
  EXPECT_EQ(high.pieces(), 10u);
}

TEST(ServicePassTest, ReadingPriorityFollowsTheFill) {
  ZervaReader reader{};
  reader.full_level = 1000;
  ServiceClient* client = &reader.client;
  reader.buffered = 99;  // fill (99 + 1) * 100 / 1001 = 9
  // Below half full, the priority is 0xFFFFFFFF minus the fill percent, so an emptier buffer
  // outranks a fuller one.
  EXPECT_EQ(zerva::reading_client_priority(client, 5), 0xFFFFFFFFu - 9);
  reader.buffered = 800;
  client->last_pass = 3;
  // At 800 of 1000 the fill is 80%, which is past half. The priority then ranks by the last pass
  // served, so a client served longer ago ranks higher.
  EXPECT_EQ(zerva::reading_client_priority(client, 5), 0x80000000u - 3);
  client->last_pass = 5;
  EXPECT_EQ(zerva::reading_client_priority(client, 5), 0u) << "served in this pass";
  reader.buffered = 0;
  reader.failed = 1;
  EXPECT_EQ(zerva::reading_client_priority(client, 6), 0u) << "a failed reader asks for nothing";
}

// Every node reports 7 until it has been served in the current pass and 0 after, so the ties are
// broken by list position, and each node runs exactly once.
TEST(ServicePassTest, EqualPrioritiesServeTheNewestFirstAndEveryoneOnce) {
  static std::vector<int> order;
  struct Node {
    ServiceClient client{};
    int name;
  };
  auto priority = [](ServiceClient* c, uint32_t pass) -> uint32_t { return c->last_pass == pass ? 0 : 7; };
  // The cast relies on client being the first member of Node.
  auto service = [](ServiceClient* c, uint32_t) { order.push_back(reinterpret_cast<Node*>(c)->name); };
  Node nodes[3];
  ManualThread manual;
  for (int i = 0; i < 3; ++i) {
    nodes[i].name = i;
    nodes[i].client.priority_function = priority;
    nodes[i].client.service_function = service;
    manual.add(&nodes[i].client);  // pushed on the front: the list is 2, 1, 0
  }
  order.clear();
  zerva::service_run_pass(&manual.thread);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

// Polls every 5 ms until the limit, then checks one last time, so a condition met right at the
// deadline still counts. With ms 0 it checks exactly once.
bool wait_until(bool (*done)(void*), void* argument, uint32_t ms) {
  for (uint32_t waited = 0; waited < ms; waited += 5) {
    if (done(argument)) return true;
    os::sleep_ms(5);
  }
  return done(argument);
}

TEST(SharedServiceThreadTest, TwoMoviesShareOneReadingThreadThatOutlivesTheFirstClose) {
  temp_files::TempDir dir;
  auto movie = movies::patterned_movie(100, [](uint32_t) { return 20000u; });
  StreamingMovie first(dir.write("a.zrv", movie), 4 * kReadPiece);
  StreamingMovie second(dir.write("b.zrv", movie), 4 * kReadPiece);
  // No reading thread exists before the first attach.
  ASSERT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);

  for (StreamingMovie* m : {&first, &second}) {
    // Hooks first, as the open movie does: the thread calls them once the node is attached.
    zerva::install_client_lock_hooks(m->reader.get());
    ASSERT_TRUE(zerva::shared_service_attach(zerva::ServiceKind::Reading, &m->reader->client));
  }
  zerva::ServiceThread* thread = zerva::shared_service_thread(zerva::ServiceKind::Reading);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(thread->client_count, 2u);
  // The reading thread runs every 12 ms; the sound thread checked below runs every 76 ms.
  EXPECT_EQ(thread->period_ms, 12u);

  // Each ring holds 4 pieces, so full means pieces() is 4.
  auto full = [](void* m) { return static_cast<StreamingMovie*>(m)->pieces() == 4; };
  EXPECT_TRUE(wait_until(full, &first, 10000)) << "the thread fills the first movie's ring";
  EXPECT_TRUE(wait_until(full, &second, 10000)) << "and the second's";

  // Detaching one of two clients keeps the same thread running with one client, and clears that
  // client's mutex.
  zerva::shared_service_detach(&first.reader->client, nullptr);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), thread);
  EXPECT_EQ(thread->client_count, 1u);
  EXPECT_EQ(first.reader->client.mutex, nullptr);

  // The thread goes on serving the second movie.
  std::vector<uint8_t> frame(20000);
  // Thirty 20000-byte frames read in sequence consume from the ring, which the thread must then
  // top up.
  for (uint32_t n = 1; n <= 30; ++n)
    ASSERT_EQ(second.reader->ops.read_frame(second.reader.get(), n - 1, zerva::kReaderContinue,
                                            frame.data(), 20000), 20000u);
  EXPECT_TRUE(wait_until(full, &second, 10000)) << "the ring is topped up again";

  // Detaching the last client removes the shared thread, and a later attach starts a new one.
  zerva::shared_service_detach(&second.reader->client, nullptr);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  // A new movie creates a new thread.
  ASSERT_TRUE(zerva::shared_service_attach(zerva::ServiceKind::Reading, &first.reader->client));
  EXPECT_NE(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  zerva::shared_service_detach(&first.reader->client, nullptr);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
}

TEST(SharedServiceThreadTest, DetachingFromBothThreadsStopsBoth) {
  ServiceClient reading{}, sound{};
  static std::atomic<int> sound_calls{0};
  // The reading client always reports priority 0 and its service does nothing, so only the sound
  // thread's calls are counted.
  reading.priority_function = [](ServiceClient*, uint32_t) -> uint32_t { return 0; };
  reading.service_function = [](ServiceClient*, uint32_t) {};
  // Until it is served in a pass, the sound client reports 0xFFFFFFFF minus its last pass, so it
  // is picked again in every pass. Two calls therefore show at least two passes ran.
  sound.priority_function = [](ServiceClient* c, uint32_t pass) -> uint32_t {
    return c->last_pass == pass ? 0 : 0xFFFFFFFFu - c->last_pass;
  };
  sound.service_function = [](ServiceClient*, uint32_t) { ++sound_calls; };
  ASSERT_TRUE(zerva::shared_service_attach(zerva::ServiceKind::Reading, &reading));
  ASSERT_TRUE(zerva::shared_service_attach(zerva::ServiceKind::Sound, &sound));
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Sound)->period_ms, 76u);
  auto called = [](void*) { return sound_calls.load() >= 2; };
  EXPECT_TRUE(wait_until(called, nullptr, 10000));
  // A single detach call names one client per thread and must stop both threads.
  zerva::shared_service_detach(&reading, &sound);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Reading), nullptr);
  EXPECT_EQ(zerva::shared_service_thread(zerva::ServiceKind::Sound), nullptr);
}

}  // namespace
