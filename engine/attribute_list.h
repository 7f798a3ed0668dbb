// The entries of an attribute list, each followed into its record.
#pragma once

#include <windows.h>

#include "ntfs_record.h"

// Follows the entries of an attribute list in order, each into the record
// that holds the attribute (the base record or an extension record that
// belongs to state->mftNumber). Only a base record's list is followed
// (depth 0): extension records never hold one. An extension record that
// cannot be read, is torn or belongs to another file ends the list (noted
// as the state's loss, with that record's number); the base record's own
// attributes are then parsed whole, so the file keeps its names and every
// stream piece that continues what was read. A damaged entry is noted as
// the fault kListEntryDamaged.
void ParseAttributeList(RecordParseState* state, const BYTE* list, ULONGLONG length,
                        ULONGLONG depth, DefragJob* job);
