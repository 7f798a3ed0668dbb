#include "ntfs/move.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ntfs/attribute_parts.h"
#include "ntfs/extent_rewrite.h"
#include "device/move_count.h"
#include "ntfs/move_policy.h"
#include "ntfs/volume_impl.h"
#include "win/errors.h"

namespace quarn::ntfs {

namespace {

// The destination is written in pieces of up to this size, each gathered
// from the source pieces: large writes are what makes a move fast, up to
// the point where the buffer no longer stays in the processor's caches
// between its read and its write (measured on the build machine, 400 MiB
// written from a buffer of 1 MiB took 0.15-0.3 s, from one of 4 or 8 MiB
// 1.2-3.9 s). The buffer is the volume's, kept from one move to the next.
constexpr uint64_t kCopyBytes = 1u << 20;

struct Run {
  int64_t vcn;
  int64_t lcn;  // >= 0, or LCN_HOLE
  int64_t length;
};

// The attribute's runs, whole (every piece mapped); empty on failure.
std::vector<Run> RunsOf(ntfs_attr* na) {
  std::vector<Run> runs;
  if (ntfs_attr_map_whole_runlist(na) != 0 || na->rl == nullptr) return runs;
  for (const runlist_element* rl = na->rl; rl->length != 0; ++rl) {
    runs.push_back(Run{rl->vcn, rl->lcn, rl->length});
  }
  return runs;
}

// The run list after the move, adjacent pieces merged.
std::vector<Run> MovedRuns(const std::vector<Run>& runs, int64_t vcn, int64_t lcn, int64_t count) {
  std::vector<Run> out;
  auto add = [&out](Run r) {
    if (r.length <= 0) return;
    if (!out.empty()) {
      Run& last = out.back();
      bool contiguous = (last.lcn >= 0 && r.lcn >= 0 && last.lcn + last.length == r.lcn) ||
                        (last.lcn == LCN_HOLE && r.lcn == LCN_HOLE);
      if (contiguous && last.vcn + last.length == r.vcn) {
        last.length += r.length;
        return;
      }
    }
    out.push_back(r);
  };
  const int64_t end = vcn + count;
  for (const Run& r : runs) {
    int64_t r_end = r.vcn + r.length;
    if (r_end <= vcn || r.vcn >= end) {
      add(r);
      continue;
    }
    if (r.vcn < vcn) add(Run{r.vcn, r.lcn, vcn - r.vcn});
    int64_t from = std::max(r.vcn, vcn);
    int64_t to = std::min(r_end, end);
    add(Run{from, lcn + (from - vcn), to - from});
    if (r_end > end) add(Run{end, r.lcn + (end - r.vcn), r_end - end});
  }
  return out;
}

// Whether any cluster of [lcn, lcn + count) is set in the volume bitmap;
// false with *ok false when the bitmap cannot be read.
bool AnyInUse(ntfs_volume* vol, int64_t lcn, int64_t count, bool* ok) {
  *ok = true;
  const int64_t first_byte = lcn / 8;
  const int64_t last_byte = (lcn + count - 1) / 8;
  std::vector<uint8_t> bytes(static_cast<size_t>(last_byte - first_byte + 1));
  if (ntfs_attr_pread(vol->lcnbmp_na, first_byte, static_cast<s64>(bytes.size()), bytes.data()) !=
      static_cast<s64>(bytes.size())) {
    *ok = false;
    return true;
  }
  for (int64_t c = lcn; c < lcn + count; ++c) {
    if (bytes[static_cast<size_t>(c / 8 - first_byte)] & (1u << (c % 8))) return true;
  }
  return false;
}

// Whether any cluster of [lcn, lcn + count) is in use in the bitmap as the
// volume holds it durably, under the changes of the group not yet durable:
// clusters a change of the group gave back, which the files of the volume's
// durable state still own. True with *ok false when that cannot be read.
bool AnyInUseDurably(VolumeImpl& volume, int64_t lcn, int64_t count, bool* ok) {
  *ok = true;
  ntfs_volume* vol = volume.vol();
  ntfs_attr* bitmap = vol->lcnbmp_na;
  const int64_t cluster = vol->cluster_size;
  const int64_t first_byte = lcn / 8;
  const int64_t last_byte = (lcn + count - 1) / 8;
  std::vector<uint8_t> bytes(static_cast<size_t>(last_byte - first_byte + 1));
  if (ntfs_attr_map_whole_runlist(bitmap) != 0) {
    *ok = false;
    return true;
  }
  // The bitmap's own clusters never move while a group is open.
  for (int64_t at = first_byte; at <= last_byte;) {
    const int64_t vcn = at / cluster;
    const LCN where = ntfs_rl_vcn_to_lcn(bitmap->rl, vcn);
    const int64_t upto = std::min(last_byte + 1, (vcn + 1) * cluster);
    if (where < 0 ||
        !volume.device().ReadDurable(static_cast<uint64_t>(where * cluster + at % cluster),
                                     bytes.data() + (at - first_byte),
                                     static_cast<size_t>(upto - at))) {
      *ok = false;
      return true;
    }
    at = upto;
  }
  for (int64_t c = lcn; c < lcn + count; ++c) {
    if (bytes[static_cast<size_t>(c / 8 - first_byte)] & (1u << (c % 8))) return true;
  }
  return false;
}

// The bytes the run list takes in the record, with the free room left there;
// used to keep a $MFT move inside its own record.
bool FitsInBaseRecord(ntfs_volume* vol, ntfs_attr* na, const runlist_element* fresh) {
  ntfs_inode* ni = na->ni;
  if (NInoAttrList(ni)) return false;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (ctx == nullptr) return false;
  bool fits = false;
  if (ntfs_attr_lookup(na->type, na->name, na->name_len, CASE_SENSITIVE, 0, nullptr, 0, ctx) ==
          0 &&
      ctx->attr->non_resident) {
    int old_size = static_cast<int>(le32_to_cpu(ctx->attr->length)) -
                   static_cast<int>(le16_to_cpu(ctx->attr->mapping_pairs_offset));
    int new_size = ntfs_get_size_for_mapping_pairs(vol, fresh, 0, INT32_MAX);
    int room = static_cast<int>(le32_to_cpu(ctx->mrec->bytes_allocated)) -
               static_cast<int>(le32_to_cpu(ctx->mrec->bytes_in_use));
    fits = new_size >= 0 && new_size <= old_size + room - 8;
  }
  ntfs_attr_put_search_ctx(ctx);
  return fits;
}

}  // namespace

DWORD MoveClusters(Volume& volume_base, Inode& inode, Attribute& attribute, int64_t vcn,
                   int64_t lcn, uint64_t count_in, char drive_letter) {
  auto* volume_impl = dynamic_cast<VolumeImpl*>(&volume_base);
  if (volume_impl == nullptr) return ERROR_INVALID_HANDLE;
  VolumeImpl& volume = *volume_impl;
  auto lock = volume.Lock();
  if (volume.broken()) return ERROR_NOT_READY;
  if (DWORD refused = volume.PrepareWrites()) return refused;  // a read-only volume
  ntfs_volume* vol = volume.vol();
  ntfs_attr* na = attribute.attr();
  if (na == nullptr || inode.inode() == nullptr) return ERROR_NOT_READY;

  std::string policy_error;
  const std::shared_ptr<const MovePolicy> policy = CurrentMovePolicy(&policy_error);
  if (DWORD refused = CheckMoveRefusal(volume, inode, attribute, vcn, count_in, drive_letter,
                                       *policy, policy_error)) {
    return refused;
  }
  if (NAttrEncrypted(na)) return ERROR_ACCESS_DENIED;
  if (count_in == 0) return ERROR_SUCCESS;
  if (!NAttrNonResident(na)) return ERROR_INVALID_PARAMETER;
  if (DWORD damaged = CheckAttributeParts(na)) return damaged;
  if (count_in > static_cast<uint64_t>(INT64_MAX / 2)) return ERROR_INVALID_PARAMETER;
  const int64_t count = static_cast<int64_t>(count_in);

  std::vector<Run> runs = RunsOf(na);
  if (runs.empty()) return ERROR_INVALID_PARAMETER;
  const int64_t end_vcn = runs.back().vcn + runs.back().length;
  if (vcn < 0 || vcn >= end_vcn || count > end_vcn - vcn) return ERROR_INVALID_PARAMETER;
  if (lcn < 0 || lcn >= vol->nr_clusters || count > vol->nr_clusters - lcn) {
    return ERROR_INVALID_PARAMETER;
  }

  // The clusters to copy: every piece of the range must be real.
  struct Piece {
    int64_t vcn, lcn, length;
  };
  std::vector<Piece> pieces;
  for (const Run& r : runs) {
    int64_t from = std::max(r.vcn, vcn);
    int64_t to = std::min(r.vcn + r.length, vcn + count);
    if (from >= to) continue;
    if (r.lcn < 0) return ERROR_INVALID_PARAMETER;  // a hole or an unmapped piece
    pieces.push_back(Piece{from, r.lcn + (from - r.vcn), to - from});
  }

  // A compression unit is moved whole: the range starts on a unit and ends on
  // one, at the end of the stream, or where the unit's hole begins.
  if (NAttrCompressed(na) && na->compression_block_clusters != 0) {
    const int64_t unit = na->compression_block_clusters;
    const int64_t end = vcn + count;
    if (vcn % unit != 0) return ERROR_INVALID_PARAMETER;
    if (end % unit != 0 && end != end_vcn) {
      LCN after = ntfs_rl_vcn_to_lcn(na->rl, end);
      if (after != LCN_HOLE) return ERROR_INVALID_PARAMETER;
    }
  }

  for (const auto& [first, taken] : policy->taken_clusters) {
    if (static_cast<int64_t>(first) < lcn + count && lcn < static_cast<int64_t>(first + taken)) {
      return ERROR_INVALID_PARAMETER;
    }
  }
  bool bitmap_ok = true;
  if (AnyInUse(vol, lcn, count, &bitmap_ok)) {
    return bitmap_ok ? ERROR_INVALID_PARAMETER : ERROR_READ_FAULT;
  }

  std::vector<Run> moved = MovedRuns(runs, vcn, lcn, count);
  // The library grows run lists in place up to the next multiple of 4 KiB of
  // their size (it reallocates only beyond that), so allocate as it does.
  // It reads no element past the terminator, so the rest is left as it is.
  const size_t element_bytes = ((moved.size() + 1) * sizeof(runlist_element) + 0xFFF) & ~size_t{0xFFF};
  auto* fresh = static_cast<runlist_element*>(std::malloc(element_bytes));
  if (fresh == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  for (size_t i = 0; i < moved.size(); ++i) {
    fresh[i].vcn = moved[i].vcn;
    fresh[i].lcn = moved[i].lcn;
    fresh[i].length = moved[i].length;
  }
  fresh[moved.size()].vcn = end_vcn;
  fresh[moved.size()].lcn = LCN_ENOENT;
  fresh[moved.size()].length = 0;
  const bool is_mft = inode.mft_number() == FILE_MFT;
  if (is_mft && !FitsInBaseRecord(vol, na, fresh)) {
    std::free(fresh);
    return ERROR_ACCESS_DENIED;  // the $MFT's runs must stay in its first record
  }

  // A move of an ordinary file joins the group of moves made durable
  // together; a system file's (the $MFT's own above all, whose copy must
  // find every record where it is) waits for the group and is durable alone.
  // Data is never copied into clusters the volume still holds in use
  // durably (freed by a move of the group): a power loss before the group
  // is durable would bring back the file that owns them.
  const bool grouped = inode.mft_number() >= FILE_first_user;
  if (volume.device().group_pending()) {
    bool durable_ok = true;
    if (!grouped || AnyInUseDurably(volume, lcn, count, &durable_ok)) {
      DWORD error = ERROR_SUCCESS;
      if (!volume.CommitGroup(&error)) {
        std::free(fresh);
        return error;
      }
    }
  }

  // From here on every change is in one capture: a failure abandons it and
  // remounts, which leaves the volume and the library as before the move.
  std::unique_ptr<ChangeScope> scope = volume.BeginChange();
  if (is_mft && !volume.SyncDirty()) {  // the copy must see every record as it is
    std::free(fresh);
    return ERROR_WRITE_FAULT;
  }
  if (ntfs_bitmap_set_run(vol->lcnbmp_na, lcn, count) != 0) {
    std::free(fresh);
    return ERROR_WRITE_FAULT;
  }
  const uint64_t cluster = vol->cluster_size;
  const int64_t window = static_cast<int64_t>(std::max<uint64_t>(1, kCopyBytes / cluster));
  // The whole window at once: grown move by move, the buffer would be zeroed
  // and copied again each time a larger move came.
  uint8_t* buffer = volume.CopyBuffer(static_cast<size_t>(window) * cluster);
  if (buffer == nullptr) {
    std::free(fresh);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  ImageDevice& device = volume.device();
  DropUncommittedPieces();
  for (const Piece& p : pieces) {
    NoteCopiedPiece(static_cast<uint64_t>(p.lcn) * cluster,
                    static_cast<uint64_t>(lcn + (p.vcn - vcn)) * cluster,
                    static_cast<uint64_t>(p.length) * cluster);
  }
  // The destination is one run: the pieces are gathered into the buffer in
  // their order, and each buffer-full is written in one piece.
  size_t piece = 0;
  int64_t piece_done = 0;  // clusters of pieces[piece] already read
  for (int64_t done = 0; done < count; done += window) {
    const int64_t n = std::min(window, count - done);
    for (int64_t filled = 0; filled < n;) {
      const Piece& p = pieces[piece];
      const int64_t take = std::min(p.length - piece_done, n - filled);
      if (!device.ReadAt(static_cast<uint64_t>(p.lcn + piece_done) * cluster,
                         buffer + static_cast<size_t>(filled) * cluster,
                         static_cast<size_t>(take) * cluster)) {
        std::free(fresh);
        return ERROR_READ_FAULT;
      }
      filled += take;
      piece_done += take;
      if (piece_done == p.length) {
        ++piece;
        piece_done = 0;
      }
    }
    if (!device.WriteDirect(static_cast<uint64_t>(lcn + done) * cluster, buffer,
                            static_cast<size_t>(n) * cluster)) {
      std::free(fresh);
      return device.last_error() != ERROR_SUCCESS ? device.last_error() : ERROR_WRITE_FAULT;
    }
  }
  std::free(na->rl);
  na->rl = fresh;
  na->unused_runs = 0;  // the new list has no spare elements at its end
  // A stream spread over extension records keeps its extents where they
  // are when it can (extent_rewrite.h): the list and the other records stay
  // as they are.
  if (!RewriteExtentsInPlace(na, vcn, count)) {
    NAttrSetRunlistDirty(na);
    // Sizes stay as they are, so the copies of them in the folder entries
    // need no rewrite (which would open the parent folder a second time).
    ntfs_inode* base = na->ni->nr_extents == -1 ? na->ni->base_ni : na->ni;
    const bool names_dirty = NInoFileNameDirty(base);
    if (ntfs_attr_update_mapping_pairs(na, 0) != 0) return ERROR_DISK_FULL;
    if (!names_dirty) NInoFileNameClearDirty(base);
  }
  for (const Piece& p : pieces) {
    if (ntfs_bitmap_clear_run(vol->lcnbmp_na, p.lcn, p.length) != 0) return ERROR_WRITE_FAULT;
  }
  DWORD error = ERROR_SUCCESS;
  if (!(grouped ? scope->CommitGrouped(&error) : scope->Commit(&error))) return error;
  // The stream changed through na alone, which holds its new run list: the
  // next look at its runs (the caller's, most often) needs no fresh open.
  if (auto* stream = dynamic_cast<AttributeImpl*>(&attribute)) stream->KeepAfterOwnChange();
  CountMovedClusters(static_cast<uint64_t>(count));
  KeepCommittedPieces();
  return ERROR_SUCCESS;
}

DWORD CommitPendingMoves(Volume& volume_base) {
  auto* volume = dynamic_cast<VolumeImpl*>(&volume_base);
  if (volume == nullptr) return ERROR_INVALID_HANDLE;
  DWORD error = ERROR_SUCCESS;
  return volume->CommitGroup(&error) ? ERROR_SUCCESS : error;
}

}  // namespace quarn::ntfs
