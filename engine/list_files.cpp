#include "list_files.h"

#include <cstdlib>

#include "engine_strings.h"
#include "registry_names.h"
#include "settings.h"
#include "engine_io.h"

namespace {

// Install folder + name in a run-time heap buffer; nullptr when there is no
// memory or the name does not fit.
WCHAR* InstallFilePath(const WCHAR* name) {
  WCHAR* folder = AllocString(kJobTextChars, nullptr);
  if (folder == nullptr) return nullptr;
  ReadSetting(kSubkeyNone, kValueInstallPath, folder, kJobTextChars, u"");
  // The install folder is usually written with its trailing backslash (Q:\);
  // the file name brings its own.
  SIZE_T length = TextLength(folder);
  if (length > 0 && folder[length - 1] == u'\\') folder[length - 1] = 0;
  WCHAR* path = AllocString(kJobTextChars, nullptr);
  if (path != nullptr && JoinText(path, kJobTextChars, folder, name) == 0) {
    std::free(path);
    path = nullptr;
  }
  std::free(folder);
  return path;
}

void ReadInstallList(const WCHAR* name, PatternList* last, DefragJob* job) {
  WCHAR* path = InstallFilePath(name);
  if (path == nullptr) return;
  ReadListFile(path, last, job);
  std::free(path);
}

}  // namespace

void ReadListFile(const WCHAR* fileName, PatternList* last, DefragJob* job) {
  if (fileName == nullptr || last == nullptr || job == nullptr) return;
  FILE* file = Io().openStream(fileName, u"r, ccs=UTF-16LE");
  if (file == nullptr) return;
  WCHAR* entry = AllocString(kListLineChars + 1, nullptr);
  if (entry == nullptr) {
    fclose(file);
    return;
  }
  bool atEnd = false;
  while (!atEnd && job->stop.load() == 0) {
    ReadListLine(file, entry, &atEnd);
    PatternList* node = AddPatternEntry(last, entry);
    if (node == nullptr) break;
    last = node;
  }
  std::free(entry);
  fclose(file);
}

void ReadListLine(FILE* file, WCHAR* line, bool* atEnd) {
  *atEnd = false;
  DWORD kept = 0;
  bool damaged = false;
  for (;;) {
    wint_t unit = _fgetwc_nolock(file);
    if (unit == WEOF) {
      *atEnd = true;
      break;
    }
    if (unit == u'\r' || unit == u'\n') break;
    if (unit == 0) damaged = true;
    if (kept < kListLineChars) line[kept++] = static_cast<WCHAR>(unit);
  }
  // No pattern holds a NUL: a line with one was damaged (a block of the
  // file zeroed), and the part before the NUL, C:\Temp\* of C:\Temp\*.tmp,
  // would match far more than was written. It becomes an empty entry, which
  // matches nothing.
  if (damaged) kept = 0;
  line[kept] = 0;
}

void ReadExcludeList(PatternList* last, DefragJob* job) {
  ReadInstallList(kExcludeListFile, last, job);
}

void ReadDeleteList(PatternList* last, DefragJob* job) {
  ReadInstallList(kDeleteListFile, last, job);
}
