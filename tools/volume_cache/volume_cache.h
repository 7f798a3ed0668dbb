// Built test volumes kept for the rest of a run: building one (a FAT32 volume
// takes seconds) happens once per shape, not in every program that needs it.
//
// A cache folder holds one image per key, never written after it is made;
// every user gets a copy of its own. The key names what was built (the
// shape, the fields that change it, the seed), and the builders' version is
// added to it, so that an image made by an older builder is never handed out.
// Safe for many processes at once: one builds a key while the others wait on
// its lock, and the image appears under its name only whole (built under
// another name, then renamed).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace quarn::volume_cache {

// Builds an image at the path given; false with *error set on failure.
using Builder = std::function<bool(const std::string& path, std::string* error)>;

// Makes `destination` a copy of the image `key` names in `cache`, running
// `build` first when the cache lacks it. With an empty `cache` it builds
// straight to `destination`. False with *error set (saying where) when the
// image cannot be built or copied; `destination` is then absent.
bool CopyOfBuiltVolume(const std::filesystem::path& cache, const std::string& key, const Builder& build,
                       const std::filesystem::path& destination, std::string* error);

}  // namespace quarn::volume_cache
