#include "free_space_map.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "engine_io.h"
#include "free_space.h"
#include "job_heap.h"
#include "disk_busy.h"

// The bitmap's bytes are copied into the words as they come: bit k of byte j
// is cluster 8j + k, which is bit (8j + k) % 64 of its word on a
// little-endian machine only.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr DWORD kHeaderBytes = offsetof(VOLUME_BITMAP_BUFFER, Buffer);
constexpr DWORD kAnswerBytes = kHeaderBytes + kBitmapPageBytes;
static_assert(kAnswerBytes == 32784);
static_assert(kBitmapPageClusters % 64 == 0, "a page starts on a whole word");
static_assert(kBitmapPageClusters % kSummaryBlockClusters == 0, "a page holds whole blocks");
constexpr ULONGLONG kBlockWords = kSummaryBlockClusters / 64;
static_assert(kSummaryBlockClusters % 64 == 0, "a block is whole words");

// Frees a map and what it holds (nullptr parts included).
void FreeMap(FreeSpaceMap* map) {
  JobHeapFree(map->loaded);
  JobHeapFree(map->words);
  JobHeapFree(map->allUsedBlocks);
  JobHeapFree(map->allFreeBlocks);
  JobHeapFree(map);
}

// Sets bit `bit` of bits (on) or clears it.
void SetSummaryBit(ULONGLONG* bits, ULONGLONG bit, bool on) {
  const ULONGLONG mask = 1ULL << (bit % 64);
  if (on) {
    bits[bit / 64] |= mask;
  } else {
    bits[bit / 64] &= ~mask;
  }
}

// The words of block `block`, [*start, *end).
void BlockWords(const FreeSpaceMap* map, ULONGLONG block, ULONGLONG* start, ULONGLONG* end) {
  *start = block * kBlockWords;
  *end = *start + kBlockWords < map->wordCount ? *start + kBlockWords : map->wordCount;
}

// True when every word of the block equals `word`.
bool BlockIsAll(const FreeSpaceMap* map, ULONGLONG block, ULONGLONG word) {
  ULONGLONG start = 0, end = 0;
  BlockWords(map, block, &start, &end);
  for (ULONGLONG i = start; i < end; ++i) {
    if (map->words[i] != word) return false;  // most blocks are mixed, which their first words tell
  }
  return true;
}

// Sums up the blocks that hold the words [firstWord, lastWord) afresh.
void SummarizeBlocks(FreeSpaceMap* map, ULONGLONG firstWord, ULONGLONG lastWord) {
  if (lastWord > map->wordCount) lastWord = map->wordCount;
  for (ULONGLONG block = firstWord / kBlockWords; block * kBlockWords < lastWord; ++block) {
    SetSummaryBit(map->allUsedBlocks, block, BlockIsAll(map, block, ~0ULL));
    SetSummaryBit(map->allFreeBlocks, block, BlockIsAll(map, block, 0));
  }
}

// Brings the summary of the blocks that hold the words [firstWord, lastWord)
// up to date after clusters there were set in use (used 1) or given back:
// such a block is no longer all free (given back: all in use), and its words
// are looked at only when it was not all in the new state already.
void SummarizeMarkedBlocks(FreeSpaceMap* map, ULONGLONG firstWord, ULONGLONG lastWord, INT32 used) {
  if (lastWord > map->wordCount) lastWord = map->wordCount;
  ULONGLONG* now = used == 1 ? map->allUsedBlocks : map->allFreeBlocks;
  ULONGLONG* before = used == 1 ? map->allFreeBlocks : map->allUsedBlocks;
  for (ULONGLONG block = firstWord / kBlockWords; block * kBlockWords < lastWord; ++block) {
    SetSummaryBit(before, block, false);
    if (((now[block / 64] >> (block % 64)) & 1) == 0) {
      SetSummaryBit(now, block, BlockIsAll(map, block, used == 1 ? ~0ULL : 0));
    }
  }
}

// A new map for a volume of volumeEnd clusters with no page read; nullptr
// when the heap has no room.
FreeSpaceMap* NewMap(HANDLE volume, ULONGLONG volumeEnd) {
  auto* map = static_cast<FreeSpaceMap*>(JobHeapAlloc(sizeof(FreeSpaceMap)));
  if (map == nullptr) return nullptr;
  map->volume = volume;
  map->volumeEnd = volumeEnd;
  map->scanEnd = volumeEnd / 8 * 8;
  map->pageCount = (volumeEnd + kBitmapPageClusters - 1) / kBitmapPageClusters;
  map->wordCount = (volumeEnd + 63) / 64;
  const ULONGLONG blockCount = (map->wordCount + kBlockWords - 1) / kBlockWords;
  const ULONGLONG summaryWords = (blockCount + 63) / 64;
  map->loaded = static_cast<BYTE*>(JobHeapAlloc(static_cast<SIZE_T>(map->pageCount)));
  map->words = static_cast<ULONGLONG*>(JobHeapAlloc(static_cast<SIZE_T>(map->wordCount * 8)));
  map->allUsedBlocks = static_cast<ULONGLONG*>(JobHeapAlloc(static_cast<SIZE_T>(summaryWords * 8)));
  map->allFreeBlocks = static_cast<ULONGLONG*>(JobHeapAlloc(static_cast<SIZE_T>(summaryWords * 8)));
  if (map->loaded == nullptr || map->words == nullptr || map->allUsedBlocks == nullptr ||
      map->allFreeBlocks == nullptr) {
    FreeMap(map);
    return nullptr;
  }
  std::memset(map->loaded, 0, static_cast<size_t>(map->pageCount));
  // Unread reads as in use, and every block sums that up.
  std::memset(map->words, 0xFF, static_cast<size_t>(map->wordCount * 8));
  std::memset(map->allUsedBlocks, 0xFF, static_cast<size_t>(summaryWords * 8));
  std::memset(map->allFreeBlocks, 0, static_cast<size_t>(summaryWords * 8));
  return map;
}

// Sets (used 1) or clears the bits [first, last) of the map's words.
void SetBits(FreeSpaceMap* map, ULONGLONG first, ULONGLONG last, INT32 used) {
  while (first < last) {
    const ULONGLONG word = first / 64;
    const unsigned low = static_cast<unsigned>(first % 64);
    const ULONGLONG wordEnd = (word + 1) * 64 < last ? (word + 1) * 64 : last;
    const unsigned count = static_cast<unsigned>(wordEnd - first);
    const ULONGLONG mask = (count == 64 ? ~0ULL : ((1ULL << count) - 1)) << low;
    if (used == 1) {
      map->words[word] |= mask;
    } else {
      map->words[word] &= ~mask;
    }
    first = wordEnd;
  }
}

}  // namespace

bool KeepBitmapPage(DefragJob* job, ULONGLONG lcn) {
  FreeSpaceMap* map = job->freeSpaceMap;
  if (map != nullptr && map->volume != job->volume) {
    ForgetFreeSpace(job);
    map = nullptr;
  }
  const ULONGLONG page = lcn / kBitmapPageClusters;
  if (map != nullptr && page < map->pageCount && map->loaded[page] == 1) return true;

  WaitWhileDiskBusy(job);
  const ULONGLONG pageStart = page * kBitmapPageClusters;
  STARTING_LCN_INPUT_BUFFER request{};
  request.StartingLcn.QuadPart = static_cast<LONGLONG>(pageStart);
  alignas(8) BYTE answer[kAnswerBytes];
  DWORD returned = 0;
  const BOOL ok = Io().control(job->volume, FSCTL_GET_VOLUME_BITMAP, &request, sizeof request, answer,
                               sizeof answer, &returned);
  const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (error != ERROR_SUCCESS && error != ERROR_MORE_DATA) return false;
  if (returned < kHeaderBytes || returned > kAnswerBytes) return false;
  VOLUME_BITMAP_BUFFER header;
  std::memcpy(&header, answer, kHeaderBytes);
  if (header.StartingLcn.QuadPart != request.StartingLcn.QuadPart || header.BitmapSize.QuadPart <= 0) {
    return false;
  }
  const ULONGLONG volumeEnd = pageStart + static_cast<ULONGLONG>(header.BitmapSize.QuadPart);
  ULONGLONG bytes = static_cast<ULONGLONG>(header.BitmapSize.QuadPart) / 8;
  if (bytes > kBitmapPageBytes) bytes = kBitmapPageBytes;
  if (returned - kHeaderBytes < bytes) return false;  // a short page: not the whole of it
  if (map == nullptr) {
    map = NewMap(job->volume, volumeEnd);
    if (map == nullptr) return false;
    job->freeSpaceMap = map;
  } else if (map->volumeEnd != volumeEnd) {
    ForgetFreeSpace(job);  // the volume is no longer the one the map was read from
    return false;
  }
  std::memcpy(reinterpret_cast<BYTE*>(map->words) + pageStart / 8, answer + kHeaderBytes,
              static_cast<size_t>(bytes));
  SummarizeBlocks(map, pageStart / 64, (pageStart + kBitmapPageClusters) / 64);
  map->loaded[page] = 1;
  return true;
}

ULONGLONG NextCluster(const FreeSpaceMap* map, ULONGLONG position, ULONGLONG end, bool used) {
  // A block that holds no cluster of the state sought is passed whole.
  const ULONGLONG* passable = used ? map->allFreeBlocks : map->allUsedBlocks;
  while (position < end) {
    if (position % kSummaryBlockClusters == 0) {
      const ULONGLONG block = position / kSummaryBlockClusters;
      if ((passable[block / 64] >> (block % 64)) & 1) {
        position += kSummaryBlockClusters;
        continue;
      }
    }
    ULONGLONG word = map->words[position / 64];
    if (!used) word = ~word;
    word >>= position % 64;
    if (word != 0) {
      const ULONGLONG found = position + static_cast<ULONGLONG>(std::countr_zero(word));
      return found < end ? found : end;
    }
    position = (position / 64 + 1) * 64;
  }
  return end;
}

void ForgetFreeSpace(DefragJob* job) {
  if (job == nullptr || job->freeSpaceMap == nullptr) return;
  FreeSpaceMap* map = job->freeSpaceMap;
  job->freeSpaceMap = nullptr;
  FreeMap(map);
}

void MarkClusters(DefragJob* job, ULONGLONG lcn, ULONGLONG count, INT32 used) {
  if (job == nullptr || job->freeSpaceMap == nullptr) return;
  FreeSpaceMap* map = job->freeSpaceMap;
  if (lcn >= map->volumeEnd) return;
  const ULONGLONG end = count > map->volumeEnd - lcn ? map->volumeEnd : lcn + count;
  for (ULONGLONG first = lcn; first < end;) {
    const ULONGLONG page = first / kBitmapPageClusters;
    const ULONGLONG pageEnd = (page + 1) * kBitmapPageClusters;
    const ULONGLONG last = pageEnd < end ? pageEnd : end;
    // An unread page is read afresh, bits and summary.
    if (map->loaded[page] == 1) {
      SetBits(map, first, last, used);
      SummarizeMarkedBlocks(map, first / 64, (last + 63) / 64, used);
    }
    first = last;
  }
}
