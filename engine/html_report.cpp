/*
 * Writes one section of the HTML analysis report per call into a UTF-16 file in the install
 * folder. The first call of a run (first 1) empties the file and writes the style head, and each
 * later call appends after a separator. A section holds the date line, the totals, the special
 * files' rows, the fragmentation shares by size and count, and, when the job did more than
 * analyse, the figures left after defragmentation. Level 2 and above add the top lists. Every
 * formatted piece goes through WriteReportPiece, so names and paths are escaped once, by
 * EscapeHtml, before they reach a format.
 */
#include "html_report.h"

#include <cstdarg>
#include <cstdlib>

#include "engine_strings.h"
#include "html_report_parts.h"
#include "html_text.h"
#include "report_figures.h"
#include "registry_names.h"
#include "settings.h"
#include "system_file_figures.h"
#include "html_report_lists.h"
#include "engine_io.h"

namespace {

// Far more room than the ten characters either stamp needs, so swprintf never cuts a stamp.
constexpr DWORD kDateChars = 1024;

constexpr const WCHAR kHead[] =
    u"<html><head><style> body, td { font-size:13px; font-family: Arial} td.head {color: "
    u"'#ffffff'; font-weight: bold}</style></head> <body>";
// The boot-time program's head: the same style, thirty blanks apart.
constexpr const WCHAR kBootTimeHead[] =
    u"<html><head><style> body, td { font-size:13px; font-family: Arial} td.head {color: "
    u"'#ffffff';                              font-weight: bold}</style></head> <body>";
// Stands where the head would be when a later section is appended to the file.
constexpr const WCHAR kSeparator[] = u"<br><br>";
// Passed to WriteReportPiece as a format, so each %% prints as a single percent sign; written with
// WriteReportText it would print doubled.
constexpr const WCHAR kTableStart[] =
    u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>";

// The anchor and the date line that open a section.
void WriteSectionStart(FILE* file, const std::u16string& path, const WCHAR* caption) {
  // The anchor's name is the escaped drive path inside a single-quoted attribute; EscapeHtml turns
  // any quote in it into a reference.
  WriteReportPiece(file, u"<a name='%s'></a>", path.c_str());
  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR date[kDateChars];
  WCHAR time[kDateChars];
  // The SYSTEMTIME fields are WORDs; widening them to DWORD matches %lu, and the zero padding
  // gives a four-digit year and two-digit month and day.
  swprintf(date, kDateChars, u"%04lu/%02lu/%02lu", static_cast<DWORD>(now.wYear),
           static_cast<DWORD>(now.wMonth), static_cast<DWORD>(now.wDay));
  swprintf(time, kDateChars, u"%02lu:%02lu:%02lu", static_cast<DWORD>(now.wHour),
           static_cast<DWORD>(now.wMinute), static_cast<DWORD>(now.wSecond));
  WriteReportPiece(file, u"<small>&nbsp; %s at %s %s <br></small>", date, time,
                   EscapeHtml(caption).c_str());
}

// The heading, then the job's analysis counts, then the fragmented counts and megabytes of found,
// the figures from before defragmentation.
void WriteTotals(FILE* file, const std::u16string& path, const DefragJob* job,
                 const FragmentationFigures& found) {
  WriteReportPiece(file,
                   u"<table width='100%%' border=1 bordercolorlight='#FFFFFF'><tr><td  class='head' "
                   u"background = 'hbg.jpg'>Analysis Report For %s</td></tr></table>",
                   path.c_str());
  WriteReportPiece(file,
                   u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'> "
                   u"<tr><td>Total Files</td> <td> %I64u </td></tr>",
                   job->fileCount);
  WriteReportPiece(file, u"<tr><td>Total Directories</td> <td> %I64u </td></tr>", job->directoryCount);
  WriteReportPiece(file, u"<tr><td>Total Excluded</td> <td> %I64u </td></tr>", job->excludedCount);
  WriteReportPiece(file, u"<tr><td>Total Deleted</td> <td> %I64u </td></tr>", job->deletedCount);
  WriteReportPiece(file, u"<tr><td>Total Deleted Bytes</td> <td> %I64u MB</td></tr></table>",
                   WholeMegabytes(job->deletedBytes));
  WriteReportPiece(file,
                   u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
                   u"<tr><td>Total Fragmented Files</td> <td> %I64u </td></tr>",
                   found.files);
  WriteReportPiece(file, u"<tr><td>Total Fragmented Directories</td> <td> %I64u </td></tr>",
                   found.directories);
  WriteReportPiece(file, u"<tr><td>Total Fragmented Bytes</td> <td> %I64u MB </td></tr></table>",
                   found.megabytes);
}

// Callback for both special-figure reporters: context carries the report's FILE*, each of the
// three figures writes one table row, and any other value writes nothing.
void WriteSpecialFigure(SpecialFigure figure, ULONGLONG fragments, void* context) {
  FILE* file = static_cast<FILE*>(context);
  switch (figure) {
    case kMftFragments:
      WriteReportPiece(file, u"<tr><td>MFT Fragments</td> <td> %I64u </td></tr>", fragments);
      break;
    case kPagefileFragments:
      WriteReportPiece(file, u"<tr><td>Pagefile Fragments</td> <td>%I64u</td></tr>", fragments);
      break;
    case kRegistryFragments:
      WriteReportPiece(file, u"<tr><td>Registry Fragments</td> <td>%I64u</td></tr>", fragments);
      break;
  }
}

// The rows of the MFT, the paging file and the registry hives, as in the
// printed report: as the analysis found them (kept), or as they are now.
void WriteSpecialFiles(FILE* file, const DefragJob* job, bool kept) {
  WriteReportPiece(file, kTableStart);
  // kept selects the figures the analysis stored, so the first table can show the state before the
  // passes while WriteAfterDefragmentation shows the present one.
  if (kept) {
    ReportKeptSpecialFigures(job, WriteSpecialFigure, file);
  } else {
    ReportSpecialFigures(job, WriteSpecialFigure, file);
  }
  WriteReportText(file, u"</table>");
}

// The rows of the two shares of one table, with a share and without one
// (a path without clusters or items).
struct ShareRows {
  const WCHAR* bySize;
  const WCHAR* noSizeShare;
  const WCHAR* byCount;
  const WCHAR* noCountShare;
};

// Differs from kLeftShares only in the blanks inside the cells; kLeftShares serves the
// after-defragmentation table.
constexpr ShareRows kFoundShares = {
    u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
    u"<tr><td>Fragmentation Percentage By Size</td> <td>%I64u%%</td></tr>",
    u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
    u"<tr><td>Fragmentation Percentage By Size</td> <td>0%%</td></tr>",
    u"<tr><td>Fragmentation Percentage By Count</td> <td>%I64u%%</td></tr></table>",
    u"<tr><td>Fragmentation Percentage By Count</td> <td>0%%</td></tr></table>",
};

constexpr ShareRows kLeftShares = {
    u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
    u"<tr><td>Fragmentation Percentage By Size</td> <td> %I64u%% </td></tr>",
    u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
    u"<tr><td>Fragmentation Percentage By Size</td> <td> 0%%</td></tr>",
    u"<tr><td> Fragmentation Percentage By Count</td> <td> %I64u%%</td></tr></table>",
    u"<tr><td> Fragmentation Percentage By Count</td> <td> 0%%</td></tr></table>",
};

void WriteShares(FILE* file, const FragmentationFigures& figures, const ShareRows& rows) {
  // Without a share (flag not 1) the row reads 0% and the percentage is not printed. Both size
  // rows open the table and both count rows close it, so the table is complete either way.
  if (figures.hasSizeShare == 1) {
    WriteReportPiece(file, rows.bySize, figures.percentBySize);
  } else {
    WriteReportPiece(file, rows.noSizeShare);
  }
  if (figures.hasCountShare == 1) {
    WriteReportPiece(file, rows.byCount, figures.percentByCount);
  } else {
    WriteReportPiece(file, rows.noCountShare);
  }
}

// The figures left once the defragment pass has made its files contiguous.
void WriteAfterDefragmentation(FILE* file, const std::u16string& path, const DefragJob* job) {
  // Figures computed from the job for the state after the defragment pass, headed with the escaped
  // path in the same way as the totals.
  const FragmentationFigures left = FiguresAfterDefragmentation(job);
  WriteReportPiece(file,
                   u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
                   u"<tr><td  class='head' background = 'hbg.jpg'>Analysis Report For %s After "
                   u"Defragmentation</td></tr></table>",
                   path.c_str());
  WriteReportPiece(file,
                   u"<br><table width='100%%' border=1 bordercolorlight='#FFFFFF'><col width='60%%'>"
                   u"<tr><td>Total Fragmented Files</td> <td> %I64u</td></tr>",
                   left.files);
  WriteReportPiece(file, u"<tr><td>Total Fragmented Directories</td> <td>%I64u</td></tr>", left.directories);
  WriteReportPiece(file, u"<tr><td>Total Fragmented Bytes</td> <td>%I64u MB </td></tr></table>",
                   left.megabytes);
  // Where the passes can move the special files, they are shown again as
  // the passes left them.
  if (job->policy.reportSystemFilesAfter == 1 && job->specialFiles != nullptr) {
    WriteSpecialFiles(file, job, false);
  }
  WriteShares(file, left, kLeftShares);
}

}  // namespace

void WriteReportPiece(FILE* file, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  vfwprintf(file, format, args);
  va_end(args);
}

void WriteReportText(FILE* file, const WCHAR* text) { fputws(text, file); }

// Answers a heap string that the caller frees with std::free, or nullptr when either buffer cannot
// be allocated or the join fails. A missing install path is read as the empty string.
WCHAR* ReportFilePath() {
  WCHAR* folder = AllocString(kJobTextChars, nullptr);
  if (folder == nullptr) return nullptr;
  ReadSetting(kSubkeyNone, kValueInstallPath, folder, kJobTextChars, u"");
  // The install folder is usually written with its trailing backslash (Q:\);
  // the file name brings its own.
  const SIZE_T length = TextLength(folder);
  if (length > 0 && folder[length - 1] == u'\\') folder[length - 1] = 0;
  WCHAR* path = AllocString(kJobTextChars, nullptr);
  // A JoinText result of 0 counts as failure: the path buffer is freed and nullptr is answered.
  if (path != nullptr && JoinText(path, kJobTextChars, folder, kReportFileName) == 0) {
    std::free(path);
    path = nullptr;
  }
  std::free(folder);
  return path;
}

// Nothing is written without a job, a report path or an open stream. The name is freed right after
// the open attempt, whether it succeeded or not.
void WriteHtmlReport(DefragJob* job, INT32 first, INT32 level, const WCHAR* caption) {
  if (job == nullptr) return;
  WCHAR* name = ReportFilePath();
  if (name == nullptr) return;
  // "w" empties the file the first section starts anew; both modes write the
  // byte-order mark into an empty file.
  FILE* file = Io().openStream(name, first == 1 ? u"w, ccs=UTF-16LE" : u"a, ccs=UTF-16LE");
  std::free(name);
  if (file == nullptr) return;
  // bootTimeReportForm picks the head variant. Only a file's first section gets a head; later
  // sections get the separator.
  const WCHAR* head = job->policy.bootTimeReportForm == 1 ? kBootTimeHead : kHead;
  WriteReportText(file, first == 1 ? head : kSeparator);
  if (level > 0) {
    // Gathered before the section is written. The walk ends early when the job is stopped, which
    // shortens the lists.
    const std::vector<FileRecord*> candidates = GatherReportCandidates(job);
    const std::u16string path = EscapeHtml(job->path);
    WriteSectionStart(file, path, caption);
    const FragmentationFigures found = FiguresBeforeDefragmentation(job);
    WriteTotals(file, path, job, found);
    if (job->specialFiles != nullptr) {
      // With reportSystemFilesAfter set, this table shows the figures as the analysis kept them,
      // and the present ones are left to the after-defragmentation part.
      WriteSpecialFiles(file, job, job->policy.reportSystemFilesAfter == 1);
    }
    WriteShares(file, found, kFoundShares);
    // An analysis-only run has no after part. Level 2 and above add the top lists, which pick
    // their own lists by level.
    if (!RanAnalysisOnly(job)) WriteAfterDefragmentation(file, path, job);
    if (level > 1) WriteTopLists(file, job, level, candidates);
  }
  std::fclose(file);
}
