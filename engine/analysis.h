// The analysis, stage 0 of every run: the file model of one target (the
// FileTree and the job's statistics) with the exclusion list, the size
// window, the deletion list and the special files applied. Drive roots of
// NTFS volumes are read from the MFT; folders, files, other file systems and
// a volume whose MFT cannot be read are walked through the file system.
#pragma once

#include "defrag_job.h"

// Builds the model of job->path on the volume RunJob opened (path,
// volumePath, volume, isNtfs, isDriveRoot, the lists and the size window
// set). A target that cannot be listed leaves the model empty. May clear
// optimizeDir (not NTFS). Sets job->runOutcome to kRunVolumeDamaged when the
// runs read do not agree with the volume bitmap; nothing is deleted then.
// Reports each record shown to the host through NotifyFileFinished; the
// caller ends the stage.
void AnalyzeVolume(DefragJob* job);

// field -= amount, held at 0: the model's figures never wrap below zero when
// a record is taken out of totals it was not counted in.
void LowerFigure(ULONGLONG* field, ULONGLONG amount);

// Makes the record unmovable and takes it out of the totals (its count,
// bytes, clusters, fragmentation, and for a directory the directory zone),
// as for a record that cannot be opened. It stays in the tree.
void HoldRecordInPlace(FileRecord* record, DefragJob* job);

// figure - amount, or 0 when amount is larger: what the reports show as
// left once the defragment pass made its files contiguous.
inline ULONGLONG FigureLess(ULONGLONG figure, ULONGLONG amount) {
  return figure > amount ? figure - amount : 0;
}
