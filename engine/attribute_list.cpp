#include "attribute_list.h"

#include <cstring>

#include "ntfs_attributes.h"
#include "job_heap.h"
#include "mft_reader.h"
#include "ntfs_layout.h"
#include "ntfs_fixups.h"
#include "ntfs_geometry.h"
#include "volume_read.h"

using ntfs_layout::ByteSpan;
namespace list_entry = ntfs_layout::list_entry;

namespace {

// The extension record read last, kept while the list names it again.
struct ExtensionCache {
  ULONGLONG number = ~0ULL;
  BYTE* buffer = nullptr;
  const BYTE* area = nullptr;
  ULONGLONG areaLength = 0;
};

// Reads and checks extension record number for the base record base.
// kNone when it is in the cache; otherwise why it is not:
// kExtensionUnreadable (past the MFT, or the read failed), kOutOfMemory,
// kExtensionDamaged (torn, not in use, attribute area outside the record) or
// kExtensionOfAnotherFile.
MftRecordFault LoadExtension(ExtensionCache* cache, ULONGLONG number, ULONGLONG base,
                             DefragJob* job) {
  if (cache->number == number) return MftRecordFault::kNone;
  const NtfsGeometry* geometry = ActiveNtfsGeometry();
  const ULONGLONG size = geometry->recordSize;
  if (size == 0 || number >= geometry->recordCount) return MftRecordFault::kExtensionUnreadable;
  if (cache->buffer == nullptr) {
    cache->buffer = static_cast<BYTE*>(JobHeapAlloc(size));
    if (cache->buffer == nullptr) return MftRecordFault::kOutOfMemory;
  }
  cache->number = ~0ULL;
  if (ReadMftBytes(job, number * size, cache->buffer, size) == 0) {
    return MftRecordFault::kExtensionUnreadable;
  }
  if (ApplyFixups(cache->buffer, size, nullptr) != 1) return MftRecordFault::kExtensionDamaged;
  ULONGLONG owner = 0;
  ByteSpan{cache->buffer, static_cast<SIZE_T>(size)}.RecordNumber(ntfs_layout::record::kBaseRecord,
                                                                  &owner);
  if (owner != base) return MftRecordFault::kExtensionOfAnotherFile;
  if (!RecordAttributeArea(cache->buffer, size, &cache->area, &cache->areaLength)) {
    return MftRecordFault::kExtensionDamaged;
  }
  cache->number = number;
  return MftRecordFault::kNone;
}

}  // namespace

// Each entry names one attribute (one piece of a stream) and the record that
// holds it; taking them in list order gives every stream its pieces in VCN
// order and each piece once.
void ParseAttributeList(RecordParseState* state, const BYTE* list, ULONGLONG length,
                        ULONGLONG depth, DefragJob* job) {
  if (state == nullptr || depth != 0 || list == nullptr || length == 0) return;
  ByteSpan all{list, static_cast<SIZE_T>(length)};
  ExtensionCache cache;
  for (SIZE_T offset = 0; offset < all.size && state->damaged == 0;) {
    // The list is the base record's: its entries, and the attributes of the
    // base record they name, are found there.
    state->walkedRecord = state->mftNumber;
    DWORD type = 0;
    WORD entryLength = 0;
    if (!all.U32(offset + list_entry::kType, &type)) {
      NoteRecordFault(state, MftRecordFault::kListEntryDamaged, 0);
      break;
    }
    if (type == ntfs_layout::attribute::kEndOfAttributes) break;
    if (!all.U16(offset + list_entry::kLength, &entryLength) ||
        entryLength < list_entry::kMinimumSize || !all.Has(offset, entryLength)) {
      // A list read from disk is padded with zeros up to its sector end.
      if (type != 0 || entryLength != 0) {
        NoteRecordFault(state, MftRecordFault::kListEntryDamaged, type);
      }
      break;
    }
    ByteSpan entry = all.Sub(offset, entryLength);
    offset += entryLength;
    BYTE nameLength = 0;
    BYTE nameOffset = 0;
    AttributeFilter filter{type, nullptr, 0, 0};
    ULONGLONG number = 0;
    entry.U8(list_entry::kNameLength, &nameLength);
    entry.U8(list_entry::kNameOffset, &nameOffset);
    entry.U64(list_entry::kLowestVcn, &filter.lowestVcn);
    entry.RecordNumber(list_entry::kRecord, &number);
    if (nameLength != 0) {
      if (!entry.Has(nameOffset, 2 * SIZE_T{nameLength})) {
        NoteRecordFault(state, MftRecordFault::kListEntryDamaged, type);
        break;
      }
      filter.name = entry.data + nameOffset;
      filter.nameLength = nameLength;
    }
    if (type == ntfs_layout::kAttributeList) continue;  // the list itself
    if (number == state->mftNumber) {
      ParseAttributesMatching(state, state->baseAttributes, state->baseAttributesLength, depth + 1,
                              &filter, job);
      continue;
    }
    const MftRecordFault lost = LoadExtension(&cache, number, state->mftNumber, job);
    if (lost != MftRecordFault::kNone) {
      // What this record held of the file is lost, and the list is not
      // followed further; the base record's own attributes are still the
      // file's. Those the list already gave are not taken twice: a run-list
      // piece must continue its stream, and a name slot is filled once.
      NoteRecordLoss(state, lost, type, number);
      ParseAttributesMatching(state, state->baseAttributes, state->baseAttributesLength, depth + 1,
                              nullptr, job);
      break;
    }
    state->walkedRecord = number;
    ParseAttributesMatching(state, cache.area, cache.areaLength, depth + 1, &filter, job);
  }
  state->walkedRecord = state->mftNumber;
  JobHeapFree(cache.buffer);
}
