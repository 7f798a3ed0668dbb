// Why the MFT scan made no file of a record, or only part of one. Every exit
// of the fixups and of the record parse that leaves something out names one
// of these, so that the scan can count them per reason (DefragJob's
// mftRecordFaults) and a test can tell one kind of damage from another.
#pragma once

#include <windows.h>

enum class MftRecordFault : BYTE {
  kNone = 0,  // read whole, or an extension record (read through its base)

  // The record holds no file; neither is damage.
  kNeverWritten,  // its signature bytes are zero: a slot the MFT has not used yet
  kNotInUse,      // intact, with its in-use flag clear (a deleted file's record)

  // The record is left out: its header or fixups are broken.
  kBadRecordSize,      // not whole 512-byte strides, too short for its header, or no buffer
  kBadSignature,       // some other signature than "FILE" (a record marked "BAAD", noise)
  kBadUpdateSequence,  // the update-sequence array does not fit the record's strides
  kTornStride,         // a stride's check word differs: written without the others
  kBadAttributeArea,   // the first attribute or the bytes in use lie outside the record

  // The record is left out: an attribute of it (or of an extension record)
  // is broken.
  kNoEndMarker,           // the attributes run to the end of the bytes in use without one
  kBadAttributeLength,    // below an attribute header, or past the bytes in use
  kNameOutside,           // an attribute's name lies outside the attribute
  kValueOutside,          // a resident value lies outside its attribute
  kPartsOverlap,          // an attribute's name, value or run list lies on another of them or on its header
  kBadFileName,           // a $FILE_NAME value is shorter than its fields and name
  kBadNonResidentHeader,  // a non-resident header cut short, or its run list outside it
  kRunListDamaged,        // a run list that cannot be decoded (see RunListCursor)

  // The record is left out: its attribute list is broken.
  kAttributeListTooLarge,        // larger than any list NTFS makes, or than the run may read
  kAttributeListRunListDamaged,  // the run list of a non-resident list cannot be decoded
  kAttributeListUnreadable,      // a non-resident list's clusters could not be read
  kListEntryDamaged,             // an entry cut short, or its name outside the entry

  // The file is kept without what one record of it held; the rest is read.
  kExtensionUnreadable,     // the list names a record past the MFT, or its read failed
  kExtensionDamaged,        // the extension record is torn, not in use or its header broken
  kExtensionOfAnotherFile,  // the extension record names another base record
  kPieceOutOfOrder,         // a run-list piece that does not continue its stream, or a repeat

  // No memory for what the record needs: the record is left out, or, when
  // only an extension record's buffer or the folder entry for path
  // resolution could not be had, kept without it.
  kOutOfMemory,

  kCount
};

inline constexpr SIZE_T kMftRecordFaultCount = static_cast<SIZE_T>(MftRecordFault::kCount);

// A short text for the reason, for logs and test messages ("torn stride").
// "unknown reason" for a value outside the enumeration.
const char* MftRecordFaultText(MftRecordFault reason);
