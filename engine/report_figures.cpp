#include "report_figures.h"

#include "analysis.h"

namespace {

// The shares of a path's clusters and items that the counts make up, all in
// unsigned 64-bit integers; a path without clusters or items has no share.
FragmentationFigures FiguresOf(ULONGLONG files, ULONGLONG directories, ULONGLONG clusters,
                               const DefragJob* job) {
  FragmentationFigures figures{};
  figures.files = files;
  figures.directories = directories;
  figures.megabytes = WholeMegabytes(clusters * job->bytesPerCluster);
  figures.hasSizeShare = job->fileClusters != 0 ? 1 : 0;
  if (figures.hasSizeShare == 1) figures.percentBySize = clusters * 100 / job->fileClusters;
  figures.hasCountShare = job->itemCount != 0 ? 1 : 0;
  if (figures.hasCountShare == 1) figures.percentByCount = (files + directories) * 100 / job->itemCount;
  return figures;
}

}  // namespace

ULONGLONG WholeMegabytes(ULONGLONG bytes) { return bytes / kBytesPerMegabyte; }

FragmentationFigures FiguresBeforeDefragmentation(const DefragJob* job) {
  return FiguresOf(job->fragmentedFileCount, job->fragmentedDirectoryCount, job->fragmentedClusters, job);
}

FragmentationFigures FiguresAfterDefragmentation(const DefragJob* job) {
  return FiguresOf(FigureLess(job->fragmentedFileCount, job->defragmentedFileCount),
                   FigureLess(job->fragmentedDirectoryCount, job->defragmentedDirectoryCount),
                   FigureLess(job->fragmentedClusters, job->defragmentedClusters), job);
}
