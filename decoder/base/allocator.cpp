/*
 * Hands out 32-byte aligned blocks with a small header, so release can find the underlying block
 * and the routine that frees it. allocate asks the installed hook first and falls back to
 * os::heap_alloc when the hook answers null. ZervaSetAllocator publishes the hook with release
 * ordering, and allocate reads it with acquire.
 */
#include "decoder/base/allocator.h"

#include <atomic>
#include <cstring>

#include "os/os.h"

namespace zerva {
namespace {

struct Hook {
  ZervaAllocateFunction allocate;
  ZervaReleaseFunction release;
};
std::atomic<Hook*> installed_hook{nullptr};
Hook hook_slots[2];
std::atomic<int> hook_slot{0};

// Where the release function of a hook block is kept: the pointer-sized bytes ending 4 bytes
// before the user pointer.
uint8_t* release_slot(uint8_t* user) { return user - 4 - sizeof(ZervaReleaseFunction); }

uint8_t* place(uint8_t* block, BlockOrigin origin) {
  // Rounds block + 33 up to a multiple of 32, so the distance is 33 to 64: a block at 0x1000 gives
  // 64, one at 0x101F gives 33. The 64 bytes of overhead leave room for the asked bytes in either
  // case.
  uintptr_t at = (reinterpret_cast<uintptr_t>(block) + 33 + (kAllocAlign - 1)) & ~(kAllocAlign - 1);
  auto* user = reinterpret_cast<uint8_t*>(at);
  user[-1] = static_cast<uint8_t>(user - block);
  user[-2] = origin;
  return user;
}

}  // namespace

void* allocate(size_t bytes) {
  if (bytes > SIZE_MAX - kAllocOverhead) return nullptr;
  size_t whole = bytes + kAllocOverhead;
  if (Hook* hook = installed_hook.load(std::memory_order_acquire)) {
    void* block = hook->allocate(whole);
    if (block == kZervaAllocRefuse) return nullptr;
    if (block) {
      uint8_t* user = place(static_cast<uint8_t*>(block), kOriginHook);
      ZervaReleaseFunction release_function = hook->release;
      // The release function is stored with each block, so a block goes back through the hook
      // installed when it was made, even after the hook changes.
      std::memcpy(release_slot(user), &release_function, sizeof release_function);
      return user;
    }
  }
  void* block = os::heap_alloc(whole);
  return block ? place(static_cast<uint8_t*>(block), kOriginPrivateHeap) : nullptr;
}

void release(void* pointer) {
  if (!pointer) return;
  auto* user = static_cast<uint8_t*>(pointer);
  uint8_t* block = user - user[-1];
  if (user[-2] == kOriginHook) {
    ZervaReleaseFunction release_function;
    std::memcpy(&release_function, release_slot(user), sizeof release_function);
    if (release_function) release_function(block);
    return;
  }
  os::heap_free(block);
}

}  // namespace zerva

void ZervaSetAllocator(ZervaAllocateFunction allocate, ZervaReleaseFunction release) {
  using namespace zerva;
  if (!allocate) {
    installed_hook.store(nullptr, std::memory_order_release);
    return;
  }
  // Two slots, alternated, so that a reader of the previous hook never sees a half-written one.
  int slot = hook_slot.fetch_add(1) & 1;
  hook_slots[slot] = Hook{allocate, release};
  installed_hook.store(&hook_slots[slot], std::memory_order_release);
}
