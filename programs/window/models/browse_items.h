// What the item browser shows: the machine's drives and, below each, the
// folders (and files) that the platform lists, never the host's own tree.
#pragma once

#include <string>
#include <vector>

struct BrowseItem {
  std::u16string name;  // as listed ("Windows", "a.txt"); a drive's root is "C:\"
  bool folder = false;
};

// The root of every drive of the machine ("C:\", "Q:\"), in letter order.
std::vector<std::u16string> BrowseRoots();

// The entries of a folder ("C:\Windows" or "C:\"), folders first, each group
// in case-insensitive name order; files only when includeFiles. "." and ".."
// are left out. A folder that cannot be listed has no entries.
std::vector<BrowseItem> BrowseChildren(const std::u16string& folder, bool includeFiles);

// The path of an entry of a folder: "C:\" + "Windows" is "C:\Windows",
// "C:\Windows" + "a.txt" is "C:\Windows\a.txt".
std::u16string ChildPath(const std::u16string& folder, const std::u16string& name);
