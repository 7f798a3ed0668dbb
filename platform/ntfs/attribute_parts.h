// Whether a stream's attribute headers, as the MFT records hold them, keep
// their parts apart before a move writes them back.
//
// A move rewrites the header's sizes and the mapping pairs in place. A
// damaged header whose name (or resident value) lies on the mapping pairs
// or on the header itself would have those bytes rewritten with them: the
// stream's name would change. Such a stream is not moved.
#pragma once

#include "quarn/ntfs3g.h"
#include "win/types.h"

namespace quarn::ntfs {

// Looks at every record piece of na's attribute (each extent, in whichever
// record holds it). Answers ERROR_SUCCESS when each piece lies inside its
// record and its header, its name and its content (the resident value, or
// the mapping pairs up to the attribute's end) share no byte;
// ERROR_FILE_CORRUPT when one does not; ERROR_NOT_ENOUGH_MEMORY or
// ERROR_READ_FAULT when the pieces cannot be looked up. Call under the
// volume's Lock().
DWORD CheckAttributeParts(ntfs_attr* na);

}  // namespace quarn::ntfs
