// The memory plan: an open movie asks for all its pieces first, then takes them in one
// allocation. Pieces are rounded up to 32 bytes and followed by a stagger pad so that their
// starting addresses spread over the 1024-byte cycle instead of all falling on one cache set.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zerva {

class MemoryPlan {
 public:
  static constexpr int kMaxPieces = 64;

  // Adds a piece of size bytes whose address goes into *slot when the plan is allocated.
  // Answers false (and remembers the failure) when the plan is full or the size overflows.
  bool add(void** slot, size_t size);

  template <typename T>
  bool add(T** slot, size_t size) {
    return add(reinterpret_cast<void**>(slot), size);
  }

  // Bytes the pieces take so far, pads included.
  size_t total() const { return total_; }

  // One allocation: a head of head_size bytes (rounded up to 32), then every piece in request
  // order. Fills the slots and answers the head, or null when the allocation fails (the slots
  // are then left untouched). *allocated receives the whole size. The plan is empty afterwards
  // either way. A zeroed allocation comes zeroed from the allocator, untouched where it can.
  void* allocate(size_t head_size, size_t* allocated = nullptr, bool zeroed = false);

  void clear();

 private:
  struct Piece {
    void** slot;
    size_t offset;
  };
  Piece pieces_[kMaxPieces];
  int count_ = 0;
  size_t total_ = 0;
  bool overflowed_ = false;
};

constexpr size_t round_up_32(size_t bytes) { return (bytes + 31) & ~size_t{31}; }

// The process-wide plan, used only inside ZervaOpen.
MemoryPlan& open_plan();

}  // namespace zerva
