// What a cluster move refuses, beyond the checks on the range itself.
//
// Always refused (ERROR_ACCESS_DENIED): the data of the first 16 MFT records
// except the $MFT's own, and any range holding VCN 0 of $MFT (moving it would
// need both boot sectors rewritten). While Windows runs (every program but
// the boot-time one, started from BootExecute) also the $MFT's
// data, \pagefile.sys, \hiberfil.sys and every file directly in the Windows
// folder's system32\config (the registry hives and their logs) on the drive
// that holds the Windows folder.
//
// Tests add their own rules, either in process with SetMovePolicy or for
// other processes of a machine in <machine>/move_policy.ini, read by a
// process at its first move on that machine (and again after
// ReloadMovePolicy), one rule a line ('#' or ';' starts a comment line):
//   refuse = \Data\locked.bin     this file's streams may not move (the path
//                                 is on the volume, without a drive letter,
//                                 compared without regard to case)
//   metadata_records_below = 24   records below this number count as
//                                 metadata and may not move (16 at least)
//   taken = 5000 16               clusters 5000..5015 are taken by someone
//                                 else just before any move: a move onto
//                                 them fails as onto clusters in use, though
//                                 the volume bitmap shows them free
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn::ntfs {

struct MovePolicy {
  std::vector<std::u16string> refused_paths;
  uint64_t metadata_records_below = 16;
  std::vector<std::pair<uint64_t, uint64_t>> taken_clusters;  // first, count
};

// Marks this process as the boot-time program (Windows not running), or
// not. Until it is called, a process started in the machine's BootExecute
// phase (boot_phase.h) is the boot-time program and every other is not.
void SetBootTimeContext(bool boot_time);
bool IsBootTimeContext();

// Sets (or, with nullopt, clears) the policy of this process; while set, the
// machine's move_policy.ini is not read.
void SetMovePolicy(std::optional<MovePolicy> policy);

// The policy in force: the one set in process, else the machine's file, else
// the defaults. A malformed file counts as refusing every move (*error set),
// so that a typing slip in a test never lets a move through unchecked. Never
// nullptr; the policy it points to never changes (a new one is made instead).
std::shared_ptr<const MovePolicy> CurrentMovePolicy(std::string* error);

// Forgets the machine's file as read, so that the next move reads it again
// (for a process that rewrote it itself).
void ReloadMovePolicy();

// UTF-8 text to UTF-16 (paths of the policy file and of machine.ini); false
// on a malformed sequence.
bool PolicyTextToUtf16(const std::string& in, std::u16string* out);

// Parses move_policy.ini text; false with "line N: what" in *error.
bool ParseMovePolicy(const std::string& text, MovePolicy* policy, std::string* error);

}  // namespace quarn::ntfs
