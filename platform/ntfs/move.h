// FSCTL_MOVE_FILE over a mounted volume: moves clusters of one stream.
#pragma once

#include <cstdint>
#include <string>

#include "ntfs/move_policy.h"
#include "ntfs/volume.h"
#include "win/types.h"

namespace quarn::ntfs {

// Moves VCNs [vcn, vcn + count) of the stream to LCNs [lcn, lcn + count) of
// its volume. drive_letter is the drive the volume is mapped to (the Windows
// folder's rules apply on its drive only).
//
// The change is all or nothing: the target is marked in use, the data is
// copied, and the new run list, the target's bitmap bits and the release of
// the old clusters are committed in one journaled change, so a process
// stopped at any instant leaves either the old or the new layout, with no
// cluster lost or leaked. A move of an ordinary file (not a system file)
// answers once it is done as every reader of the process sees it, and
// becomes durable with the moves around it (group commit, device.h): a
// power loss may then take back the last moves, never more, and never a
// file's content, since no move copies into clusters the volume still holds
// in use durably. CommitPendingMoves, closing the volume handle and the
// volume's unmount make them durable.
//
// Answers ERROR_SUCCESS, or, changing nothing: ERROR_INVALID_PARAMETER when a
// target cluster is in use, the range passes the end of the stream or of the
// volume, covers a hole, is resident, or splits a compression unit;
// ERROR_ACCESS_DENIED for what Windows refuses (move_policy.h);
// ERROR_FILE_CORRUPT when a header of the stream lies on its own name or
// mapping pairs (attribute_parts.h); another code when the volume fails.
DWORD MoveClusters(Volume& volume, Inode& inode, Attribute& attribute, int64_t vcn, int64_t lcn,
                   uint64_t count, char drive_letter);

// Makes the moves answered so far durable. ERROR_SUCCESS, or the code of
// the failure (the journal then decides what the volume holds, and the
// mount follows it).
DWORD CommitPendingMoves(Volume& volume);

// Whether the move of this stream's range is refused (ERROR_ACCESS_DENIED)
// by the rules of move_policy.h, given the policy in force and its error as
// CurrentMovePolicy gave them (an error refuses every move, said on stderr);
// ERROR_SUCCESS when it may go on. Call under the volume's Lock().
DWORD CheckMoveRefusal(Volume& volume, Inode& inode, Attribute& attribute, int64_t vcn,
                       uint64_t count, char drive_letter, const MovePolicy& policy,
                       const std::string& policy_error);

}  // namespace quarn::ntfs
