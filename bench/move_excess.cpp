// What a run moved beyond the lower bound of the defragmentation figures
// (each fragmented movable stream's clusters less its largest piece: files'
// $DATA streams and folders' indexes, as bench_ntfs_reference counts it),
// cluster by cluster: the image as it was
// before the run gives every cluster's owner, and the run's pieces
// (QUARN_MOVE_PIECES_FILE, "<from> <to> <bytes>" per piece, in the order they
// were copied) carry the owners along.
//
//   bench_move_excess IMAGE-BEFORE PIECES
//
// Prints one line: moved_clusters, then the part of them each kind of move
// makes up:
//   within_bound    first moves of the clusters of files and folders with a
//                   fragmented movable stream, up to each one's share of the
//                   bound
//   largest_pieces  first moves of such a file beyond its share: clusters of
//                   its largest piece, moved with the rest (a file moved whole)
//   moved_again     clusters moved a second time or more (a file moved once
//                   more after a move that left it in pieces, or by a later pass)
//   folders         first moves of folders' clusters beyond their share (the
//                   folder pass)
//   unfragmented    first moves of files that were in one piece
//   other           clusters of no stream of a movable file or folder (system
//                   files, clusters of unknown owner)
// Exits 1 with a message when the image or the list cannot be read.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quarn/ntfs3g.h"

namespace {

constexpr uint64_t kFirstUserRecord = 24;
constexpr uint32_t kNoOwner = UINT32_MAX;

enum class Kind { other, folder, file };

struct Owner {
  Kind kind = Kind::other;
  bool fragmented = false;
  uint64_t bound = 0;           // its share of the lower bound
  uint64_t first_moves = 0;     // clusters of it moved so far for the first time
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "bench_move_excess: %s\n", message.c_str());
  return 1;
}

// Whether the file name attribute's name is `ascii`, ignoring case.
bool NameIs(const FILE_NAME_ATTR* value, const char* ascii) {
  if (value->file_name_length != std::strlen(ascii)) return false;
  for (size_t i = 0; i < value->file_name_length; ++i) {
    unsigned c = le16_to_cpu(value->file_name[i]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c != static_cast<unsigned char>(ascii[i])) return false;
  }
  return true;
}

// Notes the owner of every cluster of inode mft's non-resident streams and
// what kind of owner it is; a record not in use or an extent adds nothing.
void AddInode(ntfs_volume* vol, uint64_t mft, std::vector<uint32_t>* cluster_owner,
              std::vector<Owner>* owners) {
  ntfs_inode* ni = ntfs_inode_open(vol, static_cast<MFT_REF>(mft));
  if (ni == nullptr) return;
  if (ni->mrec->base_mft_record != 0) {
    ntfs_inode_close(ni);
    return;
  }
  const uint32_t index = static_cast<uint32_t>(owners->size());
  Owner owner;
  const bool folder = (ni->mrec->flags & MFT_RECORD_IS_DIRECTORY) != 0;
  bool movable = mft >= kFirstUserRecord;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  while (ctx != nullptr && ntfs_attrs_walk(ctx) == 0) {
    ATTR_RECORD* a = ctx->attr;
    const auto type = static_cast<ATTR_TYPES>(le32_to_cpu(a->type));
    if (type == AT_FILE_NAME && !a->non_resident) {
      auto* name = reinterpret_cast<FILE_NAME_ATTR*>(reinterpret_cast<char*>(a) +
                                                     le16_to_cpu(a->value_offset));
      const uint64_t parent = MREF_LE(name->parent_directory);
      if (parent == FILE_Extend) movable = false;
      if (parent == FILE_root && (NameIs(name, "pagefile.sys") || NameIs(name, "hiberfil.sys") ||
                                  NameIs(name, "swapfile.sys"))) {
        movable = false;
      }
    }
    if (!a->non_resident || sle64_to_cpu(a->lowest_vcn) != 0) continue;
    auto* attr_name =
        reinterpret_cast<ntfschar*>(reinterpret_cast<char*>(a) + le16_to_cpu(a->name_offset));
    ntfs_attr* na = ntfs_attr_open(ni, type, attr_name, a->name_length);
    if (na == nullptr) continue;
    if (ntfs_attr_map_whole_runlist(na) == 0) {
      int64_t end = -1;
      uint64_t piece = 0, pieces = 0, clusters = 0, largest = 0;
      for (const runlist_element* rl = na->rl; rl != nullptr && rl->length != 0; ++rl) {
        if (rl->lcn < 0) continue;
        if (rl->lcn != end) {
          ++pieces;
          piece = 0;
        }
        piece += static_cast<uint64_t>(rl->length);
        end = rl->lcn + rl->length;
        for (int64_t c = rl->lcn; c < end && c < static_cast<int64_t>(cluster_owner->size()); ++c) {
          (*cluster_owner)[static_cast<size_t>(c)] = index;
        }
        clusters += static_cast<uint64_t>(rl->length);
        largest = std::max(largest, piece);
      }
      // A movable stream in pieces adds its share to the bound.
      const bool stream = folder ? type == AT_INDEX_ALLOCATION : type == AT_DATA;
      if (stream && pieces > 1) {
        owner.fragmented = true;
        owner.bound += clusters - largest;
      }
    }
    ntfs_attr_close(na);
  }
  if (ctx != nullptr) ntfs_attr_put_search_ctx(ctx);
  // What no pass moves has no share of the bound.
  if (movable) owner.kind = folder ? Kind::folder : Kind::file;
  else owner = Owner{};
  owners->push_back(owner);
  ntfs_inode_close(ni);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_move_excess IMAGE-BEFORE PIECES\n");
    return 2;
  }
  ntfs_volume* vol = ntfs_mount(argv[1], NTFS_MNT_RDONLY);
  if (vol == nullptr) return Fail(std::string("cannot mount ") + argv[1] + ": " + std::strerror(errno));
  std::vector<uint32_t> cluster_owner(static_cast<size_t>(vol->nr_clusters), kNoOwner);
  std::vector<Owner> owners;
  const uint64_t records = static_cast<uint64_t>(vol->mft_na->initialized_size) >>
                           vol->mft_record_size_bits;
  for (uint64_t mft = 0; mft < records; ++mft) AddInode(vol, mft, &cluster_owner, &owners);
  const uint64_t cluster = vol->cluster_size;
  ntfs_umount(vol, FALSE);

  std::FILE* list = std::fopen(argv[2], "r");
  if (list == nullptr) return Fail(std::string("cannot read ") + argv[2] + ": " + std::strerror(errno));
  // Whether a cluster's content has been moved before (it sits where a move put it).
  std::vector<bool> moved_here(cluster_owner.size(), false);
  uint64_t moved = 0, within = 0, largest = 0, again = 0, folders = 0, unfragmented = 0, other = 0;
  unsigned long long from = 0, to = 0, bytes = 0;
  int fields = 0;
  while ((fields = std::fscanf(list, "%llu %llu %llu", &from, &to, &bytes)) == 3) {
    const uint64_t source = from / cluster, target = to / cluster, count = bytes / cluster;
    if (source + count > cluster_owner.size() || target + count > cluster_owner.size()) {
      std::fclose(list);
      return Fail(std::string("a piece of ") + argv[2] + " lies past the volume's end");
    }
    for (uint64_t i = 0; i < count; ++i) {
      const uint32_t index = cluster_owner[source + i];
      const bool before = moved_here[source + i];
      cluster_owner[source + i] = kNoOwner;
      moved_here[source + i] = false;
      cluster_owner[target + i] = index;
      moved_here[target + i] = true;
      ++moved;
      if (before) {
        ++again;
        continue;
      }
      if (index == kNoOwner) {
        ++other;
        continue;
      }
      Owner& owner = owners[index];
      switch (owner.kind) {
        case Kind::other:
          ++other;
          break;
        case Kind::folder:
          if (owner.first_moves++ < owner.bound) ++within;
          else ++folders;
          break;
        case Kind::file:
          if (!owner.fragmented) {
            ++unfragmented;
          } else if (owner.first_moves++ < owner.bound) {
            ++within;
          } else {
            ++largest;
          }
          break;
      }
    }
  }
  const bool whole = fields == EOF && !std::ferror(list);
  std::fclose(list);
  if (!whole) return Fail(std::string("a line of ") + argv[2] + " is not \"FROM TO BYTES\"");
  std::printf(
      "moved_clusters=%llu within_bound=%llu largest_pieces=%llu moved_again=%llu folders=%llu "
      "unfragmented=%llu other=%llu\n",
      static_cast<unsigned long long>(moved), static_cast<unsigned long long>(within),
      static_cast<unsigned long long>(largest), static_cast<unsigned long long>(again),
      static_cast<unsigned long long>(folders), static_cast<unsigned long long>(unfragmented),
      static_cast<unsigned long long>(other));
  return 0;
}
