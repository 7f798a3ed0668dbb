/*
 * Holds due entry names in a vector behind one mutex: names are appended and taken from the back,
 * so the newest name is served first, and QueueOnce skips a name already present.
 */
#include "due_queue.h"

#include <algorithm>

void DueQueue::EnqueueEntry(const std::u16string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  names_.push_back(name);
}

bool DueQueue::DequeueEntry(std::u16string* name) {
  std::lock_guard<std::mutex> guard(lock_);
  if (names_.empty()) return false;
  *name = names_.back();
  names_.pop_back();
  return true;
}

bool DueQueue::IsQueueEmpty() {
  std::lock_guard<std::mutex> guard(lock_);
  return names_.empty();
}

bool DueQueue::IsEntryQueued(const std::u16string& name) {
  std::lock_guard<std::mutex> guard(lock_);
  // An exact, linear comparison over every queued name.
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

bool DueQueue::QueueOnce(const std::u16string& name) {
  if (IsEntryQueued(name)) return false;
  EnqueueEntry(name);
  return true;
}
