#include "ntfs_attributes.h"

#include <cstdint>
#include <cstring>

#include "engine_strings.h"
#include "job_heap.h"
#include "ntfs_layout.h"
#include "attribute_data.h"
#include "attribute_list.h"
#include "run_list.h"
#include "run_list_cursor.h"

using ntfs_layout::ByteSpan;
namespace attribute = ntfs_layout::attribute;
namespace resident = ntfs_layout::resident;
namespace nonresident = ntfs_layout::nonresident;
namespace file_name = ntfs_layout::file_name;

namespace {

// NTFS keeps an attribute list far below this; a damaged header claiming
// more must not make the scan allocate and zero up to 2 GiB for it.
constexpr ULONGLONG kMaxAttributeListBytes = 16ULL << 20;

// True when one of the first length units of text is zero. Four units are
// tested at a time: a sound volume's names hold none, and every name is
// tested.
bool HoldsZeroUnit(const WCHAR* text, SIZE_T length) {
  constexpr uint64_t kLow = 0x0001000100010001ULL;
  constexpr uint64_t kHigh = 0x8000800080008000ULL;
  SIZE_T i = 0;
  for (; i + 4 <= length; i += 4) {
    uint64_t units = 0;
    std::memcpy(&units, text + i, sizeof units);
    if (((units - kLow) & ~units & kHigh) != 0) return true;
  }
  for (; i < length; ++i) {
    if (text[i] == 0) return true;
  }
  return false;
}

// The value of a resident $FILE_NAME. The name is kept in its slot only
// while the slot is empty, and its parent goes with it.
void TakeFileName(RecordParseState* state, ByteSpan value) {
  ULONGLONG parent = 0;
  BYTE length = 0;
  BYTE nameSpace = 0;
  if (!value.RecordNumber(file_name::kParent, &parent) ||
      !value.U8(file_name::kNameLength, &length) || !value.U8(file_name::kNamespace, &nameSpace) ||
      !value.Has(file_name::kName, 2 * SIZE_T{length})) {
    NoteRecordFault(state, MftRecordFault::kBadFileName, ntfs_layout::kFileName);
    return;
  }
  if (length == 0) return;
  const bool dos = nameSpace == file_name::kNamespaceDos;
  WCHAR** slot = dos ? &state->shortName : &state->longName;
  if (*slot != nullptr) return;
  WCHAR* text = dos ? state->shortNameText : state->longNameText;
  std::memcpy(text, value.data + file_name::kName, length * sizeof(WCHAR));
  text[length] = 0;
  *slot = text;
  // A damaged name may hold a zero unit: the name ends there, as everything
  // that reads it as text sees it.
  const SIZE_T units = HoldsZeroUnit(text, length) ? TextLength(text) : length;
  if (dos) {
    state->shortParent = parent;
    state->shortNameLength = units;
  } else {
    state->longParent = parent;
    state->longNameLength = units;
  }
}

// A part of an attribute: its byte range [offset, offset + size).
struct AttributePart {
  SIZE_T offset;
  SIZE_T size;
};

// True when two parts share a byte; an empty part shares none.
bool Overlaps(AttributePart a, AttributePart b) {
  return a.size != 0 && b.size != 0 && a.offset < b.offset + b.size && b.offset < a.offset + a.size;
}

// The header, the name and the content (a resident value, or the run list
// to the attribute's end) each have bytes of their own: a move writes the
// header's sizes and the run list back in place, and would write over a name
// or value that lay on them. Answers true when no two of them share a byte.
bool PartsApart(AttributePart header, AttributePart name, AttributePart content) {
  return !Overlaps(header, name) && !Overlaps(header, content) && !Overlaps(name, content);
}

bool Matches(const AttributeFilter* filter, DWORD type, ByteSpan name, bool nonResident,
             ULONGLONG lowestVcn) {
  if (filter == nullptr) return true;
  if (filter->type != type || SIZE_T{filter->nameLength} * 2 != name.size) return false;
  if (name.size != 0 && std::memcmp(filter->name, name.data, name.size) != 0) return false;
  return !nonResident || filter->lowestVcn == lowestVcn;
}

// One attribute; what is broken in it is noted in state.
void ParseOneAttribute(RecordParseState* state, ByteSpan attr, ULONGLONG depth,
                        const AttributeFilter* filter, DefragJob* job) {
  DWORD type = 0;
  BYTE nonResident = 0;
  BYTE nameLength = 0;
  WORD nameOffset = 0;
  WORD flags = 0;
  attr.U32(attribute::kType, &type);
  attr.U8(attribute::kNonResident, &nonResident);
  attr.U8(attribute::kNameLength, &nameLength);
  attr.U16(attribute::kNameOffset, &nameOffset);
  attr.U16(attribute::kFlags, &flags);
  ByteSpan name{nullptr, 0};
  if (nameLength != 0) {
    name = attr.Sub(nameOffset, 2 * SIZE_T{nameLength});
    if (name.data == nullptr) {
      NoteRecordFault(state, MftRecordFault::kNameOutside, type);
      return;
    }
  }

  if (nonResident == 0) {
    DWORD valueLength = 0;
    WORD valueOffset = 0;
    if (!attr.U32(resident::kValueLength, &valueLength) ||
        !attr.U16(resident::kValueOffset, &valueOffset) || !attr.Has(valueOffset, valueLength)) {
      NoteRecordFault(state, MftRecordFault::kValueOutside, type);
      return;
    }
    if (!PartsApart({0, resident::kHeaderSize}, {nameOffset, name.size}, {valueOffset, valueLength})) {
      NoteRecordFault(state, MftRecordFault::kPartsOverlap, type);
      return;
    }
    if (!Matches(filter, type, name, false, 0)) return;
    ByteSpan value = attr.Sub(valueOffset, valueLength);
    if (type == ntfs_layout::kFileName) {
      TakeFileName(state, value);
      return;
    }
    // The file's size is that of its unnamed data; a named stream's value
    // is not the file's size.
    if (type == ntfs_layout::kData && nameLength == 0) state->dataSize = valueLength;
    if (type == ntfs_layout::kAttributeList && filter == nullptr && depth == 0) {
      ParseAttributeList(state, value.data, value.size, depth, job);
    }
    return;
  }

  ULONGLONG lowestVcn = 0;
  ULONGLONG dataSize = 0;
  WORD runListOffset = 0;
  if (!attr.U64(nonresident::kLowestVcn, &lowestVcn) ||
      !attr.U16(nonresident::kRunListOffset, &runListOffset) ||
      !attr.U64(nonresident::kDataSize, &dataSize) ||
      runListOffset < nonresident::kHeaderSize || runListOffset >= attr.size) {
    NoteRecordFault(state, MftRecordFault::kBadNonResidentHeader, type);
    return;
  }
  // A compressed or sparse attribute's header holds its compressed size too.
  const SIZE_T headerSize = (flags & (attribute::kFlagCompressed | attribute::kFlagSparse)) != 0
                                ? nonresident::kPackedHeaderSize
                                : nonresident::kHeaderSize;
  if (!PartsApart({0, headerSize}, {nameOffset, name.size},
                  {runListOffset, attr.size - runListOffset})) {
    NoteRecordFault(state, MftRecordFault::kPartsOverlap, type);
    return;
  }
  if (!Matches(filter, type, name, true, lowestVcn)) return;
  const BYTE* runList = attr.data + runListOffset;
  const ULONGLONG runListLength = attr.size - runListOffset;
  if (type == ntfs_layout::kData &&
      (flags & (attribute::kFlagCompressed | attribute::kFlagSparse)) != 0) {
    state->compressedOrSparse = 1;
  }
  if (type == ntfs_layout::kAttributeList) {
    if (filter != nullptr || depth != 0) return;
    if (dataSize > kMaxAttributeListBytes) {
      NoteRecordFault(state, MftRecordFault::kAttributeListTooLarge, type);
      return;
    }
    MftRecordFault why = MftRecordFault::kNone;
    BYTE* list = ReadAttributeData(runList, runListLength, 0, dataSize, job, &why);
    if (list == nullptr) {
      NoteRecordFault(state, why, type);  // the file's attributes cannot all be found
      return;
    }
    ParseAttributeList(state, list, dataSize, depth, job);
    JobHeapFree(list);
    return;
  }
  // The stream's name only for the decode, which keeps its own copy.
  WCHAR streamText[kMaxFileNameUnits + 1];
  const WCHAR* streamName = nullptr;
  if (nameLength != 0) {
    std::memcpy(streamText, name.data, nameLength * sizeof(WCHAR));
    streamText[nameLength] = 0;
    streamName = streamText;
  }
  DecodeRunList(state, streamName, type, runList, runListLength, lowestVcn, dataSize);
}

// The $ATTRIBUTE_LIST among the attributes of all, met before any damage
// (which the full walk reports); {nullptr, 0} when there is none.
ByteSpan FindListAttribute(ByteSpan all) {
  for (SIZE_T offset = 0;;) {
    DWORD type = 0;
    DWORD attrLength = 0;
    if (!all.U32(offset, &type) || type == attribute::kEndOfAttributes) break;
    if (!all.U32(offset + 4, &attrLength) || attrLength < attribute::kCommonSize ||
        !all.Has(offset, attrLength)) {
      break;
    }
    if (type == ntfs_layout::kAttributeList) return all.Sub(offset, attrLength);
    offset += attrLength;
  }
  return ByteSpan{nullptr, 0};
}

}  // namespace

bool FindAttributeList(const BYTE* bytes, ULONGLONG length, ULONGLONG clusterBytes,
                       ListDataStart* start) {
  *start = ListDataStart{};
  if (bytes == nullptr) return false;
  const ByteSpan list = FindListAttribute(ByteSpan{bytes, static_cast<SIZE_T>(length)});
  if (list.data == nullptr) return false;
  BYTE nonResident = 0;
  WORD runListOffset = 0;
  if (list.U8(attribute::kNonResident, &nonResident) && nonResident != 0 &&
      list.U16(nonresident::kRunListOffset, &runListOffset) && runListOffset < list.size) {
    ULONGLONG dataBytes = 0;  // a header too short for the size: no bytes to tell
    list.U64(nonresident::kDataSize, &dataBytes);
    RunListCursor cursor(list.data + runListOffset, list.size - runListOffset, 0);
    DecodedRun run{};
    while (cursor.Next(&run) == RunStep::kRun) {
      if (run.lcn != kVirtualLcn) {
        start->firstLcn = run.lcn;
        // Counted so that no product passes the data size: a damaged
        // header's VCNs and lengths may be as large as the cursor lets them.
        const ULONGLONG before = run.vcn <= dataBytes / clusterBytes ? run.vcn * clusterBytes : dataBytes;
        const ULONGLONG rest = dataBytes - before;
        start->firstRunBytes = run.length <= rest / clusterBytes ? run.length * clusterBytes : rest;
        break;
      }
    }
  }
  return true;
}

bool RecordAttributeArea(const BYTE* record, ULONGLONG size, const BYTE** area,
                         ULONGLONG* length) {
  ByteSpan span{record, static_cast<SIZE_T>(size)};
  WORD first = 0;
  DWORD inUse = 0;
  if (!span.U16(ntfs_layout::record::kFirstAttribute, &first) ||
      !span.U32(ntfs_layout::record::kBytesInUse, &inUse)) {
    return false;
  }
  if (first < ntfs_layout::record::kHeaderSize || inUse > size || first >= inUse) return false;
  *area = record + first;
  *length = inUse - first;
  return true;
}

void ParseAttributesMatching(RecordParseState* state, const BYTE* bytes, ULONGLONG length,
                             ULONGLONG depth, const AttributeFilter* filter, DefragJob* job) {
  if (state == nullptr || bytes == nullptr) return;
  ByteSpan all{bytes, static_cast<SIZE_T>(length)};
  // With an attribute list, the list alone says which attributes make up the
  // file and in which order their pieces come.
  if (filter == nullptr && depth == 0) {
    const ByteSpan list = FindListAttribute(all);
    if (list.data != nullptr) {
      ParseOneAttribute(state, list, depth, nullptr, job);
      return;
    }
  }
  for (SIZE_T offset = 0; state->damaged == 0;) {
    DWORD type = 0;
    DWORD attrLength = 0;
    if (!all.U32(offset, &type)) {
      NoteRecordFault(state, MftRecordFault::kNoEndMarker, 0);
      break;
    }
    if (type == attribute::kEndOfAttributes) break;
    if (!all.U32(offset + 4, &attrLength) || attrLength < attribute::kCommonSize ||
        !all.Has(offset, attrLength)) {
      NoteRecordFault(state, MftRecordFault::kBadAttributeLength, type);
      break;
    }
    ParseOneAttribute(state, all.Sub(offset, attrLength), depth, filter, job);
    offset += attrLength;
  }
}

void ParseAttributes(RecordParseState* state, const BYTE* bytes, ULONGLONG length,
                     ULONGLONG depth, DefragJob* job) {
  ParseAttributesMatching(state, bytes, length, depth, nullptr, job);
}
