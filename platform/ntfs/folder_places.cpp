/*
 * Caches folder lookups in a hash map keyed by the joined folder names, and clears the whole map
 * when it reaches its limit instead of evicting single entries.
 */
#include "ntfs/folder_places.h"

namespace quarn::ntfs {

std::u16string FolderPlaces::FolderKey(const std::vector<std::u16string>& names) {
  std::u16string key;
  size_t length = 0;
  // For {"ab", "c", "d"} this reserves 5 and builds ab\c; the last name is left out.
  for (size_t i = 0; i + 1 < names.size(); ++i) length += names[i].size() + 1;
  key.reserve(length);
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    if (i != 0) key += u'\\';
    key += names[i];
  }
  return key;
}

bool FolderPlaces::Find(const std::u16string& key, Place* place) const {
  auto found = places_.find(key);
  if (found == places_.end()) return false;
  *place = found->second;
  return true;
}

void FolderPlaces::Keep(const std::u16string& key, Place place) {
  if (places_.size() >= kMostPlaces) places_.clear();
  places_[key] = place;
}

}  // namespace quarn::ntfs
