// Where a file of a drive lies and moving it, through the control codes the
// engine uses (FSCTL_GET_RETRIEVAL_POINTERS, FSCTL_MOVE_FILE).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "windows.h"

namespace quarn_test {

// LCN and next VCN of every run of a file, directory or stream, from VCN 0,
// a hole's LCN ~0; read in pages until the last. Empty when the file does not
// open or the first page fails.
std::vector<std::pair<uint64_t, uint64_t>> RunsOfPath(const std::u16string& path);

// Moves [vcn, vcn + count) of a file to lcn through the volume handle; false
// when the file does not open or the move is refused.
bool MoveFileClusters(HANDLE volume, const std::u16string& path, uint64_t vcn, uint64_t lcn,
                      uint64_t count);

}  // namespace quarn_test
