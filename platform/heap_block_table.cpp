// Linear probing with backward-shift removal, so that no tombstones build up
// while the engine allocates and frees millions of records.

#include "heap_block_table.h"

#include <new>

namespace quarn {

size_t HeapBlockTable::Home(const void* block) const {
  // Blocks are 16-byte aligned. The low bits of the rest go through as they
  // are, so that blocks allocated one after another (close in memory) have
  // homes close together and a run of allocations or frees stays in a few
  // cache lines; the bits above a page are folded in with a multiplication
  // (Fibonacci hashing), so that blocks a multiple of the table apart (the
  // same offset in different pages) still spread.
  const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block));
  const uint64_t page = address >> 12;
  const uint64_t mixed = (address >> 4) ^ ((page * 0x9E3779B97F4A7C15ull) >> 40 << 8);
  return static_cast<size_t>(mixed) & (slots_.size() - 1);
}

size_t HeapBlockTable::IndexOf(const void* block) const {
  if (slots_.empty() || block == nullptr) return slots_.size();
  const size_t mask = slots_.size() - 1;
  for (size_t i = Home(block);; i = (i + 1) & mask) {
    if (slots_[i].block == block) return i;
    if (slots_[i].block == nullptr) return slots_.size();
  }
}

bool HeapBlockTable::Grow() {
  std::vector<Slot> old;
  try {
    old.swap(slots_);
    slots_.resize(old.empty() ? 64 : old.size() * 2);
  } catch (const std::bad_alloc&) {
    slots_.swap(old);
    return false;
  }
  const size_t mask = slots_.size() - 1;
  for (const Slot& slot : old) {
    if (slot.block == nullptr) continue;
    size_t i = Home(slot.block);
    while (slots_[i].block != nullptr) i = (i + 1) & mask;
    slots_[i] = slot;
  }
  return true;
}

bool HeapBlockTable::Insert(void* block, size_t size) {
  if ((count_ + 1) * 2 > slots_.size() && !Grow()) return false;
  const size_t mask = slots_.size() - 1;
  size_t i = Home(block);
  while (slots_[i].block != nullptr) i = (i + 1) & mask;
  slots_[i] = Slot{block, size};
  ++count_;
  return true;
}

size_t* HeapBlockTable::Find(const void* block) {
  const size_t i = IndexOf(block);
  return i == slots_.size() ? nullptr : &slots_[i].size;
}

bool HeapBlockTable::Erase(const void* block) {
  size_t hole = IndexOf(block);
  if (hole == slots_.size()) return false;
  const size_t mask = slots_.size() - 1;
  // Move later entries of the same probe run back into the hole, so that
  // every entry stays reachable from its home slot.
  for (size_t next = (hole + 1) & mask; slots_[next].block != nullptr; next = (next + 1) & mask) {
    const size_t home = Home(slots_[next].block);
    // The entry may fill the hole when its home does not lie in (hole, next].
    const bool between = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (!between) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --count_;
  return true;
}

}  // namespace quarn
