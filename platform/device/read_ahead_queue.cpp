#include "device/read_ahead_queue.h"

#include <fcntl.h>

#include <system_error>

namespace quarn::ntfs {

ReadAheadQueue::~ReadAheadQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

// A thread the system will not start leaves the ranges unread ahead, as a
// system that reads nothing ahead would.
void ReadAheadQueue::Add(const std::vector<std::pair<uint64_t, uint64_t>>& ranges) {
  if (ranges.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
        return;
      }
    }
    ranges_.insert(ranges_.end(), ranges.begin(), ranges.end());
  }
  wake_.notify_one();
}

// The thread: asks the kernel for the queued ranges in the order they came,
// until the queue stops. A range the kernel cannot read ahead is simply not
// read ahead: the read that follows reads it.
void ReadAheadQueue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !ranges_.empty(); });
    if (stopping_) return;
    const auto [offset, length] = ranges_.front();
    ranges_.pop_front();
    lock.unlock();
    ::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_WILLNEED);
    lock.lock();
  }
}

}  // namespace quarn::ntfs
