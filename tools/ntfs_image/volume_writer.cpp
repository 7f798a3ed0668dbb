/*
 * Writes folders and files into a volume opened through the ntfs-3g library, counting what it did
 * in a BuildSummary. Start must run first: it opens the root and sets the cluster budget that
 * Reserve books against. Each Make* call reserves room, creates the inode through CreateInode,
 * streams seeded bytes from a ContentSource through the shared 1 MiB buffer, and closes the inode
 * in its parent folder. HoldBackBehind sets clusters in $Bitmap directly to make later allocations
 * land elsewhere; heldBack_ and heldBackClusters_ track them until Finish clears them, counts the
 * runs of $MFT and closes the root.
 */
#include "volume_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ntfs_names.h"

namespace quarn::ntfs_image {
namespace {

// Size of buffer_ and of each write; both WritePieces chunks and the sparse parts (at most 64 KiB)
// fit in it.
constexpr size_t kChunk = 1 << 20;
// Reserve also recounts the real free space sooner whenever a booking would fail.
constexpr uint64_t kRefreshEvery = 4096;  // files between free-space recounts

std::string Errno() { return std::strerror(errno); }

// Sequential content: the same seed gives the same bytes however the stream
// is cut into writes.
class ContentSource {
 public:
  ContentSource(Content content, uint64_t seed) : content_(content), rng_(seed) {}
  // position_ counts every byte handed out, so the zero page spans calls. For example, kZeroHeader
  // read as 3000 then 3000 bytes gives 3000 zeros, then 1096 zeros and 1904 random bytes. In kText
  // the unfinished word stays in pending_, so a word cut by one call continues in the next.
  void Next(unsigned char* out, size_t length) {
    size_t done = 0;
    if (content_ == Content::kZeroHeader && position_ < 4096) {
      size_t zeros = std::min<size_t>(length, 4096 - position_);
      std::memset(out, 0, zeros);
      done = zeros;
    }
    if (content_ == Content::kText) {
      static const char* const kWords[] = {"cluster ", "volume ", "record ", "stream ", "index ",
                                           "bitmap ", "extent ", "journal ", "sector ", "file "};
      while (done < length) {
        if (pendingPos_ >= pending_.size()) {
          pending_ = kWords[rng_.Next() % 10];
          pendingPos_ = 0;
        }
        out[done++] = static_cast<unsigned char>(pending_[pendingPos_++]);
      }
    } else if (done < length) {
      rng_.Fill(out + done, length - done);
    }
    position_ += length;
  }

 private:
  Content content_;
  Prng rng_;
  // Only consulted for the kZeroHeader page.
  uint64_t position_ = 0;
  std::string pending_;
  size_t pendingPos_ = 0;
};

// Writes the whole of [pos, pos + length) or answers false.
bool WriteAll(ntfs_attr* na, int64_t pos, const unsigned char* data, int64_t length) {
  // ntfs_attr_pwrite may write less than asked, so the loop continues from where it stopped. A
  // zero return is given errno EIO so that the caller's Errno() message still means something.
  while (length > 0) {
    s64 wrote = ntfs_attr_pwrite(na, pos, length, data);
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      return false;
    }
    pos += wrote, data += wrote, length -= wrote;
  }
  return true;
}

// Counts physically separate stretches of clusters. Runs that continue exactly where the previous
// one ended are merged, and holes (negative lcn) are ignored. For example, runs at (100, 5), (105,
// 3) and (200, 2) give 2. A resident attribute, or a run list that cannot be mapped, gives 0.
uint64_t CountRuns(ntfs_attr* na) {
  if (!NAttrNonResident(na) || ntfs_attr_map_whole_runlist(na) != 0) return 0;
  uint64_t runs = 0;
  int64_t nextLcn = -1;
  for (runlist_element* rl = na->rl; rl && rl->length; ++rl) {
    if (rl->lcn < 0) continue;
    if (rl->lcn != nextLcn) ++runs;
    nextLcn = rl->lcn + rl->length;
  }
  return runs;
}

}  // namespace

// shape_ is kept as a reference, so the ImageShape must outlive the writer.
VolumeWriter::VolumeWriter(ntfs_volume* vol, const ImageShape& shape, uint64_t seed,
                           BuildSummary* summary)
    : vol_(vol), shape_(shape), summary_(summary), rng_(MixSeed(seed)), buffer_(kChunk) {}

// Finish leaves root_.ni null, so this only closes the root when Finish was not reached. The root
// has no parent, so it takes the plain ntfs_inode_close.
VolumeWriter::~VolumeWriter() { CloseFolder(&root_); }

bool VolumeWriter::Start(std::string* error) {
  root_.ni = ntfs_inode_open(vol_, FILE_root);
  if (!root_.ni) {
    *error = "build: the root folder cannot be opened: " + Errno();
    return false;
  }
  if (ntfs_volume_get_free_space(vol_) != 0) {
    *error = "build: the free space cannot be measured: " + Errno();
    return false;
  }
  // The budget is the fill fraction of all clusters less the MFT zone. For example, 10000
  // clusters, fillLimit 0.9 and a zone of 1000 clusters give limitClusters_ = 8000.
  usedClusters_ = vol_->nr_clusters - vol_->free_clusters;
  // The allocator keeps data out of the MFT zone, so its free part does not
  // count as room.
  limitClusters_ = static_cast<int64_t>(static_cast<double>(vol_->nr_clusters) * shape_.fillLimit) -
                   (vol_->mft_zone_end - vol_->mft_zone_start);
  return true;
}

// Books ceil(bytes / cluster) + 1 clusters. For example, 10000 bytes on 4096-byte clusters books
// 4. Bookings are never given back; the periodic recount replaces the estimate with the library's
// figure.
bool VolumeWriter::Reserve(uint64_t bytes) {
  // One more cluster for what the file costs in $MFT and in its folder's index.
  int64_t need = static_cast<int64_t>((bytes + vol_->cluster_size - 1) / vol_->cluster_size) + 1;
  // The recount runs every 4096 calls, and also before any refusal, so a booking drifted above
  // reality does not refuse on its own. If the measurement fails, the old estimate is kept.
  if (++sinceRefresh_ >= kRefreshEvery || usedClusters_ + need > limitClusters_) {
    sinceRefresh_ = 0;
    if (ntfs_volume_get_free_space(vol_) == 0) usedClusters_ = vol_->nr_clusters - vol_->free_clusters;
  }
  if (usedClusters_ + need > limitClusters_) return false;
  usedClusters_ += need;
  return true;
}

// The parent's inode is kept in the new Folder, so the parent must stay open until this folder is
// closed.
Folder VolumeWriter::MakeFolder(const Folder& parent, const std::string& name, std::string* error) {
  Folder folder;
  folder.path = parent.path + "/" + name;
  folder.parent = parent.ni;
  // A folder takes a record and perhaps an index block: always well inside
  // the room the fill limit leaves, so it is booked but never refused.
  Reserve(0);
  folder.ni = CreateInode(parent, name, S_IFDIR, error);
  if (folder.ni) ++summary_->folders;
  return folder;
}

// ni is nulled afterwards, so a second call does nothing.
void VolumeWriter::CloseFolder(Folder* folder) {
  if (folder->ni) {
    if (folder->parent)
      ntfs_inode_close_in_dir(folder->ni, folder->parent);
    else
      ntfs_inode_close(folder->ni);
  }
  folder->ni = nullptr;
}

ntfs_inode* VolumeWriter::CreateInode(const Folder& parent, const std::string& name, mode_t type,
                                      std::string* error) {
  std::u16string uname = Utf16FromUtf8(name);
  ntfs_inode* ni = ntfs_create(parent.ni, 0, AsNtfs(uname), static_cast<u8>(uname.size()), type);
  // Keeps the full reference with the sequence number, so that AddLink can reopen exactly this
  // record.
  if (ni) lastFile_ = MK_MREF(ni->mft_no, le16_to_cpu(ni->mrec->sequence_number));
  if (!ni) *error = "build: create " + parent.path + "/" + name + ": " + Errno();
  return ni;
}

bool VolumeWriter::WritePieces(ntfs_attr* na, const std::string& where, uint64_t size,
                               uint32_t fragments, Content content, uint64_t contentSeed,
                               std::string* error) {
  ContentSource source(content, contentSeed);
  uint64_t clusters = (size + vol_->cluster_size - 1) / vol_->cluster_size;
  // Fragments are clamped to 1..clusters; an empty file becomes one empty piece.
  fragments = static_cast<uint32_t>(std::max<uint64_t>(1, std::min<uint64_t>(fragments, clusters)));
  // Piece ends in clusters: cut points drawn at random, distinct and sorted.
  std::vector<uint64_t> ends;
  if (fragments > 1) {
    std::vector<uint64_t> cuts;
    uint64_t step = clusters / fragments;
    // Each cut sits near an even share of the clusters. For example, 10 clusters in 3 pieces gives
    // step 3 and cuts at 3 and 6, each moved by Between(0, 1). Cuts that collide are merged, and
    // cuts at 0 or at the end are dropped, so fewer pieces may result.
    for (uint32_t i = 1; i < fragments; ++i) cuts.push_back(i * step + rng_.Between(0, step > 2 ? step / 2 : 0));
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (uint64_t cut : cuts)
      if (cut > 0 && cut < clusters) ends.push_back(cut * vol_->cluster_size);
  }
  ends.push_back(size);
  uint64_t pos = 0;
  for (size_t piece = 0; piece < ends.size(); ++piece) {
    // The booking in Reserve is an estimate; the volume's own count decides.
    // A file that would bring the volume near full ends where it is.
    int64_t pieceClusters = static_cast<int64_t>((ends[piece] - pos + vol_->cluster_size - 1) / vol_->cluster_size);
    // The margin is the larger of 16 clusters and 1/64 of the volume; for example, 262144 clusters
    // leave 4096. The file is cut back to what is already written and counted as skipped, yet the
    // call still succeeds and pos counts as written.
    if (RealFreeClusters() < pieceClusters + std::max<int64_t>(16, vol_->nr_clusters / 64)) {
      if (ntfs_attr_truncate(na, static_cast<s64>(pos)) != 0) {
        *error = "build: shorten " + where + ": " + Errno();
        return false;
      }
      ++summary_->skippedForSpace;
      break;
    }
    while (pos < ends[piece]) {
      size_t length = static_cast<size_t>(std::min<uint64_t>(kChunk, ends[piece] - pos));
      source.Next(buffer_.data(), length);
      if (!WriteAll(na, static_cast<int64_t>(pos), buffer_.data(), static_cast<int64_t>(length))) {
        *error = "build: write " + where + ": " + Errno();
        return false;
      }
      pos += length;
    }
    // Holding back happens only between pieces, so the last piece leaves nothing held behind it.
    if (piece + 1 < ends.size()) HoldBackBehind(na, static_cast<int64_t>(rng_.Between(1, 3)));
  }
  summary_->bytesWritten += pos;
  return true;
}

int64_t VolumeWriter::RealFreeClusters() const { return vol_->free_clusters - heldBackClusters_; }

// A set bit in $Bitmap (bit c & 7 of byte c >> 3) means in use. Only ranges whose bits fit in 16
// bytes are checked; larger ranges, and an lcn of -1 (nothing allocated yet), count as not free.
bool VolumeWriter::ClustersFree(int64_t lcn, int64_t count) {
  if (lcn < 0 || lcn + count > vol_->nr_clusters) return false;
  int64_t first = lcn >> 3, last = (lcn + count - 1) >> 3;
  unsigned char bits[16];
  if (last - first + 1 > static_cast<int64_t>(sizeof bits) ||
      ntfs_attr_pread(vol_->lcnbmp_na, first, last - first + 1, bits) != last - first + 1)
    return false;
  for (int64_t c = lcn; c < lcn + count; ++c)
    if (bits[(c >> 3) - first] & (1 << (c & 7))) return false;
  return true;
}

// end becomes the cluster just after the last allocated run. The range is checked first, then
// booked against the budget, then marked in $Bitmap. It is recorded for Finish only when all three
// succeed.
void VolumeWriter::HoldBackBehind(ntfs_attr* na, int64_t count) {
  // The run list in memory is current after a write; $MFT's may need mapping.
  if (!na->rl && ntfs_attr_map_whole_runlist(na) != 0) return;
  int64_t end = -1;
  for (runlist_element* rl = na->rl; rl && rl->length; ++rl)
    if (rl->lcn >= 0) end = rl->lcn + rl->length;
  if (ClustersFree(end, count) && Reserve(uint64_t(count) * vol_->cluster_size) &&
      ntfs_bitmap_set_run(vol_->lcnbmp_na, end, count) == 0)
    heldBack_.emplace_back(end, count), heldBackClusters_ += count;
}

// Keeps the largest run count seen and counts files of more than one run.
void VolumeWriter::NoteRuns(ntfs_attr* na) {
  uint64_t runs = CountRuns(na);
  summary_->maxRuns = std::max(summary_->maxRuns, runs);
  if (runs > 1) ++summary_->fragmentedFiles;
}

// A file refused by Reserve is never created. A compressed attribute is flushed with
// ntfs_attr_pclose before its runs are counted. The close error is reported only when nothing
// failed earlier, so the first message survives.
bool VolumeWriter::MakeFile(const Folder& parent, const std::string& name, uint64_t size,
                            uint32_t fragments, Content content, uint64_t contentSeed,
                            std::string* error) {
  if (!Reserve(size)) {
    ++summary_->skippedForSpace;
    return true;
  }
  std::string where = parent.path + "/" + name;
  ntfs_inode* ni = CreateInode(parent, name, S_IFREG, error);
  if (!ni) return false;
  bool ok = true;
  if (size > 0) {
    ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
    if (!na) {
      *error = "build: open " + where + ": " + Errno();
      ok = false;
    } else {
      ok = WritePieces(na, where, size, fragments, content, contentSeed, error);
      if (ok && NAttrCompressed(na) && ntfs_attr_pclose(na) != 0) {
        *error = "build: finish the compressed " + where + ": " + Errno();
        ok = false;
      }
      if (ok && fragments > 1) NoteRuns(na);
      ntfs_attr_close(na);
    }
  }
  if (ntfs_inode_close_in_dir(ni, parent.ni) != 0 && ok) {
    *error = "build: close " + where + ": " + Errno();
    ok = false;
  }
  if (ok) ++summary_->files;
  return ok;
}

// Unlike MakeFile, lack of room is an error here. A failed ntfs_attr_open also ends up in the
// write message.
bool VolumeWriter::MakeFileFromBytes(const Folder& parent, const std::string& name,
                                     const std::string& bytes, std::string* error) {
  if (!Reserve(bytes.size())) {
    *error = "build: no room for " + parent.path + "/" + name;
    return false;
  }
  std::string where = parent.path + "/" + name;
  ntfs_inode* ni = CreateInode(parent, name, S_IFREG, error);
  if (!ni) return false;
  ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
  bool ok = na && WriteAll(na, 0, reinterpret_cast<const unsigned char*>(bytes.data()),
                           static_cast<int64_t>(bytes.size()));
  if (!ok) *error = "build: write " + where + ": " + Errno();
  if (na) ntfs_attr_close(na);
  if (ntfs_inode_close_in_dir(ni, parent.ni) != 0 && ok) {
    *error = "build: close " + where + ": " + Errno();
    ok = false;
  }
  if (ok) ++summary_->files, summary_->bytesWritten += bytes.size();
  return ok;
}

// Reserves only the two written parts.
bool VolumeWriter::MakeSparseFile(const Folder& parent, const std::string& name, uint64_t size,
                                  uint64_t contentSeed, std::string* error) {
  // Only the written parts take clusters.
  uint64_t part = std::min<uint64_t>(size / 8, 64 << 10);
  if (!Reserve(2 * part)) {
    ++summary_->skippedForSpace;
    return true;
  }
  std::string where = parent.path + "/" + name;
  ntfs_inode* ni = CreateInode(parent, name, S_IFREG, error);
  if (!ni) return false;
  ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, AT_UNNAMED, 0);
  bool ok = na != nullptr;
  if (ok) {
    ContentSource source(Content::kRandom, contentSeed);
    // For example, size 100000 on 4096-byte clusters gives part 12500 and middle 49152. The data
    // lands at 0 and 49152, and the truncate then extends the file to 100000 with holes.
    uint64_t middle = (size / 2) / vol_->cluster_size * vol_->cluster_size;
    for (uint64_t at : {uint64_t{0}, middle}) {
      source.Next(buffer_.data(), part);
      if (ok) ok = WriteAll(na, static_cast<int64_t>(at), buffer_.data(), static_cast<int64_t>(part));
    }
    if (ok) ok = ntfs_attr_truncate(na, static_cast<s64>(size)) == 0;
    ntfs_attr_close(na);
  }
  if (!ok) *error = "build: write the sparse " + where + ": " + Errno();
  if (ntfs_inode_close_in_dir(ni, parent.ni) != 0 && ok) {
    *error = "build: close " + where + ": " + Errno();
    ok = false;
  }
  if (ok) ++summary_->files, summary_->bytesWritten += 2 * part;
  return ok;
}

// An empty stream name means the unnamed stream, which ntfs_create already made, so it is opened
// without being added. Each stream gets the next seed in a MixSeed chain starting from contentSeed
// and is written unfragmented as text.
bool VolumeWriter::MakeStreamFile(const Folder& parent, const std::string& name,
                                  const std::vector<std::pair<std::string, uint64_t>>& streams,
                                  uint64_t contentSeed, std::string* error) {
  uint64_t total = 0;
  for (const auto& stream : streams) total += stream.second;
  if (!Reserve(total)) {
    ++summary_->skippedForSpace;
    return true;
  }
  std::string where = parent.path + "/" + name;
  ntfs_inode* ni = CreateInode(parent, name, S_IFREG, error);
  if (!ni) return false;
  bool ok = true;
  uint64_t streamSeed = contentSeed;
  for (const auto& [streamName, size] : streams) {
    std::u16string uname = Utf16FromUtf8(streamName);
    const ntfschar* attrName = streamName.empty() ? AT_UNNAMED : AsNtfs(uname);
    u32 attrLength = static_cast<u32>(uname.size());
    if (!streamName.empty() && ntfs_attr_add(ni, AT_DATA, const_cast<ntfschar*>(attrName),
                                             static_cast<u8>(attrLength), nullptr, 0) != 0) {
      *error = "build: add the stream " + where + ":" + streamName + ": " + Errno();
      ok = false;
      break;
    }
    ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, const_cast<ntfschar*>(attrName), attrLength);
    if (!na) {
      *error = "build: open the stream " + where + ":" + streamName + ": " + Errno();
      ok = false;
      break;
    }
    ok = WritePieces(na, where + ":" + streamName, size, 1, Content::kText, streamSeed = MixSeed(streamSeed),
                     error);
    ntfs_attr_close(na);
    if (!ok) break;
    if (!streamName.empty()) ++summary_->namedStreams;
  }
  if (ntfs_inode_close_in_dir(ni, parent.ni) != 0 && ok) {
    *error = "build: close " + where + ": " + Errno();
    ok = false;
  }
  if (ok) ++summary_->files;
  return ok;
}

// The file is reopened by its record reference and closed in dir, which is why its other folders
// must not be open.
bool VolumeWriter::AddLink(MFT_REF file, const Folder& dir, const std::string& linkName, std::string* error) {
  std::string where = dir.path + "/" + linkName;
  ntfs_inode* ni = ntfs_inode_open(vol_, file);
  if (!ni) {
    *error = "build: open record " + std::to_string(MREF(file)) + " for " + where + ": " + Errno();
    return false;
  }
  std::u16string ulink = Utf16FromUtf8(linkName);
  bool ok = ntfs_link(ni, dir.ni, const_cast<ntfschar*>(AsNtfs(ulink)), static_cast<u8>(ulink.size())) == 0;
  if (!ok) *error = "build: link " + where + ": " + Errno();
  if (ntfs_inode_close_in_dir(ni, dir.ni) != 0 && ok) {
    *error = "build: close " + where + ": " + Errno();
    ok = false;
  }
  return ok;
}

bool VolumeWriter::SetCompressed(const Folder& folder, std::string* error) {
  if (vol_->cluster_size > 4096) {
    *error = "build: compression needs clusters of at most 4096 bytes";
    return false;
  }
  // Turns on the volume's compression flag; the attributes are then read and ORed so that the
  // folder's other flags are kept.
  NVolSetCompression(vol_);
  le32 attributes = 0;
  if (ntfs_get_ntfs_attrib(folder.ni, reinterpret_cast<char*>(&attributes), sizeof attributes) < 0) {
    *error = "build: read the attributes of " + folder.path + ": " + Errno();
    return false;
  }
  attributes |= FILE_ATTR_COMPRESSED;
  if (ntfs_set_ntfs_attrib(folder.ni, reinterpret_cast<const char*>(&attributes), sizeof attributes, 0) != 0) {
    *error = "build: mark " + folder.path + " compressed: " + Errno();
    return false;
  }
  return true;
}

// Each round maps $MFT's run list, holds back the two clusters behind it, and then adds tiny files
// until $MFT's allocated size changes, at most 4096 per round. mftFillFiles_ persists across
// calls, so the m<N>.txt names stay unique. A file skipped for space still lets the round go on.
bool VolumeWriter::FragmentMft(uint32_t fragments, std::string* error) {
  Folder fill = MakeFolder(root_, "MftFill", error);
  if (!fill.ni) return false;
  bool ok = true;
  for (uint32_t k = 0; ok && k < fragments; ++k) {
    if (ntfs_attr_map_whole_runlist(vol_->mft_na) != 0) {
      *error = "build: the run list of $MFT cannot be read: " + Errno();
      ok = false;
      break;
    }
    // Hold back the two clusters behind the end of $MFT, so that its next
    // extension has to go elsewhere.
    HoldBackBehind(vol_->mft_na, 2);
    s64 before = vol_->mft_na->allocated_size;
    for (int made = 0; ok && vol_->mft_na->allocated_size == before && made < 4096; ++made) {
      uint64_t size = rng_.Between(1, 200);
      ok = MakeFile(fill, "m" + std::to_string(mftFillFiles_++) + ".txt", size, 1, Content::kText,
                    rng_.Next(), error);
    }
  }
  CloseFolder(&fill);
  return ok;
}

// The held clusters are released before free space is measured, so freeClusters includes them. A
// clearing failure keeps the first message and also skips both counts. The $MFT runs are counted
// with the same merging as CountRuns.
bool VolumeWriter::Finish(std::string* error) {
  bool ok = true;
  for (const auto& [lcn, count] : heldBack_) {
    if (ok && ntfs_bitmap_clear_run(vol_->lcnbmp_na, lcn, count) != 0) {
      *error = "build: free the clusters held back between fragments: " + Errno();
      ok = false;
    }
  }
  heldBack_.clear();
  heldBackClusters_ = 0;
  if (ok && ntfs_attr_map_whole_runlist(vol_->mft_na) == 0) {
    summary_->mftRuns = 0;
    int64_t nextLcn = -1;
    for (runlist_element* rl = vol_->mft_na->rl; rl && rl->length; ++rl) {
      if (rl->lcn < 0) continue;
      if (rl->lcn != nextLcn) ++summary_->mftRuns;
      nextLcn = rl->lcn + rl->length;
    }
  }
  if (ok && ntfs_volume_get_free_space(vol_) == 0) summary_->freeClusters = static_cast<uint64_t>(vol_->free_clusters);
  CloseFolder(&root_);
  return ok;
}

}  // namespace quarn::ntfs_image
