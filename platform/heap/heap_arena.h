// The blocks of one heap. Small blocks carry no header: they are cut from
// pages of 64 KiB, each page holding blocks of one size class, and the map
// of the chunk a block lies in tells its page's class and the size asked for
// each of its blocks. Freed small blocks wait on a free list of their class.
// Chunks are mappings of the system's memory that grow with the heap, and
// the large ones take huge pages. Large blocks are blocks of the C
// library's heap of their own, or from 2 MiB on mappings of their own with
// huge pages. Destroying the arena gives all of it back at once, without
// visiting the blocks.
// Every pointer is checked before it is used, without reading memory outside
// the arena: a pointer is a live small block when it lies in a chunk, on a
// block boundary of a page given to a class, and that block's size entry
// says it is handed out; or it is a large block of the arena.
//
// Not thread-safe: the heap that owns an arena serialises its calls. Under
// AddressSanitizer, everything of a chunk outside the live blocks is
// poisoned (freed blocks, blocks not yet handed out, the unused rest), so
// that overruns and uses after free are caught as they are for blocks of the
// C library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace quarn {

class HeapArena {
 public:
  HeapArena() = default;
  HeapArena(const HeapArena&) = delete;
  HeapArena& operator=(const HeapArena&) = delete;
  ~HeapArena() { Release(); }

  // A block of bytes (16-byte aligned, not zeroed); nullptr when memory runs
  // out.
  void* Allocate(size_t bytes);
  // Frees a live block and sets *bytes (when given) to the size it had;
  // false when block is no live block of the arena.
  bool Free(void* block, size_t* bytes = nullptr);
  // Gives back every chunk and large block at once; the arena is empty and
  // usable afterwards.
  void Release();

  // The most bytes a block cut from a page can have; larger ones are blocks
  // of their own.
  static constexpr size_t kSmallMaxBytes = 4096;

 private:
  struct Page;
  struct Chunk;
  // Where the blocks of one size class come from: its free list, and the
  // part of its newest page not yet handed out.
  struct SizeClass {
    void* freeList = nullptr;
    uint8_t* carve = nullptr;  // the next block never handed out
    uint8_t* carveEnd = nullptr;
    uint16_t* carveSize = nullptr;  // its size entry
    uint32_t blockBytes = 0;        // the bytes each block of the class takes (0 before its first page)
  };

  // The chunk whose memory holds block; nullptr when none does.
  Chunk* ChunkHolding(const void* block);
  // The size entry of a live small block, with its class's bytes in
  // *blockBytes; nullptr when block is no live small block.
  uint16_t* LiveSizeEntry(const void* block, size_t* blockBytes);
  // A small block of bytes; nullptr when memory runs out.
  void* AllocateSmall(size_t bytes);
  // The next block never handed out of a class whose page has room.
  void* CarveBlock(SizeClass* from, size_t bytes);
  // A small block when its class has neither a freed block nor room (or the
  // classes are not made yet); nullptr when memory runs out.
  void* AllocateOnNewPage(size_t bytes);
  // Gives the next page of the current chunk (of a new chunk when it is
  // used up) to a size class to cut blocks from; false when memory runs out.
  bool TakePage(size_t sizeClass);
  // Maps the next chunk, twice as large as the last up to 64 MiB, and makes
  // it the current one; false when memory runs out.
  bool AddChunk();

  std::vector<Chunk*> chunks_;  // sorted by address
  std::vector<SizeClass> classes_;
  // A block of its own: the size asked, and the bytes mapped for it when it
  // is a mapping of its own (0 when it comes from the C library).
  struct Large {
    size_t asked;
    size_t mapped;
  };
  // A large block of bytes of its own; nullptr when memory runs out.
  void* AllocateLarge(size_t bytes);
  // Gives a large block back to where it came from.
  void ReleaseLarge(void* block, const Large& large);

  std::unordered_map<void*, Large> large_;
  Chunk* current_ = nullptr;                 // the chunk pages are taken from
  Chunk* last_held_ = nullptr;               // the chunk ChunkHolding found last
  size_t next_chunk_bytes_ = 0;
};

inline void* HeapArena::Allocate(size_t bytes) {
  return bytes <= kSmallMaxBytes ? AllocateSmall(bytes) : AllocateLarge(bytes);
}

}  // namespace quarn
