// utilmalloc and utilfree: the decoder's allocator, so that blocks pass freely between the
// library's own build of the decoder, the rest of the library and the tools.
#include <cstdint>

#include "decoder/core/allocator.h"
#include "vidkit/vidkit.h"

void* VIDKIT_API utilmalloc(uint32_t bytes) {
  // 0xFFFFFFFF is the tools' "no size" value; counts that overflow with the allocator's 64 bytes
  // of overhead are refused by the allocator itself.
  if (bytes == 0 || bytes == UINT32_MAX) return nullptr;
  return zerva::allocate(bytes);
}

void VIDKIT_API utilfree(void* block) { zerva::release(block); }
