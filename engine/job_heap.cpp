/*
 * Keeps one process-wide heap handle behind the Io() layer and wraps its creation, destruction,
 * allocation and freeing. The plain allocators and copy helpers create the heap first; the
 * "Existing" forms answer nullptr when none exists, so they never bring back a destroyed heap.
 * Every text copy goes through one helper that adds the terminator.
 */
#include "job_heap.h"

#include <cstring>

#include "engine_strings.h"
#include "engine_io.h"

namespace {

// The process-wide job heap; nullptr while none exists.
HANDLE g_jobHeap = nullptr;

// A copy of length units of text and a terminator; nullptr when the heap
// cannot give the block.
WCHAR* CopyOnJobHeap(const WCHAR* text, SIZE_T length) {
  // The extra unit holds the terminator: a length of 3 asks for 8 bytes.
  WCHAR* copy = static_cast<WCHAR*>(Io().heapAlloc(g_jobHeap, (length + 1) * sizeof(WCHAR)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text, length * sizeof(WCHAR));
  copy[length] = 0;
  return copy;
}

}  // namespace

void CreateJobHeap() {
  if (g_jobHeap == nullptr) g_jobHeap = Io().heapCreate();
}

void DestroyJobHeap() {
  if (g_jobHeap == nullptr) return;
  Io().heapDestroy(g_jobHeap);
  // Clearing the handle lets the next CreateJobHeap make a fresh heap instead of reusing the
  // destroyed one.
  g_jobHeap = nullptr;
}

SIZE_T JobHeapBytesInUse() {
  if (g_jobHeap == nullptr) return 0;
  return Io().heapBytesInUse(g_jobHeap);
}

void* JobHeapAlloc(SIZE_T bytes) {
  CreateJobHeap();
  return JobHeapAllocExisting(bytes);
}

void* JobHeapAllocExisting(SIZE_T bytes) {
  if (g_jobHeap == nullptr) return nullptr;
  return Io().heapAlloc(g_jobHeap, bytes);
}

void JobHeapFree(void* block) {
  if (g_jobHeap == nullptr || block == nullptr) return;
  Io().heapFree(g_jobHeap, block);
}

WCHAR* JobHeapDupString(const WCHAR* text) {
  CreateJobHeap();
  return JobHeapDupStringExisting(text);
}

WCHAR* JobHeapDupStringExisting(const WCHAR* text) {
  if (g_jobHeap == nullptr || text == nullptr) return nullptr;
  return CopyOnJobHeap(text, TextLength(text));
}

WCHAR* JobHeapCopyText(const WCHAR* text, SIZE_T length) {
  CreateJobHeap();
  if (g_jobHeap == nullptr || text == nullptr) return nullptr;
  return CopyOnJobHeap(text, length);
}

WCHAR* JobHeapNewString(DWORD count, const WCHAR* text) {
  // A count of 0 leaves no room even for the terminator, so no block is made.
  if (count == 0) return nullptr;
  WCHAR* buffer = static_cast<WCHAR*>(JobHeapAlloc(static_cast<SIZE_T>(count) * sizeof(WCHAR)));
  if (buffer != nullptr) CopyTextBounded(buffer, count, text);
  return buffer;
}
