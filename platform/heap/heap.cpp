// Heaps: each heap is an arena of its own (heap_arena.h) behind a lock of
// its own, so that blocks cost no call into the C library's heap and no
// lock shared by every heap, and HeapDestroy gives everything back at once.
//
// A handle names a heap record from batches that are never freed: checking
// a handle reads only those records, never memory of a destroyed heap, and
// needs no lock. A destroyed heap's record waits for the next HeapCreate.

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "heap/heap_arena.h"
#include "win/errors.h"
#include "win/heap.h"

namespace {

// A lock for one heap's calls: they are short, so a waiter spins (yielding)
// rather than sleeping.
class HeapLock {
 public:
  void lock() {
    while (busy_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { busy_.clear(std::memory_order_release); }

 private:
  std::atomic_flag busy_ = ATOMIC_FLAG_INIT;
};

struct Heap {
  std::atomic<bool> live{false};
  HeapLock lock;
  quarn::HeapArena arena;
  SIZE_T maximum = 0;  // 0: no limit
  SIZE_T used = 0;
};

constexpr size_t kHeapsPerBatch = 64;
constexpr size_t kMaxBatches = 4096;

// The batches of heap records (appended, never freed), the records free for
// a new heap, and the process heap. The lock guards creation and
// destruction only.
struct Heaps {
  std::atomic<Heap*> batches[kMaxBatches] = {};
  std::atomic<size_t> batchCount{0};
  std::mutex mutex;
  std::vector<Heap*> unused;
  Heap* process = nullptr;
};

// A heap record for a new heap, live; nullptr when memory (or the handle
// space) runs out. Called with heaps.mutex held.
Heap* TakeRecord(Heaps& heaps) {
  if (heaps.unused.empty()) {
    const size_t count = heaps.batchCount.load();
    if (count == kMaxBatches) return nullptr;
    auto* batch = new (std::nothrow) Heap[kHeapsPerBatch];
    if (batch == nullptr) return nullptr;
    try {
      for (size_t i = kHeapsPerBatch; i-- > 0;) heaps.unused.push_back(&batch[i]);
    } catch (const std::bad_alloc&) {
      delete[] batch;
      return nullptr;
    }
    heaps.batches[count].store(batch, std::memory_order_release);
    heaps.batchCount.store(count + 1, std::memory_order_release);
  }
  Heap* heap = heaps.unused.back();
  heaps.unused.pop_back();
  heap->maximum = 0;
  heap->used = 0;
  heap->live.store(true, std::memory_order_release);
  return heap;
}

// Made once and never destroyed, so that blocks still on the process heap at
// exit stay reachable and the heap stays usable to the end.
Heaps& AllHeaps() {
  static Heaps* heaps = [] {
    auto* made = new Heaps;
    std::lock_guard lock(made->mutex);
    made->process = TakeRecord(*made);
    return made;
  }();
  return *heaps;
}

// The heap FindHeap found last: a job makes most of its calls on one heap,
// and records are never freed, so reading its mark costs nothing unsafe.
std::atomic<Heap*> g_lastFound{nullptr};

// The live heap behind a handle found through the batches, or nullptr
// (ERROR_INVALID_HANDLE).
Heap* FindHeapInBatches(HANDLE handle) {
  Heaps& heaps = AllHeaps();
  const auto address = reinterpret_cast<uintptr_t>(handle);
  const size_t count = heaps.batchCount.load(std::memory_order_acquire);
  for (size_t i = 0; i < count; ++i) {
    Heap* batch = heaps.batches[i].load(std::memory_order_acquire);
    const auto first = reinterpret_cast<uintptr_t>(batch);
    if (address < first || address >= first + kHeapsPerBatch * sizeof(Heap)) continue;
    if ((address - first) % sizeof(Heap) != 0) break;
    Heap* heap = &batch[(address - first) / sizeof(Heap)];
    if (!heap->live.load(std::memory_order_acquire)) break;
    g_lastFound.store(heap, std::memory_order_relaxed);
    return heap;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// The live heap behind a handle, or nullptr (ERROR_INVALID_HANDLE).
inline Heap* FindHeap(HANDLE handle) {
  Heap* last = g_lastFound.load(std::memory_order_relaxed);
  if (last != nullptr && handle == last && last->live.load(std::memory_order_acquire)) return last;
  return FindHeapInBatches(handle);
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
  std::lock_guard lock(heaps.mutex);
  Heap* heap = TakeRecord(heaps);
  if (heap == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  heap->maximum = dwMaximumSize;
  return heap;
}

BOOL HeapDestroy(HANDLE hHeap) {
  Heaps& heaps = AllHeaps();
  Heap* heap = FindHeap(hHeap);
  if (heap == nullptr) return FALSE;
  if (heap == heaps.process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  {
    std::lock_guard lock(heap->lock);
    heap->live.store(false, std::memory_order_release);
    heap->arena.Release();
    heap->used = 0;
  }
  std::lock_guard lock(heaps.mutex);
  heaps.unused.push_back(heap);  // room was made when the batch was
  return TRUE;
}

LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes) {
  Heap* heap = FindHeap(hHeap);
  if (heap == nullptr) return nullptr;
  std::lock_guard lock(heap->lock);
  if (!WithinMaximum(*heap, dwBytes)) return nullptr;
  void* block = heap->arena.Allocate(dwBytes);
  if (block == nullptr) return nullptr;
  if (dwFlags & HEAP_ZERO_MEMORY) std::memset(block, 0, dwBytes);
  heap->used += dwBytes;
  return block;
}

BOOL HeapFree(HANDLE hHeap, DWORD /*dwFlags*/, LPVOID lpMem) {
  Heap* heap = FindHeap(hHeap);
  if (heap == nullptr) return FALSE;
  if (lpMem == nullptr) return TRUE;
  std::lock_guard lock(heap->lock);
  size_t size = 0;
  if (!heap->arena.Free(lpMem, &size)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  heap->used -= size;
  return TRUE;
}

HANDLE GetProcessHeap() { return AllHeaps().process; }

BOOL HeapSummary(HANDLE hHeap, DWORD /*dwFlags*/, LPHEAP_SUMMARY lpSummary) {
  if (lpSummary == nullptr || lpSummary->cb != sizeof(HEAP_SUMMARY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Heap* heap = FindHeap(hHeap);
  if (heap == nullptr) return FALSE;
  std::lock_guard lock(heap->lock);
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
