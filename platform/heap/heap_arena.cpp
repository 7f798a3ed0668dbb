#include "heap/heap_arena.h"

#include <sys/mman.h>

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

constexpr size_t kPageBytes = 64u << 10;
constexpr size_t kFirstChunkBytes = 1u << 20;
constexpr size_t kLargestChunkBytes = 64u << 20;
// Memory is laid on huge-page boundaries and offered to the kernel for huge
// pages from kHugeChunkBytes on for chunks and from kHugePageBytes on for
// large blocks. A heap that has grown past its first three chunks (3 MiB)
// is a scan of tens of thousands of records: it then faults in 2 MiB at a
// time, which a virtual machine's fault path makes worth a fifth of a
// warm analysis at 200,000 records; the half-used huge page at the end of
// the last chunk adds at most 2 MiB to its peak. A small analysis stays in
// the first chunks and gets no huge page.
constexpr size_t kHugePageBytes = 2u << 20;
constexpr size_t kHugeChunkBytes = 4u << 20;
// The size entry of a block that is not handed out.
constexpr uint16_t kNotLive = 0xFFFF;

// Size classes: 16-byte steps up to 1 KiB, then 256-byte steps up to 4 KiB.
constexpr size_t kFineStep = 16;
constexpr size_t kFineMaxBytes = 1024;
constexpr size_t kCoarseStep = 256;
constexpr size_t kFineClasses = kFineMaxBytes / kFineStep;
constexpr size_t kClasses = kFineClasses + (HeapArena::kSmallMaxBytes - kFineMaxBytes) / kCoarseStep;
static_assert(HeapArena::kSmallMaxBytes < kNotLive, "every size asked fits a size entry");

// The size class of a small block of bytes.
size_t ClassOf(size_t bytes) {
  if (bytes <= kFineMaxBytes) return bytes == 0 ? 0 : (bytes - 1) / kFineStep;
  return kFineClasses + (bytes - kFineMaxBytes - 1) / kCoarseStep;
}

// The bytes each block of a size class takes.
size_t ClassBytes(size_t sizeClass) {
  if (sizeClass < kFineClasses) return (sizeClass + 1) * kFineStep;
  return kFineMaxBytes + (sizeClass - kFineClasses + 1) * kCoarseStep;
}

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizer, chunks come from the C library: its leak checker
// looks for pointers in the C library's blocks, never in mappings of ours,
// and the arena's blocks hold pointers to such blocks. Memory of bytes
// aligned to align; nullptr when there is none.
uint8_t* MapAligned(size_t bytes, size_t align) { return static_cast<uint8_t*>(std::aligned_alloc(align, bytes)); }
void Unmap(void* base, size_t /*bytes*/) { std::free(base); }
void OfferHugePages(void* /*base*/, size_t /*bytes*/) {}
#else
// Anonymous memory of bytes, aligned to align (a power of two, at least the
// system page); nullptr when the system gives none.
uint8_t* MapAligned(size_t bytes, size_t align) {
  const size_t span = bytes + align;
  void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<uint8_t*>(mapped);
  const auto address = reinterpret_cast<uintptr_t>(start);
  auto* base = reinterpret_cast<uint8_t*>((address + align - 1) & ~(uintptr_t{align} - 1));
  if (base != start) munmap(start, static_cast<size_t>(base - start));
  const size_t tail = static_cast<size_t>(start + span - (base + bytes));
  if (tail != 0) munmap(base + bytes, tail);
  return base;
}

// Gives memory of MapAligned back.
void Unmap(void* base, size_t bytes) { munmap(base, bytes); }

// Only a hint: without huge pages the memory works the same.
void OfferHugePages(void* base, size_t bytes) { madvise(base, bytes, MADV_HUGEPAGE); }
#endif

// The next block of a free list, kept in the freed block's first bytes
// (poisoned under the sanitizer, so read and written through these).
void* NextFree(void* block) {
  QUARN_UNPOISON(block, sizeof(void*));
  void* next = nullptr;
  std::memcpy(&next, block, sizeof next);
  QUARN_POISON(block, sizeof(void*));
  return next;
}

void SetNextFree(void* block, void* next) {
  QUARN_UNPOISON(block, sizeof(void*));
  std::memcpy(block, &next, sizeof next);
  QUARN_POISON(block, sizeof(void*));
}

// A freed block also keeps, after its link, where its size entry lies (the
// smallest class has room for both), so that handing it out again needs no
// search for its chunk.
static_assert(2 * sizeof(void*) <= kFineStep, "a freed block holds its link and its size entry");

uint16_t* FreeSizeEntry(void* block) {
  uint8_t* at = static_cast<uint8_t*>(block) + sizeof(void*);
  QUARN_UNPOISON(at, sizeof(uint16_t*));
  uint16_t* entry = nullptr;
  std::memcpy(&entry, at, sizeof entry);
  QUARN_POISON(at, sizeof(uint16_t*));
  return entry;
}

void SetFreeSizeEntry(void* block, uint16_t* entry) {
  uint8_t* at = static_cast<uint8_t*>(block) + sizeof(void*);
  QUARN_UNPOISON(at, sizeof(uint16_t*));
  std::memcpy(at, &entry, sizeof entry);
  QUARN_POISON(at, sizeof(uint16_t*));
}

}  // namespace

// One page of a chunk: the bytes of its size class (0 while no class has
// it), how many blocks it holds, and the size asked for each of them
// (kNotLive for a block not handed out).
struct HeapArena::Page {
  uint32_t blockBytes = 0;
  uint32_t blocks = 0;
  uint16_t* sizes = nullptr;
};

// A chunk of whole pages, given to classes one page at a time from the
// front.
struct HeapArena::Chunk {
  uint8_t* base = nullptr;
  size_t bytes = 0;
  size_t pagesTaken = 0;
  std::vector<Page> pages;
};

HeapArena::Chunk* HeapArena::ChunkHolding(const void* block) {
  const auto address = reinterpret_cast<uintptr_t>(block);
  // Blocks freed together mostly lie in one chunk: try the last one found.
  if (last_held_ != nullptr && address - reinterpret_cast<uintptr_t>(last_held_->base) < last_held_->bytes) {
    return last_held_;
  }
  auto after = std::upper_bound(chunks_.begin(), chunks_.end(), address, [](uintptr_t a, const Chunk* c) {
    return a < reinterpret_cast<uintptr_t>(c->base);
  });
  if (after == chunks_.begin()) return nullptr;
  Chunk* chunk = *(after - 1);
  if (address >= reinterpret_cast<uintptr_t>(chunk->base) + chunk->bytes) return nullptr;
  last_held_ = chunk;
  return chunk;
}

uint16_t* HeapArena::LiveSizeEntry(const void* block, size_t* blockBytes) {
  Chunk* chunk = ChunkHolding(block);
  if (chunk == nullptr) return nullptr;
  const size_t offset = static_cast<size_t>(static_cast<const uint8_t*>(block) - chunk->base);
  const Page& page = chunk->pages[offset / kPageBytes];
  if (page.blockBytes == 0) return nullptr;
  const size_t within = offset % kPageBytes;
  if (within % page.blockBytes != 0) return nullptr;
  const size_t index = within / page.blockBytes;
  if (index >= page.blocks || page.sizes[index] == kNotLive) return nullptr;
  *blockBytes = page.blockBytes;
  return &page.sizes[index];
}

bool HeapArena::AddChunk() {
  const size_t bytes = next_chunk_bytes_ == 0 ? kFirstChunkBytes : next_chunk_bytes_;
  auto* chunk = new (std::nothrow) Chunk;
  if (chunk == nullptr) return false;
  chunk->bytes = bytes;
  chunk->base = MapAligned(bytes, bytes >= kHugeChunkBytes ? kHugePageBytes : kPageBytes);
  if (chunk->base == nullptr) {
    delete chunk;
    return false;
  }
  try {
    chunk->pages.resize(bytes / kPageBytes);
    chunks_.insert(std::upper_bound(chunks_.begin(), chunks_.end(), chunk,
                                    [](const Chunk* a, const Chunk* b) { return a->base < b->base; }),
                   chunk);
  } catch (const std::bad_alloc&) {
    Unmap(chunk->base, bytes);
    delete chunk;
    return false;
  }
  if (bytes >= kHugeChunkBytes) OfferHugePages(chunk->base, bytes);
  QUARN_POISON(chunk->base, bytes);
  current_ = chunk;
  next_chunk_bytes_ = std::min(bytes * 2, kLargestChunkBytes);
  return true;
}

bool HeapArena::TakePage(size_t sizeClass) {
  if (current_ == nullptr || current_->pagesTaken == current_->pages.size()) {
    if (!AddChunk()) return false;
  }
  Page& page = current_->pages[current_->pagesTaken];
  const size_t blockBytes = ClassBytes(sizeClass);
  const size_t blocks = kPageBytes / blockBytes;
  page.sizes = new (std::nothrow) uint16_t[blocks];
  if (page.sizes == nullptr) return false;
  std::fill(page.sizes, page.sizes + blocks, kNotLive);
  page.blockBytes = static_cast<uint32_t>(blockBytes);
  page.blocks = static_cast<uint32_t>(blocks);
  uint8_t* start = current_->base + current_->pagesTaken * kPageBytes;
  ++current_->pagesTaken;
  SizeClass& taker = classes_[sizeClass];
  taker.carve = start;
  taker.carveEnd = start + blocks * blockBytes;
  taker.carveSize = page.sizes;
  taker.blockBytes = static_cast<uint32_t>(blockBytes);
  return true;
}

// The common cases (a freed block, or the next of the class's page) touch
// only the class; the rest is left to AllocateOnNewPage, so that the common
// path saves no registers.
void* HeapArena::AllocateSmall(size_t bytes) {
  if (!classes_.empty()) {
    SizeClass& from = classes_[ClassOf(bytes)];
    if (void* block = from.freeList; block != nullptr) {
      from.freeList = NextFree(block);
      *FreeSizeEntry(block) = static_cast<uint16_t>(bytes);
      QUARN_UNPOISON(block, bytes);
      return block;
    }
    if (from.carve != from.carveEnd) return CarveBlock(&from, bytes);
  }
  return AllocateOnNewPage(bytes);
}

void* HeapArena::CarveBlock(SizeClass* from, size_t bytes) {
  void* block = from->carve;
  *from->carveSize = static_cast<uint16_t>(bytes);
  from->carve += from->blockBytes;
  ++from->carveSize;
  QUARN_UNPOISON(block, bytes);
  return block;
}

void* HeapArena::AllocateOnNewPage(size_t bytes) {
  if (classes_.empty()) {
    try {
      classes_.resize(kClasses);
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
  }
  const size_t sizeClass = ClassOf(bytes);
  SizeClass& from = classes_[sizeClass];
  if (from.freeList != nullptr || from.carve != from.carveEnd) return AllocateSmall(bytes);
  if (!TakePage(sizeClass)) return nullptr;
  return CarveBlock(&from, bytes);
}

// Blocks from 2 MiB on (the scan's tables and gathered records) are
// mappings of their own, offered huge pages as the chunks are; smaller ones
// come from the C library.
void* HeapArena::AllocateLarge(size_t bytes) {
  Large large{bytes, 0};
  void* block = nullptr;
  if (bytes >= kHugePageBytes) {
    large.mapped = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    block = MapAligned(large.mapped, kHugePageBytes);
    if (block != nullptr) OfferHugePages(block, large.mapped);
  } else {
    block = std::malloc(bytes);
  }
  if (block == nullptr) return nullptr;
  try {
    large_.emplace(block, large);
  } catch (const std::bad_alloc&) {
    ReleaseLarge(block, large);
    return nullptr;
  }
  QUARN_POISON(static_cast<uint8_t*>(block) + bytes, large.mapped > bytes ? large.mapped - bytes : 0);
  return block;
}

void HeapArena::ReleaseLarge(void* block, const Large& large) {
  if (large.mapped == 0) {
    std::free(block);
    return;
  }
  QUARN_UNPOISON(block, large.mapped);
  Unmap(block, large.mapped);
}

bool HeapArena::Free(void* block, size_t* bytes) {
  size_t blockBytes = 0;
  if (uint16_t* size = LiveSizeEntry(block, &blockBytes)) {
    if (bytes != nullptr) *bytes = *size;
    *size = kNotLive;
    QUARN_POISON(block, blockBytes);
    SizeClass& to = classes_[ClassOf(blockBytes)];
    SetNextFree(block, to.freeList);
    SetFreeSizeEntry(block, size);
    to.freeList = block;
    return true;
  }
  auto large = large_.find(block);
  if (large == large_.end()) return false;
  if (bytes != nullptr) *bytes = large->second.asked;
  const Large freed = large->second;
  large_.erase(large);
  ReleaseLarge(block, freed);
  return true;
}

void HeapArena::Release() {
  for (Chunk* chunk : chunks_) {
    // The sanitizer's marks would outlive the mapping and trip whoever maps
    // these addresses next.
    QUARN_UNPOISON(chunk->base, chunk->bytes);
    Unmap(chunk->base, chunk->bytes);
    for (Page& page : chunk->pages) delete[] page.sizes;
    delete chunk;
  }
  chunks_.clear();
  for (const auto& [block, large] : large_) ReleaseLarge(block, large);
  large_.clear();
  std::fill(classes_.begin(), classes_.end(), SizeClass{});
  current_ = nullptr;
  last_held_ = nullptr;
  next_chunk_bytes_ = 0;
}

}  // namespace quarn
