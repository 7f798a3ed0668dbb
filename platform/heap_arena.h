// The blocks of one heap: small blocks are carved from a few large chunks
// and come back to free lists of their size class; large blocks are blocks
// of the C library's heap of their own. Destroying the arena gives all of
// it back at once, without visiting the blocks. Every pointer is checked
// before it is used, without reading memory outside the arena: a pointer is
// a live block when it lies in a chunk at a block start marked in that
// chunk's bitmap, or when it is a large block of the arena.
//
// Not thread-safe: the heap that owns an arena serialises its calls. Under
// AddressSanitizer, everything of a chunk outside the live blocks is
// poisoned (block headers, freed blocks, the unused rest), so that overruns
// and uses after free are caught as they are for blocks of the C library.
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
  // Sets *bytes to the size asked for a live block; false when block is no
  // live block of the arena.
  bool SizeOf(const void* block, size_t* bytes);
  // Frees a live block; false when block is no live block of the arena.
  bool Free(void* block);
  // Sets a live block's size to a smaller one in place; false when block is
  // no live block or bytes is larger than its size.
  bool Shrink(void* block, size_t bytes);
  // Gives back every chunk and large block at once; the arena is empty and
  // usable afterwards.
  void Release();

 private:
  struct Chunk;
  struct BlockHeader;
  Chunk* ChunkHolding(const void* block);
  BlockHeader* LiveSmallBlock(const void* block, Chunk** chunk);
  void* AllocateSmall(size_t bytes);
  bool AddChunk(size_t granules);

  std::vector<Chunk*> chunks_;                      // sorted by address
  std::vector<BlockHeader*> free_;                  // per size class
  std::unordered_map<void*, size_t> large_;         // block -> size asked
  Chunk* current_ = nullptr;                        // the chunk being carved
  size_t next_chunk_granules_ = 0;
};

}  // namespace quarn
