// qmachine check IMAGE [--manifest FILE] [--compare FILE] [--layout] [--no-judge]
// Checks a volume's bitmap against its run lists, asks ntfsresize for its
// verdict, and writes or compares a content manifest.

#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "ntfs_image.h"

namespace {

void PrintCheckUsage() {
  std::fprintf(stderr, "usage: qmachine check IMAGE [--manifest FILE] [--compare FILE] [--layout] [--no-judge]\n");
}

// One line per stream: MFT record, type, stream name, run count, clusters and first LCN, then the
// flags R (resident), S (sparse), C (compressed) and L (listed in an attribute list), each "-"
// when unset, then the path.
void PrintLayout(const std::vector<quarn::ntfs_image::StreamLayout>& layout) {
  for (const auto& s : layout) {
    std::printf("%8llu %-22s %-10s runs %-6llu clusters %-8llu lcn %-8lld %s%s%s%s %s\n",
                static_cast<unsigned long long>(s.mftRecord), s.type.c_str(), s.stream.c_str(),
                static_cast<unsigned long long>(s.runs), static_cast<unsigned long long>(s.clusters),
                static_cast<long long>(s.firstLcn), s.resident ? "R" : "-", s.sparse ? "S" : "-",
                s.compressed ? "C" : "-", s.inAttributeList ? "L" : "-", s.path.c_str());
  }
}

// Answers 0 for a sound volume (and an unchanged manifest), 1 for damage or
// changes, 2 when the volume cannot be examined or the arguments are wrong.
int CheckMain(const std::vector<std::string>& args) {
  using namespace quarn::ntfs_image;
  std::string image, manifestFile, compareFile;
  bool judge = true;
  CheckOptions options;
  // --manifest or --compare as the last word has no file to take, so it falls through to the usage
  // error. The first word not starting with "--" is the image, and a second such word is also a
  // usage error.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if ((arg == "--manifest" || arg == "--compare") && i + 1 < args.size()) {
      (arg == "--manifest" ? manifestFile : compareFile) = args[++i];
    } else if (arg == "--layout") {
      options.layout = true;
    } else if (arg == "--no-judge") {
      judge = false;
    } else if (image.empty() && arg.rfind("--", 0) != 0) {
      image = arg;
    } else {
      PrintCheckUsage();
      return 2;
    }
  }
  if (image.empty()) {
    PrintCheckUsage();
    return 2;
  }
  std::string error;
  VolumeCheck check;
  if (!CheckVolume(image, options, &check, &error)) {
    std::fprintf(stderr, "qmachine check: %s\n", error.c_str());
    return 2;
  }
  if (options.layout) PrintLayout(check.layout);
  std::printf("%s", FormatCheck(check).c_str());
  // The verdict starts with the bitmap check; the ntfsresize verdict and the manifest comparison
  // can each only turn it to unsound.
  bool sound = check.clean();
  if (judge) {
    JudgeVerdict verdict = RunOutsideJudge(image);
    // When ntfsresize cannot be run, the volume is not counted as damaged.
    if (!verdict.ran) {
      std::printf("ntfsresize: cannot be run\n");
    } else {
      std::printf("ntfsresize: %s\n", verdict.clean ? "sound" : "DAMAGED");
      if (!verdict.clean) std::printf("%s", verdict.output.c_str());
      sound = sound && verdict.clean;
    }
  }
  if (!manifestFile.empty() || !compareFile.empty()) {
    Manifest manifest;
    // One manifest is taken and serves both options. It is written before the compare file is
    // read, so "--manifest m --compare m" compares the volume against itself and always reports
    // unchanged.
    if (!TakeManifest(image, &manifest, &error)) {
      std::fprintf(stderr, "qmachine check: %s\n", error.c_str());
      return 2;
    }
    if (!manifestFile.empty() && !WriteManifest(manifestFile, manifest, &error)) {
      std::fprintf(stderr, "qmachine check: %s\n", error.c_str());
      return 2;
    }
    if (!compareFile.empty()) {
      Manifest before;
      if (!ReadManifest(compareFile, &before, &error)) {
        std::fprintf(stderr, "qmachine check: %s\n", error.c_str());
        return 2;
      }
      ManifestDiff diff = CompareManifests(before, manifest);
      // The diff's own lines come first, then the one-word verdict.
      std::printf("%smanifest: %s\n", FormatDiff(diff).c_str(), diff.empty() ? "unchanged" : "CHANGED");
      sound = sound && diff.empty();
    }
  }
  return sound ? 0 : 1;
}

}  // namespace

// Registers at static initialization, so naming the command here is all that RunCommand needs to
// find it.
QMACHINE_COMMAND(check, "check", "IMAGE [--manifest FILE] [--compare FILE] [--layout]: check an NTFS volume",
                 CheckMain);
