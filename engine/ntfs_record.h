// NTFS file records into FileRecords: update-sequence fixups, the attribute
// walk, attribute lists with their extension records, run lists and stream
// names. A record that would lead a read outside its own bytes (or outside
// an 8-byte field) is damaged: it yields no FileRecord at all.
#pragma once

#include <windows.h>

#include "defrag_job.h"
#include "file_model.h"

struct MftRecordTable;

// What one ParseMftRecord call gathers from the attributes of a record and
// of its extension records.
struct RecordParseState {
  ULONGLONG mftNumber;
  // Parent of the chosen name: the $FILE_NAME that gave longName (else
  // shortName) also gives the parent, so that a hard-linked file keeps a name
  // and a folder that belong together. 5 (the root) when no name was found.
  ULONGLONG parentMftNumber;
  WCHAR* longName;   // first $FILE_NAME whose namespace is not DOS (job heap)
  WCHAR* shortName;  // first DOS $FILE_NAME (job heap)
  ULONGLONG longParent;
  ULONGLONG shortParent;
  StreamNode* streams;  // the stream met last first
  ULONGLONG dataSize;   // value length of the resident $DATA
  INT32 isDirectory;
  ULONGLONG runCount;   // decoded runs, all streams together
  INT32 compressedOrSparse;
  INT32 damaged;        // 1 once any structure of the record is found broken
  // The base record's attributes, for the attribute-list entries that name
  // the base record itself.
  const BYTE* baseAttributes;
  ULONGLONG baseAttributesLength;
};

// Checks the signature and the update-sequence array of a FILE record and
// puts the saved words back at the end of every 512-byte stride. Answers 1
// when the record is intact and in use; 0 for a null buffer, a bad
// signature or array, a torn stride, or a record not in use.
INT32 ApplyFixups(BYTE* buffer, ULONGLONG size);

// Makes the FileRecords of one fixed-up base record (one per non-resident
// stream, or one without runs), counts them in the job's statistics, inserts
// them into the tree and, when table is given, notes the record number's
// entry for path resolution. Extension records answer 1 at once. Answers 0
// for a bad header, a damaged record (nothing is kept) or a failed
// allocation.
INT32 ParseMftRecord(BYTE* buffer, ULONGLONG size, ULONGLONG number, MftRecordTable* table,
                     DefragJob* job);

// Walks the attributes in bytes[0, length). When they hold an attribute list,
// the list alone is followed (it names every attribute of the file, those of
// the base record included, in VCN order). Answers 0 only when a name cannot
// be copied; damage sets state->damaged and ends the walk.
INT32 ParseAttributes(RecordParseState* state, const BYTE* bytes, ULONGLONG length,
                      ULONGLONG depth, DefragJob* job);

// Follows the entries of an attribute list in order, each into the record
// that holds the attribute (the base record or an extension record that
// belongs to state->mftNumber). Only a base record's list is followed
// (depth 0): extension records never hold one. An extension record that
// cannot be read, is torn or belongs to another file ends the list; the
// base record's own attributes are then parsed whole, so the file keeps its
// names and every stream piece that continues what was read.
void ParseAttributeList(RecordParseState* state, const BYTE* list, ULONGLONG length,
                        ULONGLONG depth, DefragJob* job);

// Reads bytes [start, start + count) of a non-resident attribute through its
// run list. Answers a zeroed job-heap buffer of count rounded up to whole
// sectors (virtual runs stay zero), or nullptr for a bad or damaged run list,
// a count of 2^31 - 1 or more (kShortAttributeDataBytes or more with the
// policy's shortAttributeReads), a failed allocation or a failed read.
BYTE* ReadAttributeData(const BYTE* runList, ULONGLONG runListLength, ULONGLONG start,
                        ULONGLONG count, DefragJob* job);

// Decodes one run-list piece of the stream (type, name) into its StreamNode,
// created at the front of state->streams when new. Answers 1 when the piece
// ended at its terminator; 0 for a piece that does not continue the runs
// already held (nothing added), and for a damaged list (state->damaged set).
INT32 DecodeRunList(RecordParseState* state, const WCHAR* streamName, DWORD attributeType,
                    const BYTE* runList, ULONGLONG runListLength, ULONGLONG lowestVcn,
                    ULONGLONG dataSize);

// The record name of a stream: the long name (else the short name), and for
// a named stream or a non-data attribute ":" stream ":" type name
// ("name:ads:$DATA", "name:$I30:$BITMAP", "name::$REPARSE_POINT"); the
// directory index ($I30 of $INDEX_ALLOCATION) keeps the plain name. A new
// job-heap text, or nullptr when there is nothing to name or no memory.
WCHAR* BuildStreamName(const WCHAR* longName, const WCHAR* shortName, const StreamNode* stream);

// 1 when BuildStreamName gives the stream a part after the file name.
INT32 HasStreamPart(const StreamNode* stream);

// Frees the names and nodes of a stream list; the Extent lists are not
// touched (they belong to the records made from the streams).
void FreeStreamNodes(StreamNode* streams);

// Frees the Extent list of every stream of the list (for a parse that made
// no records of them) and leaves each stream's extents null.
void FreeStreamRuns(StreamNode* streams);

// The NTFS name of an attribute type ("$DATA" for 0x80); the empty text for
// codes other than 0x10 to 0x100 in steps of 0x10.
const WCHAR* AttributeTypeName(DWORD type);
