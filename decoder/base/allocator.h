// The decoder's allocator. Every block is n + 64 bytes from the private heap or from the
// caller's allocation hook; the pointer handed out is 32-byte aligned, 33 to 64 bytes into the
// block. The byte before it holds that distance, the byte before that the block's origin, and
// hook blocks keep the hook's release function just below those two bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// The hook answers a block of the asked size, null to let the private heap serve the request, or
// kZervaAllocRefuse to fail the allocation.
using ZervaAllocateFunction = void* (*)(size_t bytes);
using ZervaReleaseFunction = void (*)(void* block);

inline void* const kZervaAllocRefuse = reinterpret_cast<void*>(~uintptr_t{0});

void ZervaSetAllocator(ZervaAllocateFunction allocate, ZervaReleaseFunction release);

namespace zerva {

enum BlockOrigin : uint8_t { kOriginPrivateHeap = 0, kOriginHook = 3 };

constexpr size_t kAllocOverhead = 64;
constexpr size_t kAllocAlign = 32;

void* allocate(size_t bytes);  // null on failure
void release(void* pointer);   // null allowed

}  // namespace zerva
