// The libntfs-3g headers, made usable from C++: they are not self-contained
// and define min/max macros that break the standard library.
//
// They also declare names of their own that Windows headers define: the
// BOOL enum (left out when _WINDEF_H is defined, so the library's BOOL is
// our int BOOL, of the same values) and the ACCESS_MASK enum with the
// access-right names (DELETE, GENERIC_READ, FILE_READ_DATA, ...). The enum
// is renamed and the rights' macros of win/files.h are set aside while the
// headers are read, so that this header and the Win32 headers may be
// included in either order.
#pragma once

#include <stdarg.h>
#include <time.h>

#include "win/types.h"


#pragma push_macro("FILE_READ_DATA")
#pragma push_macro("FILE_LIST_DIRECTORY")
#pragma push_macro("FILE_WRITE_DATA")
#pragma push_macro("FILE_ADD_FILE")
#pragma push_macro("FILE_APPEND_DATA")
#pragma push_macro("FILE_ADD_SUBDIRECTORY")
#pragma push_macro("FILE_READ_EA")
#pragma push_macro("FILE_WRITE_EA")
#pragma push_macro("FILE_EXECUTE")
#pragma push_macro("FILE_TRAVERSE")
#pragma push_macro("FILE_DELETE_CHILD")
#pragma push_macro("FILE_READ_ATTRIBUTES")
#pragma push_macro("FILE_WRITE_ATTRIBUTES")
#pragma push_macro("DELETE")
#pragma push_macro("READ_CONTROL")
#pragma push_macro("WRITE_DAC")
#pragma push_macro("WRITE_OWNER")
#pragma push_macro("SYNCHRONIZE")
#pragma push_macro("STANDARD_RIGHTS_READ")
#pragma push_macro("STANDARD_RIGHTS_WRITE")
#pragma push_macro("STANDARD_RIGHTS_EXECUTE")
#pragma push_macro("STANDARD_RIGHTS_REQUIRED")
#pragma push_macro("STANDARD_RIGHTS_ALL")
#pragma push_macro("ACCESS_SYSTEM_SECURITY")
#pragma push_macro("MAXIMUM_ALLOWED")
#pragma push_macro("GENERIC_ALL")
#pragma push_macro("GENERIC_EXECUTE")
#pragma push_macro("GENERIC_WRITE")
#pragma push_macro("GENERIC_READ")
#undef FILE_READ_DATA
#undef FILE_LIST_DIRECTORY
#undef FILE_WRITE_DATA
#undef FILE_ADD_FILE
#undef FILE_APPEND_DATA
#undef FILE_ADD_SUBDIRECTORY
#undef FILE_READ_EA
#undef FILE_WRITE_EA
#undef FILE_EXECUTE
#undef FILE_TRAVERSE
#undef FILE_DELETE_CHILD
#undef FILE_READ_ATTRIBUTES
#undef FILE_WRITE_ATTRIBUTES
#undef DELETE
#undef READ_CONTROL
#undef WRITE_DAC
#undef WRITE_OWNER
#undef SYNCHRONIZE
#undef STANDARD_RIGHTS_READ
#undef STANDARD_RIGHTS_WRITE
#undef STANDARD_RIGHTS_EXECUTE
#undef STANDARD_RIGHTS_REQUIRED
#undef STANDARD_RIGHTS_ALL
#undef ACCESS_SYSTEM_SECURITY
#undef MAXIMUM_ALLOWED
#undef GENERIC_ALL
#undef GENERIC_EXECUTE
#undef GENERIC_WRITE
#undef GENERIC_READ
#ifndef _WINDEF_H
#define _WINDEF_H
#define QUARN_NTFS3G_DEFINED_WINDEF
#endif
#define ACCESS_MASK NTFS_ACCESS_MASK

extern "C" {
#include <ntfs-3g/types.h>
#include <ntfs-3g/attrib.h>
#include <ntfs-3g/bitmap.h>
#include <ntfs-3g/bootsect.h>
#include <ntfs-3g/device.h>
#include <ntfs-3g/dir.h>
#include <ntfs-3g/index.h>
#include <ntfs-3g/inode.h>
#include <ntfs-3g/layout.h>
#include <ntfs-3g/lcnalloc.h>
#include <ntfs-3g/mft.h>
#include <ntfs-3g/runlist.h>
#include <ntfs-3g/unistr.h>
#include <ntfs-3g/volume.h>
}

#undef ACCESS_MASK
#ifdef QUARN_NTFS3G_DEFINED_WINDEF
#undef _WINDEF_H
#undef QUARN_NTFS3G_DEFINED_WINDEF
#endif
#pragma pop_macro("FILE_READ_DATA")
#pragma pop_macro("FILE_LIST_DIRECTORY")
#pragma pop_macro("FILE_WRITE_DATA")
#pragma pop_macro("FILE_ADD_FILE")
#pragma pop_macro("FILE_APPEND_DATA")
#pragma pop_macro("FILE_ADD_SUBDIRECTORY")
#pragma pop_macro("FILE_READ_EA")
#pragma pop_macro("FILE_WRITE_EA")
#pragma pop_macro("FILE_EXECUTE")
#pragma pop_macro("FILE_TRAVERSE")
#pragma pop_macro("FILE_DELETE_CHILD")
#pragma pop_macro("FILE_READ_ATTRIBUTES")
#pragma pop_macro("FILE_WRITE_ATTRIBUTES")
#pragma pop_macro("DELETE")
#pragma pop_macro("READ_CONTROL")
#pragma pop_macro("WRITE_DAC")
#pragma pop_macro("WRITE_OWNER")
#pragma pop_macro("SYNCHRONIZE")
#pragma pop_macro("STANDARD_RIGHTS_READ")
#pragma pop_macro("STANDARD_RIGHTS_WRITE")
#pragma pop_macro("STANDARD_RIGHTS_EXECUTE")
#pragma pop_macro("STANDARD_RIGHTS_REQUIRED")
#pragma pop_macro("STANDARD_RIGHTS_ALL")
#pragma pop_macro("ACCESS_SYSTEM_SECURITY")
#pragma pop_macro("MAXIMUM_ALLOWED")
#pragma pop_macro("GENERIC_ALL")
#pragma pop_macro("GENERIC_EXECUTE")
#pragma pop_macro("GENERIC_WRITE")
#pragma pop_macro("GENERIC_READ")

#undef min
#undef max
