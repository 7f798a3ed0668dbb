// The job heap: one private, growable Win32 heap for everything a job holds,
// so that the final teardown releases it all with one destruction. It is
// process-wide, created on first use and unguarded: one job runs at a time.
// Blocks are not zeroed.
#pragma once

#include <windows.h>

// Creates the job heap if none exists.
void CreateJobHeap();

// Destroys the job heap with every block on it and forgets it; nothing when
// none exists.
void DestroyJobHeap();

// The bytes of the live blocks on the job heap; 0 when it does not exist.
SIZE_T JobHeapBytesInUse();

// Creates the heap if needed and allocates bytes; nullptr when it cannot.
void* JobHeapAlloc(SIZE_T bytes);

// Allocates bytes; nullptr when the heap does not exist or cannot give them.
void* JobHeapAllocExisting(SIZE_T bytes);

// Frees a block; nothing for nullptr or when the heap does not exist.
void JobHeapFree(void* block);

// Creates the heap if needed; a copy of text (length + 1 characters), or
// nullptr for a null text or when the heap cannot give the block.
WCHAR* JobHeapDupString(const WCHAR* text);

// The same without creating the heap; nullptr when it does not exist.
WCHAR* JobHeapDupStringExisting(const WCHAR* text);

// Creates the heap if needed; a copy of the first length characters of text
// and a terminator, for a caller that knows the length, or nullptr for a null
// text or when the heap cannot give the block.
WCHAR* JobHeapCopyText(const WCHAR* text, SIZE_T length);

// Creates the heap if needed; a buffer of count characters holding text, cut
// to count - 1 characters when longer, or the empty text for nullptr.
// nullptr for a count of 0 or when the heap cannot give the block.
WCHAR* JobHeapNewString(DWORD count, const WCHAR* text);
