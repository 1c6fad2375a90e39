#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "decoder/core/allocator.h"
#include "vidkit/vidkit.h"

namespace {

// Counts that overflow with the 64 bytes of overhead exist only where size_t is 32 bits; the
// allocator refuses them itself.
TEST(UtilMalloc, RefusesZeroAndTheNoSizeValue) {
  const uint32_t refused[] = {0u, 0xFFFFFFFFu};
  for (uint32_t bytes : refused) {
    void* block = utilmalloc(bytes);
    EXPECT_EQ(block, nullptr) << bytes;
    utilfree(block);
  }
}

TEST(UtilMalloc, BlocksAreAlignedUsableAndSharedWithTheDecoderAllocator) {
  for (uint32_t bytes : {1u, 31u, 32u, 4096u, 1u << 20}) {
    auto* block = static_cast<uint8_t*>(utilmalloc(bytes));
    ASSERT_NE(block, nullptr) << bytes;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u) << bytes;
    std::memset(block, 0xA5, bytes);
    zerva::release(block);  // a block of the library goes back through the decoder's allocator
  }
  void* from_decoder = zerva::allocate(100);
  ASSERT_NE(from_decoder, nullptr);
  utilfree(from_decoder);
  utilfree(nullptr);
}

}  // namespace
