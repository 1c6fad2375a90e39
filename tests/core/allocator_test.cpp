/*
 * Checks the decoder's block allocator and its memory plan. Every block handed out is 32-byte
 * aligned, with the distance back to the start of the underlying block in the byte before it and
 * its origin in the byte before that. A hook set with ZervaSetAllocator is asked for the size plus
 * 64 and gets its block back even after it is removed. A hook answering null falls back to the
 * private heap, while kZervaAllocRefuse fails the allocation. A MemoryPlan lays out
 * 32-byte-rounded, staggered pieces after a 64-byte head in one allocation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/base/allocator.h"
#include "decoder/core/memory_plan.h"

namespace {

// Records every size asked, every block the hook actually handed out and every block released, so
// a test can compare released with given.
struct HookLog {
  std::vector<size_t> asked;
  std::vector<void*> given;
  std::vector<void*> released;
  int mode = 0;  // 0 serve, 1 answer null, 2 refuse
};
// A global, because the hook is given only as the two functions and has nowhere else to keep
// state.
HookLog hook_log;

// Logs the request before deciding, so refused and null requests are counted in asked but never
// appear in given.
void* logging_allocate(size_t bytes) {
  hook_log.asked.push_back(bytes);
  if (hook_log.mode == 1) return nullptr;
  if (hook_log.mode == 2) return kZervaAllocRefuse;
  void* block = std::malloc(bytes);
  hook_log.given.push_back(block);
  return block;
}

void logging_release(void* block) {
  hook_log.released.push_back(block);
  std::free(block);
}

class AllocatorTest : public ::testing::Test {
 protected:
  void SetUp() override { hook_log = HookLog{}; }
  // Removes the hook so that a test that stops early does not leave it in place for the next test.
  void TearDown() override { ZervaSetAllocator(nullptr, nullptr); }
};

// The distance is at least 33 because the two header bytes need room below an aligned pointer, and
// at most 64, the extra the hook is asked for.
void expect_block_shape(const void* pointer, uint8_t origin) {
  auto* user = static_cast<const uint8_t*>(pointer);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(user) % 32, 0u) << "pointer is 32-byte aligned";
  EXPECT_GE(user[-1], 33) << "distance into the block";
  EXPECT_LE(user[-1], 64) << "distance into the block";
  EXPECT_EQ(user[-2], origin);
}

TEST_F(AllocatorTest, PrivateHeapBlocksAreAlignedWithDistanceAndOrigin) {
  // Covers zero, sizes on both sides of the 32-byte unit and a size of several megabytes.
  for (size_t size : {0u, 1u, 31u, 32u, 33u, 1000u, 65536u, 3000000u}) {
    SCOPED_TRACE(size);
    void* p = zerva::allocate(size);
    ASSERT_NE(p, nullptr);
    expect_block_shape(p, zerva::kOriginPrivateHeap);
    std::memset(p, 0xA5, size);  // the whole size is usable (sanitizers watch)
    zerva::release(p);
  }
  zerva::release(nullptr);
}

TEST_F(AllocatorTest, HookIsAskedForSizePlus64AndGetsItsBlockBack) {
  ZervaSetAllocator(logging_allocate, logging_release);
  void* p = zerva::allocate(100);
  ASSERT_NE(p, nullptr);
  // 100 asked plus 64 for alignment and header gives 164.
  ASSERT_EQ(hook_log.asked, std::vector<size_t>{164});
  expect_block_shape(p, zerva::kOriginHook);
  auto* user = static_cast<uint8_t*>(p);
  EXPECT_EQ(user - user[-1], hook_log.given[0]) << "distance leads back to the hook's block";
  // A hook that is gone by the time of the release still gets its block: the release function
  // travels with the block.
  ZervaSetAllocator(nullptr, nullptr);
  zerva::release(p);
  EXPECT_EQ(hook_log.released, hook_log.given);
}

TEST_F(AllocatorTest, HookAnsweringNullFallsBackAndRefusalFails) {
  ZervaSetAllocator(logging_allocate, logging_release);
  hook_log.mode = 1;
  void* p = zerva::allocate(10);
  ASSERT_NE(p, nullptr);
  expect_block_shape(p, zerva::kOriginPrivateHeap);
  zerva::release(p);
  // Mode 1 answers null, so the block came from the private heap, and its release must not call
  // the hook.
  EXPECT_TRUE(hook_log.released.empty()) << "a private-heap block never reaches the hook";

  hook_log.mode = 2;
  // A refusal is final: there is no fallback to the private heap.
  EXPECT_EQ(zerva::allocate(10), nullptr);
}

TEST(MemoryPlanTest, PiecesFollowTheHeadRoundedAndStaggered) {
  zerva::MemoryPlan plan;
  void* a = nullptr;
  void* b = nullptr;
  void* c = nullptr;
  void* d = nullptr;
  // Pad after a piece: ((total / 32 - rounded / 32 + 1) mod 32) * 32, total before the piece.
  ASSERT_TRUE(plan.add(&a, 100));   // rounded 128 (4 units), total 0: pad (0-4+1) mod 32 = 29
  EXPECT_EQ(plan.total(), 128u + 29 * 32);
  ASSERT_TRUE(plan.add(&b, 32));    // total 1056 (33 units), rounded 1 unit: pad 33 mod 32 = 1
  EXPECT_EQ(plan.total(), 1056u + 32 + 32);
  ASSERT_TRUE(plan.add(&c, 0));     // empty piece: pad (35 - 0 + 1) mod 32 = 4
  EXPECT_EQ(plan.total(), 1120u + 4 * 32);
  ASSERT_TRUE(plan.add(&d, 1));
  size_t whole = 0;
  auto* head = static_cast<uint8_t*>(plan.allocate(40, &whole));
  ASSERT_NE(head, nullptr);
  // Before d the total is 1248 (39 units), and d rounds to 1 unit, so its pad is (39 - 1 + 1) mod
  // 32 = 7 units. The whole is 64 + 1248 + 32 + 224 = 1568.
  EXPECT_EQ(whole, 64u + 1248 + 32 + ((39 - 1 + 1) % 32) * 32);
  EXPECT_EQ(static_cast<uint8_t*>(a), head + 64);
  EXPECT_EQ(static_cast<uint8_t*>(b), head + 64 + 1056);
  EXPECT_EQ(static_cast<uint8_t*>(c), head + 64 + 1120);
  EXPECT_EQ(static_cast<uint8_t*>(d), head + 64 + 1248);
  EXPECT_EQ(plan.total(), 0u) << "allocation empties the plan";
  std::memset(head, 0, whole);
  zerva::release(head);
}

// Runs without the fixture, so it sets and clears the refusing hook itself; the hook's null
// release is never reached because nothing is allocated.
TEST(MemoryPlanTest, FailedAllocationLeavesSlotsAndEmptiesThePlan) {
  ZervaSetAllocator([](size_t) -> void* { return kZervaAllocRefuse; }, nullptr);
  zerva::MemoryPlan plan;
  void* slot = reinterpret_cast<void*>(0x1234);
  plan.add(&slot, 64);
  EXPECT_EQ(plan.allocate(32), nullptr);
  EXPECT_EQ(slot, reinterpret_cast<void*>(0x1234));
  EXPECT_EQ(plan.total(), 0u);
  ZervaSetAllocator(nullptr, nullptr);
}

}  // namespace
