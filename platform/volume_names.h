// Names of volumes: the GUID of an NTFS volume, "\\?\Volume{GUID}\".
#pragma once

#include <cstdint>
#include <string>

namespace quarn {

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" in lower case, derived from the
// volume's serial number alone, so that it stays the same for the volume
// across mounts, processes and machines.
std::u16string VolumeGuid(uint64_t serial_number);

}  // namespace quarn
