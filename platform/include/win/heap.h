// Private heaps, the process heap and the local-memory functions.
//
// Every heap is serialised (HEAP_NO_SERIALIZE is accepted and changes
// nothing) and growable; a maximum size is honoured. A heap carves its small
// blocks from a few large chunks of its own and gives them all back at once
// when it is destroyed; under AddressSanitizer everything of a chunk outside
// its live blocks is poisoned, so overruns and uses after free are caught as
// for blocks of the C library. A pointer that is not a live block of the heap
// named (another heap's, a freed one, a foreign one, one inside a block) is
// refused, never followed: HeapFree answers FALSE with
// ERROR_INVALID_PARAMETER. HEAP_GENERATE_EXCEPTIONS raises nothing: a
// failure is answered with NULL as without the flag.
#pragma once

#include "win/types.h"

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GROWABLE 0x00000002
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008

#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

// A new heap; dwMaximumSize 0 means growable without limit. NULL with
// ERROR_NOT_ENOUGH_MEMORY, or ERROR_INVALID_PARAMETER when the initial size
// exceeds a maximum.
HANDLE HeapCreate(DWORD flOptions, SIZE_T dwInitialSize, SIZE_T dwMaximumSize);
// Frees the heap and every block on it. FALSE with ERROR_INVALID_HANDLE for
// a value that is not a live heap, and for the process heap.
BOOL HeapDestroy(HANDLE hHeap);
// A block of dwBytes, zeroed with HEAP_ZERO_MEMORY; NULL when memory (or the
// heap's maximum) runs out or hHeap is not a heap (ERROR_INVALID_HANDLE).
LPVOID HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes);
// Frees a block; freeing NULL succeeds.
BOOL HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem);
// The process's own heap, which lives as long as the process.
HANDLE GetProcessHeap();

// What a heap holds. Here cbAllocated is the sum of the sizes its live blocks
// were asked with, and cbCommitted and cbReserved are the same figure (every
// block is its own allocation); cbMaxReserve is the heap's maximum, 0 when
// it may grow without limit.
typedef struct _HEAP_SUMMARY {
  DWORD cb;
  SIZE_T cbAllocated;
  SIZE_T cbCommitted;
  SIZE_T cbReserved;
  SIZE_T cbMaxReserve;
} HEAP_SUMMARY, *PHEAP_SUMMARY, *LPHEAP_SUMMARY;

// Fills *lpSummary. FALSE with ERROR_INVALID_HANDLE for a value that is not
// a live heap, ERROR_INVALID_PARAMETER for a null summary or one whose cb is
// not sizeof(HEAP_SUMMARY).
BOOL HeapSummary(HANDLE hHeap, DWORD dwFlags, LPHEAP_SUMMARY lpSummary);

// Fixed local memory on the process heap (LMEM_MOVEABLE is refused with
// ERROR_INVALID_PARAMETER). LocalFree answers NULL on success (and for NULL),
// else hMem with ERROR_INVALID_HANDLE.
HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes);
HLOCAL LocalFree(HLOCAL hMem);
