// qmachine mkvol IMAGE [--shape NAME] [--seed N] [--size 256M] [--FIELD VALUE]...
// qmachine mkvol IMAGE --fat 12|16|32 [--seed N]
// Builds a test volume and prints its summary: an NTFS volume of a shape
// (tools/ntfs_image), or a fragmented FAT volume (tools/fat_image), which
// machine.ini maps to a drive letter as it maps an NTFS image.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "fat_image.h"
#include "ntfs_image.h"

namespace {

// The shape and field names come from ntfs_image itself, so the usage text lists whatever shapes
// and fields it defines.
void PrintMkvolUsage() {
  std::fprintf(stderr,
               "usage: qmachine mkvol IMAGE [--shape NAME] [--seed N] [--FIELD VALUE]...\n"
               "       qmachine mkvol IMAGE --fat 12|16|32 [--seed N]\nshapes:");
  for (const std::string& name : quarn::ntfs_image::ShapeNames()) std::fprintf(stderr, " %s", name.c_str());
  std::fprintf(stderr, "\nfields:");
  for (const std::string& name : quarn::ntfs_image::ShapeFieldNames()) std::fprintf(stderr, " --%s", name.c_str());
  std::fprintf(stderr, "\n");
}

// Builds the FAT image; answers as MkvolMain.
int MkvolFat(const std::string& image, const std::string& bits, uint64_t seed) {
  char* end = nullptr;
  // Base 10 is used, and the check below refuses empty text, trailing characters such as "16x",
  // and any number IsFatBits rejects.
  const long fatBits = std::strtol(bits.c_str(), &end, 10);
  if (bits.empty() || *end || !quarn::fat_image::IsFatBits(static_cast<int>(fatBits))) {
    std::fprintf(stderr, "qmachine mkvol: --fat takes 12, 16 or 32, not '%s'\n", bits.c_str());
    return 2;
  }
  quarn::fat_image::FatSummary summary;
  std::string error;
  if (!quarn::fat_image::BuildFatVolume(image, static_cast<int>(fatBits), seed, &summary, &error)) {
    std::fprintf(stderr, "qmachine mkvol: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: FAT%ld, seed %llu\n%s", image.c_str(), fatBits,
              static_cast<unsigned long long>(seed),
              quarn::fat_image::FormatFatSummary(summary).c_str());
  return 0;
}

// Builds the image; answers 0, 1 when the build fails, 2 for bad arguments.
int MkvolMain(const std::vector<std::string>& args) {
  using namespace quarn::ntfs_image;
  // The shape defaults to small and the seed to 1. fatBits stays empty unless --fat is given, and
  // being non-empty is what selects the FAT volume.
  std::string image, shapeName = "small", fatBits;
  bool shapeGiven = false;
  uint64_t seed = 1;
  std::vector<std::pair<std::string, std::string>> fields;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Every word starting with -- takes the next word as its value, even one that itself starts
    // with --. So "--seed --fat" makes "--fat" the seed text, which is then refused.
    if (arg.rfind("--", 0) == 0) {
      if (i + 1 >= args.size()) {
        std::fprintf(stderr, "qmachine mkvol: %s needs a value\n", arg.c_str());
        return 2;
      }
      std::string value = args[++i];
      if (arg == "--shape") {
        shapeName = value;
        shapeGiven = true;
      } else if (arg == "--fat") {
        fatBits = value;
      } else if (arg == "--seed") {
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hex or leading-zero octal, so --seed 0x10 gives 16. Empty
        // text or trailing characters are refused.
        seed = std::strtoull(value.c_str(), &end, 0);
        if (value.empty() || *end) {
          std::fprintf(stderr, "qmachine mkvol: bad seed '%s'\n", value.c_str());
          return 2;
        }
      } else {
        // Any other option is kept as a shape field named without its dashes; for example --size
        // 256M becomes (size, 256M). Fields are applied only after the shape is chosen, so they
        // change the named shape whatever their place on the line.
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
  if (!fatBits.empty()) {
    // shapeGiven is tested rather than shapeName, because shapeName always holds a default.
    if (shapeGiven || !fields.empty()) {
      std::fprintf(stderr, "qmachine mkvol: a FAT volume has no shape or fields; give --fat and --seed only\n");
      return 2;
    }
    return MkvolFat(image, fatBits, seed);
  }
  ImageShape shape;
  if (!NamedShape(shapeName, &shape)) {
    std::fprintf(stderr, "qmachine mkvol: unknown shape '%s'\n", shapeName.c_str());
    PrintMkvolUsage();
    return 2;
  }
  std::string error;
  // Fields are applied in the order given, and the first one SetShapeField refuses stops with exit
  // code 2 before anything is built.
  for (const auto& [field, value] : fields) {
    if (!SetShapeField(&shape, field, value, &error)) {
      std::fprintf(stderr, "qmachine mkvol: %s\n", error.c_str());
      return 2;
    }
  }
  BuildSummary summary;
  // Exit code 1 tells a failed build apart from the argument errors above, which answer 2.
  if (!BuildVolume(image, shape, seed, &summary, &error)) {
    std::fprintf(stderr, "qmachine mkvol: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s: shape %s, seed %llu\n%s", image.c_str(), shape.name.c_str(),
              static_cast<unsigned long long>(seed), FormatSummary(summary).c_str());
  return 0;
}

}  // namespace

QMACHINE_COMMAND(mkvol, "mkvol", "IMAGE [--shape NAME] [--seed N] [--size 256M] ... | IMAGE --fat 12|16|32: build a test NTFS or FAT volume",
                 MkvolMain);
