// A built volume with a Windows folder (C:\Windows, prefetch\layout.ini
// among it) mapped as drive C:, for the system pass: its layout list
// rewritten at will, files laid where a test wants them, the system zone
// aimed at a chosen cluster.
#pragma once

#include <string>
#include <vector>

#include "layout_queue.h"
#include "mover_volume.h"

namespace quarn_test {

inline constexpr const char16_t* kLayoutIni = u"C:\\Windows\\prefetch\\layout.ini";

class SystemVolume : public MoverVolume {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The bytes of layout.ini for text: UTF-16LE, behind a byte-order mark
  // when bom is set; line ends are the caller's.
  static std::string LayoutBytes(const std::u16string& text, bool bom = true);
  // Replaces layout.ini by the lines, each ended by CR LF, behind a mark.
  void WriteLayout(const std::vector<std::u16string>& lines);
  // Writes path with clusters of content and lays it at lcn in one piece.
  void LayFile(const std::u16string& path, uint64_t clusters, uint64_t lcn);
  // Clusters and first cluster of path as the volume reports them.
  uint64_t ClustersOf(const std::u16string& path);
  uint64_t FirstLcnOf(const std::u16string& path);
  // Runs the analysis and sets the fast area so that the front zones end,
  // and the system zone begins, at zoneStart.
  void AnalyzeWithZoneAt(uint64_t zoneStart);
  // Drops the model of the last analysis and analyses again, as a new run
  // of the job on the same volume does.
  void AnalyzeAgainWithZoneAt(uint64_t zoneStart);
  // The open paths of the queued records, in queue order.
  static std::vector<std::u16string> QueuedPaths(const LayoutQueue* queue);
  // The percentages the pass reported (every one for stage 5).
  std::vector<ULONGLONG> StagePercents();
  // Closes the job's volume, then: the volume is sound and no stream's
  // content differs from before.
  void ExpectSoundAndUnchanged(const quarn::ntfs_image::Manifest& before);
};

}  // namespace quarn_test
