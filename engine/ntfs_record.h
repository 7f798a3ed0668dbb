// What the parse of one NTFS file record gathers, shared by the steps that
// make FileRecords of it (mft_record.h): the fixups, the attribute walk,
// attribute lists with their extension records, run lists and stream names.
// A record that would lead a read outside its own bytes (or outside an
// 8-byte field) is damaged: it yields no FileRecord at all.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"
#include "mft_record_fault.h"

struct MftRecordTable;

// The longest name a $FILE_NAME holds: its length is one byte of UTF-16 units.
constexpr SIZE_T kMaxFileNameUnits = 255;

// What a record's parse found first, and where: the MFT record that held the
// broken structure (the base record or one of its extension records) and the
// type of the attribute or attribute-list entry it was found in.
struct MftRecordFaultSite {
  MftRecordFault reason;
  DWORD attributeType;  // 0 when the damage is not inside an attribute
  ULONGLONG record;     // meaningful with a reason only
};

// What one ParseMftRecord call gathers from the attributes of a record and
// of its extension records.
struct RecordParseState {
  ULONGLONG mftNumber = 0;
  // Parent of the chosen name: the $FILE_NAME that gave longName (else
  // shortName) also gives the parent, so that a hard-linked file keeps a name
  // and a folder that belong together. 5 (the root) when no name was found.
  ULONGLONG parentMftNumber = 0;
  WCHAR* longName = nullptr;   // first $FILE_NAME whose namespace is not DOS (longNameText)
  WCHAR* shortName = nullptr;  // first DOS $FILE_NAME (shortNameText)
  SIZE_T longNameLength = 0;   // units of longName, without its terminator
  SIZE_T shortNameLength = 0;  // units of shortName, without its terminator
  ULONGLONG longParent = 0;
  ULONGLONG shortParent = 0;
  StreamNode* streams = nullptr;  // the stream met last first
  ULONGLONG dataSize = 0;  // value length of the resident $DATA
  INT32 isDirectory = 0;
  ULONGLONG runCount = 0;  // decoded runs, all streams together
  INT32 compressedOrSparse = 0;
  INT32 damaged = 0;  // 1 once any structure of the record is found broken
  MftRecordFaultSite fault{};  // the first broken structure (set with damaged)
  // The first part of the file left out of a record that is still kept (an
  // extension record lost, a piece out of order).
  MftRecordFaultSite loss{};
  // The record whose attributes are being walked: the base record or one of
  // its extension records. Where a fault or a loss is found.
  ULONGLONG walkedRecord = 0;
  // The base record's attributes, for the attribute-list entries that name
  // the base record itself.
  const BYTE* baseAttributes = nullptr;
  ULONGLONG baseAttributesLength = 0;
  // The names' own room: a $FILE_NAME holds at most 255 units, and a copy
  // here costs no heap block for a text the parse lets go at its end. Left
  // unset by a state made without braces (a record's parse), which writes
  // a text before it points to it; every other member starts at zero.
  WCHAR longNameText[kMaxFileNameUnits + 1];
  WCHAR shortNameText[kMaxFileNameUnits + 1];
};

// Marks the record damaged and keeps reason as its fault unless an earlier
// one was found; attributeType is that of the attribute or list entry it was
// found in (0 outside any). The record then yields no FileRecord.
inline void NoteRecordFault(RecordParseState* state, MftRecordFault reason, DWORD attributeType) {
  state->damaged = 1;
  if (state->fault.reason == MftRecordFault::kNone) {
    state->fault = MftRecordFaultSite{reason, attributeType, state->walkedRecord};
  }
}

// Keeps reason as the first part the file lost, of record (the extension
// record it was in, or state->walkedRecord), while the file itself is kept.
inline void NoteRecordLoss(RecordParseState* state, MftRecordFault reason, DWORD attributeType,
                           ULONGLONG record) {
  if (state->loss.reason == MftRecordFault::kNone) {
    state->loss = MftRecordFaultSite{reason, attributeType, record};
  }
}
