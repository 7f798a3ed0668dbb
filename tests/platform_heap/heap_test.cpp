// Private heaps: blocks, zeroing, the bytes they hold, refusal of foreign
// pointers, and destruction that frees every block (the leak checker of the
// sanitizer build reports any block HeapDestroy leaves behind).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// The bytes a heap's summary says its live blocks hold; -1 when it fails.
SIZE_T AllocatedBytes(HANDLE heap) {
  HEAP_SUMMARY summary{};
  summary.cb = sizeof(summary);
  return HeapSummary(heap, 0, &summary) ? summary.cbAllocated : static_cast<SIZE_T>(-1);
}

// Frees a block and checks that the heap's summary drops by the size it was
// asked with: the heap found the block and the size it keeps for it.
void FreeAndExpectSize(HANDLE heap, void* block, SIZE_T size) {
  const SIZE_T before = AllocatedBytes(heap);
  ASSERT_TRUE(HeapFree(heap, 0, block));
  ASSERT_EQ(before - AllocatedBytes(heap), size);
}

TEST(Heap, AllocZeroAndFree) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(zeroed[i], 0);
  EXPECT_EQ(AllocatedBytes(heap), 64u);

  // A block freed and handed out again is zeroed again when asked.
  std::memset(zeroed, 0xAB, 64);
  FreeAndExpectSize(heap, zeroed, 64);
  auto* again = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(again, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(again[i], 0);
  auto* large = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 4096));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large[4095], 0);
  EXPECT_EQ(AllocatedBytes(heap), 64u + 4096u);

  void* empty = HeapAlloc(heap, 0, 0);
  EXPECT_NE(empty, nullptr);
  FreeAndExpectSize(heap, empty, 0);
  FreeAndExpectSize(heap, large, 4096);
  FreeAndExpectSize(heap, again, 64);
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  EXPECT_EQ(AllocatedBytes(heap), 0u);
  HEAP_SUMMARY unsized{};
  EXPECT_FALSE(HeapSummary(heap, 0, &unsized));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(AllocatedBytes(heap), static_cast<SIZE_T>(-1));
}

TEST(Heap, RefusesPointersThatAreNotItsLiveBlocks) {
  HANDLE first = HeapCreate(0, 0, 0);
  HANDLE second = HeapCreate(0, 0, 0);
  void* block = HeapAlloc(first, 0, 32);
  void* foreign = std::malloc(32);

  SetLastError(0);
  EXPECT_FALSE(HeapFree(second, 0, block));  // another heap's block
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(HeapFree(first, 0, foreign));
  EXPECT_FALSE(HeapFree(first, 0, static_cast<char*>(block) + 8));  // inside a block

  EXPECT_TRUE(HeapFree(first, 0, block));
  EXPECT_FALSE(HeapFree(first, 0, block));  // twice

  // Inside the heap's own memory, where no live block starts: beside a live
  // block of a fresh heap (where the next block of its size would go) and
  // far past it, and a block freed while its neighbour lives on.
  HANDLE third = HeapCreate(0, 0, 0);
  auto* live = static_cast<char*>(HeapAlloc(third, 0, 1200));
  ASSERT_NE(live, nullptr);
  for (SIZE_T step : {SIZE_T{16}, SIZE_T{1200}, SIZE_T{1280}, SIZE_T{51 * 1280}, SIZE_T{60000}}) {
    EXPECT_FALSE(HeapFree(third, 0, live + step)) << step;
  }
  auto* neighbour = static_cast<char*>(HeapAlloc(third, 0, 1200));
  EXPECT_TRUE(HeapFree(third, 0, live));
  EXPECT_FALSE(HeapFree(third, 0, live));
  FreeAndExpectSize(third, neighbour, 1200);
  EXPECT_TRUE(HeapDestroy(third));

  EXPECT_TRUE(HeapDestroy(second));
  SetLastError(0);
  EXPECT_EQ(HeapAlloc(second, 0, 8), nullptr);  // a destroyed heap
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(HeapDestroy(second));
  EXPECT_FALSE(HeapDestroy(GetProcessHeap()));
  EXPECT_TRUE(HeapDestroy(first));
  std::free(foreign);
}

TEST(Heap, DestroyFreesEveryBlockItHolds) {
  // Many small records, none freed one by one, as the job heap is used.
  HANDLE heap = HeapCreate(0, 0, 0);
  for (int i = 0; i < 100000; ++i) ASSERT_NE(HeapAlloc(heap, 0, 24 + i % 40), nullptr);
  ASSERT_NE(HeapAlloc(heap, 0, 100000), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, BlocksStayFindableThroughManyFreesInAnyOrder) {
  HANDLE heap = HeapCreate(0, 0, 0);
  std::vector<std::pair<void*, SIZE_T>> live;
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    if (live.empty() || random() % 3 != 0) {
      const SIZE_T size = 1 + random() % 100;
      live.emplace_back(HeapAlloc(heap, 0, size), size);
      ASSERT_NE(live.back().first, nullptr);
    } else {
      const size_t pick = random() % live.size();
      ASSERT_TRUE(HeapFree(heap, 0, live[pick].first));
      live[pick] = live.back();
      live.pop_back();
    }
  }
  for (size_t i = 0; i < live.size(); i += 2) FreeAndExpectSize(heap, live[i].first, live[i].second);
  EXPECT_TRUE(HeapDestroy(heap));
}

// Blocks of every size, small, large and mapped, on both sides of where a heap
// stops cutting them from its pages and where its size classes change
// step, keep their bytes and their sizes while others around them are freed
// and reused.
TEST(Heap, BlocksOfEverySizeKeepTheirBytes) {
  HANDLE heap = HeapCreate(0, 0, 0);
  struct Live {
    unsigned char* block;
    SIZE_T size;
    unsigned char fill;
  };
  std::vector<Live> live;
  std::mt19937 random(3);
  const SIZE_T sizes[] = {0, 1, 15, 16, 17, 1023, 1024, 1025, 4079, 4080, 4081, 4096, 4097, 70000, 1 << 20, 3 << 20};
  auto check = [&] {
    SIZE_T total = 0;
    for (const Live& l : live) total += l.size;
    ASSERT_EQ(AllocatedBytes(heap), total);
    for (const Live& l : live) {
      for (SIZE_T i = 0; i < l.size; i += 1 + l.size / 64) ASSERT_EQ(l.block[i], l.fill);
      if (l.size != 0) {
        ASSERT_EQ(l.block[l.size - 1], l.fill);
      }
    }
  };
  for (int round = 0; round < 3000; ++round) {
    if (live.empty() || random() % 3 < 2) {
      const SIZE_T size = sizes[random() % std::size(sizes)];
      const unsigned char fill = static_cast<unsigned char>(random());
      auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, size));
      ASSERT_NE(block, nullptr);
      std::memset(block, fill, size);
      live.push_back({block, size, fill});
    } else {
      const size_t pick = random() % live.size();
      FreeAndExpectSize(heap, live[pick].block, live[pick].size);
      live[pick] = live.back();
      live.pop_back();
    }
    if (round % 500 == 0) check();
  }
  check();
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, MaximumSizeIsHonoured) {
  HANDLE heap = HeapCreate(0, 0, 1000);
  void* a = HeapAlloc(heap, 0, 600);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAlloc(heap, 0, 600), nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, a));
  EXPECT_NE(HeapAlloc(heap, 0, 1000), nullptr);
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(HeapCreate(0, 2000, 1000), nullptr);
}

TEST(Heap, SerialisedAcrossThreads) {
  HANDLE heap = HeapCreate(0, 0, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([heap] {
      std::vector<void*> mine;
      for (int i = 0; i < 5000; ++i) mine.push_back(HeapAlloc(heap, 0, 16));
      for (size_t i = 0; i < mine.size(); i += 2) EXPECT_TRUE(HeapFree(heap, 0, mine[i]));
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(HeapDestroy(heap));
}

TEST(Heap, LocalMemory) {
  auto* block = static_cast<char*>(LocalAlloc(LPTR, 10));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[9], 0);
  EXPECT_EQ(LocalFree(block), nullptr);
  int on_stack = 0;
  EXPECT_EQ(LocalFree(&on_stack), &on_stack);
  EXPECT_EQ(LocalFree(nullptr), nullptr);
  EXPECT_EQ(LocalAlloc(LMEM_MOVEABLE, 10), nullptr);
}

}  // namespace
