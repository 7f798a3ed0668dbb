// Runs a program of the machine (mkntfs, ntfsresize) and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace quarn::ntfs_image {

struct ChildResult {
  bool started = false;  // false when the program could not be run at all
  int exitCode = -1;     // -1 when it died of a signal
  std::string output;    // standard output and standard error together
};

// Runs argv[0] (searched in PATH) with the arguments and waits for it.
ChildResult RunChild(const std::vector<std::string>& argv);

}  // namespace quarn::ntfs_image
