// The keyboard class devices of the boot-time program
// (\Device\KeyboardClassN): each reads 12-byte KEYBOARD_INPUT_DATA records
// from the file or FIFO machine.ini names for it ([keyboards]), or from
// run/KeyboardClassN, which qmachine boot feeds from its terminal.
//
// Reads are asynchronous, as the keyboard class driver's are: a read is
// queued and answered STATUS_PENDING; a worker thread of the device fills
// the buffer and the I/O status block when a whole record has come and then
// signals the read's event and the device itself. A file that has no more
// records keeps its reads pending (the user pressed no further key); records
// added later, or written into the FIFO, complete them. Closing the device's
// last handle cancels what is still pending (STATUS_CANCELLED).
#pragma once

#include <memory>

#include "nt/objects.h"
#include "sync/waitable.h"
#include "win/types.h"

namespace quarn {

class KeyboardDevice;

// Opens keyboard `number` (0 to 9); nullptr with ERROR_FILE_NOT_FOUND when
// the machine has none of that number, or the error of opening its file.
std::shared_ptr<KernelObject> OpenKeyboardDevice(int number, DWORD* error);

// The keyboard behind a kernel object, or nullptr for another kind.
std::shared_ptr<KeyboardDevice> AsKeyboardDevice(const std::shared_ptr<KernelObject>& object);

// Queues a read of one record into buffer (length at least 12 bytes) and
// answers STATUS_PENDING, or an error status at once (STATUS_BUFFER_TOO_SMALL).
// event may be null (the device itself is then the only thing signalled).
NTSTATUS QueueKeyboardRead(const std::shared_ptr<KeyboardDevice>& device,
                           std::shared_ptr<Waitable> event, PIO_STATUS_BLOCK status, void* buffer,
                           ULONG length);

}  // namespace quarn
