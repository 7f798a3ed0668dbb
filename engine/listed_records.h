// Base records whose attribute list the MFT scan follows only once its
// sequential read is done. A list's data lies anywhere on the volume and its
// extension records anywhere in the MFT, ahead of the scan as often as not:
// followed where each record is met, every one costs a seek. Kept by number
// and the list's first cluster, they are parsed afterwards in cluster order.
#pragma once

#include <windows.h>

// One record set aside: where its list's data starts (0 for a resident
// list) and its number.
struct ListedRecord {
  ULONGLONG listLcn;
  ULONGLONG number;
};

// The records set aside by one scan, in a job heap array.
struct ListedRecords {
  ListedRecord* records = nullptr;
  SIZE_T count = 0;
  SIZE_T capacity = 0;
};

// Adds record number with listLcn to set. False when the heap cannot give
// the room: the set is as it was, and the caller parses the record at once.
bool SetAsideListedRecord(ListedRecords* set, ULONGLONG number, ULONGLONG listLcn);

// Orders the records of set by list cluster, then by number: resident lists
// first, in MFT order, then the others in the order their data lies.
void SortListedRecords(ListedRecords* set);

// Frees the array of set and empties it.
void FreeListedRecords(ListedRecords* set);
