// The lists of the HTML report: the files it names and its top lists.
#pragma once

#include <windows.h>

#include "html_report_parts.h"

// The records of the tree, in ascending first-cluster order until the job is
// stopped, that have an open path, are fragmented or defragmented and are not
// unmovable; sorted by fragment count, highest first. Equal counts keep
// their cluster order, except in the boot-time form, whose exchanges can
// turn them round.
std::vector<FileRecord*> GatherReportCandidates(DefragJob* job);

// The top-10 lists of level 2 and, for level 3 and above, of level 3.
void WriteTopLists(FILE* file, DefragJob* job, INT32 level, const std::vector<FileRecord*>& candidates);
