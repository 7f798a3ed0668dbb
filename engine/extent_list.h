// A record's list of runs.
#pragma once

#include <windows.h>

#include "file_model.h"

// Frees extent and every Extent linked after it (job heap); nothing for
// nullptr.
void FreeExtentChain(Extent* extent);

// Frees every Extent of the record (job heap) and leaves extents null.
void FreeExtentList(FileRecord* record);
