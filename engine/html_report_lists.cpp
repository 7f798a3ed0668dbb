// The top-10 lists of the report: the most fragmented items that were
// defragmented, are still fragmented, or were excluded.

#include "html_report_lists.h"

#include <algorithm>
#include <utility>

#include "file_tree_walk.h"
#include "html_report_parts.h"
#include "html_text.h"
#include "disk_busy.h"
#include "file_predicates.h"
#include "record_path.h"

namespace {

constexpr size_t kRowsPerList = 10;
constexpr DWORD kBusyWaitMilliseconds = 100;

// The two row templates of a list: with the first cluster, and for data in
// the MFT record (first cluster 0).
struct RowTemplates {
  const WCHAR* withClusters;
  const WCHAR* inMft;
};

constexpr RowTemplates kFragmentedRows = {
    u"<tr><td>%s </td> <td> %I64u </td> <td> %0.2f </td><td> %I64u </td></tr>",
    u"<tr><td>%s <td> In MFT </td> <td> %0.2f</td> <td> 0 </td></tr>"};
constexpr RowTemplates kDefragmentedRows = {
    u"<tr><td> %s </td> <td> %I64u</td> <td> %0.2f</td> <td> %I64u </td></tr>",
    u"<tr><td> %s </td> <td> In MFT</td> <td> %0.2f</td> <td> 0</td> </tr>"};
constexpr RowTemplates kStillFragmentedRows = {
    u"<tr><td> %s </td> <td> %I64u</td> <td> %0.2f</td> <td> %I64u</td></tr>",
    u"<tr><td> %s </td> <td> In MFT</td> <td> %0.2f</td> <td> 0 </td></tr>"};
constexpr RowTemplates kExcludedRows = {
    u"<tr><td> %s </td> <td> %I64u</td> <td> %0.2f</td> <td> %I64u</td></tr>",
    u"<tr><td> %s </td> <td> In MFT </td> <td> %0.2f</td> <td> 0 </td></tr>"};

constexpr const WCHAR kTitleStart[] =
    u"<br><br><table width='100%' border=1 bordercolorlight='#FFFFFF'><tr><td  class='head' "
    u"background = 'hbg.jpg'>";
constexpr const WCHAR kTitleEnd[] = u"</td></tr></table>";
constexpr const WCHAR kListStart[] =
    u"<br><table width='100%' border=1 bordercolorlight='#FFFFFF'><tr style='font-family:Arial; "
    u"font-weight:bold; height:20pt'><td>Path</td><td>Lcn</td><td>Size in MB</td><td>Fragments</td></tr>";
constexpr const WCHAR kListEnd[] = u"</table>";
// What stands in place of a list that is not shown.
constexpr const WCHAR kNoList[] = u"\n\n";

bool IsStillFragmented(const FileRecord* record) { return record->defragmented != 1; }
bool WasDefragmented(const FileRecord* record) { return record->defragmented != 0; }
bool IsExcludedFragment(const FileRecord* record) {
  return record->defragmented != 1 && record->excluded != 0;
}

// The size column's megabytes. In the boot-time form the hundredths are cut
// from the kilobytes beyond the whole megabytes; whole + hundredths / 100 is
// near enough to its two-decimal text that "%0.2f" prints exactly that text.
double ReportMegabytes(ULONGLONG bytes, const RunPolicy& policy) {
  if (policy.bootTimeReportForm == 0) return static_cast<double>(bytes) / kBytesPerMegabyte;
  const ULONGLONG whole = bytes / kBytesPerMegabyte;
  const ULONGLONG kilobytesBeyond = bytes / 1024 - whole * 1024;
  const ULONGLONG hundredths = std::min<ULONGLONG>(kilobytesBeyond / 10, 99);
  return static_cast<double>(whole) + static_cast<double>(hundredths) / 100.0;
}

void WriteRow(FILE* file, const FileRecord* record, const RowTemplates& rows, const DefragJob* job) {
  const std::u16string path = EscapeHtml(RecordPathText(record));
  const double megabytes = ReportMegabytes(record->size, job->policy);
  if (record->firstLcn == 0) {
    WriteReportPiece(file, rows.inMft, path.c_str(), megabytes);
  } else {
    WriteReportPiece(file, rows.withClusters, path.c_str(), record->firstLcn, megabytes,
                     CountFragments(record));
  }
}

// One list: its title, its head and the first ten candidates that belong to
// it. In low-priority mode each row waits once for a busy disk when asked.
void WriteList(FILE* file, const WCHAR* title, const std::vector<FileRecord*>& candidates,
               bool (*belongs)(const FileRecord*), const RowTemplates& rows, DefragJob* job,
               bool waitForDisk) {
  WriteReportText(file, kTitleStart);
  WriteReportText(file, title);
  WriteReportText(file, kTitleEnd);
  WriteReportText(file, kListStart);
  size_t written = 0;
  for (const FileRecord* record : candidates) {
    if (written == kRowsPerList) break;
    if (!belongs(record)) continue;
    if (waitForDisk && job->lowPriority == 1 && IsDiskBusy(job) == 1) Sleep(kBusyWaitMilliseconds);
    WriteRow(file, record, rows, job);
    ++written;
  }
  WriteReportText(file, kListEnd);
}

}  // namespace

std::vector<FileRecord*> GatherReportCandidates(DefragJob* job) {
  struct Candidate {
    ULONGLONG fragments;
    FileRecord* record;
  };
  std::vector<Candidate> found;
  for (FileRecordWalk walk(job); FileRecord* record = walk.Next();) {
    if (job->stop != 0) break;
    // The flags first: they rule out nearly every record without a call.
    if (record->unmovable == 1 || (record->fragmented == 0 && record->defragmented == 0)) continue;
    if (HasOpenPath(record) == 0) continue;
    found.push_back({CountFragments(record), record});
  }
  if (job->policy.bootTimeReportForm == 1) {
    // The boot-time order: each place takes, in turn, every later candidate
    // with more fragments than the one it holds, so that equal counts need
    // not keep their cluster order (2, 2, 3 gathered as A, B, C give C, B, A).
    for (size_t i = 0; i + 1 < found.size(); ++i) {
      for (size_t j = i + 1; j < found.size(); ++j) {
        if (found[j].fragments > found[i].fragments) std::swap(found[i], found[j]);
      }
    }
  } else {
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.fragments > b.fragments; });
  }
  std::vector<FileRecord*> candidates;
  candidates.reserve(found.size());
  for (const Candidate& candidate : found) candidates.push_back(candidate.record);
  return candidates;
}

void WriteTopLists(FILE* file, DefragJob* job, INT32 level, const std::vector<FileRecord*>& candidates) {
  if (RanAnalysisOnly(job)) {
    if (job->fragmentedFileCount != 0 || job->fragmentedDirectoryCount != 0) {
      WriteList(file, u"The following files/directories are fragmented - Top 10", candidates,
                IsStillFragmented, kFragmentedRows, job, false);
    } else {
      WriteReportText(file, kNoList);
    }
  } else {
    if (job->defragmentedFileCount != 0 || job->defragmentedDirectoryCount != 0) {
      WriteList(file, u"The following files/directories were defragmented - Top 10", candidates,
                WasDefragmented, kDefragmentedRows, job, false);
    } else {
      WriteReportText(file, kNoList);
    }
    if (job->fragmentedFileCount - job->defragmentedFileCount != 0 ||
        job->fragmentedDirectoryCount - job->defragmentedDirectoryCount != 0) {
      WriteList(file, u"The following files/directories are still fragmented - Top 10", candidates,
                IsStillFragmented, kStillFragmentedRows, job, false);
    } else {
      WriteReportText(file, kNoList);
    }
  }
  if (level < 3) return;
  const bool anyExcluded = std::any_of(candidates.begin(), candidates.end(), [](const FileRecord* record) {
    return record->defragmented != 1 && record->excluded == 1;
  });
  if (!anyExcluded) return;
  WriteList(file, u"The following files/directories are fragmented and were excluded - Top 10", candidates,
            IsExcludedFragment, kExcludedRows, job, true);
}
