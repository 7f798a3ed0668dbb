// A million small blocks on a private heap, as the engine puts a record, its
// runs and its path per file on the job heap, against plain malloc/free in
// the same run. Both do the same work: take the blocks, write every byte of
// each (as the engine fills its records), and give them all back (free of
// each block against HeapDestroy of the heap). Prints the time of each and
// the memory each took per block (the growth of the resident set while the
// blocks lived, so headers, rounding and page tails count). Each runs in a
// process of its own, so that neither finds memory the other left behind.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/wait.h>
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

// The figures of run, measured in a child process of its own; exits when
// the child fails.
template <class Run>
Figures InChild(Run run) {
  int channel[2];
  if (pipe(channel) != 0) {
    std::perror("heap_small_blocks: pipe");
    std::exit(1);
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("heap_small_blocks: fork");
    std::exit(1);
  }
  if (child == 0) {
    const Figures figures = run();
    const bool sent = write(channel[1], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  Figures figures{};
  const bool got = read(channel[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "heap_small_blocks: a measuring process failed\n");
    std::exit(1);
  }
  return figures;
}

}  // namespace

int main() {
  const Figures plain = InChild([] {
    std::vector<void*> blocks(kBlocks);
    return Measure(
        blocks, [](size_t bytes) { return std::malloc(bytes); },
        [&] {
          for (void* block : blocks) std::free(block);
        });
  });
  const Figures heap = InChild([] {
    std::vector<void*> blocks(kBlocks);
    HANDLE job = HeapCreate(0, 0, 0);
    return Measure(
        blocks, [job](size_t bytes) { return HeapAlloc(job, 0, bytes); }, [job] { HeapDestroy(job); });
  });
  double asked = 0;
  for (size_t i = 0; i < kBlocks; ++i) asked += static_cast<double>(BlockBytes(i));
  std::printf(
      "heap_small_blocks: %zu blocks of %.0f bytes on average; malloc %.3f s, %.0f bytes per block; "
      "private heap %.3f s, %.0f bytes per block; time ratio %.2f\n",
      kBlocks, asked / kBlocks, plain.seconds, plain.bytesPerBlock, heap.seconds, heap.bytesPerBlock,
      heap.seconds / plain.seconds);
  return 0;
}
