#include "ntfs/attribute_parts.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "win/errors.h"

namespace quarn::ntfs {

namespace {

// A part of an attribute: its byte range [offset, offset + size) from the
// attribute's start.
struct Part {
  uint64_t offset;
  uint64_t size;
};

// True when the parts share a byte; an empty part shares none.
bool Overlap(Part a, Part b) {
  return a.size != 0 && b.size != 0 && a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

// True when the attribute at `attr` of the record lies inside the record's
// bytes in use, each of its parts that has bytes inside the attribute, and
// no two of them on each other.
bool PartsApart(const MFT_RECORD* record, const ATTR_RECORD* attr) {
  const auto at = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(attr) -
                                        reinterpret_cast<const uint8_t*>(record));
  const uint64_t length = le32_to_cpu(attr->length);
  if (at + length > le32_to_cpu(record->bytes_in_use)) return false;
  const Part name{le16_to_cpu(attr->name_offset), 2 * uint64_t{attr->name_length}};
  Part header{0, offsetof(ATTR_RECORD, resident_end)};
  Part content{0, 0};
  if (attr->non_resident) {
    // A compressed or sparse attribute's header holds its compressed size too.
    const bool packed = (attr->flags & (ATTR_COMPRESSION_MASK | ATTR_IS_SPARSE)) != 0;
    header.size = packed ? offsetof(ATTR_RECORD, compressed_end) : offsetof(ATTR_RECORD, non_resident_end);
    content.offset = le16_to_cpu(attr->mapping_pairs_offset);
    if (content.offset > length) return false;
    content.size = length - content.offset;
  } else {
    content = Part{le16_to_cpu(attr->value_offset), le32_to_cpu(attr->value_length)};
  }
  for (const Part& part : {header, name, content}) {
    if (part.size != 0 && part.offset + part.size > length) return false;
  }
  return !Overlap(header, name) && !Overlap(header, content) && !Overlap(name, content);
}

}  // namespace

DWORD CheckAttributeParts(ntfs_attr* na) {
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(na->ni, nullptr);
  if (ctx == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
  DWORD answer = ERROR_SUCCESS;
  bool found = false;
  while (answer == ERROR_SUCCESS &&
         ntfs_attr_lookup(na->type, na->name, na->name_len, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
    found = true;
    if (!PartsApart(ctx->mrec, ctx->attr)) answer = ERROR_FILE_CORRUPT;
  }
  if (answer == ERROR_SUCCESS && errno != ENOENT) {
    answer = errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_READ_FAULT;
  } else if (answer == ERROR_SUCCESS && !found) {
    answer = ERROR_FILE_CORRUPT;  // the stream opened has no header of its own
  }
  ntfs_attr_put_search_ctx(ctx);
  return answer;
}

}  // namespace quarn::ntfs
