// Names of the kernel objects that several programs of the suite open.
#pragma once

#include <windows.h>

// The service's status record (a file mapping of AutoDefragStatus) and the
// mutex that guards every access to it.
inline constexpr const WCHAR kStatusMappingName[] = u"Global\\QuarnApplicationSpecificSharedMem";
inline constexpr const WCHAR kStatusMutexName[] = u"Global\\QuarnDefragADMutex";
