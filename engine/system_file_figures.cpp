/*
 * Finds the fragment counts of the MFT, the page file and the registry hives among the job's
 * special files, matching each record's path by substring. The counts go to a sink.
 * KeepSpecialFigures stores them in the job, and ReportKeptSpecialFigures later replays them to
 * any sink.
 */
#include "system_file_figures.h"

#include "engine_strings.h"
#include "file_predicates.h"
#include "record_path.h"

namespace {

constexpr int kHiveCount = 4;

bool IsHivePath(const WCHAR* path) {
  for (const WCHAR* name : {u"sam", u"security", u"system", u"software"}) {
    if (FindSubstringNoCase(path, name) != nullptr) return true;
  }
  return false;
}

}  // namespace

void ReportSpecialFigures(const DefragJob* job, SpecialFigureSink show, void* context) {
  if (job->specialFiles == nullptr) return;
  // Starts at 1 and adds each hive's fragments beyond its first. Hives of 3, 1, 2 and 1 fragments
  // give 1 + 2 + 0 + 1 = 4.
  ULONGLONG registryFragments = 1;
  int hivesSeen = 0;
  // The walk starts after the list's first node, which is never examined.
  for (const SpecialFileList* node = job->specialFiles->next; node != nullptr; node = node->next) {
    const FileRecord* record = node->record;
    const WCHAR* path = RecordPathText(record);
    if (path == nullptr) continue;
    const ULONGLONG fragments = CountFragments(record);
    if (FindSubstringNoCase(path, u"$Mft") != nullptr) {
      show(kMftFragments, fragments, context);
    } else if (FindSubstringNoCase(path, u"pagefile.sys") != nullptr) {
      show(kPagefileFragments, fragments, context);
    } else if (IsHivePath(path)) {
      if (fragments > 1) registryFragments += fragments - 1;
      // The registry figure is sent once, when the fourth hive is seen. A job with fewer hives
      // sends none.
      if (++hivesSeen == kHiveCount) show(kRegistryFragments, registryFragments, context);
    }
  }
}

namespace {

void KeepFigure(SpecialFigure figure, ULONGLONG fragments, void* context) {
  auto* kept = static_cast<KeptSpecialFigures*>(context);
  // Figures beyond kMostKeptFigures are dropped.
  if (kept->count >= kMostKeptFigures) return;
  kept->figure[kept->count] = figure;
  kept->fragments[kept->count] = fragments;
  kept->count += 1;
}

}  // namespace

void KeepSpecialFigures(DefragJob* job) {
  // Reset first, so the count starts from 0 and figures from an earlier analysis do not remain.
  job->analysedFigures = KeptSpecialFigures{};
  ReportSpecialFigures(job, KeepFigure, &job->analysedFigures);
}

void ReportKeptSpecialFigures(const DefragJob* job, SpecialFigureSink show, void* context) {
  const KeptSpecialFigures& kept = job->analysedFigures;
  for (INT32 i = 0; i < kept.count && i < kMostKeptFigures; ++i) {
    show(static_cast<SpecialFigure>(kept.figure[i]), kept.fragments[i], context);
  }
}
