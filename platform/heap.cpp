// Heaps: each heap keeps a table of its live blocks, every block a malloc
// block of its own. The table lets every call check a pointer before it is
// used, and lets HeapDestroy free what the heap holds.

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "heap_block_table.h"
#include "win/errors.h"
#include "win/heap.h"

namespace {

struct Heap {
  quarn::HeapBlockTable blocks;  // block -> size asked
  SIZE_T maximum = 0;                        // 0: no limit
  SIZE_T used = 0;
};

// One lock for all heaps and the set of live ones. The set and the process
// heap are made once and never destroyed, so that blocks still on the
// process heap at exit stay reachable and the heap stays usable to the end.
struct Heaps {
  std::mutex mutex;
  std::unordered_set<Heap*> live;
  Heap* process = nullptr;
};

Heaps& AllHeaps() {
  static Heaps* heaps = [] {
    auto* made = new Heaps;
    made->process = new Heap;
    made->live.insert(made->process);
    return made;
  }();
  return *heaps;
}

// The heap behind a handle, or nullptr (ERROR_INVALID_HANDLE). Called with
// the lock held.
Heap* FindHeap(Heaps& heaps, HANDLE handle) {
  auto* heap = static_cast<Heap*>(handle);
  if (heaps.live.count(heap) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return heap;
}

bool WithinMaximum(const Heap& heap, SIZE_T added) {
  return heap.maximum == 0 || (added <= heap.maximum && heap.used <= heap.maximum - added);
}

}  // namespace

HANDLE HeapCreate(DWORD /*flOptions*/, SIZE_T dwInitialSize, SIZE_T dwMaximumSize) {
  if (dwMaximumSize != 0 && dwInitialSize > dwMaximumSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Heaps& heaps = AllHeaps();
  auto* heap = new (std::nothrow) Heap;
  if (heap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->maximum = dwMaximumSize;
  std::lock_guard lock(heaps.mutex);
  heaps.live.insert(heap);
  return heap;
}

BOOL HeapDestroy(HANDLE hHeap) {
  Heaps& heaps = AllHeaps();
  Heap* heap;
  {
    std::lock_guard lock(heaps.mutex);
    heap = FindHeap(heaps, hHeap);
    if (heap == nullptr) return FALSE;
    if (heap == heaps.process) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    heaps.live.erase(heap);
  }
  heap->blocks.ForEach([](void* block) { std::free(block); });
  delete heap;
  return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heaps& heaps = AllHeaps();
  void* block = (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(dwBytes ? dwBytes : 1, 1)
                                              : std::malloc(dwBytes ? dwBytes : 1);
  if (block == nullptr) return nullptr;
  std::lock_guard lock(heaps.mutex);
  Heap* heap = FindHeap(heaps, hHeap);
  if (heap == nullptr || !WithinMaximum(*heap, dwBytes)) {
    std::free(block);
    return nullptr;
  }
  if (!heap->blocks.Insert(block, dwBytes)) {
    std::free(block);
    return nullptr;
  }
  heap->used += dwBytes;
  return block;
}

LPVOID HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes) {
  Heaps& heaps = AllHeaps();
  std::lock_guard lock(heaps.mutex);
  Heap* heap = FindHeap(heaps, hHeap);
  if (heap == nullptr) return nullptr;
  SIZE_T* size = heap->blocks.Find(lpMem);
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const SIZE_T old = *size;
  if (dwBytes > old && !WithinMaximum(*heap, dwBytes - old)) return nullptr;
  if (dwFlags & HEAP_REALLOC_IN_PLACE_ONLY) {
    if (dwBytes > old) return nullptr;
    *size = dwBytes;
    heap->used -= old - dwBytes;
    return lpMem;
  }
  void* moved = std::realloc(lpMem, dwBytes ? dwBytes : 1);
  if (moved == nullptr) return nullptr;
  if ((dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old) {
    std::memset(static_cast<char*>(moved) + old, 0, dwBytes - old);
  }
  // Removing the old entry first leaves room, so the insert cannot fail.
  heap->blocks.Erase(lpMem);
  heap->blocks.Insert(moved, dwBytes);
  heap->used = heap->used - old + dwBytes;
  return moved;
}

BOOL HeapFree(HANDLE hHeap, DWORD /*dwFlags*/, LPVOID lpMem) {
  Heaps& heaps = AllHeaps();
  std::lock_guard lock(heaps.mutex);
  Heap* heap = FindHeap(heaps, hHeap);
  if (heap == nullptr) return FALSE;
  if (lpMem == nullptr) return TRUE;
  const SIZE_T* size = heap->blocks.Find(lpMem);
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  heap->used -= *size;
  heap->blocks.Erase(lpMem);
  std::free(lpMem);
  return TRUE;
}

SIZE_T HeapSize(HANDLE hHeap, DWORD /*dwFlags*/, LPCVOID lpMem) {
  Heaps& heaps = AllHeaps();
  std::lock_guard lock(heaps.mutex);
  Heap* heap = FindHeap(heaps, hHeap);
  if (heap == nullptr) return static_cast<SIZE_T>(-1);
  const SIZE_T* size = heap->blocks.Find(lpMem);
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  return *size;
}

HANDLE GetProcessHeap() { return AllHeaps().process; }

BOOL HeapSummary(HANDLE hHeap, DWORD /*dwFlags*/, LPHEAP_SUMMARY lpSummary) {
  if (lpSummary == nullptr || lpSummary->cb != sizeof(HEAP_SUMMARY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Heaps& heaps = AllHeaps();
  std::lock_guard lock(heaps.mutex);
  const Heap* heap = FindHeap(heaps, hHeap);
  if (heap == nullptr) return FALSE;
  lpSummary->cbAllocated = heap->used;
  lpSummary->cbCommitted = heap->used;
  lpSummary->cbReserved = heap->used;
  lpSummary->cbMaxReserve = heap->maximum;
  return TRUE;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  if (uFlags & LMEM_MOVEABLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* block = HeapAlloc(GetProcessHeap(), (uFlags & LMEM_ZEROINIT) ? HEAP_ZERO_MEMORY : 0, uBytes);
  if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return block;
}

HLOCAL LocalFree(HLOCAL hMem) {
  if (hMem == nullptr) return nullptr;
  if (!HeapFree(GetProcessHeap(), 0, hMem)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return hMem;
  }
  return nullptr;
}
