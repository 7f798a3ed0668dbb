// A move's new run list written back into the extents that hold the moved
// range, each extent keeping the VCN range it covers.
//
// The library's own rewrite packs the run list into the extents from the
// first one on: a move that merges or splits runs shifts where every later
// extent starts, so it rewrites every extension record of the stream and the
// attribute list that names them, and frees or adds records. Those blocks
// reach the volume one write after another, and a driver that knows nothing
// of the journal, finding the volume between two of them, would read a list
// and extents that disagree (entries past the list's end, records named but
// no longer in use, ranges covered twice). Kept in their ranges, the extents
// need no change of the list and no record freed or added; each record
// rewritten is whole by itself, whichever of them reach the volume first:
// its runs name either the old clusters or the new ones, both holding the
// data and both in use until the change is durable.
//
// A move whose runs outgrow the record of an extent they fall in still
// needs the library's packing, which adds records and rewrites the list:
// such a change is whole on the volume only once all of it is there (the
// journal's replay completes one that was cut short).
#pragma once

#include <cstdint>

#include "quarn/ntfs3g.h"

namespace quarn::ntfs {

// Writes na->rl (the whole run list after the move) into every extent of
// na's attribute whose VCN range meets [vcn, vcn + count), each for its own
// range, and marks their records dirty. Only for a stream whose file has an
// attribute list (a stream in one record is the library's to rewrite).
// Answers true when done; false, with nothing changed, when the file has no
// attribute list, when the new mapping pairs of such an extent would not fit
// in its record (the library must then spread them over the records), or
// when the extents cannot be looked up. Call under the volume's Lock().
bool RewriteExtentsInPlace(ntfs_attr* na, int64_t vcn, int64_t count);

}  // namespace quarn::ntfs
