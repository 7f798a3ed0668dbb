/*
 * Reads a FAT image back from outside the platform layer and judges it. TakeFatManifest copies the
 * whole tree with mcopy into a fresh temporary folder, walks that copy to record each path with
 * its size and SHA-256, removes the copy, and sorts the entries by path. RunFatJudge runs fsck.fat
 * -n on the image and reports whether it could run and whether it exited 0.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "digest.h"
#include "fat_image.h"
#include "fat_tools.h"

namespace quarn::fat_image {

namespace fs = std::filesystem;

bool TakeFatManifest(const std::string& image, ntfs_image::Manifest* manifest,
                     std::string* error) {
  char pattern[] = "/tmp/quarn-fat-manifest-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    *error = "cannot make a folder to read " + image + " into";
    return false;
  }
  const fs::path out = pattern;
  // -s: the whole tree; -n: no question about names already there.
  const ntfs_image::ChildResult copied =
      RunMtools("mcopy", image, {"-s", "-n", "-Q", OnImage("/"), out.string()});
  // When mcopy fails, ok is false, so the walk below never runs, the manifest stays empty and only
  // the temporary folder is removed.
  bool ok = copied.exitCode == 0;
  if (!ok) *error = Failure("mcopy of every file of " + image, copied);
  manifest->entries.clear();
  std::error_code code;
  for (auto item = fs::recursive_directory_iterator(out, code);
       ok && item != fs::recursive_directory_iterator(); item.increment(code)) {
    ntfs_image::ManifestEntry entry;
    // The path is taken relative to the copy's root and given a leading slash, so "<tmp>/Deep
    // Folder/a.txt" becomes "/Deep Folder/a.txt".
    entry.path = "/" + fs::relative(item->path(), out).string();
    if (item->is_directory()) {
      entry.path += "/";
    } else {
      std::ifstream in(item->path(), std::ios::binary);
      ntfs_image::Sha256 digest;
      char buffer[65536];
      // The last short read sets failbit but still reports its gcount, so it is counted too; a
      // 70000-byte file is read as 65536 and then 4464 bytes.
      while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        digest.Update(buffer, static_cast<size_t>(in.gcount()));
        entry.size += static_cast<uint64_t>(in.gcount());
      }
      entry.digest = digest.FinishHex();
    }
    manifest->entries.push_back(std::move(entry));
  }
  // An error left in code by the iterator is reported only when mcopy itself succeeded, so the
  // mcopy failure message is not overwritten.
  if (ok && code) {
    *error = "cannot read the files of " + image + " back: " + code.message();
    ok = false;
  }
  // The copy is removed on success and on failure alike; any error from the removal is ignored.
  fs::remove_all(out, code);
  // Sorting by plain string order puts a folder's "/Deep Folder/" entry directly before its own
  // files, because it is a prefix of their paths.
  std::sort(manifest->entries.begin(), manifest->entries.end(),
            [](const auto& a, const auto& b) { return a.path < b.path; });
  return ok;
}

ntfs_image::JudgeVerdict RunFatJudge(const std::string& image) {
  const ntfs_image::ChildResult result = ntfs_image::RunChild({"fsck.fat", "-n", image});
  ntfs_image::JudgeVerdict verdict;
  // ran is false when fsck.fat could not be started or was killed by a signal, which RunChild
  // reports as exit -1.
  verdict.ran = result.started && result.exitCode >= 0;
  // The verdict is taken from the exit code alone; the output is kept only so it can be shown.
  verdict.clean = result.exitCode == 0;
  verdict.output = result.output;
  return verdict;
}

}  // namespace quarn::fat_image
