#include "run_list.h"

#include "job_heap.h"
#include "ntfs_record.h"
#include "run_list_cursor.h"

namespace {

// Exact comparison of two stream names; null and null are equal.
bool SameName(const WCHAR* a, const WCHAR* b) {
  if (a == nullptr || b == nullptr) return a == b;
  while (*a != 0 && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

StreamNode* FindStream(StreamNode* node, DWORD type, const WCHAR* name) {
  for (; node != nullptr; node = node->next) {
    if (node->attributeType == type && SameName(node->streamName, name)) return node;
  }
  return nullptr;
}

Extent* LastExtent(Extent* extent) {
  while (extent != nullptr && extent->next != nullptr) extent = extent->next;
  return extent;
}

}  // namespace

// Runs are appended as they are decoded: a damaged list marks the whole
// record damaged, and the record's runs are then discarded together.
INT32 DecodeRunList(RecordParseState* state, const WCHAR* streamName, DWORD attributeType,
                    const BYTE* runList, ULONGLONG runListLength, ULONGLONG lowestVcn,
                    ULONGLONG dataSize) {
  if (state == nullptr || runList == nullptr || runListLength == 0) return 0;
  // Pieces arrive in VCN order (the attribute list is followed in its own
  // order); one that does not continue its stream, a repeat included, is
  // left out before anything is made for it.
  StreamNode* node = FindStream(state->streams, attributeType, streamName);
  Extent* tail = node == nullptr ? nullptr : LastExtent(node->extents);
  if (lowestVcn != (tail == nullptr ? 0 : tail->nextVcn)) {
    NoteRecordLoss(state, MftRecordFault::kPieceOutOfOrder, attributeType, state->walkedRecord);
    return 0;
  }
  if (node == nullptr) {
    node = static_cast<StreamNode*>(JobHeapAlloc(sizeof(StreamNode)));
    if (node == nullptr) {
      NoteRecordFault(state, MftRecordFault::kOutOfMemory, attributeType);
      return 0;
    }
    node->streamName = nullptr;
    if (streamName != nullptr) {
      node->streamName = JobHeapDupString(streamName);
      if (node->streamName == nullptr) {
        JobHeapFree(node);
        NoteRecordFault(state, MftRecordFault::kOutOfMemory, attributeType);
        return 0;
      }
    }
    node->attributeType = attributeType;
    node->extents = nullptr;
    node->clusters = 0;
    node->dataSize = dataSize;
    node->next = state->streams;
    state->streams = node;
  } else if (node->dataSize == 0) {
    node->dataSize = dataSize;
  }

  RunListCursor cursor(runList, runListLength, lowestVcn);
  for (;;) {
    DecodedRun run{};
    const RunStep step = cursor.Next(&run);
    if (step == RunStep::kEnd) return 1;
    if (step == RunStep::kDamaged) {
      NoteRecordFault(state, MftRecordFault::kRunListDamaged, attributeType);
      return 0;
    }
    Extent* extent = static_cast<Extent*>(JobHeapAlloc(sizeof(Extent)));
    if (extent == nullptr) {
      NoteRecordFault(state, MftRecordFault::kOutOfMemory, attributeType);
      return 0;
    }
    extent->lcn = run.lcn;
    extent->nextVcn = run.vcn + run.length;
    extent->next = nullptr;
    if (tail == nullptr) {
      node->extents = extent;
    } else {
      tail->next = extent;
    }
    tail = extent;
    if (run.lcn != kVirtualLcn) node->clusters += run.length;
    state->runCount += 1;
  }
}
