/*
 * Provides the system-pass tests with a Windows-shaped volume mapped as C:, plus helpers that
 * rewrite layout.ini as UTF-16LE, lay files at chosen clusters, read back a file's runs and aim
 * the system zone. SetUp builds the volume before naming its drive and Windows folder, and clears
 * the hook events so each test starts with none. TearDown drops g_onStatus so one test's stop
 * callback cannot reach the next test. A test calls AnalyzeWithZoneAt before OptimizeSystemPass
 * because that call sets fastAreaClusters, which decides where the zone begins.
 */
#include "system_volume.h"

#include "engine_strings.h"
#include "file_tree.h"
#include "recording_hooks.h"
#include "record_path.h"

namespace quarn_test {

void SystemVolume::SetUp() {
  shape_ = "windows";
  // The fixture's job counts clusters of 512 bytes.
  fields_ = {{"cluster-size", std::to_string(kClusterBytes)}};
  MoverVolume::SetUp();
  // The Windows folder of the built volume, stated where the machine keeps it.
  machine_->WriteIni("[drives]\nC: = " + image_.string() + "\n[windows]\ndirectory = C:\\Windows\\\n");
  ClearHookEvents();
}

void SystemVolume::TearDown() {
  g_onStatus = nullptr;
  ClearHookEvents();
  MoverVolume::TearDown();
}

std::string SystemVolume::LayoutBytes(const std::u16string& text, bool bom) {
  std::string bytes = bom ? "\xFF\xFE" : "";
  for (char16_t unit : text) {
    // Writes the low byte first, so u'C' (0x0043) becomes 0x43 then 0x00.
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

void SystemVolume::WriteLayout(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (const std::u16string& line : lines) text += line + u"\r\n";
  WriteWhole(kLayoutIni, LayoutBytes(text));
}

void SystemVolume::LayFile(const std::u16string& path, uint64_t clusters, uint64_t lcn) {
  WriteWhole(path, PatternText(clusters * kClusterBytes, static_cast<unsigned>(lcn)));
  ASSERT_TRUE(AllFree(lcn, clusters)) << lcn;
  ASSERT_TRUE(Place(path, 0, lcn, clusters)) << lcn;
  ASSERT_EQ(FirstLcnOf(path), lcn);
}

uint64_t SystemVolume::ClustersOf(const std::u16string& path) {
  uint64_t clusters = 0, vcn = 0;
  for (const auto& [lcn, next] : RunsOf(path)) {
    // Runs are (lcn, next vcn) pairs, and an all-ones lcn marks a virtual run. A virtual run adds
    // no clusters, but its end still moves vcn forward. For example, runs (100,10), (virtual,15),
    // (200,20) give 10 + 5 = 15 clusters.
    if (lcn != ~uint64_t{0}) clusters += next - vcn;
    vcn = next;
  }
  return clusters;
}

uint64_t SystemVolume::FirstLcnOf(const std::u16string& path) {
  for (const auto& run : RunsOf(path)) {
    if (run.first != ~uint64_t{0}) return run.first;
  }
  return 0;
}

void SystemVolume::AnalyzeWithZoneAt(uint64_t zoneStart) {
  AnalyzeRoot();
  ASSERT_LT(job_->directoryZoneClusters, zoneStart);
  // The fast area is counted from the end of the directory zone. A zoneStart of 5000 with a
  // 300-cluster directory zone sets it to 4700, and the assertion above keeps this subtraction
  // from wrapping.
  job_->fastAreaClusters = zoneStart - job_->directoryZoneClusters;
  ClearHookEvents();
}

void SystemVolume::AnalyzeAgainWithZoneAt(uint64_t zoneStart) {
  // The volume handle and the geometry are saved before the job is released and reset, then
  // restored, so the reset job can analyse the same volume again.
  HANDLE volume = job_->volume;
  const ULONGLONG totalClusters = job_->totalClusters;
  const ULONGLONG bytesPerCluster = job_->bytesPerCluster;
  ReleaseJobData(job_, 0);
  InitJob(job_, 0);
  job_->volume = volume;
  job_->totalClusters = totalClusters;
  job_->bytesPerCluster = bytesPerCluster;
  AnalyzeWithZoneAt(zoneStart);
}

std::vector<std::u16string> SystemVolume::QueuedPaths(const LayoutQueue* queue) {
  std::vector<std::u16string> paths;
  // The first node is skipped, and queued entries start at queue->next.
  for (const LayoutQueue* node = queue->next; node != nullptr; node = node->next) {
    paths.emplace_back(RecordPathText(node->record));
  }
  return paths;
}

std::vector<ULONGLONG> SystemVolume::StagePercents() {
  std::vector<ULONGLONG> percents;
  for (const HookEvent& e : EventsOf("progress")) {
    EXPECT_EQ(e.stage, 5);
    percents.push_back(e.percent);
  }
  return percents;
}

void SystemVolume::ExpectSoundAndUnchanged(const quarn::ntfs_image::Manifest& before) {
  CloseVolume();
  EXPECT_TRUE(VolumeIsSound(image_.string()));
  EXPECT_TRUE(SameContent(before, ManifestOf(image_.string())));
}

}  // namespace quarn_test
