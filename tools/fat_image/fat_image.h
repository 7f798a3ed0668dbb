// FAT12/16/32 test volumes, built and judged by the tools of the machine,
// never by the platform layer they are meant to test:
//
//   BuildFatVolume  formats an image with mkfs.fat and fills it with mcopy,
//                   fragmented on purpose: small files are written, every
//                   other one deleted, and the large files then fall into
//                   the gaps; a folder with long names gets a chain in
//                   pieces too. Seeded: the same layout every time.
//   TakeFatManifest digests every file, read back with mcopy, in the form
//                   of the NTFS manifest, so that the same comparison serves.
//   RunFatJudge     fsck.fat -n: the volume's verdict from outside.
#pragma once

#include <cstdint>
#include <string>

#include "ntfs_image.h"

namespace quarn::fat_image {

// What a built volume holds.
struct FatSummary {
  int fatBits = 0;              // 12, 16 or 32
  uint64_t totalClusters = 0;
  uint32_t clusterSize = 0;     // bytes
  uint64_t files = 0;
  uint64_t folders = 0;
  uint64_t fragmentedFiles = 0; // files and folders whose chain is in more than one piece
};

// The FAT types a volume can be built as, with the image size each gets:
// FAT12 2 MiB of 512-byte clusters, FAT16 8 MiB of 1 KiB, FAT32 40 MiB of
// 512 bytes (the smallest FAT32 mkfs.fat makes).
bool IsFatBits(int fatBits);

// Builds the volume at image (replacing a file there). FALSE with *error
// naming the tool that failed and what it said.
bool BuildFatVolume(const std::string& image, int fatBits, uint64_t seed, FatSummary* summary,
                    std::string* error);

std::string FormatFatSummary(const FatSummary& summary);

// Every file's size and SHA-256 by its path ("/Deep Folder/a.txt"), folders
// as "/Deep Folder/" without digest, in path order.
bool TakeFatManifest(const std::string& image, ntfs_image::Manifest* manifest,
                     std::string* error);

// fsck.fat -n on the image: clean when it exits 0 and names no change it
// would make.
ntfs_image::JudgeVerdict RunFatJudge(const std::string& image);

}  // namespace quarn::fat_image
