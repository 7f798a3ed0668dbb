// The crash sweep: a run that changes a volume is stopped at one device write
// after another (QUARN_FAULT_STOP_AFTER_WRITES=N), and after every stop the
// volume is mounted again (which replays or drops the journal) and checked:
// no stream's content changed, went missing or appeared, no cluster is in two
// run lists, none is in a run list but free; clusters set in the bitmap but
// in no run list (leaked) are counted, not failed. Before that, an NTFS
// volume is checked as the stop left it, journal or no journal, as a driver
// that knows nothing of the journal would find it: no cluster in two run
// lists, none in a run list but free (a power loss that may have torn a
// write is left out: only the journal mends a record torn between its
// sectors).
//
//   bench_crash_sweep [--points N] [--shape NAME | --fat 12|16|32] [--seed N] [--FIELD VALUE]...
//                     [--no-judge] [--rerun] [--power-loss] [--replay-stops N] [--verbose]
//                     [--boot-execute] [--work DIR] [-- PROGRAM ARGS...]
//   bench_crash_sweep --mount IMAGE
//
// The run is PROGRAM ARGS on a machine whose drive C: is the built image and
// Q: its install folder (QUARN_MACHINE names it; "{image}" in an argument
// stands for the image's path); by default QuarnDC C:\ -fg -os on a
// fragmented Windows volume. With --fat the volume is a fragmented FAT
// volume of that type (tools/fat_image) mapped as drive E:, the run by
// default QuarnDC E:\ -fg, its files' digests read back with mcopy and the
// outside judge fsck.fat -n; the layer's own mount checks every chain and
// refuses a damaged volume. On FAT a move frees the old clusters in the very
// change that relinks the chain, so a leaked cluster is damage there, as
// fsck.fat counts it. First one whole run counts the device writes W
// (QUARN_FAULT_COUNT_FILE); then the run is stopped after write N for every N
// of 1..W, or for N points spread evenly over it when W is larger. Each point
// starts from a fresh copy of the built image. With --rerun the run is made
// once more, whole, on each stopped volume, which must then be as sound: a
// volume a crash left behind is one the next run has to cope with.
//
// With --power-loss every stop is a power loss of a disk with a write-back
// cache (QUARN_FAULT_POWER_LOSS, device/fault_injection.h): what the run wrote
// and did not sync is lost, all of it at the odd points, a drawn part of it
// (torn writes) at the even ones. A stop that left a journal to apply (the
// next mount makes more writes than a mount of a sound volume) is then
// stopped again while the journal is applied: at --replay-stops points (3 by
// default) spread over the writes of that mount, each from the state the
// first stop left, each a power loss too, and each volume is checked after a
// last, whole mount.
//
// With --boot-execute the machine's BootExecute phase is open for the run
// (quarn/boot_phase.h): the program runs as the boot-time program would, before
// the services start, and may move what only that program may (the MFT, the
// paging and hibernation files, the hives).
//
// --mount IMAGE is the sweep's own child for those stops: it mounts the
// volume through the layer and lets it go; exit 0 when mounted, 1 when not.
//
// Prints one line per point with --verbose, then the counts, then one line
// of name=value figures. Exits 0 when no point lost content or damaged the
// volume, 1 when one did, 2 when the sweep itself could not be run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fat/fat_geometry.h"
#include "fat/fat_volume.h"
#include "fat_image.h"
#include "device/fault_injection.h"
#include "ntfs/volume.h"
#include "ntfs_image.h"
#include "quarn/boot_phase.h"
#include "volume_cache.h"

namespace {

namespace fs = std::filesystem;
namespace ni = quarn::ntfs_image;

constexpr int kChildSeconds = 600;  // a run that takes longer is taken as hung

struct Options {
  size_t points = 200;
  std::string shape = "fragmented";
  int fatBits = 0;  // a FAT volume of this type in place of the NTFS shape
  uint64_t seed = 1;
  std::vector<std::pair<std::string, std::string>> fields;
  bool judge = true;
  bool rerun = false;
  bool powerLoss = false;
  size_t replayStops = 3;
  bool verbose = false;
  bool bootExecute = false;
  fs::path work;
  std::vector<std::string> command;  // empty: QuarnDC C:\ -fg -os
};

// What one stopped run left behind.
struct PointResult {
  uint64_t stopAfter = 0;
  int exitCode = 0;      // kFaultExitCode when stopped at its write
  bool mounted = false;  // the layer mounted the volume again
  bool examined = false; // the checker and the manifest could be taken
  uint64_t changed = 0;  // streams changed, missing or added
  uint64_t crossLinked = 0;
  uint64_t lost = 0;
  uint64_t leaked = 0;
  uint64_t errors = 0;   // the checker's errors (cross-links and lost included)
  bool judgedDamaged = false;
  std::string detail;    // the first few problems, for the report
};

struct Totals {
  uint64_t points = 0, stopped = 0, finished = 0, otherExits = 0, unmountable = 0;
  uint64_t unexamined = 0, contentChanges = 0, pointsChanged = 0, crossLinked = 0;
  uint64_t pointsCrossLinked = 0, lost = 0, pointsLost = 0, leaked = 0, pointsLeaking = 0;
  uint64_t checkerErrors = 0, judgedDamaged = 0;
  uint64_t rawChecked = 0, rawDamaged = 0;  // volumes checked as a stop left them; damaged
  uint64_t reruns = 0, rerunFaults = 0, rerunLeaked = 0;
  uint64_t replayPoints = 0, replayStops = 0, replayFaults = 0;
  bool failed() const {
    return otherExits || unmountable || unexamined || pointsChanged || pointsCrossLinked ||
           pointsLost || checkerErrors || judgedDamaged || rerunFaults || replayFaults || rawDamaged;
  }
};

fs::path BuiltPath(const std::string& relative) {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / relative;  // beside bench/ in the build tree
}

// The build tree's cache of built volumes, which the tests share: a volume
// is built once per shape, seed and fields, and each sweep starts from a
// copy of it.
fs::path VolumeCache() { return BuiltPath("volume-cache"); }

// Reads the cluster count and size of a built volume from its boot sector
// into *summary (a volume taken from the cache was not built here); false
// when the boot sector cannot be read or describes no volume.
bool ReadClusterFigures(const fs::path& image, bool fat, ni::BuildSummary* summary) {
  uint8_t boot[512];
  std::ifstream in(image, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(boot), sizeof boot)) return false;
  if (fat) {
    std::error_code ec;
    const uintmax_t bytes = fs::file_size(image, ec);
    quarn::fat::FatGeometry geometry;
    std::string why;
    if (ec || !quarn::fat::ReadFatGeometry(boot, bytes, &geometry, &why)) return false;
    summary->totalClusters = geometry.cluster_count;
    summary->clusterSize = geometry.bytes_per_cluster;
    return true;
  }
  const uint32_t sectorBytes = boot[0x0B] | boot[0x0C] << 8;
  // Sectors per cluster: a power of two up to 128, or 2 to the minus the
  // byte for larger clusters.
  const uint32_t code = boot[0x0D];
  const uint32_t sectorsPerCluster = code <= 0x80 ? code : 1u << (256 - code);
  uint64_t totalSectors = 0;
  for (int i = 7; i >= 0; --i) totalSectors = totalSectors << 8 | boot[0x28 + i];
  if (sectorBytes == 0 || sectorsPerCluster == 0) return false;
  summary->totalClusters = totalSectors / sectorsPerCluster;
  summary->clusterSize = sectorBytes * sectorsPerCluster;
  return true;
}

int Usage(const std::string& message) {
  std::fprintf(stderr,
               "bench_crash_sweep: %s\nusage: bench_crash_sweep [--points N] [--shape NAME | --fat 12|16|32] "
               "[--seed N] [--FIELD VALUE]... [--no-judge] [--rerun] [--power-loss] "
               "[--replay-stops N] [--verbose] [--boot-execute] [--work DIR] [-- PROGRAM ARGS...]\n",
               message.c_str());
  return 2;
}

// Answers 0 with *options filled, else the exit code of a usage error.
int ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      for (++i; i < argc; ++i) options->command.push_back(argv[i]);
      break;
    }
    if (arg == "--no-judge") {
      options->judge = false;
    } else if (arg == "--rerun") {
      options->rerun = true;
    } else if (arg == "--power-loss") {
      options->powerLoss = true;
    } else if (arg == "--verbose") {
      options->verbose = true;
    } else if (arg == "--boot-execute") {
      options->bootExecute = true;
    } else if (arg.rfind("--", 0) == 0 && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--points") {
        options->points = std::strtoull(value.c_str(), nullptr, 10);
        if (options->points == 0) return Usage("--points needs a number above 0");
      } else if (arg == "--shape") {
        options->shape = value;
      } else if (arg == "--fat") {
        options->fatBits = std::atoi(value.c_str());
        if (!quarn::fat_image::IsFatBits(options->fatBits)) return Usage("--fat takes 12, 16 or 32");
      } else if (arg == "--replay-stops") {
        options->replayStops = std::strtoull(value.c_str(), nullptr, 10);
        if (options->replayStops == 0) return Usage("--replay-stops needs a number above 0");
      } else if (arg == "--seed") {
        options->seed = std::strtoull(value.c_str(), nullptr, 10);
      } else if (arg == "--work") {
        options->work = value;
      } else {
        options->fields.emplace_back(arg.substr(2), value);
      }
    } else {
      return Usage("unknown word '" + arg + "'");
    }
  }
  return 0;
}

// Runs the command once with the extra environment, its output into `output`
// (stderr too, unless verbose); answers its exit code (128 + signal when
// killed, -1 when it could not be started or was hung).
int RunChildOnce(const std::vector<std::string>& command,
                 const std::vector<std::pair<std::string, std::string>>& environment,
                 const fs::path& output, bool verbose) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    int quiet = ::open("/dev/null", O_RDWR);
    int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(quiet, 0);
    dup2(out >= 0 ? out : quiet, 1);
    if (!verbose) dup2(out >= 0 ? out : quiet, 2);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kChildSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

// The first few kilobytes a run printed.
std::string PrintedText(const fs::path& output) {
  std::string text(4096, '\0');
  std::FILE* file = std::fopen(output.c_str(), "rb");
  if (file == nullptr) return "";
  text.resize(std::fread(text.data(), 1, text.size(), file));
  std::fclose(file);
  return text;
}

// RunChildOnce, again while QuarnDC's pre-run check refuses to start because
// another defragmenter (another program's run on this host) is running.
int RunChild(const std::vector<std::string>& command,
             const std::vector<std::pair<std::string, std::string>>& environment,
             const fs::path& output, bool verbose) {
  static const std::string kBusy = "\nDefrag is already running.\n";
  int code = -1;
  for (int attempt = 0; attempt < 600; ++attempt) {
    code = RunChildOnce(command, environment, output, verbose);
    if (code != 0 || PrintedText(output) != kBusy) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return code;
}

// A fresh copy of the built image, with no journal beside it.
bool FreshImage(const fs::path& pristine, const fs::path& image) {
  std::error_code ec;
  fs::remove(image.string() + ".qjournal", ec);
  return fs::copy_file(pristine, image, fs::copy_options::overwrite_existing, ec) && !ec;
}

// The image and the journal beside it (or its absence) copied over another.
bool CopyState(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::path fromJournal = from.string() + ".qjournal";
  const fs::path toJournal = to.string() + ".qjournal";
  fs::remove(toJournal, ec);
  if (fs::exists(fromJournal) &&
      (!fs::copy_file(fromJournal, toJournal, fs::copy_options::overwrite_existing, ec) || ec)) {
    return false;
  }
  return fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec) && !ec;
}

// The fault a power loss at stop point `stop` models: all unsynced changes
// lost at odd points, a draw seeded by the point at even ones.
std::string PowerLossFate(uint64_t stop) { return stop % 2 == 1 ? "all" : std::to_string(stop); }

// This program again, as the child that only mounts the image (--mount).
std::vector<std::string> MountCommand(const fs::path& image) {
  std::error_code ec;
  return {fs::read_symlink("/proc/self/exe", ec).string(), "--mount", image.string()};
}

// The device writes of a whole mount of the image in a child (which applies
// a journal left beside it); 0 when the mount failed or wrote nothing.
uint64_t MountWrites(const fs::path& image, const fs::path& countFile, const fs::path& output) {
  std::error_code ec;
  fs::remove(countFile, ec);
  if (RunChildOnce(MountCommand(image), {{"QUARN_FAULT_COUNT_FILE", countFile.string()}}, output,
                   false) != 0) {
    return 0;
  }
  uint64_t writes = 0;
  std::ifstream(countFile) >> writes;
  return writes;
}

// Mounts the volume through the layer and lets it go: a journal a stopped
// run left is replayed or dropped, as the next program to open the drive
// would do. A FAT volume is told by its boot sector, as the drive map does.
bool Remount(const fs::path& image) {
  DWORD error = 0;
  if (quarn::fat::FatVolume::Recognizes(image.string())) {
    return quarn::fat::FatVolume::Acquire(image.string(), &error) != nullptr;
  }
  std::shared_ptr<quarn::ntfs::Volume> volume = quarn::ntfs::Volume::Acquire(image.string(), &error);
  return volume != nullptr;
}

// The content check of a FAT volume: every file's digest, and fsck.fat.
void ExamineFat(const fs::path& image, const ni::Manifest& before, bool judge,
                PointResult* result) {
  ni::Manifest after;
  std::string error;
  if (!quarn::fat_image::TakeFatManifest(image.string(), &after, &error)) {
    result->detail = error;
    return;
  }
  result->examined = true;
  const ni::ManifestDiff diff = ni::CompareManifests(before, after);
  result->changed = diff.changed.size() + diff.missing.size() + diff.added.size();
  if (!diff.empty()) result->detail += ni::FormatDiff(diff);
  if (judge) {
    const ni::JudgeVerdict verdict = quarn::fat_image::RunFatJudge(image.string());
    result->judgedDamaged = !verdict.ran || !verdict.clean;
    if (result->judgedDamaged) result->detail += "fsck.fat: " + verdict.output;
  }
}

void Examine(const fs::path& image, const ni::Manifest& before, bool judge, PointResult* result) {
  result->mounted = Remount(image);
  if (!result->mounted) {
    result->detail = "the layer cannot mount the volume again";
    return;
  }
  if (quarn::fat::FatVolume::Recognizes(image.string())) {
    ExamineFat(image, before, judge, result);
    return;
  }
  ni::VolumeCheck check;
  ni::Manifest after;
  std::string error;
  if (!ni::CheckVolume(image.string(), ni::CheckOptions{}, &check, &error) ||
      !ni::TakeManifest(image.string(), &after, &error)) {
    result->detail = error;
    return;
  }
  result->examined = true;
  const ni::ManifestDiff diff = ni::CompareManifests(before, after);
  result->changed = diff.changed.size() + diff.missing.size() + diff.added.size();
  result->crossLinked = check.crossLinked;
  result->lost = check.lost;
  result->leaked = check.leaked;
  result->errors = check.errors.size();
  if (!diff.empty()) result->detail += ni::FormatDiff(diff);
  for (size_t i = 0; i < check.errors.size() && i < 3; ++i) result->detail += check.errors[i] + "\n";
  if (judge) {
    const ni::JudgeVerdict verdict = ni::RunOutsideJudge(image.string());
    result->judgedDamaged = !verdict.ran || !verdict.clean;
    if (result->judgedDamaged) result->detail += "ntfsresize: " + verdict.output;
  }
}

// Checks an NTFS volume as the stop left it (see the file comment); answers
// false, with the problems in *detail, when it is not sound.
bool SoundAsLeft(const fs::path& image, Totals* totals, std::string* detail) {
  ni::VolumeCheck check;
  std::string error;
  bool mirrorApart = false;
  ++totals->rawChecked;
  if (!ni::CheckVolumeAsLeft(image.string(), &check, &mirrorApart, &error)) {
    *detail += "as the stop left it, the volume cannot be examined: " + error + "\n";
  } else if (check.lost != 0 || check.crossLinked != 0 || !check.errors.empty()) {
    *detail += "as the stop left it: " + std::to_string(check.lost) + " lost, " +
               std::to_string(check.crossLinked) + " cross-linked\n";
    for (size_t i = 0; i < check.errors.size() && i < 3; ++i) *detail += check.errors[i] + "\n";
  } else {
    return true;
  }
  ++totals->rawDamaged;
  return false;
}

void Add(const PointResult& r, Totals* t) {
  ++t->points;
  if (r.exitCode == quarn::ntfs::kFaultExitCode) {
    ++t->stopped;
  } else if (r.exitCode == 0) {
    ++t->finished;
  } else {
    ++t->otherExits;
  }
  if (!r.mounted) ++t->unmountable;
  else if (!r.examined) ++t->unexamined;
  t->contentChanges += r.changed;
  t->pointsChanged += r.changed != 0;
  t->crossLinked += r.crossLinked;
  t->pointsCrossLinked += r.crossLinked != 0;
  t->lost += r.lost;
  t->pointsLost += r.lost != 0;
  t->leaked += r.leaked;
  t->pointsLeaking += r.leaked != 0;
  t->checkerErrors += r.errors;
  t->judgedDamaged += r.judgedDamaged;
}

// The write counts to stop after: all of 1..writes, or `points` of them
// spread evenly from the first write to the last.
std::vector<uint64_t> StopPoints(uint64_t writes, size_t points) {
  std::vector<uint64_t> stops;
  if (writes <= points) {
    for (uint64_t n = 1; n <= writes; ++n) stops.push_back(n);
    return stops;
  }
  for (size_t k = 0; k < points; ++k) {
    stops.push_back(1 + (points == 1 ? 0 : k * (writes - 1) / (points - 1)));
  }
  return stops;
}

// Where the sweep keeps its files.
struct WorkFiles {
  fs::path image, saved, countFile, output;
};

// When the stop left a journal to apply, stops its replay at points spread
// over the writes of the mount that applies it, each a power loss, and
// checks each volume (see the file comment); the image is left as the first
// stop left it. Answers false when a replay stop lost content or damaged
// the volume, with the problems added to *detail.
bool StopReplays(const WorkFiles& files, uint64_t cleanMountWrites, const ni::Manifest& before,
                 const Options& options, Totals* totals, std::string* detail) {
  if (!CopyState(files.image, files.saved)) {
    *detail += "cannot keep the stopped volume for its replay stops\n";
    return false;
  }
  const uint64_t writes = MountWrites(files.image, files.countFile, files.output);
  bool sound = true;
  if (writes > cleanMountWrites) {
    ++totals->replayPoints;
    for (uint64_t stop : StopPoints(writes, options.replayStops)) {
      PointResult replay;
      if (!CopyState(files.saved, files.image)) {
        *detail += "cannot restore the stopped volume\n";
        return false;
      }
      replay.exitCode = RunChildOnce(MountCommand(files.image),
                                     {{"QUARN_FAULT_STOP_AFTER_WRITES", std::to_string(stop)},
                                      {"QUARN_FAULT_POWER_LOSS", PowerLossFate(stop)}},
                                     files.output, false);
      Examine(files.image, before, options.judge, &replay);
      ++totals->replayStops;
      const bool fault =
          (replay.exitCode != quarn::ntfs::kFaultExitCode && replay.exitCode != 0) ||
          !replay.examined || replay.changed || replay.errors || replay.judgedDamaged;
      if (fault) {
        ++totals->replayFaults;
        sound = false;
        *detail += "its replay stopped after write " + std::to_string(stop) + " of " +
                   std::to_string(writes) + ": exit " + std::to_string(replay.exitCode) + "\n" +
                   replay.detail;
      }
    }
  }
  if (!CopyState(files.saved, files.image)) {
    *detail += "cannot restore the stopped volume\n";
    return false;
  }
  return sound;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

}  // namespace

// --mount IMAGE: see the file comment.
int MountOnly(const std::string& image) { return Remount(image) ? 0 : 1; }

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--mount") return MountOnly(argv[2]);
  Options options;
  if (int code = ParseOptions(argc, argv, &options); code != 0) return code;
  unsetenv("QUARN_FAULT_STOP_AFTER_WRITES");  // this process never stops itself

  ni::ImageShape shape;
  if (!ni::NamedShape(options.shape, &shape)) return Usage("no shape named " + options.shape);
  if (options.fatBits != 0 && !options.fields.empty()) return Usage("a FAT volume has no fields");
  if (options.shape == "fragmented" && options.fields.empty() && options.fatBits == 0) {
    options.fields = {{"windows", "1"}, {"layout-files", "16"}, {"pagefile-size", "4M"},
                      {"hiberfile-size", "2M"}, {"system-fragments", "4"}};
  }
  std::string error;
  for (const auto& [field, value] : options.fields) {
    if (!ni::SetShapeField(&shape, field, value, &error)) return Usage(error);
  }

  const bool ownWork = options.work.empty();
  if (ownWork) {
    char pattern[] = "/tmp/quarn-crash-sweep-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return Usage("cannot make a work folder");
    options.work = pattern;
  }
  // A sweep that cannot run says where its work folder is, for a look.
  auto giveUp = [&](const std::string& message) {
    std::fprintf(stderr, "bench_crash_sweep: %s (work folder kept: %s)\n", message.c_str(),
                 options.work.c_str());
    return 2;
  };
  const fs::path machine = options.work / "machine";
  const fs::path pristine = options.work / "pristine.img";
  const std::string letter = options.fatBits != 0 ? "E:" : "C:";
  const fs::path image = machine / "images" / (options.fatBits != 0 ? "e.img" : "c.img");
  const fs::path countFile = options.work / "writes.count";
  const WorkFiles files{image, options.work / "stopped.img", countFile, options.work / "mount.out"};
  std::error_code ec;
  fs::create_directories(machine / "images", ec);
  fs::create_directories(machine / "install", ec);

  ni::BuildSummary summary;
  ni::Manifest before;
  if (options.fatBits != 0) {
    quarn::fat_image::FatSummary fat;
    const auto build = [&](const std::string& path, std::string* failure) {
      return quarn::fat_image::BuildFatVolume(path, options.fatBits, options.seed, &fat, failure);
    };
    const std::string key = "fat" + std::to_string(options.fatBits) + "-seed" + std::to_string(options.seed);
    if (!quarn::volume_cache::CopyOfBuiltVolume(VolumeCache(), key, build, pristine, &error)) {
      return giveUp("building the FAT volume: " + error);
    }
    options.shape = "FAT" + std::to_string(options.fatBits);
    if (!quarn::fat_image::TakeFatManifest(pristine.string(), &before, &error)) {
      return giveUp("the manifest of the built volume: " + error);
    }
    if (before.entries.empty()) return giveUp("mcopy read no file of the built volume back");
  } else {
    const auto build = [&](const std::string& path, std::string* failure) {
      return ni::BuildVolume(path, shape, options.seed, &summary, failure);
    };
    std::string key = "ntfs-" + options.shape + "-seed" + std::to_string(options.seed);
    for (const auto& [field, value] : options.fields) key += "-" + field + "=" + value;
    if (!quarn::volume_cache::CopyOfBuiltVolume(VolumeCache(), key, build, pristine, &error)) {
      return giveUp("building the volume: " + error);
    }
    if (!ni::TakeManifest(pristine.string(), &before, &error)) {
      return giveUp("the manifest of the built volume: " + error);
    }
  }
  if (!ReadClusterFigures(pristine, options.fatBits != 0, &summary)) {
    return giveUp("cannot read the boot sector of the built volume");
  }
  setenv("QUARN_MACHINE", machine.c_str(), 1);
  const fs::path output = options.work / "run.out";
  if (!FreshImage(pristine, image) ||
      RunChild({BuiltPath("tools/qmachine/qmachine").string(), "init", "--drive",
                letter + "=" + image.string(), "--drive", "Q:=" + (machine / "install").string() + "/"},
               {}, output, false) != 0) {
    return giveUp("cannot make the machine in " + machine.string());
  }
  if (options.bootExecute) {
    std::string token;
    if (!quarn::OpenBootExecutePhase(&token, &error)) return giveUp(error);
    setenv(quarn::kBootExecuteTokenVariable, token.c_str(), 1);
  }

  std::vector<std::string> command = options.command;
  if (command.empty() && options.fatBits != 0) {
    command = {BuiltPath("programs/console/QuarnDC").string(), "E:\\", "-fg"};
  } else if (command.empty()) {
    command = {BuiltPath("programs/console/QuarnDC").string(), "C:\\", "-fg", "-os"};
  }
  for (std::string& word : command) {
    for (size_t at; (at = word.find("{image}")) != std::string::npos;) word.replace(at, 7, image.string());
  }

  // What a mount of a sound volume writes: a stop whose next mount writes
  // more left a journal to apply.
  uint64_t cleanMountWrites = 0;
  if (options.powerLoss) {
    if (!FreshImage(pristine, image)) return giveUp("cannot copy the built image");
    cleanMountWrites = MountWrites(image, countFile, files.output);
  }

  // The whole run, to count its writes, checked as every stopped one is.
  if (!FreshImage(pristine, image)) return giveUp("cannot copy the built image");
  fs::remove(countFile, ec);
  PointResult whole;
  whole.exitCode =
      RunChild(command, {{"QUARN_FAULT_COUNT_FILE", countFile.string()}}, output, options.verbose);
  Examine(image, before, options.judge, &whole);
  uint64_t writes = 0;
  std::ifstream(countFile) >> writes;
  std::printf("crash sweep of: %s\nvolume: shape %s, seed %llu, %llu clusters of %u bytes\n",
              Joined(command).c_str(), options.shape.c_str(),
              static_cast<unsigned long long>(options.seed),
              static_cast<unsigned long long>(summary.totalClusters), summary.clusterSize);
  std::printf("whole run: exit %d, %llu device writes, %llu streams changed, %llu leaked clusters%s\n",
              whole.exitCode, static_cast<unsigned long long>(writes),
              static_cast<unsigned long long>(whole.changed),
              static_cast<unsigned long long>(whole.leaked), whole.detail.empty() ? "" : ":");
  if (!whole.detail.empty()) std::printf("%s", whole.detail.c_str());
  if (whole.exitCode != 0 || writes == 0 || !whole.examined) {
    return giveUp(writes == 0 ? "the whole run made no device write" : "the whole run did not end well");
  }

  // A whole run that loses content or damages the volume is the first fault.
  Totals totals;
  if (whole.changed || whole.errors || whole.judgedDamaged) ++totals.checkerErrors;
  for (uint64_t stop : StopPoints(writes, options.points)) {
    PointResult point;
    point.stopAfter = stop;
    if (!FreshImage(pristine, image)) return giveUp("cannot copy the built image");
    std::vector<std::pair<std::string, std::string>> faults = {
        {"QUARN_FAULT_STOP_AFTER_WRITES", std::to_string(stop)}};
    if (options.powerLoss) faults.emplace_back("QUARN_FAULT_POWER_LOSS", PowerLossFate(stop));
    point.exitCode = RunChild(command, faults, output, false);
    const bool rawSound = options.fatBits != 0 ||
                          (options.powerLoss && PowerLossFate(stop) != "all") ||
                          SoundAsLeft(image, &totals, &point.detail);
    const bool replaysSound =
        !options.powerLoss ||
        StopReplays(files, cleanMountWrites, before, options, &totals, &point.detail);
    Examine(image, before, options.judge, &point);
    Add(point, &totals);
    const bool bad = point.exitCode != quarn::ntfs::kFaultExitCode && point.exitCode != 0;
    bool problem = bad || !rawSound || !replaysSound || !point.examined || point.changed || point.errors ||
                   point.judgedDamaged;
    if (options.rerun && point.examined) {
      PointResult again;
      again.exitCode = RunChild(command, {}, output, false);
      Examine(image, before, options.judge, &again);
      const bool fault = again.exitCode != 0 || !again.examined || again.changed || again.errors ||
                         again.judgedDamaged;
      ++totals.reruns;
      totals.rerunFaults += fault;
      totals.rerunLeaked += again.leaked;
      if (fault) {
        problem = true;
        point.detail += "the run made again: exit " + std::to_string(again.exitCode) + "\n" + again.detail;
      }
    }
    if (options.verbose || problem) {
      std::printf("write %6llu: exit %3d, %llu changed, %llu cross-linked, %llu lost, %llu leaked%s\n",
                  static_cast<unsigned long long>(stop), point.exitCode,
                  static_cast<unsigned long long>(point.changed),
                  static_cast<unsigned long long>(point.crossLinked),
                  static_cast<unsigned long long>(point.lost),
                  static_cast<unsigned long long>(point.leaked), problem ? "  <-- FAULT" : "");
      if (problem && !point.detail.empty()) std::printf("%s", point.detail.c_str());
    }
    std::fflush(stdout);
  }

  auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  std::printf(
      "\npoints                      %llu (of %llu writes)\n"
      "stopped at their write      %llu\n"
      "ended before their write    %llu\n"
      "other exits (crash, hang)   %llu\n"
      "not mountable again         %llu\n"
      "not examinable              %llu\n"
      "content changes             %llu (at %llu points)\n"
      "cross-linked clusters       %llu (at %llu points)\n"
      "lost clusters               %llu (at %llu points)\n"
      "checker errors              %llu\n"
      "judged damaged %-12s %llu%s\n"
      "damaged as a stop left it   %llu (of %llu checked)\n"
      "leaked clusters             %llu (at %llu points)\n"
      "runs made again             %llu, faults %llu, leaked clusters after %llu\n"
      "power loss                  %s\n"
      "replays stopped             %llu stops at %llu points, faults %llu\n",
      u(totals.points), u(writes), u(totals.stopped), u(totals.finished), u(totals.otherExits),
      u(totals.unmountable), u(totals.unexamined), u(totals.contentChanges), u(totals.pointsChanged),
      u(totals.crossLinked), u(totals.pointsCrossLinked), u(totals.lost), u(totals.pointsLost),
      u(totals.checkerErrors), options.fatBits != 0 ? "(fsck.fat)" : "(ntfsresize)",
      u(totals.judgedDamaged), options.judge ? "" : " (not asked)", u(totals.rawDamaged),
      u(totals.rawChecked), u(totals.leaked), u(totals.pointsLeaking), u(totals.reruns), u(totals.rerunFaults),
      u(totals.rerunLeaked), options.powerLoss ? "yes (unsynced writes lost or torn)" : "no",
      u(totals.replayStops), u(totals.replayPoints), u(totals.replayFaults));
  std::printf(
      "crash_sweep points=%llu writes=%llu stopped=%llu other_exits=%llu unmountable=%llu "
      "unexaminable=%llu content_changes=%llu cross_linked=%llu lost=%llu checker_errors=%llu "
      "judged_damaged=%llu leaked=%llu leaking_points=%llu reruns=%llu rerun_faults=%llu "
      "rerun_leaked=%llu power_loss=%d replay_points=%llu replay_stops=%llu replay_faults=%llu "
      "raw_checked=%llu raw_damaged=%llu\n",
      u(totals.points), u(writes), u(totals.stopped), u(totals.otherExits), u(totals.unmountable),
      u(totals.unexamined), u(totals.contentChanges), u(totals.crossLinked), u(totals.lost),
      u(totals.checkerErrors), u(totals.judgedDamaged), u(totals.leaked), u(totals.pointsLeaking),
      u(totals.reruns), u(totals.rerunFaults), u(totals.rerunLeaked), options.powerLoss ? 1 : 0,
      u(totals.replayPoints), u(totals.replayStops), u(totals.replayFaults), u(totals.rawChecked),
      u(totals.rawDamaged));
  if (ownWork && !totals.failed()) fs::remove_all(options.work, ec);
  else std::printf("work folder kept: %s\n", options.work.c_str());
  return totals.failed() ? 1 : 0;
}
