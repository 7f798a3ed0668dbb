// A record's list of runs.
#pragma once

#include <windows.h>

#include "file_model.h"

// Frees every Extent of the record (job heap) and leaves extents null.
void FreeExtentList(FileRecord* record);
