/*
 * Gathers pieces first, then carves them all from one allocation behind a head and fills their
 * slots.
 */
#include "decoder/core/memory_plan.h"

#include "decoder/base/allocator.h"

namespace zerva {

bool MemoryPlan::add(void** slot, size_t size) {
  if (count_ == kMaxPieces || size > SIZE_MAX / 2 || total_ > SIZE_MAX / 4) {
    overflowed_ = true;
    return false;
  }
  size_t rounded = round_up_32(size);
  // Unsigned arithmetic: the difference may wrap, which mod 32 does not mind.
  uint32_t pad_units = (static_cast<uint32_t>(total_ / 32) - static_cast<uint32_t>(rounded / 32) + 1) % 32;
  pieces_[count_++] = Piece{slot, total_};
  total_ += rounded + pad_units * 32;
  return true;
}

void* MemoryPlan::allocate(size_t head_size, size_t* allocated) {
  size_t head = round_up_32(head_size);
  size_t whole = head + total_;
  uint8_t* base = nullptr;
  // whole < head means the sum wrapped.
  if (!overflowed_ && whole >= head) base = static_cast<uint8_t*>(zerva::allocate(whole));
  if (base) {
    for (int i = 0; i < count_; ++i) *pieces_[i].slot = base + head + pieces_[i].offset;
    if (allocated) *allocated = whole;
  } else if (allocated) {
    *allocated = 0;
  }
  clear();
  return base;
}

void MemoryPlan::clear() {
  count_ = 0;
  total_ = 0;
  overflowed_ = false;
}

MemoryPlan& open_plan() {
  static MemoryPlan plan;
  return plan;
}

}  // namespace zerva
