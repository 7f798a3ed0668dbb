// ntfsresize in its information mode reads the whole volume and accounts
// every cluster against $Bitmap, without writing: the one tool of the ntfs-3g
// suite that both sees bitmap damage and passes sound volumes.

#include "child_process.h"
#include "ntfs_image.h"

namespace quarn::ntfs_image {

JudgeVerdict RunOutsideJudge(const std::string& image) {
  ChildResult result = RunChild({"ntfsresize", "--info", "--force", "--no-action", image});
  JudgeVerdict verdict;
  verdict.ran = result.started;
  verdict.output = result.output;
  verdict.clean = result.started && result.exitCode == 0 && result.output.find("ERROR") == std::string::npos &&
                  result.output.find("accounting failed") == std::string::npos;
  return verdict;
}

}  // namespace quarn::ntfs_image
