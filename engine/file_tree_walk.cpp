#include "file_tree_walk.h"

#include <new>

#include "file_tree.h"

namespace {

// How many records ahead of the one given a walk asks the memory for: enough
// to cover a miss's wait with the work on the records in between (8 and 32
// measured no better). Half as far ahead, where the record has arrived, its
// name is asked for too: the rules read the end of nearly every name.
constexpr SIZE_T kFetchAhead = 16;

// The kept list: job's tree as its last build in one go left it, with the
// root and the count of that moment, so that a tree that is not that one
// (another job's, or this one rebuilt) never takes the list for its own.
// generation grows with every forgetting, which tells a walk under way that
// the list it follows is gone. Process-wide, as the tree's other state is.
struct BuiltOrder {
  DefragJob* job = nullptr;
  FileRecord* root = nullptr;
  FileRecord** records = nullptr;
  SIZE_T count = 0;
  ULONGLONG generation = 0;
};
BuiltOrder g_order;

// The kept list of job's tree, or nullptr when none holds it.
const BuiltOrder* OrderOf(const DefragJob* job) {
  if (g_order.records == nullptr || g_order.job != job || job->fileTree != g_order.root) return nullptr;
  return &g_order;
}

// Asks for the two cache lines a record spans.
void FetchRecord(const FileRecord* record) {
  __builtin_prefetch(record);
  __builtin_prefetch(reinterpret_cast<const char*>(record) + sizeof(FileRecord) - 1);
}

}  // namespace

void ForgetBuiltOrder() {
  if (g_order.records == nullptr) return;
  delete[] g_order.records;
  g_order.records = nullptr;
  g_order.job = nullptr;
  g_order.root = nullptr;
  g_order.count = 0;
  ++g_order.generation;
}

// The list lives off the job heap: the job's release can destroy the heap
// with a tree still in it, taking every block at once, and a list kept
// there would then be freed into another heap by the next forgetting. A list
// that outlives its tree that way is never taken for another (OrderOf).
FileRecord** KeepBuiltOrder(DefragJob* job, SIZE_T count) {
  ForgetBuiltOrder();
  if (job == nullptr || job->fileTree == nullptr || count == 0) return nullptr;
  FileRecord** records = new (std::nothrow) FileRecord*[count];
  if (records == nullptr) return nullptr;
  g_order.job = job;
  g_order.root = job->fileTree;
  g_order.records = records;
  g_order.count = count;
  return records;
}

FileRecordWalk::FileRecordWalk(DefragJob* job) : job_(job) {
  if (job == nullptr) return;
  if (const BuiltOrder* order = OrderOf(job)) {
    order_ = order->records;
    count_ = order->count;
    generation_ = order->generation;
    for (SIZE_T i = 0; i < kFetchAhead && i < count_; ++i) FetchRecord(order_[i]);
  }
}

FileRecord* FileRecordWalk::Next() {
  if (job_ == nullptr) return nullptr;
  if (order_ != nullptr && g_order.generation != generation_) order_ = nullptr;
  if (order_ != nullptr) {
    started_ = true;
    if (next_ == count_) return last_ = nullptr;
    if (next_ + kFetchAhead < count_) FetchRecord(order_[next_ + kFetchAhead]);
    if (next_ + kFetchAhead / 2 < count_) {
      if (const WCHAR* name = order_[next_ + kFetchAhead / 2]->name) __builtin_prefetch(name);
    }
    return last_ = order_[next_++];
  }
  if (!started_) {
    started_ = true;
    return last_ = FirstFileRecord(job_->fileTree);
  }
  return last_ = NextFileRecord(last_);
}
