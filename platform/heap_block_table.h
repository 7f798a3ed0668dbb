// The live blocks of one heap: an open-addressing hash table from block
// address to the size asked, so that every heap call can check a pointer
// without reading memory around it, and HeapDestroy can free every block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarn {

class HeapBlockTable {
 public:
  // Adds a block; false when the table cannot grow (nothing added).
  bool Insert(void* block, size_t size);
  // The size slot of a live block, or nullptr.
  size_t* Find(const void* block);
  // Removes a live block; false when it is not in the table.
  bool Erase(const void* block);
  // Calls visit(block) for every live block.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Slot& slot : slots_) {
      if (slot.block != nullptr) visit(slot.block);
    }
  }

 private:
  struct Slot {
    void* block = nullptr;
    size_t size = 0;
  };
  size_t Home(const void* block) const;
  size_t IndexOf(const void* block) const;  // slots_.size() when absent
  bool Grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t count_ = 0;
};

}  // namespace quarn
