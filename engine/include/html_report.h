// The HTML report: one section per processed path in QuarnDefrag.html of the
// install folder (settings value Path), UTF-16LE with a byte-order mark.
#pragma once

#include <windows.h>

#include "defrag_job.h"

// The report's file name, joined to the install folder.
inline constexpr const WCHAR kReportFileName[] = u"\\QuarnDefrag.html";

// Adds the section of job->path to the report. first 1 starts the file anew
// (the head is written); any other value appends behind "<br><br>". level 0
// writes only the head or the separator, 1 the summary tables, 2 adds the
// top-10 lists of fragmented or defragmented items, 3 and above the list of
// fragmented excluded items; a level below 0 counts as 0. caption is the
// host's text in the date line. A report file that cannot be opened is
// skipped silently; no result.
void WriteHtmlReport(DefragJob* job, INT32 first, INT32 level, const WCHAR* caption);

// The report's path: the install folder (without its trailing backslash)
// followed by kReportFileName, as a new text on the run-time heap (the caller
// frees it with free). nullptr when there is no memory or it does not fit.
WCHAR* ReportFilePath();
