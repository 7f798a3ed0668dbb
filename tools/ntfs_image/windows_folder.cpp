#include "windows_folder.h"

#include <algorithm>

#include "ntfs_names.h"

namespace quarn::ntfs_image {
namespace {

const char* const kSystemFiles[] = {
    "ntdll.dll",  "kernel32.dll", "user32.dll",  "gdi32.dll",   "advapi32.dll", "shell32.dll",
    "ole32.dll",  "rpcrt4.dll",   "comctl32.dll", "msvcrt.dll", "shlwapi.dll",  "winlogon.exe",
    "csrss.exe",  "services.exe", "lsass.exe",   "svchost.exe", "smss.exe",     "userinit.exe",
};

struct Hive {
  const char* name;
  uint64_t bytes;
};

}  // namespace

std::string EncodeLayoutIni(const std::vector<std::string>& lines) {
  std::string bytes = "\xFF\xFE";
  for (const std::string& line : lines) {
    std::u16string text = Utf16FromUtf8(line) + u"\r\n";
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
  }
  return bytes;
}

bool BuildWindowsFolder(VolumeWriter& writer, const ImageShape& shape, std::string* error) {
  Prng& rng = writer.rng();
  const uint32_t cs = writer.clusterSize();
  const std::string drive = std::string(1, shape.driveLetter) + ":";
  Folder windows = writer.MakeFolder(writer.root(), "Windows", error);
  if (!windows.ni) return false;
  Folder system32 = writer.MakeFolder(windows, "system32", error);
  Folder config = system32.ni ? writer.MakeFolder(system32, "config", error) : Folder{};
  Folder prefetch = config.ni ? writer.MakeFolder(windows, "prefetch", error) : Folder{};
  bool ok = prefetch.ni != nullptr;

  // The hives, in pieces like a registry that grew over time.
  const Hive hives[] = {{"SAM", 256 << 10}, {"SECURITY", 64 << 10}, {"SOFTWARE", 4 << 20}, {"SYSTEM", 2 << 20},
                        {"DEFAULT", 256 << 10}};
  for (const Hive& hive : hives)
    if (ok) ok = writer.MakeFile(config, hive.name, hive.bytes, shape.systemFragments, Content::kRandom, rng.Next(), error);

  // The files named in layout.ini, and the list itself.
  std::vector<std::string> lines = {"[OptimalLayoutFile]", "Version=1"};
  if (ok) ok = writer.MakeFile(windows, "explorer.exe", 1 << 20, 1, Content::kRandom, rng.Next(), error);
  lines.push_back(drive + "\\Windows\\explorer.exe");
  for (uint32_t i = 0; ok && i < shape.layoutFiles; ++i) {
    std::string name = i < std::size(kSystemFiles) ? kSystemFiles[i] : "module" + std::to_string(i) + ".dll";
    uint64_t size = rng.Between(8 << 10, 768 << 10);
    // Every third one in pieces, so that placing it also defragments it.
    ok = writer.MakeFile(system32, name, size, i % 3 == 0 ? 3 : 1, Content::kRandom, rng.Next(), error);
    lines.push_back(drive + "\\Windows\\system32\\" + name);
  }
  if (ok) {
    // Lines that the list reader must skip: a folder, a missing file, a
    // metadata path, another volume, an empty file; one file in other case
    // and one listed twice.
    ok = writer.MakeFile(system32, "empty.dll", 0, 1, Content::kRandom, 0, error);
    lines.push_back(drive + "\\Windows\\system32");
    lines.push_back(drive + "\\Windows\\system32\\missing.dll");
    lines.push_back(drive + "\\$MFT");
    lines.push_back(std::string(1, shape.driveLetter == 'D' ? 'E' : 'D') + ":\\Windows\\system32\\ntdll.dll");
    lines.push_back(drive + "\\Windows\\system32\\empty.dll");
    lines.push_back(drive + "\\WINDOWS\\SYSTEM32\\KERNEL32.DLL");
    lines.push_back(drive + "\\Windows\\explorer.exe");
  }
  if (ok && shape.layoutLimitFiles) {
    // The list reader takes files of up to 7,680 clusters.
    ok = writer.MakeFile(system32, "limit7680.dat", uint64_t{7680} * cs, 1, Content::kRandom, rng.Next(), error) &&
         writer.MakeFile(system32, "limit7681.dat", uint64_t{7681} * cs, 1, Content::kRandom, rng.Next(), error);
    lines.push_back(drive + "\\Windows\\system32\\limit7680.dat");
    lines.push_back(drive + "\\Windows\\system32\\limit7681.dat");
  }
  if (ok) ok = writer.MakeFileFromBytes(prefetch, "layout.ini", EncodeLayoutIni(lines), error);

  // The paging file in pieces; a hibernation file whose first page is zero,
  // as after a resume, so that the volume does not count as hibernated.
  if (ok && shape.pagefileBytes)
    ok = writer.MakeFile(writer.root(), "pagefile.sys", shape.pagefileBytes, shape.systemFragments, Content::kRandom,
                         rng.Next(), error);
  if (ok && shape.hiberfileBytes)
    ok = writer.MakeFile(writer.root(), "hiberfil.sys", shape.hiberfileBytes, 1, Content::kZeroHeader, rng.Next(),
                         error);
  VolumeWriter::CloseFolder(&prefetch);
  VolumeWriter::CloseFolder(&config);
  VolumeWriter::CloseFolder(&system32);
  VolumeWriter::CloseFolder(&windows);
  return ok;
}

}  // namespace quarn::ntfs_image
