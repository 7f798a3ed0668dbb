// What the builder does to a mounted volume: folders, files with seeded
// content (plain, fragmented by interleaved appends, sparse, compressed),
// named streams, hard links and a fragmented $MFT, always staying clear of a
// full volume.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ntfs3g_library.h"
#include "ntfs_image.h"
#include "prng.h"

namespace quarn::ntfs_image {

enum class Content {
  kRandom,        // incompressible bytes
  kText,          // compressible words
  kZeroHeader,    // a zero first page, then random (a hibernation file that is not one)
};

// An open folder and its path, for messages.
// Inodes are closed with their parent folder named (ntfs_inode_close_in_dir),
// since closing syncs the name in the parent's index, which would otherwise
// open the parent a second time.
struct Folder {
  ntfs_inode* ni = nullptr;
  ntfs_inode* parent = nullptr;  // open while this one is; null for the root
  std::string path;              // "/Data/dir0000"; "" for the root
};

class VolumeWriter {
 public:
  VolumeWriter(ntfs_volume* vol, const ImageShape& shape, uint64_t seed, BuildSummary* summary);
  ~VolumeWriter();
  VolumeWriter(const VolumeWriter&) = delete;
  VolumeWriter& operator=(const VolumeWriter&) = delete;

  // Opens the root and measures the free space; answers false with a message.
  bool Start(std::string* error);
  // Frees the clusters held back between fragments; closes the root.
  bool Finish(std::string* error);

  Folder& root() { return root_; }
  Prng& rng() { return rng_; }
  uint32_t clusterSize() const { return vol_->cluster_size; }

  // Creates a subfolder; answers it open (the caller closes it with
  // CloseFolder) or a folder with null ni and a message.
  Folder MakeFolder(const Folder& parent, const std::string& name, std::string* error);
  static void CloseFolder(Folder* folder);

  // Creates a file of `size` bytes. fragments > 1 writes it in that many
  // pieces; after each piece the clusters behind it are held back (set in
  // $Bitmap until Finish), so that the next piece lands elsewhere. (The
  // library's allocator continues a file right behind its last cluster
  // whenever that is free, so plain appends never fragment.) Answers false on an error; a
  // file that would pass the fill limit is left out (counted) and answers true.
  bool MakeFile(const Folder& parent, const std::string& name, uint64_t size, uint32_t fragments,
                Content content, uint64_t contentSeed, std::string* error);
  // A file holding exactly `bytes` (fails, rather than skips, when there is no room).
  bool MakeFileFromBytes(const Folder& parent, const std::string& name, const std::string& bytes,
                         std::string* error);
  // A file with data at the start and in the middle of `size` bytes, holes elsewhere.
  bool MakeSparseFile(const Folder& parent, const std::string& name, uint64_t size,
                      uint64_t contentSeed, std::string* error);
  // A file with an unnamed stream and the named streams given (name, size).
  bool MakeStreamFile(const Folder& parent, const std::string& name,
                      const std::vector<std::pair<std::string, uint64_t>>& streams,
                      uint64_t contentSeed, std::string* error);
  // Gives the file `file` a further name in `dir`. None of the file's other
  // folders may be open (closing the file syncs its names in their indexes).
  bool AddLink(MFT_REF file, const Folder& dir, const std::string& linkName, std::string* error);
  // The record of the file last created (0 when none was).
  MFT_REF lastFile() const { return lastFile_; }
  // Sets the compression flag on a folder, so that files created in it are compressed.
  bool SetCompressed(const Folder& folder, std::string* error);
  // Adds records to $MFT (small files under /MftFill), holding back the
  // clusters behind its end each time, so that it grows in more pieces.
  bool FragmentMft(uint32_t fragments, std::string* error);

  // Whether `bytes` more can be written without passing the fill limit; books them.
  bool Reserve(uint64_t bytes);

 private:
  ntfs_inode* CreateInode(const Folder& parent, const std::string& name, mode_t type,
                          std::string* error);
  bool WritePieces(ntfs_attr* na, const std::string& where, uint64_t size, uint32_t fragments,
                   Content content, uint64_t contentSeed, std::string* error);
  bool ClustersFree(int64_t lcn, int64_t count);
  // Free clusters by the library's count (kept by its allocator), less those held back.
  int64_t RealFreeClusters() const;
  // Sets up to `count` free clusters behind the last cluster of `na` in
  // $Bitmap, to be freed by Finish.
  void HoldBackBehind(ntfs_attr* na, int64_t count);
  void NoteRuns(ntfs_attr* na);

  ntfs_volume* vol_;
  const ImageShape& shape_;
  BuildSummary* summary_;
  Prng rng_;
  Folder root_;
  int64_t usedClusters_ = 0;
  int64_t limitClusters_ = 0;
  uint64_t sinceRefresh_ = 0;
  int64_t heldBackClusters_ = 0;
  std::vector<std::pair<int64_t, int64_t>> heldBack_;  // (lcn, count) set in $Bitmap until Finish
  uint32_t mftFillFiles_ = 0;
  MFT_REF lastFile_ = 0;
  std::vector<unsigned char> buffer_;
};

}  // namespace quarn::ntfs_image
