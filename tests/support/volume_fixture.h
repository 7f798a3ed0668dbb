// NTFS test volumes for every test: build one from a named shape and a seed,
// check it, take and compare content manifests (tools/ntfs_image).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ntfs_image.h"

namespace quarn_test {

using ShapeFields = std::vector<std::pair<std::string, std::string>>;

// The build tree's cache of built test volumes (tools/volume_cache), which
// every test program of a run shares.
std::filesystem::path VolumeCacheFolder();

// Makes `dir`/`fileName` a copy of the volume built from the named shape with
// `fields` overriding it (e.g. {{"size", "32M"}, {"files", "10"}}), built once
// into the cache. Answers the image path, or "" after failing the current
// test with the builder's message.
std::string BuildTestVolume(const std::filesystem::path& dir, const std::string& shape, uint64_t seed,
                            const ShapeFields& fields = {}, const std::string& fileName = "volume.img");

// The checker and ntfsresize both find the volume sound (leaked clusters allowed).
::testing::AssertionResult VolumeIsSound(const std::string& image);

// The content manifest of the image; fails the current test when it cannot be taken.
quarn::ntfs_image::Manifest ManifestOf(const std::string& image);

// No stream changed, went missing or was added.
::testing::AssertionResult SameContent(const quarn::ntfs_image::Manifest& before,
                                       const quarn::ntfs_image::Manifest& after);

// The checker's layout of every stream; fails the current test on error.
std::vector<quarn::ntfs_image::StreamLayout> LayoutOf(const std::string& image);

// The layout entry of the unnamed $DATA stream of `path`, or null.
const quarn::ntfs_image::StreamLayout* FindData(const std::vector<quarn::ntfs_image::StreamLayout>& layout,
                                                const std::string& path, const std::string& stream = "");

}  // namespace quarn_test
