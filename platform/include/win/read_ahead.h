// A control code of this layer's own (a function number from the range
// Windows leaves to drivers): on a volume handle it starts reading byte
// ranges of the volume into the system's cache and answers at once, so that
// reads of those ranges soon after need not wait for the disk, and ranges far
// apart are read side by side rather than one seek after another.
#pragma once

#include "win/ioctl.h"

#define FSCTL_QUARN_READ_AHEAD CTL_CODE(FILE_DEVICE_FILE_SYSTEM, 0x800, METHOD_BUFFERED, FILE_ANY_ACCESS)

// One range of the request: the input of FSCTL_QUARN_READ_AHEAD is an array
// of these, in bytes of the volume. Nothing is answered in the output. The
// code fails with ERROR_INVALID_PARAMETER on a handle that is no volume's or
// an input that is not whole ranges, with ERROR_NOT_ENOUGH_MEMORY when the
// ranges cannot be held, and with ERROR_INVALID_FUNCTION where the file
// system has no such cache; a range past the volume's end counts up to its
// end.
typedef struct {
  ULONGLONG Offset;
  ULONGLONG Length;
} QUARN_READ_AHEAD_RANGE;

static_assert(sizeof(QUARN_READ_AHEAD_RANGE) == 16);
