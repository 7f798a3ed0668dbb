// DueQueue: the names of the schedule entries waiting for the worker. The
// most recently queued entry is served first. Every operation holds the
// queue lock for its whole duration.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class DueQueue {
 public:
  // Appends the name at the tail.
  void EnqueueEntry(const std::u16string& name);
  // Unlinks the last queued name into *name; false when the queue is empty.
  bool DequeueEntry(std::u16string* name);
  bool IsQueueEmpty();
  // True when a queued name equals the name exactly (case-sensitive); an
  // entry taken by the worker no longer counts, also while it runs.
  bool IsEntryQueued(const std::u16string& name);
  // Queues the name unless it is queued already; true when it was queued.
  bool QueueOnce(const std::u16string& name);

 private:
  std::mutex lock_;
  std::vector<std::u16string> names_;
};
