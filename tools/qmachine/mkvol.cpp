// qmachine mkvol IMAGE [--shape NAME] [--seed N] [--size 256M] [--FIELD VALUE]...
// Builds a test volume (tools/ntfs_image) and prints its summary.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "ntfs_image.h"

namespace {

void PrintMkvolUsage() {
  std::fprintf(stderr, "usage: qmachine mkvol IMAGE [--shape NAME] [--seed N] [--FIELD VALUE]...\nshapes:");
  for (const std::string& name : quarn::ntfs_image::ShapeNames()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\nfields:");
  for (const std::string& name : quarn::ntfs_image::ShapeFieldNames()) std::fprintf(stderr, " --%s", name.c_str());
  std::fprintf(stderr, "\n");
}

// Builds the image; answers 0, 1 when the build fails, 2 for bad arguments.
int MkvolMain(const std::vector<std::string>& args) {
  using namespace quarn::ntfs_image;
  std::string image, shapeName = "small";
  uint64_t seed = 1;
  std::vector<std::pair<std::string, std::string>> fields;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "qmachine mkvol: %s needs a value\n", arg.c_str());
        return 2;
      }
      std::string value = args[++i];
      if (arg == "--shape") {
        shapeName = value;
      } else if (arg == "--seed") {
        char* end = nullptr;
        seed = std::strtoull(value.c_str(), &end, 0);
        if (value.empty() || *end) {
          std::fprintf(stderr, "qmachine mkvol: bad seed '%s'\n", value.c_str());
          return 2;
        }
      } else {
        fields.emplace_back(arg.substr(2), value);
      }
    } else if (image.empty()) {
      image = arg;
    } else {
      PrintMkvolUsage();
      return 2;
    }
  }
  if (image.empty()) {
    PrintMkvolUsage();
    return 2;
  }
  ImageShape shape;
  if (!NamedShape(shapeName, &shape)) {
    std::fprintf(stderr, "qmachine mkvol: unknown shape '%s'\n", shapeName.c_str());
    PrintMkvolUsage();
    return 2;
  }
  std::string error;
  for (const auto& [field, value] : fields) {
    if (!SetShapeField(&shape, field, value, &error)) {
      std::fprintf(stderr, "qmachine mkvol: %s\n", error.c_str());
      return 2;
    }
  }
  BuildSummary summary;
  if (!BuildVolume(image, shape, seed, &summary, &error)) {
    std::fprintf(stderr, "qmachine mkvol: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: shape %s, seed %llu\n%s", image.c_str(), shape.name.c_str(),
              static_cast<unsigned long long>(seed), FormatSummary(summary).c_str());
  return 0;
}

}  // namespace

QMACHINE_COMMAND(mkvol, "mkvol", "IMAGE [--shape NAME] [--seed N] [--size 256M] ...: build a test NTFS volume",
                 MkvolMain);
