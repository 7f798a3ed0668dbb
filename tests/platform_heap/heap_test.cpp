// Private heaps: blocks, zeroing, resizing, refusal of foreign pointers, and
// destruction that frees every block (the leak checker of the sanitizer build
// reports any block HeapDestroy leaves behind).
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

TEST(Heap, AllocZeroResizeAndFree) {
  HANDLE heap = HeapCreate(0, 0, 0);
  ASSERT_NE(heap, nullptr);
  auto* zeroed = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, 64));
  ASSERT_NE(zeroed, nullptr);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(zeroed[i], 0);
  EXPECT_EQ(HeapSize(heap, 0, zeroed), 64u);
  EXPECT_EQ(AllocatedBytes(heap), 64u);

  std::memset(zeroed, 0xAB, 64);
  auto* grown = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, zeroed, 4096));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[63], 0xAB);  // kept
  EXPECT_EQ(grown[64], 0);     // the added part is zeroed
  EXPECT_EQ(grown[4095], 0);
  EXPECT_EQ(HeapSize(heap, 0, grown), 4096u);
  EXPECT_EQ(AllocatedBytes(heap), 4096u);

  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 8192), nullptr);
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, grown, 16), grown);
  EXPECT_EQ(HeapSize(heap, 0, grown), 16u);
  EXPECT_EQ(AllocatedBytes(heap), 16u);

  void* empty = HeapAlloc(heap, 0, 0);
  EXPECT_NE(empty, nullptr);
  EXPECT_TRUE(HeapFree(heap, 0, empty));
  EXPECT_TRUE(HeapFree(heap, 0, grown));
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
  EXPECT_EQ(HeapSize(second, 0, block), static_cast<SIZE_T>(-1));
  EXPECT_EQ(HeapReAlloc(second, 0, block, 64), nullptr);

  EXPECT_TRUE(HeapFree(first, 0, block));
  EXPECT_FALSE(HeapFree(first, 0, block));  // twice

  // Inside the heap's own memory, where no live block starts: beside a live
  // block of a fresh heap (where the next block of its size would go) and
  // far past it, and a block freed while its neighbour lives on.
  HANDLE third = HeapCreate(0, 0, 0);
  auto* live = static_cast<char*>(HeapAlloc(third, 0, 1200));
  ASSERT_NE(live, nullptr);
  for (SIZE_T step : {SIZE_T{16}, SIZE_T{1200}, SIZE_T{1280}, SIZE_T{51 * 1280}, SIZE_T{60000}}) {
    EXPECT_EQ(HeapSize(third, 0, live + step), static_cast<SIZE_T>(-1)) << step;
    EXPECT_FALSE(HeapFree(third, 0, live + step)) << step;
  }
  auto* neighbour = static_cast<char*>(HeapAlloc(third, 0, 1200));
  EXPECT_TRUE(HeapFree(third, 0, live));
  EXPECT_EQ(HeapSize(third, 0, live), static_cast<SIZE_T>(-1));
  EXPECT_EQ(HeapSize(third, 0, neighbour), 1200u);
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
  void* resized = HeapReAlloc(heap, 0, HeapAlloc(heap, 0, 8), 100000);
  ASSERT_NE(resized, nullptr);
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
  for (const auto& [block, size] : live) ASSERT_EQ(HeapSize(heap, 0, block), size);
  for (size_t i = 0; i < live.size(); i += 2) ASSERT_TRUE(HeapFree(heap, 0, live[i].first));
  EXPECT_TRUE(HeapDestroy(heap));
}

// Blocks of every size, small, large and mapped, on both sides of where a heap
// stops cutting them from its pages and where its size classes change
// step, keep their bytes while others around them are freed, reused and
// resized.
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
    for (const Live& l : live) {
      ASSERT_EQ(HeapSize(heap, 0, l.block), l.size);
      for (SIZE_T i = 0; i < l.size; i += 1 + l.size / 64) ASSERT_EQ(l.block[i], l.fill);
      if (l.size != 0) {
        ASSERT_EQ(l.block[l.size - 1], l.fill);
      }
    }
  };
  for (int round = 0; round < 3000; ++round) {
    const unsigned choice = random() % 4;
    if (live.empty() || choice < 2) {
      const SIZE_T size = sizes[random() % std::size(sizes)];
      const unsigned char fill = static_cast<unsigned char>(random());
      auto* block = static_cast<unsigned char*>(HeapAlloc(heap, 0, size));
      ASSERT_NE(block, nullptr);
      std::memset(block, fill, size);
      live.push_back({block, size, fill});
    } else if (choice == 2) {
      const size_t pick = random() % live.size();
      ASSERT_TRUE(HeapFree(heap, 0, live[pick].block));
      live[pick] = live.back();
      live.pop_back();
    } else {
      Live& l = live[random() % live.size()];
      const SIZE_T size = sizes[random() % std::size(sizes)];
      auto* moved = static_cast<unsigned char*>(HeapReAlloc(heap, 0, l.block, size));
      ASSERT_NE(moved, nullptr);
      if (size > l.size) std::memset(moved + l.size, l.fill, size - l.size);
      l.block = moved;
      l.size = size;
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
  EXPECT_EQ(HeapReAlloc(heap, 0, a, 1001), nullptr);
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
