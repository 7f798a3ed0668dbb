#include "ntfs/extent_rewrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <vector>

namespace quarn::ntfs {

namespace {

// The runs of rl over VCNs [lowest, highest], the first cut to start at
// lowest, closed by an end element at highest + 1: what one extent's
// mapping pairs are built from. Empty when rl does not cover the range.
std::vector<runlist_element> RunsOfExtent(const runlist_element* rl, int64_t lowest, int64_t highest) {
  std::vector<runlist_element> slice;
  const int64_t end = highest + 1;
  int64_t covered = 0;
  for (; rl->length != 0; ++rl) {
    const int64_t from = std::max<int64_t>(rl->vcn, lowest);
    const int64_t to = std::min<int64_t>(rl->vcn + rl->length, end);
    if (from >= to) continue;
    runlist_element piece{};
    piece.vcn = from;
    piece.lcn = rl->lcn >= 0 ? rl->lcn + (from - rl->vcn) : rl->lcn;
    piece.length = to - from;
    slice.push_back(piece);
    covered += piece.length;
  }
  if (covered != end - lowest) return {};
  runlist_element last{};
  last.vcn = end;
  last.lcn = LCN_ENOENT;
  last.length = 0;
  slice.push_back(last);
  return slice;
}

// The attribute length an extent takes with mapping pairs of `pairs` bytes.
uint32_t ExtentLength(const ATTR_RECORD* a, int pairs) {
  return static_cast<uint32_t>(le16_to_cpu(a->mapping_pairs_offset) + ((pairs + 7) & ~7));
}

// Calls visit(extent record, its runs) for each extent of na's attribute
// whose VCN range meets [first, end); stops at the first visit answering
// false. Answers false when a visit did, when an extent is resident or its
// runs are not in na->rl, or when the lookup fails for another reason than
// the end of the extents.
template <class Visit>
bool ForEachTouchedExtent(ntfs_attr* na, ntfs_attr_search_ctx* ctx, int64_t first, int64_t end,
                          Visit visit) {
  while (ntfs_attr_lookup(na->type, na->name, na->name_len, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
    ATTR_RECORD* a = ctx->attr;
    if (!a->non_resident) return false;
    const int64_t lowest = sle64_to_cpu(a->lowest_vcn);
    const int64_t highest = sle64_to_cpu(a->highest_vcn);
    if (highest < first || lowest >= end) continue;
    std::vector<runlist_element> runs = RunsOfExtent(na->rl, lowest, highest);
    if (runs.empty() || !visit(runs, lowest)) return false;
  }
  return errno == ENOENT;
}

}  // namespace

bool RewriteExtentsInPlace(ntfs_attr* na, int64_t vcn, int64_t count) {
  ntfs_inode* base = na->ni->nr_extents == -1 ? na->ni->base_ni : na->ni;
  if (!NInoAttrList(base) || na->rl == nullptr) return false;
  ntfs_volume* vol = na->ni->vol;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(base, nullptr);
  if (ctx == nullptr) return false;
  // Every extent is sized first, and what each record grows by is held
  // against its room: nothing changes unless all of them fit.
  std::map<MFT_RECORD*, int64_t> growth;
  bool fits = ForEachTouchedExtent(na, ctx, vcn, vcn + count, [&](const std::vector<runlist_element>& runs,
                                                                  int64_t lowest) {
    const int pairs = ntfs_get_size_for_mapping_pairs(vol, runs.data(), lowest, INT_MAX);
    if (pairs <= 0) return false;
    growth[ctx->mrec] += int64_t{ExtentLength(ctx->attr, pairs)} - le32_to_cpu(ctx->attr->length);
    return true;
  });
  for (const auto& [record, grows] : growth) {
    fits = fits && grows <= int64_t{le32_to_cpu(record->bytes_allocated)} - le32_to_cpu(record->bytes_in_use);
  }
  if (!fits || growth.empty()) {
    ntfs_attr_put_search_ctx(ctx);
    return false;
  }
  // A failure past the check (none is expected) leaves extents that the
  // library's rewrite, which the caller falls back to, writes afresh.
  ntfs_attr_reinit_search_ctx(ctx);
  const bool done = ForEachTouchedExtent(na, ctx, vcn, vcn + count, [&](const std::vector<runlist_element>& runs,
                                                                        int64_t lowest) {
    ATTR_RECORD* a = ctx->attr;
    const int pairs = ntfs_get_size_for_mapping_pairs(vol, runs.data(), lowest, INT_MAX);
    const uint32_t length = ExtentLength(a, pairs);
    if (pairs <= 0 || ntfs_attr_record_resize(ctx->mrec, a, length) != 0) return false;
    const runlist_element* stop = nullptr;
    const int offset = le16_to_cpu(a->mapping_pairs_offset);
    if (ntfs_mapping_pairs_build(vol, reinterpret_cast<u8*>(a) + offset, static_cast<int>(length) - offset,
                                 runs.data(), lowest, &stop) != 0) {
      return false;
    }
    ntfs_inode_mark_dirty(ctx->ntfs_ino);
    return true;
  });
  ntfs_attr_put_search_ctx(ctx);
  if (done) NAttrClearRunlistDirty(na);
  return done;
}

}  // namespace quarn::ntfs
