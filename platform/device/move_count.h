// Counts of what FSCTL_MOVE_FILE did, for the benchmarks.
//
// Every move that commits adds its cluster count, and every sync of a
// volume's device or journal counts too. QUARN_MOVE_COUNT_FILE=PATH in the
// environment makes every volume's device, once it is closed (at unmount, or
// at the process's exit), write "<clusters> <moves> <syncs>" (the clusters
// moved and the moves that committed so far in the process, and the syncs
// made so far, as decimal numbers) into PATH: after the process ends, PATH
// holds the figures of its whole run. QUARN_MOVE_PIECES_FILE=PATH writes the
// byte ranges the committed moves copied, one "<from> <to> <bytes>" line per
// piece in the order they were copied, so that a benchmark can copy the very
// same bytes. Without the variables nothing is written or kept. The counts
// only observe; no move depends on them.
#pragma once

#include <cstdint>

namespace quarn::ntfs {

// Counts one committed move of `clusters` clusters.
void CountMovedClusters(uint64_t clusters);

// Counts one sync of a device or journal file.
void CountDeviceSync();

// Notes that a move copied `bytes` bytes from byte offset `from` of its
// device to byte offset `to` (kept only when QUARN_MOVE_PIECES_FILE is set).
void NoteCopiedPiece(uint64_t from, uint64_t to, uint64_t bytes);

// Forgets the pieces noted since the last committed move (the move that
// copied them was abandoned).
void DropUncommittedPieces();

// Keeps the pieces noted so far as those of committed moves.
void KeepCommittedPieces();

// Writes the counts into the file named by QUARN_MOVE_COUNT_FILE and the
// committed pieces into QUARN_MOVE_PIECES_FILE (replacing them); nothing for
// a variable that is not set. A file that cannot be written is reported on
// stderr.
void ReportMovedClusters();

}  // namespace quarn::ntfs
