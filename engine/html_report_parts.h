// The pieces of one report section, shared by the files of the report writer.
#pragma once

#include <cstdio>
#include <vector>

#include <windows.h>

#include "defrag_job.h"

// Writes a piece formatted with the run-time's wide format (%s wide, %I64u,
// %0.2f, %% a percent sign) straight to the report, so that no text, however
// long, is cut in a buffer. Arguments that are names or paths must already
// be escaped (EscapeHtml).
void WriteReportPiece(FILE* file, const WCHAR* format, ...);

// Writes a fixed piece as it stands.
void WriteReportText(FILE* file, const WCHAR* text);

