// A million small blocks on a private heap, as the engine puts one record per
// file on the job heap: the time against plain malloc/free in the same run.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr size_t kBlocks = 1000000;

template <class Work>
double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  std::vector<void*> blocks(kBlocks);
  const double plain = Seconds([&] {
    for (size_t i = 0; i < kBlocks; ++i) blocks[i] = std::malloc(48 + i % 64);
    for (void* block : blocks) std::free(block);
  });
  const double heap = Seconds([&] {
    HANDLE job = HeapCreate(0, 0, 0);
    for (size_t i = 0; i < kBlocks; ++i) blocks[i] = HeapAlloc(job, 0, 48 + i % 64);
    HeapDestroy(job);
  });
  std::printf("heap_small_blocks: %zu blocks, malloc %.3f s, private heap %.3f s, ratio %.2f\n",
              kBlocks, plain, heap, heap / plain);
  return 0;
}
