/*
 * Small requests, up to 4080 bytes, are sized in 16-byte granules plus one header granule. Each is
 * popped from the free list of that exact granule count, or else carved in order from the current
 * chunk. Larger requests come from malloc and are kept in large_. SizeOf, Free and Shrink try
 * LiveSmallBlock first and then large_, and they touch header fields only between Expose and
 * Cover.
 */
#include "heap_arena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUARN_POISON(address, bytes) ASAN_POISON_MEMORY_REGION(address, bytes)
#define QUARN_UNPOISON(address, bytes) ASAN_UNPOISON_MEMORY_REGION(address, bytes)
#else
#define QUARN_POISON(address, bytes) ((void)(address), (void)(bytes))
#define QUARN_UNPOISON(address, bytes) ((void)(address), (void)(bytes))
#endif

namespace quarn {

namespace {

constexpr size_t kGranule = 16;                   // block alignment and size step
constexpr size_t kSmallMaxBytes = 4096 - kGranule;  // larger blocks are blocks of their own
// free_ is indexed by the granule count itself: 4080 bytes take 1 + 255 = 256 granules, the last
// of 257 entries, and entries 0 and 1 stay unused.
constexpr size_t kSizeClasses = 4096 / kGranule + 1;
// Chunks start at 4096 granules (64 KiB) and double up to 524288 granules (8 MiB).
constexpr size_t kFirstChunkGranules = (64u << 10) / kGranule;
constexpr size_t kLargestChunkGranules = (8u << 20) / kGranule;

// Granules a small block of bytes takes with its header.
size_t GranulesFor(size_t bytes) { return 1 + (std::max<size_t>(bytes, 1) + kGranule - 1) / kGranule; }

}  // namespace

// A chunk the small blocks are carved from: granules of 16 bytes, the first
// `carved` of them handed out, and a bit per granule set where a live
// block's bytes start.
struct HeapArena::Chunk {
  uint8_t* base;
  size_t granules;
  size_t carved;
  std::vector<uint64_t> starts;

  bool IsStart(size_t granule) const { return (starts[granule / 64] >> (granule % 64)) & 1; }
  void SetStart(size_t granule) { starts[granule / 64] |= uint64_t{1} << (granule % 64); }
  void ClearStart(size_t granule) { starts[granule / 64] &= ~(uint64_t{1} << (granule % 64)); }
};

// The granule in front of every small block: the size asked, the granules
// the block takes with this header (its size class), and, while the block
// is free, the next free block of its class. Poisoned under the sanitizer,
// so it is read and written through Expose and Cover.
struct HeapArena::BlockHeader {
  uint32_t asked;
  uint32_t granules;
  BlockHeader* next_free;
};

namespace {

template <class Header>
Header* Expose(Header* header) {
  QUARN_UNPOISON(header, sizeof(Header));
  return header;
}

template <class Header>
void Cover(Header* header) {
  QUARN_POISON(header, sizeof(Header));
}

}  // namespace

HeapArena::Chunk* HeapArena::ChunkHolding(const void* block) {
  static_assert(sizeof(BlockHeader) <= kGranule, "a block header fits in its granule");
  const auto address = reinterpret_cast<uintptr_t>(block);
  // upper_bound finds the first chunk based above the address. Only the chunk before it can hold
  // the address, and only below its end. This relies on chunks_ staying sorted, which AddChunk
  // keeps by inserting in order.
  auto after = std::upper_bound(chunks_.begin(), chunks_.end(), address, [](uintptr_t a, const Chunk* c) {
    return a < reinterpret_cast<uintptr_t>(c->base);
  });
  if (after == chunks_.begin()) return nullptr;
  Chunk* chunk = *(after - 1);
  const auto base = reinterpret_cast<uintptr_t>(chunk->base);
  return address < base + chunk->granules * kGranule ? chunk : nullptr;
}

HeapArena::BlockHeader* HeapArena::LiveSmallBlock(const void* block, Chunk** chunk) {
  *chunk = ChunkHolding(block);
  if (*chunk == nullptr) return nullptr;
  const size_t offset = static_cast<size_t>(static_cast<const uint8_t*>(block) - (*chunk)->base);
  // A pointer inside a block, on a header or to a freed block has no start bit, so it is refused
  // without reading any header. A block at base + 32 has offset 32 and granule 2, and its header
  // sits at base + 16.
  if (offset % kGranule != 0 || offset == 0 || !(*chunk)->IsStart(offset / kGranule)) return nullptr;
  return reinterpret_cast<BlockHeader*>((*chunk)->base + offset - kGranule);
}

bool HeapArena::AddChunk(size_t granules) {
  // base starts null, so the catch can free it whichever step failed.
  auto* chunk = new (std::nothrow) Chunk{nullptr, granules, 0, {}};
  if (chunk == nullptr) return false;
  try {
    chunk->starts.assign((granules + 63) / 64, 0);
    chunk->base = static_cast<uint8_t*>(std::malloc(granules * kGranule));
    if (chunk->base == nullptr) throw std::bad_alloc();
    auto at = std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                               [](const Chunk* a, const Chunk* b) { return a->base < b->base; });
    chunks_.insert(at, chunk);
  } catch (const std::bad_alloc&) {
    std::free(chunk->base);
    delete chunk;
    return false;
  }
  QUARN_POISON(chunk->base, granules * kGranule);
  current_ = chunk;
  return true;
}

void* HeapArena::AllocateSmall(size_t bytes) {
  const size_t granules = GranulesFor(bytes);
  if (free_.empty()) {
    try {
      free_.assign(kSizeClasses, nullptr);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  Chunk* chunk = nullptr;
  BlockHeader* header = free_[granules];
  if (header != nullptr) {
    free_[granules] = Expose(header)->next_free;
    // Headers do not name their chunk, so the chunk is found again by address.
    chunk = ChunkHolding(header);
  } else {
    if (current_ == nullptr || current_->granules - current_->carved < granules) {
      // Chunks grow with the heap, so that a large heap has few of them.
      const size_t size = std::max(granules, next_chunk_granules_ == 0 ? kFirstChunkGranules : next_chunk_granules_);
      if (!AddChunk(size)) return nullptr;
      next_chunk_granules_ = std::min(size * 2, kLargestChunkGranules);
    }
    chunk = current_;
    header = Expose(reinterpret_cast<BlockHeader*>(chunk->base + chunk->carved * kGranule));
    chunk->carved += granules;
  }
  header->asked = static_cast<uint32_t>(bytes);
  header->granules = static_cast<uint32_t>(granules);
  header->next_free = nullptr;
  Cover(header);
  uint8_t* block = reinterpret_cast<uint8_t*>(header) + kGranule;
  // The start bit marks the block's own granule, one past its header.
  chunk->SetStart(static_cast<size_t>(block - chunk->base) / kGranule);
  // Only the asked bytes are unpoisoned. The rounding slack after them stays poisoned and catches
  // small overruns.
  QUARN_UNPOISON(block, bytes);
  return block;
}

void* HeapArena::Allocate(size_t bytes) {
  if (bytes <= kSmallMaxBytes) return AllocateSmall(bytes);
  void* block = std::malloc(bytes);
  if (block == nullptr) return nullptr;
  try {
    large_.emplace(block, bytes);
  } catch (const std::bad_alloc&) {
    std::free(block);
    return nullptr;
  }
  return block;
}

bool HeapArena::SizeOf(const void* block, size_t* bytes) {
  Chunk* chunk = nullptr;
  if (BlockHeader* header = LiveSmallBlock(block, &chunk)) {
    *bytes = Expose(header)->asked;
    Cover(header);
    return true;
  }
  auto large = large_.find(const_cast<void*>(block));
  if (large == large_.end()) return false;
  *bytes = large->second;
  return true;
}

bool HeapArena::Free(void* block) {
  Chunk* chunk = nullptr;
  if (BlockHeader* header = LiveSmallBlock(block, &chunk)) {
    // Clearing the start bit first makes a second Free or SizeOf of the same pointer fail.
    chunk->ClearStart(static_cast<size_t>(static_cast<uint8_t*>(block) - chunk->base) / kGranule);
    Expose(header);
    // The whole payload is poisoned, and the block joins the front of the list for its granule
    // count.
    QUARN_POISON(block, (header->granules - 1) * kGranule);
    header->next_free = free_[header->granules];
    free_[header->granules] = header;
    Cover(header);
    return true;
  }
  auto large = large_.find(block);
  if (large == large_.end()) return false;
  large_.erase(large);
  std::free(block);
  return true;
}

bool HeapArena::Shrink(void* block, size_t bytes) {
  Chunk* chunk = nullptr;
  if (BlockHeader* header = LiveSmallBlock(block, &chunk)) {
    Expose(header);
    // Shrinking lowers only asked while granules stay the same, so Free still returns the block to
    // its original list. A larger size changes nothing.
    const bool fits = bytes <= header->asked;
    if (fits) {
      QUARN_POISON(static_cast<uint8_t*>(block) + bytes, header->asked - bytes);
      header->asked = static_cast<uint32_t>(bytes);
    }
    Cover(header);
    return fits;
  }
  auto large = large_.find(block);
  if (large == large_.end() || bytes > large->second) return false;
  large->second = bytes;
  return true;
}

void HeapArena::Release() {
  for (Chunk* chunk : chunks_) {
    QUARN_UNPOISON(chunk->base, chunk->granules * kGranule);
    std::free(chunk->base);
    delete chunk;
  }
  chunks_.clear();
  for (const auto& [block, bytes] : large_) std::free(block);
  large_.clear();
  // The lists in free_ point into the chunks freed above, so each one is emptied while free_ keeps
  // its size.
  std::fill(free_.begin(), free_.end(), nullptr);
  current_ = nullptr;
  // The next chunk is again 4096 granules.
  next_chunk_granules_ = 0;
}

}  // namespace quarn
