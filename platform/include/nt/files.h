// Files, directories, volumes and keyboards of the native interface.
//
// The calls work on the same files, volumes and control codes as the Win32
// calls (win/files.h, win/ioctl.h): one implementation answers both, with
// NTSTATUS codes here. File requests complete before the call returns, also
// on handles opened without a synchronous-I/O option; keyboard reads stay
// pending (STATUS_PENDING) until a key comes, and then signal the event, or
// the handle when no event was given.
#pragma once

#include "nt/objects.h"
#include "win/types.h"

// Dispositions.
#define FILE_SUPERSEDE 0x00000000u
#define FILE_OPEN 0x00000001u
#define FILE_CREATE 0x00000002u
#define FILE_OPEN_IF 0x00000003u
#define FILE_OVERWRITE 0x00000004u
#define FILE_OVERWRITE_IF 0x00000005u

// Create options.
#define FILE_DIRECTORY_FILE 0x00000001u
#define FILE_WRITE_THROUGH 0x00000002u
#define FILE_SEQUENTIAL_ONLY 0x00000004u
#define FILE_NO_INTERMEDIATE_BUFFERING 0x00000008u
#define FILE_SYNCHRONOUS_IO_ALERT 0x00000010u
#define FILE_SYNCHRONOUS_IO_NONALERT 0x00000020u
#define FILE_NON_DIRECTORY_FILE 0x00000040u
#define FILE_RANDOM_ACCESS 0x00000800u
#define FILE_DELETE_ON_CLOSE 0x00001000u
#define FILE_OPEN_FOR_BACKUP_INTENT 0x00004000u

// What NtCreateFile reports in IoStatusBlock->Information.
#define FILE_SUPERSEDED 0x00000000u
#define FILE_OPENED 0x00000001u
#define FILE_CREATED 0x00000002u
#define FILE_OVERWRITTEN 0x00000003u
#define FILE_EXISTS 0x00000004u
#define FILE_DOES_NOT_EXIST 0x00000005u

typedef enum _FILE_INFORMATION_CLASS {
  FileBothDirectoryInformation = 3,
  FileBasicInformation = 4,
  FileStandardInformation = 5,
  FilePositionInformation = 14,
  FileAttributeTagInformation = 35,
} FILE_INFORMATION_CLASS;

typedef enum _FSINFOCLASS {
  FileFsSizeInformation = 3,
  FileFsFullSizeInformation = 7,
} FS_INFORMATION_CLASS;

typedef struct _FILE_BASIC_INFORMATION {
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  ULONG FileAttributes;
} FILE_BASIC_INFORMATION, *PFILE_BASIC_INFORMATION;

typedef struct _FILE_STANDARD_INFORMATION {
  LARGE_INTEGER AllocationSize;
  LARGE_INTEGER EndOfFile;
  ULONG NumberOfLinks;
  BOOLEAN DeletePending;
  BOOLEAN Directory;
} FILE_STANDARD_INFORMATION, *PFILE_STANDARD_INFORMATION;

typedef struct _FILE_POSITION_INFORMATION {
  LARGE_INTEGER CurrentByteOffset;
} FILE_POSITION_INFORMATION, *PFILE_POSITION_INFORMATION;

typedef struct _FILE_ATTRIBUTE_TAG_INFORMATION {
  ULONG FileAttributes;
  ULONG ReparseTag;
} FILE_ATTRIBUTE_TAG_INFORMATION, *PFILE_ATTRIBUTE_TAG_INFORMATION;

typedef struct _FILE_BOTH_DIR_INFORMATION {
  ULONG NextEntryOffset;
  ULONG FileIndex;
  LARGE_INTEGER CreationTime;
  LARGE_INTEGER LastAccessTime;
  LARGE_INTEGER LastWriteTime;
  LARGE_INTEGER ChangeTime;
  LARGE_INTEGER EndOfFile;
  LARGE_INTEGER AllocationSize;
  ULONG FileAttributes;
  ULONG FileNameLength;  // bytes
  ULONG EaSize;
  CHAR ShortNameLength;
  WCHAR ShortName[12];
  WCHAR FileName[1];
} FILE_BOTH_DIR_INFORMATION, *PFILE_BOTH_DIR_INFORMATION;

typedef struct _FILE_FS_SIZE_INFORMATION {
  LARGE_INTEGER TotalAllocationUnits;
  LARGE_INTEGER AvailableAllocationUnits;
  ULONG SectorsPerAllocationUnit;
  ULONG BytesPerSector;
} FILE_FS_SIZE_INFORMATION, *PFILE_FS_SIZE_INFORMATION;

typedef struct _FILE_FS_FULL_SIZE_INFORMATION {
  LARGE_INTEGER TotalAllocationUnits;
  LARGE_INTEGER CallerAvailableAllocationUnits;
  LARGE_INTEGER ActualAvailableAllocationUnits;
  ULONG SectorsPerAllocationUnit;
  ULONG BytesPerSector;
} FILE_FS_FULL_SIZE_INFORMATION, *PFILE_FS_FULL_SIZE_INFORMATION;

// One key event of a keyboard class device (make code 1 is Esc).
typedef struct _KEYBOARD_INPUT_DATA {
  USHORT UnitId;
  USHORT MakeCode;
  USHORT Flags;  // KEY_MAKE 0, KEY_BREAK 1
  USHORT Reserved;
  ULONG ExtraInformation;
} KEYBOARD_INPUT_DATA, *PKEYBOARD_INPUT_DATA;

#define KEY_MAKE 0
#define KEY_BREAK 1

// Opens or creates a file, folder, stream or volume (\??\ names), or opens
// a keyboard (\Device\KeyboardClassN, FILE_OPEN only). FILE_DIRECTORY_FILE on
// a file answers STATUS_NOT_A_DIRECTORY, FILE_NON_DIRECTORY_FILE on a folder
// STATUS_FILE_IS_A_DIRECTORY; FILE_DELETE_ON_CLOSE is refused
// (STATUS_NOT_SUPPORTED). IoStatusBlock->Information tells FILE_OPENED,
// FILE_CREATED, FILE_OVERWRITTEN or FILE_SUPERSEDED. A missing keyboard
// answers STATUS_OBJECT_NAME_NOT_FOUND.
NTSTATUS NtCreateFile(PHANDLE FileHandle, ACCESS_MASK DesiredAccess,
                      POBJECT_ATTRIBUTES ObjectAttributes, PIO_STATUS_BLOCK IoStatusBlock,
                      PLARGE_INTEGER AllocationSize, ULONG FileAttributes, ULONG ShareAccess,
                      ULONG CreateDisposition, ULONG CreateOptions, PVOID EaBuffer,
                      ULONG EaLength);

// Reads Length bytes at ByteOffset (null: the handle's position). A read at
// or past the end answers STATUS_END_OF_FILE. On a keyboard: one or more
// KEYBOARD_INPUT_DATA records, STATUS_PENDING until a key comes; Event (or
// the handle) is signalled when the status block is final. ApcRoutine is
// not supported (STATUS_NOT_SUPPORTED).
NTSTATUS NtReadFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine, PVOID ApcContext,
                    PIO_STATUS_BLOCK IoStatusBlock, PVOID Buffer, ULONG Length,
                    PLARGE_INTEGER ByteOffset, PULONG Key);

// Deletes the file or stream the name gives (the refusals of DeleteFileW).
NTSTATUS NtDeleteFile(POBJECT_ATTRIBUTES ObjectAttributes);
// The attributes and times of the file the name gives.
NTSTATUS NtQueryAttributesFile(POBJECT_ATTRIBUTES ObjectAttributes,
                               PFILE_BASIC_INFORMATION FileInformation);
// FileBasicInformation, FileStandardInformation, FilePositionInformation or
// FileAttributeTagInformation of an open file; STATUS_INFO_LENGTH_MISMATCH
// when Length is smaller than the record, STATUS_INVALID_PARAMETER for
// another class.
NTSTATUS NtQueryInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock,
                                PVOID FileInformation, ULONG Length,
                                FILE_INFORMATION_CLASS FileInformationClass);
// The entries of an open folder as FileBothDirectoryInformation, one (ReturnSingleEntry) or as many as fit;
// FileName may filter them with wildcards (taken on the first call only, as
// on Windows). STATUS_NO_MORE_FILES after the last; STATUS_BUFFER_OVERFLOW
// when not even one entry fits. The listing is taken at the first call (and
// again with RestartScan). Only synchronous calls (no Event, no ApcRoutine).
NTSTATUS NtQueryDirectoryFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine,
                              PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock,
                              PVOID FileInformation, ULONG Length,
                              FILE_INFORMATION_CLASS FileInformationClass,
                              BOOLEAN ReturnSingleEntry, PUNICODE_STRING FileName,
                              BOOLEAN RestartScan);
// FileFsSizeInformation or FileFsFullSizeInformation of the volume a handle
// lies on (NTFS drives only: STATUS_INVALID_DEVICE_REQUEST elsewhere).
NTSTATUS NtQueryVolumeInformationFile(HANDLE FileHandle, PIO_STATUS_BLOCK IoStatusBlock,
                                      PVOID FsInformation, ULONG Length,
                                      FS_INFORMATION_CLASS FsInformationClass);
// The control codes of DeviceIoControl (FSCTL_GET_VOLUME_BITMAP,
// FSCTL_GET_RETRIEVAL_POINTERS, FSCTL_MOVE_FILE, FSCTL_GET_NTFS_VOLUME_DATA,
// ...), answered by the same code; ERROR_MORE_DATA comes back as
// STATUS_BUFFER_OVERFLOW with the partial answer, and Information holds the
// bytes answered.
NTSTATUS NtFsControlFile(HANDLE FileHandle, HANDLE Event, PIO_APC_ROUTINE ApcRoutine,
                         PVOID ApcContext, PIO_STATUS_BLOCK IoStatusBlock, ULONG FsControlCode,
                         PVOID InputBuffer, ULONG InputBufferLength, PVOID OutputBuffer,
                         ULONG OutputBufferLength);
