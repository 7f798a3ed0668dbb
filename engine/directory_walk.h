// The directory walk: the records of a folder's tree, or of one file, for
// paths that are not the root of an NTFS volume.
#pragma once

#include <windows.h>

#include "analysis.h"

// Adds a record for every entry under the folder of pattern (text ending in
// "\*", or naming one file), recursively, folders after their contents.
// Junctions and symbolic links are neither entered nor recorded; entries
// that cannot be opened or whose runs cannot be read are counted as
// unmovable and get no record. Ends at the next entry once the job is stopped.
void WalkDirectory(DefragJob* job, const WCHAR* pattern);
