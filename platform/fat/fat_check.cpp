// The whole-volume check of a FAT volume before it is used (fat_volume.h):
// every chain reached from the root folder is followed once.
#include <string>
#include <vector>

#include "fat/fat_volume.h"
#include "quarn/utf16_convert.h"

namespace quarn::fat {

namespace {

// Folders nest no deeper than this; a deeper tree is a folder that holds
// itself somewhere below.
constexpr int kMaxDepth = 512;

struct Walk {
  FatVolume& volume;
  std::vector<uint32_t> owner;    // per cluster: the index of the path that holds it, plus 1
  std::vector<std::string> paths; // the paths of the chains met so far
  std::string why;
};

// Follows one entry's chain, claiming its clusters. FALSE with walk->why.
bool ClaimChain(Walk* walk, const std::string& path, uint32_t first, uint64_t size,
                bool directory, std::vector<uint32_t>* clusters) {
  const FatGeometry& g = walk->volume.geometry();
  std::string why;
  if (!FollowChain(walk->volume.table(), g, first, clusters, &why)) {
    walk->why = path + ": " + why;
    return false;
  }
  walk->paths.push_back(path);
  const uint32_t id = static_cast<uint32_t>(walk->paths.size());
  for (uint32_t cluster : *clusters) {
    uint32_t& owner = walk->owner[cluster];
    if (owner != 0) {
      walk->why = owner == id ? path + ": its cluster chain loops at cluster " +
                                    std::to_string(cluster)
                              : path + " and " + walk->paths[owner - 1] +
                                    " share cluster " + std::to_string(cluster) +
                                    " (cross-linked chains)";
      return false;
    }
    owner = id;
  }
  if (!directory) {
    const uint64_t needed = (size + g.bytes_per_cluster - 1) / g.bytes_per_cluster;
    if (clusters->size() != needed) {
      walk->why = path + ": its cluster chain holds " + std::to_string(clusters->size()) +
                  " clusters, its size of " + std::to_string(size) + " bytes needs " +
                  std::to_string(needed);
      return false;
    }
  }
  return true;
}

bool CheckFolder(Walk* walk, FolderId folder, const std::string& path, int depth) {
  if (depth > kMaxDepth) {
    walk->why = path + ": folders nest deeper than " + std::to_string(kMaxDepth);
    return false;
  }
  std::vector<uint8_t> bytes;
  DWORD error = 0;
  if (!walk->volume.ReadFolder(folder, &bytes, &error)) {
    walk->why = path + ": the folder cannot be read";
    return false;
  }
  const FatType type = walk->volume.geometry().type;
  for (const FatDirEntry& entry : ParseDirectory(bytes)) {
    if (entry.is_dot()) continue;
    const std::string child = path + "\\" + Utf16ToUtf8(entry.name());
    const uint32_t first = entry.first_cluster(type);
    if (first == 0) {
      if (entry.is_directory()) {
        walk->why = child + ": the folder has no cluster";
        return false;
      }
      if (entry.raw.file_size != 0) {
        walk->why = child + ": its size is " + std::to_string(entry.raw.file_size) +
                    " bytes, but it has no cluster chain";
        return false;
      }
      continue;
    }
    std::vector<uint32_t> clusters;
    if (!ClaimChain(walk, child, first, entry.raw.file_size, entry.is_directory(), &clusters)) {
      return false;
    }
    if (entry.is_directory() && !CheckFolder(walk, first, child, depth + 1)) return false;
  }
  return true;
}

}  // namespace

bool CheckFolderTree(FatVolume& volume, std::string* why) {
  const FatGeometry& g = volume.geometry();
  Walk walk{volume, std::vector<uint32_t>(size_t{g.cluster_count} + kFirstDataCluster, 0), {}, {}};
  if (g.type == FatType::fat32) {
    std::vector<uint32_t> clusters;
    if (!ClaimChain(&walk, "the root folder", g.root_cluster, 0, true, &clusters)) {
      *why = walk.why;
      return false;
    }
  }
  if (!CheckFolder(&walk, kRootFolder, "", 0)) {
    *why = walk.why;
    return false;
  }
  return true;
}

}  // namespace quarn::fat
