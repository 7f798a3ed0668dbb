/*
 * Wraps the mtools calls: RunMtools runs the program through env with MTOOLS_SKIP_CHECK set and
 * the image passed with -i; OnImage writes paths in mtools form; Failure turns a ChildResult into
 * one error line.
 */
#include "fat_tools.h"

namespace quarn::fat_image {

ntfs_image::ChildResult RunMtools(const std::string& program, const std::string& image,
                                  const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"env", "MTOOLS_SKIP_CHECK=1", program, "-i", image};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return ntfs_image::RunChild(argv);
}

std::string OnImage(const std::string& path) { return "::" + path; }

std::string Failure(const std::string& what, const ntfs_image::ChildResult& result) {
  // When the output holds no newline, find returns npos and substr keeps the whole output.
  std::string said = result.output.substr(0, result.output.find('\n'));
  if (!result.started) said = "the program cannot be started";
  return what + " failed (exit " + std::to_string(result.exitCode) + "): " + said;
}

}  // namespace quarn::fat_image
