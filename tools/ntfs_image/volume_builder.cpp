// BuildVolume: format, mount, fill in a fixed order (so that the same shape
// and seed give the same volume), unmount.

#include <chrono>
#include <cmath>
#include <cstdio>

#include "mounted_volume.h"
#include "ntfs_image.h"
#include "volume_format.h"
#include "volume_writer.h"
#include "windows_folder.h"

namespace quarn::ntfs_image {
namespace {

// Each call draws one number, so every letter shifts the generator for everything made later.
char Letter(Prng& rng) { return static_cast<char>('a' + rng.Next() % 26); }

// Log-uniform in [low, high], so that small files dominate as on real disks.
uint64_t FileSize(Prng& rng, uint64_t low, uint64_t high) {
  // Returns early without drawing, so a fixed size consumes no random number.
  if (high <= low) return low;
  // A lower bound of 0 is taken as 1 only for the logarithm; the clamp below still allows low
  // itself.
  double a = std::log(static_cast<double>(low ? low : 1));
  double b = std::log(static_cast<double>(high));
  // The top 53 bits of one draw give a uniform u in [0, 1). With low 1 and high 65536, u = 0.5
  // gives exp(ln 65536 / 2) = 256.
  double u = static_cast<double>(rng.Next() >> 11) / static_cast<double>(1ull << 53);
  uint64_t size = static_cast<uint64_t>(std::exp(a + (b - a) * u));
  // The clamp covers rounding in exp that could land just outside [low, high].
  return size < low ? low : size > high ? high : size;
}

// Fills a mounted volume; answers false with a message.
class Populator {
 public:
  // rng_ is the writer's own generator, so the writer's draws and these share one stream. The
  // writer and the shape must outlive the Populator.
  Populator(VolumeWriter& writer, const ImageShape& shape) : w_(writer), shape_(shape), rng_(writer.rng()) {}

  bool Run(std::string* error) {
    // The order is fixed because every step draws from the shared generator; reordering would
    // change the names, sizes, content and placement of everything later. $MFT is fragmented
    // first, before records are added, and && stops at the first step that fails, leaving its
    // message.
    return (!shape_.mftFragments || w_.FragmentMft(shape_.mftFragments, error)) &&
           (!shape_.windowsFolder || BuildWindowsFolder(w_, shape_, error)) &&
           Fragmented(error) && Ordinary(error) && Resident(error) && Streams(error) && Sparse(error) &&
           Compressed(error) && Links(error) && Deep(error) && LongNames(error) && Unicode(error);
  }

 private:
  // Runs `body` inside a new folder of the root when `count` is not 0.
  template <typename Body>
  bool InFolder(uint32_t count, const char* name, std::string* error, Body body) {
    // A zero count creates no folder and draws no random number.
    if (!count) return true;
    Folder folder = w_.MakeFolder(w_.root(), name, error);
    if (!folder.ni) return false;
    bool ok = body(folder);
    // The folder is closed whether or not the body succeeded.
    VolumeWriter::CloseFolder(&folder);
    return ok;
  }

  bool Fragmented(std::string* error) {
    // \Fragmented exists when either kind of file is wanted.
    return InFolder(shape_.fragmentedFiles + shape_.manyRunFiles, "Fragmented", error, [&](Folder& folder) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.fragmentedFiles; ++i) {
        // With fragmentedFileBytes at 256 KiB, sizes fall log-uniformly between 64 KiB and 256
        // KiB.
        uint64_t size = FileSize(rng_, shape_.fragmentedFileBytes / 4, shape_.fragmentedFileBytes);
        uint32_t pieces = static_cast<uint32_t>(rng_.Between(shape_.minFragments, shape_.maxFragments));
        char name[32];
        std::snprintf(name, sizeof name, "frag%05u.dat", i);
        ok = w_.MakeFile(folder, name, size, pieces, Content::kRandom, rng_.Next(), error);
      }
      for (uint32_t i = 0; ok && i < shape_.manyRunFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "manyruns%02u.dat", i);
        // One cluster per run: 1100 runs of 4096-byte clusters give 4,505,600 bytes.
        uint64_t size = uint64_t{shape_.manyRunCount} * w_.clusterSize();
        ok = w_.MakeFile(folder, name, size, shape_.manyRunCount, Content::kRandom, rng_.Next(), error);
      }
      return ok;
    });
  }

  bool Ordinary(std::string* error) {
    // A filesPerFolder of 0 falls back to 1000 rather than dividing by zero.
    uint32_t perFolder = shape_.filesPerFolder ? shape_.filesPerFolder : 1000;
    // Rounds up, so 100000 files at 30 a folder need 3334 folders.
    uint32_t folders = shape_.folders ? shape_.folders : (shape_.files + perFolder - 1) / perFolder;
    // Empty files live directly in \Data, so the folder is made even when there are no ordinary
    // files.
    if (folders == 0 && shape_.emptyFiles) folders = 1;
    return InFolder(folders, "Data", error, [&](Folder& data) {
      bool ok = true;
      uint32_t next = 0;
      for (uint32_t d = 0; ok && d < folders; ++d) {
        char name[32];
        std::snprintf(name, sizeof name, "dir%04u", d);
        Folder dir = w_.MakeFolder(data, name, error);
        if (!dir.ni) return false;
        // Spread the files evenly; the last folders take the remainder.
        uint32_t share = (shape_.files - next) / (folders - d);
        for (uint32_t i = 0; ok && i < share; ++i, ++next) ok = OrdinaryFile(dir, next, error);
        VolumeWriter::CloseFolder(&dir);
      }
      for (uint32_t i = 0; ok && i < shape_.emptyFiles; ++i)
        ok = w_.MakeFile(data, "empty" + std::to_string(i) + ".txt", 0, 1, Content::kText, 0, error);
      return ok;
    });
  }

  // Whether ordinary file n is one of every `every` (never when every is 0).
  static bool Every(uint32_t every, uint32_t n) { return every != 0 && (n + 1) % every == 0; }

  // Ordinary file n in dir: plain, or with a long name or named streams as
  // the shape mixes them in.
  bool OrdinaryFile(const Folder& dir, uint32_t n, std::string* error) {
    char base[32];
    std::snprintf(base, sizeof base, "file%07u", n);
    std::string name = base;
    if (Every(shape_.longNameEvery, n)) {
      // Padding fills "file0000019_" with letters up to 100 to 200 characters; ".bin" then makes
      // 104 to 204.
      size_t length = static_cast<size_t>(rng_.Between(100, 200));
      name.push_back('_');
      while (name.size() < length) name.push_back(Letter(rng_));
    }
    name += ".bin";
    uint64_t size = FileSize(rng_, shape_.minFileBytes, shape_.maxFileBytes);
    if (Every(shape_.streamEvery, n)) {
      std::vector<std::pair<std::string, uint64_t>> streams = {{"", size}, {"Zone.Identifier", 26}};
      // The quotient's parity alternates. With every = 20, file 19 (19 / 20 = 0) gets a 4 to 64
      // KiB "summary" stream and file 39 (quotient 1) does not.
      if ((n / shape_.streamEvery) % 2 == 0) streams.push_back({"summary", FileSize(rng_, 4 << 10, 64 << 10)});
      return w_.MakeStreamFile(dir, name, streams, rng_.Next(), error);
    }
    // Files whose number is a multiple of 4 get text content; the rest get random bytes.
    return w_.MakeFile(dir, name, size, 1, n % 4 == 0 ? Content::kText : Content::kRandom, rng_.Next(), error);
  }

  bool Resident(std::string* error) {
    return InFolder(shape_.residentFiles, "Resident", error, [&](Folder& folder) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.residentFiles; ++i)
        ok = w_.MakeFile(folder, "res" + std::to_string(i) + ".txt", rng_.Between(1, 600), 1, Content::kText,
                         rng_.Next(), error);
      return ok;
    });
  }

  bool Streams(std::string* error) {
    return InFolder(shape_.namedStreamFiles, "Streams", error, [&](Folder& folder) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.namedStreamFiles; ++i)
        ok = w_.MakeStreamFile(folder, "streams" + std::to_string(i) + ".txt",
                               {{"", rng_.Between(100, 20000)}, {"Zone.Identifier", 26}, {"payload", 64 << 10}},
                               rng_.Next(), error);
      return ok;
    });
  }

  bool Sparse(std::string* error) {
    return InFolder(shape_.sparseFiles, "Sparse", error, [&](Folder& folder) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.sparseFiles; ++i)
        ok = w_.MakeSparseFile(folder, "sparse" + std::to_string(i) + ".dat", uint64_t{8} << 20, rng_.Next(), error);
      return ok;
    });
  }

  bool Compressed(std::string* error) {
    return InFolder(shape_.compressedFiles, "Compressed", error, [&](Folder& folder) {
      // The folder is marked compressed before any file is made inside it.
      if (!w_.SetCompressed(folder, error)) return false;
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.compressedFiles; ++i) {
        // Text shrinks; random bytes give compression units stored whole.
        bool text = i % 2 == 0;
        // Even i gives .txt text and odd i gives .bin random data, each 100 to 400 KiB.
        ok = w_.MakeFile(folder, "compressed" + std::to_string(i) + (text ? ".txt" : ".bin"),
                         rng_.Between(100 << 10, 400 << 10), 1, text ? Content::kText : Content::kRandom, rng_.Next(),
                         error);
      }
      return ok;
    });
  }

  // Files in \Links with a second name in \Linked: the link is made once
  // \Links is closed again.
  bool Links(std::string* error) {
    std::vector<MFT_REF> files;
    bool ok = InFolder(shape_.hardLinks, "Links", error, [&](Folder& folder) {
      bool made = true;
      for (uint32_t i = 0; made && i < shape_.hardLinks; ++i) {
        // A file is recorded only when MakeFile moved lastFile, so a call that succeeds without
        // making a file gets no alias. Alias numbers follow the recorded list, not i.
        MFT_REF before = w_.lastFile();
        made = w_.MakeFile(folder, "linked" + std::to_string(i) + ".dat", rng_.Between(1000, 100000), 1,
                           Content::kRandom, rng_.Next(), error);
        if (made && w_.lastFile() != before) files.push_back(w_.lastFile());
      }
      return made;
    });
    // \Linked is created whenever hardLinks is not 0, even if no file was recorded.
    return ok && InFolder(shape_.hardLinks, "Linked", error, [&](Folder& folder) {
      bool linked = true;
      for (size_t i = 0; linked && i < files.size(); ++i)
        linked = w_.AddLink(files[i], folder, "alias" + std::to_string(i) + ".dat", error);
      return linked;
    });
  }

  bool Deep(std::string* error) {
    return InFolder(shape_.deepPathDepth, "Deep", error, [&](Folder& top) {
      std::vector<Folder> chain;
      Folder* parent = &top;
      bool ok = true;
      for (uint32_t level = 1; ok && level <= shape_.deepPathDepth; ++level) {
        char name[40];
        // Each level name is "levelNN_" plus 8 letters, 16 characters. 24 levels with their
        // separators give 408 characters, past 260.
        std::snprintf(name, sizeof name, "level%02u_%c%c%c%c%c%c%c%c", level, Letter(rng_), Letter(rng_), Letter(rng_),
                      Letter(rng_), Letter(rng_), Letter(rng_), Letter(rng_), Letter(rng_));
        // The argument is built from *parent before push_back can move the vector's storage, and
        // parent is reset right after.
        chain.push_back(w_.MakeFolder(*parent, name, error));
        ok = chain.back().ni != nullptr;
        parent = &chain.back();
        // A file also goes in every eighth level: 8, 16, 24.
        if (ok && level % 8 == 0)
          ok = w_.MakeFile(*parent, "at_level" + std::to_string(level) + ".txt", rng_.Between(100, 9000), 1,
                           Content::kText, rng_.Next(), error);
      }
      if (ok) ok = w_.MakeFile(*parent, "deepest.txt", 12345, 1, Content::kText, rng_.Next(), error);
      // Folders are closed innermost first, before InFolder closes \Deep itself.
      while (!chain.empty()) {
        VolumeWriter::CloseFolder(&chain.back());
        chain.pop_back();
      }
      return ok;
    });
  }

  bool LongNames(std::string* error) {
    return InFolder(shape_.longNames, "Long", error, [&](Folder& folder) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.longNames; ++i) {
        // Length is counted before ".txt", so names run from 204 to 254 characters.
        size_t length = static_cast<size_t>(rng_.Between(200, 250));
        std::string name = "long" + std::to_string(i) + "_";
        while (name.size() < length) name.push_back(Letter(rng_));
        ok = w_.MakeFile(folder, name + ".txt", rng_.Between(10, 20000), 1, Content::kText, rng_.Next(), error);
      }
      return ok;
    });
  }

  bool Unicode(std::string* error) {
    static const char* const kNames[] = {"\xC3\x9C" "berpr\xC3\xBC" "fung \xC3\xA9t\xC3\xA9.txt",
                                         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.dat",
                                         "smile \xF0\x9F\x98\x80.bin", "\xCE\xB1\xCE\xB2\xCE\xB3.txt"};
    return InFolder(shape_.unicodeNames, "Unicode", error, [&](Folder& folder) {
      bool ok = true;
      for (uint32_t i = 0; ok && i < shape_.unicodeNames; ++i)
        ok = w_.MakeFile(folder, std::to_string(i / 4) + kNames[i % 4], rng_.Between(10, 30000), 1, Content::kRandom,
                         rng_.Next(), error);
      return ok;
    });
  }

  // Shared with BuildVolume's writer, which owns the mounted volume for the whole run.
  VolumeWriter& w_;
  const ImageShape& shape_;
  Prng& rng_;
};

}  // namespace

bool BuildVolume(const std::string& image, const ImageShape& shape, uint64_t seed, BuildSummary* summary,
                 std::string* error) {
  auto started = std::chrono::steady_clock::now();
  *summary = BuildSummary{};
  // Checked before the image is touched, so a refused shape leaves any existing file alone.
  if (shape.compressedFiles && shape.clusterSize > 4096) {
    *error = "build: compressed files need clusters of at most 4096 bytes";
    return false;
  }
  uint64_t serial = 0;
  if (!FormatImage(image, shape, seed, &serial, error)) return false;
  // Only the low 32 bits of the serial are kept.
  summary->serialLow = static_cast<uint32_t>(serial);
  std::unique_ptr<MountedVolume> mounted = MountedVolume::Mount(image, false, error);
  if (!mounted) return false;
  summary->totalClusters = static_cast<uint64_t>(mounted->vol()->nr_clusters);
  summary->clusterSize = mounted->vol()->cluster_size;
  bool ok;
  {
    // The writer lives in its own scope so that it is gone before the volume is unmounted.
    VolumeWriter writer(mounted->vol(), shape, seed, summary);
    ok = writer.Start(error) && Populator(writer, shape).Run(error) && writer.Finish(error);
  }
  std::string unmountError;
  // Unmount is always tried. Its failure is reported only when everything before it succeeded, so
  // the first error's message is kept.
  if (!mounted->Unmount(&unmountError) && ok) {
    *error = "build: " + unmountError;
    ok = false;
  }
  // Time is recorded even when the build failed.
  summary->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  return ok;
}

std::string FormatSummary(const BuildSummary& s) {
  char text[1024];
  // Each 64-bit figure is cast to unsigned long long to match %llu; snprintf truncates anything
  // past the 1024 bytes.
  std::snprintf(text, sizeof text,
                "clusters          %llu of %u bytes (%llu free)\n"
                "serial            %08X\n"
                "files             %llu\n"
                "folders           %llu\n"
                "bytes written     %llu\n"
                "named streams     %llu\n"
                "fragmented files  %llu (at most %llu runs)\n"
                "$MFT runs         %llu\n"
                "left out (space)  %llu\n"
                "seconds           %.2f\n",
                static_cast<unsigned long long>(s.totalClusters), s.clusterSize,
                static_cast<unsigned long long>(s.freeClusters), s.serialLow,
                static_cast<unsigned long long>(s.files), static_cast<unsigned long long>(s.folders),
                static_cast<unsigned long long>(s.bytesWritten), static_cast<unsigned long long>(s.namedStreams),
                static_cast<unsigned long long>(s.fragmentedFiles), static_cast<unsigned long long>(s.maxRuns),
                static_cast<unsigned long long>(s.mftRuns), static_cast<unsigned long long>(s.skippedForSpace),
                s.seconds);
  return text;
}

}  // namespace quarn::ntfs_image
