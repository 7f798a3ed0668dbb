// The streams a record parse gathers: their names and their release.
#pragma once

#include <windows.h>

#include "ntfs_record.h"

// The record name of a stream: the long name (else the short name), and for
// a named stream or a non-data attribute ":" stream ":" type name
// ("name:ads:$DATA", "name:$I30:$BITMAP", "name::$REPARSE_POINT"); the
// directory index ($I30 of $INDEX_ALLOCATION) keeps the plain name. A new
// job-heap text, or nullptr when there is nothing to name or no memory. The
// lengths are in units, without the terminator (0 for a null name): the
// parse already holds them.
WCHAR* BuildStreamName(const WCHAR* longName, SIZE_T longLength, const WCHAR* shortName,
                       SIZE_T shortLength, const StreamNode* stream);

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
