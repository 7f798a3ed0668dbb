// A mapped volume for the front-zone passes: folders whose index lies where
// a test wants it, the analysis run again after the layout changed, and the
// volume's soundness and content checked with the volume unmounted.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "mover_volume.h"
#include "ntfs_image.h"
#include "recording_hooks.h"

namespace quarn_test {

using Runs = std::vector<std::pair<uint64_t, uint64_t>>;  // (lcn, nextVcn)

class FrontZoneVolume : public MoverVolume {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Makes the folder with `entries` empty files of long names, so that its
  // index outgrows the MFT record and gets clusters of its own.
  void MakeFolder(const std::u16string& path, int entries);
  // The folder opened for reading with backup semantics and the given share.
  HANDLE OpenFolder(const std::u16string& path, DWORD share);

  // The analysis again, from an empty model, with the job's options as they are.
  void Reanalyze();


  // The percentages reported for stage, in order.
  std::vector<ULONGLONG> PercentsOf(INT32 stage);
  // How often a whole-file move of the record started.
  size_t MovesStarted(const FileRecord* record);
};

// Clusters of the run list from its (lcn, nextVcn) pairs: (first lcn, count) per run.
std::vector<std::pair<uint64_t, uint64_t>> Pieces(const Runs& runs);

}  // namespace quarn_test
