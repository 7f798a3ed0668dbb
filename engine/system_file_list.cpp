#include "system_file_list.h"

#include <string_view>

#include "engine_strings.h"
#include "job_heap.h"
#include "pattern_list.h"
#include "record_path.h"

namespace {

// The ends of the special paths: each follows the volume path or the Windows
// folder. The literals end with their null, which BuildSpecialNames needs.
constexpr std::u16string_view kVolumeNames[] = {u"\\$Mft", u"\\pagefile.sys"};
constexpr std::u16string_view kHiveNames[] = {u"system32\\config\\sam", u"system32\\config\\security",
                                             u"system32\\config\\software", u"system32\\config\\system"};

// The six special paths: under the volume the MFT and the paging file,
// under the Windows folder the four registry hives.
PatternList* BuildSpecialNames(const DefragJob* job) {
  const WCHAR* volume = job->volumePath != nullptr ? job->volumePath : u"";
  const WCHAR* windows = job->windowsDirectory != nullptr ? job->windowsDirectory : u"";
  PatternList* head = NewPatternList();
  if (head == nullptr) return nullptr;
  PatternList* last = head;
  WCHAR buffer[kJobTextChars];
  auto add = [&](const WCHAR* first, const WCHAR* second) {
    if (last == nullptr) return;
    if (JoinText(buffer, kJobTextChars, first, second) == 0) {
      last = nullptr;
      return;
    }
    last = AddPatternEntry(last, buffer);
  };
  for (std::u16string_view name : kVolumeNames) add(volume, name.data());
  for (std::u16string_view name : kHiveNames) add(windows, name.data());
  if (last == nullptr) {
    FreePatternList(head);
    return nullptr;
  }
  return head;
}

// A record's path read from its end without building it: its open path, or
// its folder's path, a backslash and its name. The first piece is measured
// only when a comparison reaches into it, as most end within the name.
class PathFromEnd {
 public:
  explicit PathFromEnd(const FileRecord* record) {
    if (record->openPath != nullptr) {
      tail_ = record->openPath;
    } else {
      tail_ = record->name;
      head_ = record->folderPath;
    }
  }
  // True when the path holds more than `units` units.
  bool Longer(SIZE_T units) const {
    if (units < tail_.size()) return true;
    if (head_ == nullptr) return false;
    return units - tail_.size() < 1 + HeadLength();
  }
  // The unit `back` places before the end (0 is the last); Longer(back).
  WCHAR At(SIZE_T back) const {
    if (back < tail_.size()) return tail_[tail_.size() - 1 - back];
    if (back == tail_.size()) return u'\\';
    return head_[HeadLength() - (back - tail_.size())];
  }

 private:
  SIZE_T HeadLength() const {
    if (headLength_ == kUnmeasured) headLength_ = TextLength(head_);
    return headLength_;
  }
  static constexpr SIZE_T kUnmeasured = ~SIZE_T{0};
  std::u16string_view tail_;
  const WCHAR* head_ = nullptr;
  mutable SIZE_T headLength_ = kUnmeasured;
};

// 1 when path ends with end, letter case aside (as EqualsNoCase compares).
bool EndsWithNoCase(const PathFromEnd& path, std::u16string_view end) {
  if (!path.Longer(end.size() - 1)) return false;
  for (SIZE_T i = 0; i < end.size(); ++i) {
    if (FoldCaseAscii(path.At(i)) != FoldCaseAscii(end[end.size() - 1 - i])) return false;
  }
  return true;
}

// False when path cannot be one of the special paths: each of them ends with
// one of the fixed ends above, so a path that ends with none of them needs no
// comparison with the names themselves.
bool MayBeSpecial(const PathFromEnd& path) {
  if (!path.Longer(0)) return false;
  // Every end finishes with a small ASCII letter, and only that letter and
  // its capital give it when set with 0x20: the path's last unit turns most
  // paths away at once, and none that the case folding would take.
  const WCHAR last = path.At(0) | 0x20;
  auto endsWith = [&](std::u16string_view end) { return end.back() == last && EndsWithNoCase(path, end); };
  for (std::u16string_view end : kVolumeNames) {
    if (endsWith(end)) return true;
  }
  for (std::u16string_view end : kHiveNames) {
    if (endsWith(end)) return true;
  }
  return false;
}

}  // namespace

INT32 CheckSpecialFile(FileRecord* record, DefragJob* job) {
  if (record == nullptr || job == nullptr || HasOpenPath(record) == 0) return 0;
  if (job->specialFiles == nullptr) {
    SpecialFileList* head = static_cast<SpecialFileList*>(JobHeapAlloc(sizeof(SpecialFileList)));
    if (head == nullptr) return 0;
    head->record = nullptr;
    head->next = nullptr;
    head->names = BuildSpecialNames(job);
    if (head->names == nullptr) {
      JobHeapFree(head);
      return 0;
    }
    job->specialFiles = head;
  }
  // Most records end with none of the special ends and need no path; the
  // others have theirs only for the moment of the comparisons.
  if (!MayBeSpecial(PathFromEnd(record))) return 0;
  const WCHAR* path = RecordPathText(record);
  if (path == nullptr) return 0;
  bool special = false;
  for (const PatternList* name = job->specialFiles->names; name != nullptr; name = name->next) {
    if (EqualsNoCase(path, name->text) == 1) {
      special = true;
      break;
    }
  }
  if (!special) return 0;
  SpecialFileList* node = static_cast<SpecialFileList*>(JobHeapAlloc(sizeof(SpecialFileList)));
  if (node != nullptr) {
    node->record = record;
    node->names = nullptr;
    node->next = nullptr;
    SpecialFileList* last = job->specialFiles;
    while (last->next != nullptr) last = last->next;
    last->next = node;
  }
  return 1;
}
