// A non-resident attribute's run list into the runs of its stream.
#pragma once

#include <windows.h>

#include "ntfs_record.h"

// Decodes one run-list piece of the stream (type, name) into its StreamNode,
// created at the front of state->streams when new. Answers 1 when the piece
// ended at its terminator; 0 for a piece that does not continue the runs
// already held (nothing added; noted as the loss kPieceOutOfOrder), and for
// a damaged list or a failed allocation (noted with NoteRecordFault, which
// sets state->damaged).
INT32 DecodeRunList(RecordParseState* state, const WCHAR* streamName, DWORD attributeType,
                    const BYTE* runList, ULONGLONG runListLength, ULONGLONG lowestVcn,
                    ULONGLONG dataSize);
