// The read-ahead of a device, handed to a thread of its own: asking the
// kernel to read a range (posix_fadvise WILLNEED) submits the reads there
// and then, and waits whenever the disk's queue is full, while the caller
// asked for the range precisely so as not to wait.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quarn::ntfs {

class ReadAheadQueue {
 public:
  // fd must stay open while the queue lives.
  explicit ReadAheadQueue(int fd) : fd_(fd) {}
  // Stops the thread; ranges it has not asked for yet are dropped.
  ~ReadAheadQueue();
  ReadAheadQueue(const ReadAheadQueue&) = delete;
  ReadAheadQueue& operator=(const ReadAheadQueue&) = delete;

  // Queues the ranges ([offset, offset + length) each) for the thread,
  // started by the first; answers at once. The thread is woken once a call,
  // so that ranges that come together are handed on together. May throw
  // std::bad_alloc.
  void Add(const std::vector<std::pair<uint64_t, uint64_t>>& ranges);

 private:
  void Run();

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::pair<uint64_t, uint64_t>> ranges_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace quarn::ntfs
