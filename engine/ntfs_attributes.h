// The attribute walk shared by the base record and the attribute-list
// entries: a filter picks the one attribute an entry names.
#pragma once

#include <windows.h>

#include "ntfs_record.h"

// The attribute an attribute-list entry names: type, name (UTF-16 bytes as
// stored, possibly unaligned) and, for a non-resident piece, its lowest VCN.
struct AttributeFilter {
  DWORD type;
  const BYTE* name;
  BYTE nameLength;  // characters
  ULONGLONG lowestVcn;
};

// ParseAttributes restricted to the attributes that match filter (every
// attribute for nullptr). Attribute lists are only followed without filter
// and at depth 0.
void ParseAttributesMatching(RecordParseState* state, const BYTE* bytes, ULONGLONG length,
                             ULONGLONG depth, const AttributeFilter* filter, DefragJob* job);

// The attribute area of a fixed-up record: from its first-attribute offset
// up to its bytes in use. False when the header puts either outside the
// record.
bool RecordAttributeArea(const BYTE* record, ULONGLONG size, const BYTE** area,
                         ULONGLONG* length);

// Where the data of a non-resident attribute list lies: the first cluster
// of its first real run, and how many of the list's bytes that run holds.
// Both 0 for a resident list, and for one whose runs give no real cluster or
// are damaged.
struct ListDataStart {
  ULONGLONG firstLcn;
  ULONGLONG firstRunBytes;
};

// True when the attributes in bytes[0, length) hold an attribute list that
// ParseAttributes would follow (one met before any damage); *start then says
// where its data lies on a volume of clusterBytes clusters (not 0).
bool FindAttributeList(const BYTE* bytes, ULONGLONG length, ULONGLONG clusterBytes,
                       ListDataStart* start);

// Walks the attributes in bytes[0, length). When they hold an attribute list,
// the list alone is followed (it names every attribute of the file, those of
// the base record included, in VCN order). Damage, and a heap that cannot
// give a stream or a run its room (kOutOfMemory), is noted with
// NoteRecordFault, which sets state->damaged, and ends the walk. Faults are
// placed in state->walkedRecord, which the caller sets to the record bytes
// belong to.
void ParseAttributes(RecordParseState* state, const BYTE* bytes, ULONGLONG length,
                     ULONGLONG depth, DefragJob* job);
