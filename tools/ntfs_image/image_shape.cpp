// The named shapes of built volumes and the option names of their fields.

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>

#include "ntfs_image.h"

namespace quarn::ntfs_image {
namespace {

// Every root folder count here is small but not zero, so one 64 MiB image (64ull << 20 =
// 67,108,864 bytes) holds each kind of content. Fields not set keep ImageShape's defaults, such as
// 4096-byte clusters and the label.
ImageShape SmallShape() {
  ImageShape s;
  s.name = "small";
  s.sizeBytes = 64ull << 20;
  s.files = 40;
  s.folders = 3;
  s.minFileBytes = 1;
  s.maxFileBytes = 96 << 10;
  s.emptyFiles = 2;
  s.residentFiles = 6;
  s.fragmentedFiles = 6;
  s.minFragments = 4;
  s.maxFragments = 12;
  s.fragmentedFileBytes = 128 << 10;
  s.manyRunFiles = 1;
  s.mftFragments = 3;
  s.namedStreamFiles = 2;
  s.sparseFiles = 2;
  s.compressedFiles = 2;
  s.hardLinks = 2;
  s.deepPathDepth = 24;
  s.longNames = 2;
  s.unicodeNames = 2;
  s.windowsFolder = true;
  s.layoutFiles = 6;
  s.pagefileBytes = 2 << 20;
  s.hiberfileBytes = 1 << 20;
  s.systemFragments = 3;
  return s;
}

// 120 of the 200 files are fragmented. With fragmentedFileBytes at 320 KiB, the builder sizes each
// one between a quarter and all of that, so 80 to 320 KiB, in 4 to 40 pieces.
ImageShape FragmentedShape() {
  ImageShape s;
  s.name = "fragmented";
  s.sizeBytes = 128ull << 20;
  s.files = 200;
  s.folders = 8;
  s.maxFileBytes = 256 << 10;
  s.residentFiles = 10;
  s.fragmentedFiles = 120;
  s.minFragments = 4;
  s.maxFragments = 40;
  s.fragmentedFileBytes = 320 << 10;
  s.manyRunFiles = 2;
  s.mftFragments = 8;
  s.namedStreamFiles = 4;
  s.sparseFiles = 4;
  s.compressedFiles = 4;
  s.hardLinks = 4;
  return s;
}

// Mostly the \Windows tree: large paging and hibernation files, 24 listed layout files, and
// layoutLimitFiles on. The counts for resident, stream, sparse and other folders stay at 0.
ImageShape WindowsShape() {
  ImageShape s;
  s.name = "windows";
  s.sizeBytes = 256ull << 20;
  s.files = 100;
  s.folders = 4;
  s.maxFileBytes = 512 << 10;
  s.fragmentedFiles = 20;
  s.windowsFolder = true;
  s.layoutFiles = 24;
  s.layoutLimitFiles = true;
  s.pagefileBytes = 16 << 20;
  s.hiberfileBytes = 8 << 20;
  s.systemFragments = 6;
  s.mftFragments = 2;
  return s;
}

// 8ull << 30 is 8 GiB. With folders at 0 and the default filesPerFolder of 1000, the builder makes
// 100000 / 1000 = 100 folders under \Data.
ImageShape BenchShape() {
  ImageShape s;
  s.name = "bench";
  s.sizeBytes = 8ull << 30;
  s.files = 100000;
  s.folders = 0;  // one folder per filesPerFolder files
  s.minFileBytes = 1;
  s.maxFileBytes = 16 << 10;
  s.fragmentedFiles = 1000;
  s.fragmentedFileBytes = 256 << 10;
  s.windowsFolder = true;
  s.layoutFiles = 64;
  s.pagefileBytes = 64 << 20;
  s.hiberfileBytes = 32 << 20;
  s.systemFragments = 8;
  s.fillLimit = 0.85;
  return s;
}

// A volume as years of use leave it: the bench's sizes and fragmentation,
// but some thirty files a folder, and named streams, hard links and long
// names spread among the ordinary files rather than kept in folders apart
// (the hard links stay in \Links and \Linked).
ImageShape UsedShape() {
  // Inherits everything from the bench shape, including its 0.85 fill limit. With 30 files per
  // folder, 100000 files give ceil(100000 / 30) = 3334 folders; every 20th file gets streams (5000
  // files) and every 25th a long name (4000 files).
  ImageShape s = BenchShape();
  s.name = "used";
  s.filesPerFolder = 30;
  s.streamEvery = 20;
  s.longNameEvery = 25;
  s.hardLinks = 2000;
  return s;
}

using Setter = std::function<bool(ImageShape*, const std::string&)>;

// Decimal only. A leading '-' is refused here because strtoull would accept "-1" and wrap it to
// the largest value. errno catches values that overflow, and the *end test refuses trailing text
// such as "12x".
bool ParseCount(const std::string& text, uint64_t* value) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *value = parsed;
  return true;
}

// Values above 4,294,967,295 are refused, not truncated. The field is written only after the
// check, so a bad value leaves the shape as it was.
Setter Count32(uint32_t ImageShape::*field) {
  return [field](ImageShape* s, const std::string& text) {
    uint64_t v = 0;
    if (!ParseCount(text, &v) || v > 0xFFFFFFFFull) return false;
    s->*field = static_cast<uint32_t>(v);
    return true;
  };
}

// Suffixes work through ParseByteSize, which writes the field only on success.
Setter Bytes(uint64_t ImageShape::*field) {
  return [field](ImageShape* s, const std::string& text) { return ParseByteSize(text, &(s->*field)); };
}

// Only "0" and "1" are accepted; "true" or "yes" fail.
Setter Flag(bool ImageShape::*field) {
  return [field](ImageShape* s, const std::string& text) {
    if (text != "0" && text != "1") return false;
    s->*field = text == "1";
    return true;
  };
}

// The table is built on first use and never destroyed, so lookups stay valid even late in process
// exit. Because it is a std::map, its names come out sorted.
const std::map<std::string, Setter>& Fields() {
  static const std::map<std::string, Setter>* fields = new std::map<std::string, Setter>{
      {"size", Bytes(&ImageShape::sizeBytes)},
      {"cluster-size",
       [](ImageShape* s, const std::string& text) {
         uint64_t v = 0;
         // v & (v - 1) is zero only for powers of two. So 4096 (or "4K") passes, since 4096 & 4095
         // = 0, while 3000 fails. The range check also refuses anything below 512 or above 65536.
         if (!ParseByteSize(text, &v) || v < 512 || v > 65536 || (v & (v - 1))) return false;
         s->clusterSize = static_cast<uint32_t>(v);
         return true;
       }},
      {"label",
       [](ImageShape* s, const std::string& text) {
         // The limit counts bytes, so a UTF-8 label may hold fewer than 32 characters.
         if (text.size() > 32) return false;
         s->label = text;
         return true;
       }},
      {"files", Count32(&ImageShape::files)},
      {"folders", Count32(&ImageShape::folders)},
      {"files-per-folder", Count32(&ImageShape::filesPerFolder)},
      {"min-file-size", Bytes(&ImageShape::minFileBytes)},
      {"max-file-size", Bytes(&ImageShape::maxFileBytes)},
      {"stream-every", Count32(&ImageShape::streamEvery)},
      {"long-name-every", Count32(&ImageShape::longNameEvery)},
      {"empty-files", Count32(&ImageShape::emptyFiles)},
      {"resident-files", Count32(&ImageShape::residentFiles)},
      {"fragmented-files", Count32(&ImageShape::fragmentedFiles)},
      {"min-fragments", Count32(&ImageShape::minFragments)},
      {"max-fragments", Count32(&ImageShape::maxFragments)},
      {"fragmented-file-size", Bytes(&ImageShape::fragmentedFileBytes)},
      {"many-run-files", Count32(&ImageShape::manyRunFiles)},
      {"many-run-count", Count32(&ImageShape::manyRunCount)},
      {"mft-fragments", Count32(&ImageShape::mftFragments)},
      {"stream-files", Count32(&ImageShape::namedStreamFiles)},
      {"sparse-files", Count32(&ImageShape::sparseFiles)},
      {"compressed-files", Count32(&ImageShape::compressedFiles)},
      {"hard-links", Count32(&ImageShape::hardLinks)},
      {"deep-path", Count32(&ImageShape::deepPathDepth)},
      {"long-names", Count32(&ImageShape::longNames)},
      {"unicode-names", Count32(&ImageShape::unicodeNames)},
      {"windows", Flag(&ImageShape::windowsFolder)},
      {"layout-files", Count32(&ImageShape::layoutFiles)},
      {"pagefile-size", Bytes(&ImageShape::pagefileBytes)},
      {"hiberfile-size", Bytes(&ImageShape::hiberfileBytes)},
      {"system-fragments", Count32(&ImageShape::systemFragments)},
      {"layout-limit-files", Flag(&ImageShape::layoutLimitFiles)},
      {"drive",
       [](ImageShape* s, const std::string& text) {
         if (text.size() != 1 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
         // The letter is stored upper-case, so "d" becomes 'D'.
         s->driveLetter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
         return true;
       }},
      {"fill-limit",
       [](ImageShape* s, const std::string& text) {
         char* end = nullptr;
         double v = std::strtod(text.c_str(), &end);
         // Empty text is tested explicitly because strtod leaves end at the start of "", which
         // already points at '\0'. The negated range also refuses NaN. "0.05" fails and "0.98"
         // passes.
         if (text.empty() || *end != '\0' || !(v > 0.05 && v <= 0.98)) return false;
         s->fillLimit = v;
         return true;
       }},
  };
  return *fields;
}

}  // namespace

// A single K, M, G or T suffix, in either case, multiplies by a power of 1024. "4K" gives 4096 and
// "256m" gives 268,435,456; with no suffix the whole text must be digits.
bool ParseByteSize(const std::string& text, uint64_t* bytes) {
  if (text.empty()) return false;
  std::string digits = text;
  uint64_t unit = 1;
  switch (std::toupper(static_cast<unsigned char>(digits.back()))) {
    case 'K': unit = 1ull << 10; break;
    case 'M': unit = 1ull << 20; break;
    case 'G': unit = 1ull << 30; break;
    case 'T': unit = 1ull << 40; break;
    default: break;
  }
  // The last character is dropped only when it was a known suffix, so "K" alone leaves "", which
  // ParseCount refuses.
  if (unit != 1) digits.pop_back();
  uint64_t value = 0;
  // This refuses products that would wrap. UINT64_MAX / 2^40 is 16,777,215, so "16777215T" passes
  // and "16777216T" (2^64) fails.
  if (!ParseCount(digits, &value) || (value != 0 && value > UINT64_MAX / unit)) return false;
  *bytes = value * unit;
  return true;
}

bool NamedShape(const std::string& name, ImageShape* shape) {
  // "empty" is a default shape with every count at 0, so its 16 MiB volume gets no populated
  // folders. An unknown name leaves *shape untouched.
  if (name == "empty") {
    *shape = ImageShape{};
    shape->name = "empty";
    shape->sizeBytes = 16ull << 20;
  } else if (name == "small") {
    *shape = SmallShape();
  } else if (name == "fragmented") {
    *shape = FragmentedShape();
  } else if (name == "windows") {
    *shape = WindowsShape();
  } else if (name == "bench") {
    *shape = BenchShape();
  } else if (name == "used") {
    *shape = UsedShape();
  } else {
    return false;
  }
  return true;
}

// This list has to match NamedShape's branches by hand.
std::vector<std::string> ShapeNames() { return {"empty", "small", "fragmented", "windows", "bench", "used"}; }

bool SetShapeField(ImageShape* shape, const std::string& field, const std::string& value,
                   std::string* error) {
  // Each setter writes its field only after the value is valid, so a failure here leaves the shape
  // unchanged.
  auto found = Fields().find(field);
  if (found == Fields().end()) {
    *error = "unknown shape field '" + field + "'";
    return false;
  }
  if (!found->second(shape, value)) {
    *error = "bad value '" + value + "' for --" + field;
    return false;
  }
  return true;
}

std::vector<std::string> ShapeFieldNames() {
  std::vector<std::string> names;
  // The order is the map's, so names come out sorted.
  for (const auto& [name, setter] : Fields()) names.push_back(name);
  return names;
}

}  // namespace quarn::ntfs_image
