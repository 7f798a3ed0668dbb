/*
 * Turns each MftRecordFault reason into a short English phrase for reports; kCount and any value
 * without a case fall through to one fallback text.
 */
#include "mft_record_fault.h"

// Answers a string literal, so the caller never frees it and it stays valid for the whole run;
// kNone reads as a record read whole, not as a fault.
const char* MftRecordFaultText(MftRecordFault reason) {
  switch (reason) {
    case MftRecordFault::kNone: return "read whole";
    case MftRecordFault::kNeverWritten: return "never written";
    case MftRecordFault::kNotInUse: return "not in use";
    case MftRecordFault::kBadRecordSize: return "bad record size";
    case MftRecordFault::kBadSignature: return "bad signature";
    case MftRecordFault::kBadUpdateSequence: return "bad update-sequence array";
    case MftRecordFault::kTornStride: return "torn stride";
    case MftRecordFault::kBadAttributeArea: return "attribute area outside the record";
    case MftRecordFault::kNoEndMarker: return "no end marker";
    case MftRecordFault::kBadAttributeLength: return "bad attribute length";
    case MftRecordFault::kNameOutside: return "attribute name outside the attribute";
    case MftRecordFault::kValueOutside: return "resident value outside the attribute";
    case MftRecordFault::kPartsOverlap: return "attribute parts overlap";
    case MftRecordFault::kBadFileName: return "file name cut short";
    case MftRecordFault::kBadNonResidentHeader: return "bad non-resident header";
    case MftRecordFault::kRunListDamaged: return "run list damaged";
    case MftRecordFault::kAttributeListTooLarge: return "attribute list too large";
    case MftRecordFault::kAttributeListRunListDamaged: return "attribute list's run list damaged";
    case MftRecordFault::kAttributeListUnreadable: return "attribute list unreadable";
    case MftRecordFault::kListEntryDamaged: return "attribute list entry damaged";
    case MftRecordFault::kExtensionUnreadable: return "extension record unreadable";
    case MftRecordFault::kExtensionDamaged: return "extension record damaged";
    case MftRecordFault::kExtensionOfAnotherFile: return "extension record of another file";
    case MftRecordFault::kPieceOutOfOrder: return "run-list piece out of order";
    case MftRecordFault::kOutOfMemory: return "out of memory";
    // kCount counts the reasons rather than being one, so it shares the fallback below.
    case MftRecordFault::kCount: break;
  }
  // Reached for kCount and for any value the switch lists no case for, so even such a value still
  // prints something.
  return "unknown reason";
}
