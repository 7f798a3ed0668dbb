// Walks of the file tree in key order that read records and change none of
// the tree's links. A tree built in one go (the MFT scan's bulk) keeps the
// list of its records in key order until the tree next changes; such a walk
// follows the list and has the records a few steps ahead fetched while it
// works on the current one. A walk of the links finds each record only once
// the one before it is in the cache, and the records lie in memory in the
// order the scan made them, not in the tree's: each step is then a wait for
// memory, and the analysis's walks of a large volume were a third of it.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// Gives room for the in-order list of job's tree, just built in one go and
// holding count records, which the caller fills in key order before the
// tree changes again; nullptr when there is no memory for it (walks then go
// by the links). Forgets the list kept before.
FileRecord** KeepBuiltOrder(DefragJob* job, SIZE_T count);

// Forgets the kept list: every insertion, removal, destruction or release
// of a tree calls it.
void ForgetBuiltOrder();

// for (FileRecordWalk walk(job); FileRecord* record = walk.Next();) ...
// gives the records of job's tree in key order, the one that
// FirstFileRecord and NextFileRecord give. A walk whose work changes the
// tree goes on by the links from the record it last gave, as the loop over
// NextFileRecord would.
class FileRecordWalk {
 public:
  explicit FileRecordWalk(DefragJob* job);

  // The next record; nullptr after the last.
  FileRecord* Next();

 private:
  DefragJob* job_;
  FileRecord* last_ = nullptr;
  bool started_ = false;
  // The kept list while it holds job's tree unchanged since the walk began.
  FileRecord* const* order_ = nullptr;
  SIZE_T count_ = 0;
  SIZE_T next_ = 0;
  ULONGLONG generation_ = 0;
};
