/*
 * Builds, checks and compares NTFS test images through the image tools, turning their errors into
 * gtest failures. BuildTestVolume copies a cached build keyed by everything that shaped it, and
 * the other helpers wrap the checker, the manifests and ntfsresize.
 */
#include "volume_fixture.h"

#include "volume_cache.h"

namespace quarn_test {

namespace ni = quarn::ntfs_image;

std::filesystem::path VolumeCacheFolder() { return std::filesystem::path(QUARN_BUILD_DIR) / "volume-cache"; }

std::string BuildTestVolume(const std::filesystem::path& dir, const std::string& shape, uint64_t seed,
                            const ShapeFields& fields, const std::string& fileName) {
  ni::ImageShape built;
  if (!ni::NamedShape(shape, &built)) {
    ADD_FAILURE() << "no test-volume shape named " << shape;
    return "";
  }
  std::string error;
  // The key grows with each override in the given order: shape "basic", seed 7 and
  // {{"size","32M"}} give ntfs-basic-seed7-size=32M, and the same fields in another order give a
  // different key.
  std::string key = "ntfs-" + shape + "-seed" + std::to_string(seed);
  for (const auto& [field, value] : fields) {
    if (!ni::SetShapeField(&built, field, value, &error)) {
      ADD_FAILURE() << error;
      return "";
    }
    key += "-" + field + "=" + value;
  }
  const std::filesystem::path image = dir / fileName;
  // The builder captures built and seed by reference and is used only within the CopyOfBuiltVolume
  // call below, while both still live; its summary is dropped.
  const auto build = [&](const std::string& path, std::string* failure) {
    ni::BuildSummary summary;
    return ni::BuildVolume(path, built, seed, &summary, failure);
  };
  if (!quarn::volume_cache::CopyOfBuiltVolume(VolumeCacheFolder(), key, build, image, &error)) {
    ADD_FAILURE() << error;
    return "";
  }
  return image.string();
}

::testing::AssertionResult VolumeIsSound(const std::string& image) {
  ni::VolumeCheck check;
  std::string error;
  if (!ni::CheckVolume(image, ni::CheckOptions{}, &check, &error))
    return ::testing::AssertionFailure() << error;
  // The suite's own checker runs first, and ntfsresize runs only on a volume the checker found
  // clean.
  if (!check.clean()) return ::testing::AssertionFailure() << ni::FormatCheck(check);
  ni::JudgeVerdict verdict = ni::RunOutsideJudge(image);
  if (!verdict.ran) return ::testing::AssertionFailure() << "ntfsresize cannot be run";
  if (!verdict.clean) return ::testing::AssertionFailure() << "ntfsresize:\n" << verdict.output;
  return ::testing::AssertionSuccess();
}

ni::Manifest ManifestOf(const std::string& image) {
  ni::Manifest manifest;
  std::string error;
  if (!ni::TakeManifest(image, &manifest, &error)) ADD_FAILURE() << error;
  return manifest;
}

::testing::AssertionResult SameContent(const ni::Manifest& before, const ni::Manifest& after) {
  ni::ManifestDiff diff = ni::CompareManifests(before, after);
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << ni::FormatDiff(diff);
}

std::vector<ni::StreamLayout> LayoutOf(const std::string& image) {
  ni::VolumeCheck check;
  std::string error;
  ni::CheckOptions options;
  options.layout = true;
  // On error the test fails, but check.layout is still returned as it stands.
  if (!ni::CheckVolume(image, options, &check, &error)) ADD_FAILURE() << error;
  return check.layout;
}

const ni::StreamLayout* FindData(const std::vector<ni::StreamLayout>& layout, const std::string& path,
                                 const std::string& stream) {
  // The first match wins, and the returned pointer points into layout, valid only while that
  // vector is unchanged.
  for (const ni::StreamLayout& s : layout)
    if (s.path == path && s.type == "$DATA" && s.stream == stream) return &s;
  return nullptr;
}

}  // namespace quarn_test
