// A million small blocks on a private heap, as the engine puts a record, its
// runs and its path per file on the job heap, against plain malloc/free in
// the same run. Both do the same work: take the blocks, write every byte of
// each (as the engine fills its records), and give them all back (free of
// each block against HeapDestroy of the heap). Prints the time of each and
// the memory each took per block (the growth of the resident set while the
// blocks lived, so headers, rounding and page tails count).
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

constexpr size_t kBlocks = 1000000;

// The block sizes of the run: 24 to 183 bytes, the range of the engine's
// runs, records and paths.
size_t BlockBytes(size_t i) { return 24 + i % 160; }

// The process's resident bytes; 0 when /proc cannot tell.
size_t ResidentBytes() {
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long pages = 0, resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &pages, &resident);
  std::fclose(statm);
  return read == 2 ? resident * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct Figures {
  double seconds;
  double bytesPerBlock;
};

// Takes and fills every block with take, measures the resident growth, then
// gives them back with release; the time covers all of it.
template <class Take, class Release>
Figures Measure(std::vector<void*>& blocks, Take take, Release release) {
  const size_t before = ResidentBytes();
  const auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < kBlocks; ++i) {
    blocks[i] = take(BlockBytes(i));
    if (blocks[i] == nullptr) {
      std::fprintf(stderr, "heap_small_blocks: out of memory at block %zu\n", i);
      std::exit(1);
    }
    std::memset(blocks[i], static_cast<int>(i), BlockBytes(i));
  }
  const size_t during = ResidentBytes();
  release();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return {seconds, static_cast<double>(during - before) / kBlocks};
}

}  // namespace

int main() {
  std::vector<void*> blocks(kBlocks);
  const Figures plain = Measure(
      blocks, [](size_t bytes) { return std::malloc(bytes); },
      [&] {
        for (void* block : blocks) std::free(block);
      });
  HANDLE job = HeapCreate(0, 0, 0);
  const Figures heap = Measure(
      blocks, [job](size_t bytes) { return HeapAlloc(job, 0, bytes); }, [job] { HeapDestroy(job); });
  double asked = 0;
  for (size_t i = 0; i < kBlocks; ++i) asked += static_cast<double>(BlockBytes(i));
  std::printf(
      "heap_small_blocks: %zu blocks of %.0f bytes on average; malloc %.3f s, %.0f bytes per block; "
      "private heap %.3f s, %.0f bytes per block; time ratio %.2f\n",
      kBlocks, asked / kBlocks, plain.seconds, plain.bytesPerBlock, heap.seconds, heap.bytesPerBlock,
      heap.seconds / plain.seconds);
  return 0;
}
