// A reference the analysis benchmark measures QuarnDC against, and the
// layout figures the defragmentation benchmarks read, straight from an image
// through libntfs-3g (none of our layer in between):
//
//   bench_ntfs_reference walk IMAGE     mounts the volume read-only and maps
//                                       the run list of every non-resident
//                                       attribute of every inode in use
//   bench_ntfs_reference figures IMAGE  the walk, and the layout figures:
//                                       movable files in more than one piece,
//                                       their clusters, the least any
//                                       defragmentation must move, the free
//                                       gaps
//   bench_ntfs_reference sync IMAGE     makes the image's written bytes durable
//   bench_ntfs_reference drop IMAGE     the same, then drops the image's pages
//                                       from the page cache (a cold start
//                                       when the whole cache cannot be dropped)
//
// Prints one line of name=value words; seconds is the time of the measured
// work alone; the benchmarks time the whole process as they time QuarnDC.
// (The bare $MFT read is bench_raw_mft_read.) Exits 0, or 1 with a message on
// stderr when the image cannot be read.
//
// A movable record here is a file or folder outside the volume's own
// metadata (records below 24, the root folder among them, and the files in
// $Extend) other than the paging, swap and hibernation files, which the
// defragmentation leaves in place. A movable stream is a non-resident $DATA
// stream of such a file, named or not, or the $INDEX_ALLOCATION of such a
// folder. Its pieces are its runs joined where one ends where the next
// starts. The lower bound is, over every movable stream in more than one
// piece, its clusters less its largest piece: what any run must move to make
// each stream one piece. It leaves out what no pass of ours moves or what
// has no clusters: the metadata files, the paging and hibernation files,
// resident streams, and the other non-resident attributes (folders'
// $BITMAP, attribute lists, $EA, $LOGGED_UTILITY_STREAM, reparse data).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quarn/ntfs3g.h"

namespace {

constexpr uint64_t kFirstUserRecord = 24;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "bench_ntfs_reference: %s\n", message.c_str());
  return 1;
}

// Case-blind comparison of the name in a FILE_NAME value with an ASCII one
// (the value may sit unaligned in its record).
bool NameIs(const FILE_NAME_ATTR* value, const char* ascii) {
  const size_t length = value->file_name_length;
  if (length != std::strlen(ascii)) return false;
  const char* name = reinterpret_cast<const char*>(value) + offsetof(FILE_NAME_ATTR, file_name);
  for (size_t i = 0; i < length; ++i) {
    uint16_t unit = 0;
    std::memcpy(&unit, name + 2 * i, sizeof(unit));
    unsigned c = le16_to_cpu(unit);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(ascii[i])) return false;
  }
  return true;
}

struct Figures {
  uint64_t inodes = 0;
  uint64_t runLists = 0;
  uint64_t runs = 0;
  uint64_t movableFiles = 0;
  uint64_t fragmentedMovableFiles = 0;
  uint64_t fragmentedMovableClusters = 0;
  uint64_t fragmentedMovableStreams = 0;  // files' $DATA and folders' indexes
  uint64_t fragmentedMovableFolders = 0;
  uint64_t lowerBoundClusters = 0;
};

// Pieces of a mapped run list (adjacent runs joined), its clusters and its
// largest piece.
void CountPieces(const runlist_element* rl, uint64_t* pieces, uint64_t* clusters, uint64_t* largest,
                 uint64_t* runs) {
  int64_t end = -1;
  uint64_t piece = 0;
  for (; rl != nullptr && rl->length != 0; ++rl) {
    ++*runs;
    if (rl->lcn < 0) continue;
    if (rl->lcn != end) {
      ++*pieces;
      piece = 0;
    }
    piece += static_cast<uint64_t>(rl->length);
    *largest = std::max(*largest, piece);
    *clusters += static_cast<uint64_t>(rl->length);
    end = rl->lcn + rl->length;
  }
}

// Maps every non-resident attribute's run list of inode mft (nothing for a
// record not in use or an extent record) and adds its figures.
void WalkInode(ntfs_volume* vol, uint64_t mft, Figures* figures) {
  ntfs_inode* ni = ntfs_inode_open(vol, static_cast<MFT_REF>(mft));
  if (ni == nullptr) return;
  if (ni->mrec->base_mft_record != 0) {
    ntfs_inode_close(ni);
    return;
  }
  ++figures->inodes;
  const bool folder = ni->mrec->flags & MFT_RECORD_IS_DIRECTORY;
  bool movable = mft >= kFirstUserRecord;
  // The movable streams' figures: those in more than one piece, their
  // clusters less their largest pieces; and all of the $DATA clusters.
  uint64_t fragmentedStreams = 0, beyondLargest = 0, dataClusters = 0;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  while (ctx != nullptr && ntfs_attrs_walk(ctx) == 0) {
    ATTR_RECORD* a = ctx->attr;
    ATTR_TYPES type = static_cast<ATTR_TYPES>(le32_to_cpu(a->type));
    if (type == AT_FILE_NAME && !a->non_resident) {
      auto* name = reinterpret_cast<FILE_NAME_ATTR*>(reinterpret_cast<char*>(a) + le16_to_cpu(a->value_offset));
      uint64_t parent = MREF_LE(name->parent_directory);
      if (parent == FILE_Extend) movable = false;
      if (parent == FILE_root && (NameIs(name, "pagefile.sys") || NameIs(name, "hiberfil.sys") ||
                                  NameIs(name, "swapfile.sys"))) {
        movable = false;
      }
    }
    if (!a->non_resident || sle64_to_cpu(a->lowest_vcn) != 0) continue;
    ntfschar* attrName = reinterpret_cast<ntfschar*>(reinterpret_cast<char*>(a) + le16_to_cpu(a->name_offset));
    ntfs_attr* na = ntfs_attr_open(ni, type, attrName, a->name_length);
    if (na == nullptr) continue;
    if (ntfs_attr_map_whole_runlist(na) == 0) {
      ++figures->runLists;
      uint64_t pieces = 0, clusters = 0, largest = 0;
      CountPieces(na->rl, &pieces, &clusters, &largest, &figures->runs);
      const bool stream = folder ? type == AT_INDEX_ALLOCATION : type == AT_DATA;
      if (type == AT_DATA) dataClusters += clusters;
      if (stream && pieces > 1) {
        ++fragmentedStreams;
        beyondLargest += clusters - largest;
      }
    }
    ntfs_attr_close(na);
  }
  if (ctx != nullptr) ntfs_attr_put_search_ctx(ctx);
  if (movable) {
    if (!folder) ++figures->movableFiles;
    if (fragmentedStreams != 0) {
      figures->fragmentedMovableStreams += fragmentedStreams;
      figures->lowerBoundClusters += beyondLargest;
      if (folder) {
        ++figures->fragmentedMovableFolders;
      } else {
        ++figures->fragmentedMovableFiles;
        figures->fragmentedMovableClusters += dataClusters;
      }
    }
  }
  ntfs_inode_close(ni);
}

// Free gaps of the volume: runs of clear bits in $Bitmap below the cluster
// count; the largest in *largest. Answers false when the bitmap cannot be read.
bool CountFreeGaps(ntfs_volume* vol, uint64_t* gaps, uint64_t* largest, uint64_t* freeClusters) {
  const uint64_t clusters = static_cast<uint64_t>(vol->nr_clusters);
  std::vector<unsigned char> bits((clusters + 7) / 8);
  if (ntfs_attr_pread(vol->lcnbmp_na, 0, static_cast<s64>(bits.size()), bits.data()) !=
      static_cast<s64>(bits.size())) {
    return false;
  }
  *gaps = *largest = *freeClusters = 0;
  uint64_t run = 0;
  for (uint64_t c = 0; c < clusters; ++c) {
    bool used = bits[c / 8] & (1u << (c % 8));
    if (!used) {
      if (run == 0) ++*gaps;
      ++run;
      ++*freeClusters;
      if (run > *largest) *largest = run;
    } else {
      run = 0;
    }
  }
  return true;
}

int Walk(const char* image, bool withFigures) {
  auto start = std::chrono::steady_clock::now();
  ntfs_volume* vol = ntfs_mount(image, NTFS_MNT_RDONLY);
  if (vol == nullptr) return Fail(std::string("cannot mount ") + image + ": " + std::strerror(errno));
  const uint64_t records = static_cast<uint64_t>(vol->mft_na->initialized_size) >> vol->mft_record_size_bits;
  Figures figures;
  for (uint64_t mft = 0; mft < records; ++mft) WalkInode(vol, mft, &figures);
  double seconds = SecondsSince(start);
  std::printf("records=%llu inodes=%llu run_lists=%llu runs=%llu seconds=%.6f",
              static_cast<unsigned long long>(records), static_cast<unsigned long long>(figures.inodes),
              static_cast<unsigned long long>(figures.runLists), static_cast<unsigned long long>(figures.runs),
              seconds);
  if (withFigures) {
    uint64_t gaps = 0, largest = 0, freeClusters = 0;
    if (!CountFreeGaps(vol, &gaps, &largest, &freeClusters)) {
      ntfs_umount(vol, FALSE);
      return Fail(std::string("cannot read the bitmap of ") + image);
    }
    std::printf(
        " cluster_bytes=%u movable_files=%llu fragmented_movable_files=%llu "
        "fragmented_movable_clusters=%llu fragmented_movable_folders=%llu fragmented_movable_streams=%llu "
        "lower_bound_clusters=%llu free_gaps=%llu largest_free_gap=%llu free_clusters=%llu",
        vol->cluster_size, static_cast<unsigned long long>(figures.movableFiles),
        static_cast<unsigned long long>(figures.fragmentedMovableFiles),
        static_cast<unsigned long long>(figures.fragmentedMovableClusters),
        static_cast<unsigned long long>(figures.fragmentedMovableFolders),
        static_cast<unsigned long long>(figures.fragmentedMovableStreams),
        static_cast<unsigned long long>(figures.lowerBoundClusters),
        static_cast<unsigned long long>(gaps), static_cast<unsigned long long>(largest),
        static_cast<unsigned long long>(freeClusters));
  }
  std::printf("\n");
  ntfs_umount(vol, FALSE);
  return 0;
}

// Syncs the image and, when drop is set, drops its pages from the cache.
int SyncImage(const char* image, bool drop) {
  int fd = ::open(image, O_RDONLY);
  if (fd < 0) return Fail(std::string("cannot open ") + image + ": " + std::strerror(errno));
  if (fsync(fd) != 0) {
    ::close(fd);
    return Fail(std::string("cannot sync ") + image + ": " + std::strerror(errno));
  }
  if (drop) {
    const int error = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    if (error != 0) {
      ::close(fd);
      return Fail(std::string("cannot drop the cached pages of ") + image + ": " + std::strerror(error));
    }
  }
  ::close(fd);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_ntfs_reference walk|figures|sync|drop IMAGE\n");
    return 2;
  }
  const std::string mode = argv[1];
  if (mode == "walk") return Walk(argv[2], false);
  if (mode == "figures") return Walk(argv[2], true);
  if (mode == "sync") return SyncImage(argv[2], false);
  if (mode == "drop") return SyncImage(argv[2], true);
  std::fprintf(stderr, "bench_ntfs_reference: unknown mode %s\n", argv[1]);
  return 2;
}
