// Names of volumes: the GUID of an NTFS volume, "\\?\Volume{GUID}\".
#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, derived from the
// volume's serial number and the drive letter it is mapped to, so that it
// stays the same for the volume across mounts and processes, and two drives
// of one machine whose volumes share a serial (a cloned image) still have
// GUIDs of their own: a GUID path never leads to the other drive.
std::u16string VolumeGuid(uint64_t serial_number, char letter);

}  // namespace quarn
