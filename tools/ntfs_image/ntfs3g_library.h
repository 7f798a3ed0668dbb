// libntfs-3g for this library: the platform's C++-ready headers plus the
// security calls (file attribute flags) the builder needs.
#pragma once

#include "quarn/ntfs3g.h"

extern "C" {
#include <ntfs-3g/device_io.h>
#include <ntfs-3g/security.h>
}

#undef min
#undef max
