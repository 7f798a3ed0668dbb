// Where the folders of paths looked up lie: for the folder part of a path
// (its names but the last), the record that LookupNtfsPath found for it.
//
// Opening a file by path walks the directory indexes from the root, one
// folder after another; a defragmentation opens tens of thousands of files
// in a few thousand folders, so most walks would read the same indexes
// again. A place stays right as long as no name is added to or taken from a
// folder: this process holds the volume alone, so only its own creations
// and deletions (and a change abandoned, which remounts) can do that, and
// each forgets every place first. Moves change where data lies, never a
// name or a record number.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace quarn::ntfs {

class FolderPlaces {
 public:
  struct Place {
    uint64_t mft_number = 0;
    bool under_extend = false;  // the folder is $Extend or lies under it
  };

  // The key of the folder part of names (all but the last): the names
  // joined by '\\', which no name holds. Only for two names or more.
  static std::u16string FolderKey(const std::vector<std::u16string>& names);

  // The place kept for key; false when none is.
  bool Find(const std::u16string& key, Place* place) const;
  // Keeps the place of key; a full table starts again empty.
  void Keep(const std::u16string& key, Place place);
  // Forgets every place: called before any change of a folder's names.
  void Forget() { places_.clear(); }

 private:
  // Some folders of a large volume: beyond that the table starts again
  // rather than grow without bound.
  static constexpr size_t kMostPlaces = 1 << 16;
  std::unordered_map<std::u16string, Place> places_;
};

}  // namespace quarn::ntfs
