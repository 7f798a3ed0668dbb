/*
 * Builds NTFS images with mkntfs, writes and reads files through the layer's Volume, and checks a
 * mounted volume for consistency. Each helper given a Volume takes volume.Lock() first. The
 * writing helpers wrap their libntfs-3g calls in a BeginChange scope and commit it before
 * returning. CheckVolume walks every in-use MFT record, matches each non-resident run against the
 * cluster bitmap, and digests user streams through ReadStream, so two results can be compared
 * before and after an operation. MakeMoveVolume chains MakeNtfsImage, CreateEntry, WriteStream and
 * CheckVolume to prepare the image the child program moves clusters on.
 */
#include "ntfs_test_volume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "device/journal.h"
#include "win/errors.h"

namespace quarn_test {

using quarn::ntfs::Volume;

std::filesystem::path MakeNtfsImage(const std::filesystem::path& dir, const std::string& name,
                                    uint64_t megabytes, uint32_t cluster_bytes) {
  std::filesystem::path image = dir / name;
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  // Size in bytes is megabytes shifted by 20, so 48 gives 50331648; the truncating open above
  // makes sure an old image of the same name does not keep its contents.
  std::filesystem::resize_file(image, megabytes << 20);
  // -F lets mkntfs format a plain file rather than a block device, -f skips zeroing, -c sets the
  // cluster size; the path is single-quoted for the shell and all output is discarded, so only the
  // exit status reports failure.
  std::string command = "mkntfs -F -q -f -c " + std::to_string(cluster_bytes) + " '" +
                        image.string() + "' >/dev/null 2>&1";
  // A failed format is a non-fatal gtest failure and the path is still returned, so callers then
  // fail at Acquire.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return image;
}

std::vector<uint8_t> PatternBytes(size_t length, uint32_t seed) {
  std::vector<uint8_t> bytes(length);
  // The seed is spread by multiplication and offset by 1, so equal lengths with different seeds
  // give different bytes and seed 0 does not start the generator at zero.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < length; ++i) {
    // Three shift-and-xor steps per byte; only the low 8 bits of the state are kept, and the same
    // seed and length always yield the same bytes.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<uint8_t>(x);
  }
  return bytes;
}

uint64_t CreateEntry(Volume& volume, uint64_t parent, const std::u16string& name, bool directory) {
  auto lock = volume.Lock();
  DWORD error = 0;
  auto dir = volume.OpenInode(parent, &error);
  EXPECT_TRUE(dir) << error;
  if (!dir) return 0;
  auto scope = volume.BeginChange();
  // The UTF-16 code units are copied one by one into ntfschar; the length is narrowed to u8, which
  // is the size ntfs_create takes.
  std::vector<ntfschar> text(name.begin(), name.end());
  ntfs_inode* ni = ntfs_create(dir->inode(), 0, text.data(), static_cast<u8>(text.size()),
                               directory ? S_IFDIR : S_IFREG);
  EXPECT_NE(ni, nullptr);
  if (ni == nullptr) return 0;
  // MREF keeps only the record number, the value later passed to OpenInode.
  uint64_t number = MREF(ni->mft_no);
  // The new inode is closed before Commit so the change scope commits with no libntfs-3g handle
  // left open on it.
  ntfs_inode_close(ni);
  EXPECT_TRUE(scope->Commit(&error)) << error;
  return number;
}

void WriteStream(Volume& volume, uint64_t mft, uint64_t offset, const std::vector<uint8_t>& bytes,
                 const std::u16string& stream) {
  auto lock = volume.Lock();
  DWORD error = 0;
  auto inode = volume.OpenInode(mft, &error);
  // ASSERT in a void helper only returns from this function, so the caller's test goes on after a
  // failure here.
  ASSERT_TRUE(inode) << error;
  auto scope = volume.BeginChange();
  auto attribute = inode->OpenAttribute(AT_DATA, stream, &error);
  // A named stream that does not exist yet is added empty and then reopened through the layer, so
  // the write below always goes through an Attribute the Volume knows.
  if (!attribute) {
    std::vector<ntfschar> text(stream.begin(), stream.end());
    ASSERT_EQ(ntfs_attr_add(inode->inode(), AT_DATA, text.data(), static_cast<u8>(text.size()),
                            nullptr, 0),
              0);
    attribute = inode->OpenAttribute(AT_DATA, stream, &error);
    ASSERT_TRUE(attribute) << error;
  }
  ntfs_attr* na = attribute->attr();
  // A short write counts as a failure; the whole buffer must land at the offset in one call.
  ASSERT_EQ(ntfs_attr_pwrite(na, static_cast<s64>(offset), static_cast<s64>(bytes.size()),
                             bytes.data()),
            static_cast<s64>(bytes.size()));
  if (NAttrCompressed(na)) {
    ASSERT_EQ(ntfs_attr_pclose(na), 0);  // the last unit
  }
  ASSERT_TRUE(scope->Commit(&error)) << error;
}

std::vector<uint8_t> ReadStream(Volume& volume, uint64_t mft, const std::u16string& stream,
                                ATTR_TYPES type) {
  auto lock = volume.Lock();
  DWORD error = 0;
  auto inode = volume.OpenInode(mft, &error);
  // A missing inode or stream gives an empty vector, the same as a stream of length 0.
  if (!inode) return {};
  auto attribute = inode->OpenAttribute(type, stream, &error);
  if (!attribute) return {};
  ntfs_attr* na = attribute->attr();
  // Sized from data_size, the logical length, so a sparse or compressed stream is read back at its
  // full length.
  std::vector<uint8_t> bytes(static_cast<size_t>(na->data_size));
  if (bytes.empty()) return bytes;
  s64 n = ntfs_attr_pread(na, 0, na->data_size, bytes.data());
  EXPECT_EQ(n, na->data_size);
  return bytes;
}

std::vector<TestRun> RunsOf(Volume& volume, uint64_t mft, ATTR_TYPES type,
                            const std::u16string& name) {
  auto lock = volume.Lock();
  DWORD error = 0;
  std::vector<TestRun> runs;
  auto inode = volume.OpenInode(mft, &error);
  if (!inode) return runs;
  auto attribute = inode->OpenAttribute(type, name, &error);
  if (!attribute) return runs;
  ntfs_attr* na = attribute->attr();
  // Resident attributes have no runs and give an empty list; mapping the whole runlist first means
  // na->rl covers every VCN, not just the part loaded so far.
  if (!NAttrNonResident(na) || ntfs_attr_map_whole_runlist(na) != 0) return runs;
  // The runlist ends at an element of length 0; every negative LCN, a hole or any other special
  // value, is reported as -1.
  for (const runlist_element* rl = na->rl; rl->length != 0; ++rl) {
    runs.push_back(TestRun{rl->vcn, rl->lcn < 0 ? -1 : rl->lcn, rl->length});
  }
  return runs;
}

namespace {

std::vector<uint8_t> Bitmap(ntfs_volume* vol) {
  // One bit per cluster, rounded up: 8190 clusters need 1024 bytes.
  std::vector<uint8_t> bits(static_cast<size_t>((vol->nr_clusters + 7) / 8));
  EXPECT_EQ(ntfs_attr_pread(vol->lcnbmp_na, 0, static_cast<s64>(bits.size()), bits.data()),
            static_cast<s64>(bits.size()));
  return bits;
}

// Bits are least significant first within each byte: cluster 10 is bit 2 of byte 1.
bool Bit(const std::vector<uint8_t>& bits, int64_t c) { return bits[c / 8] & (1u << (c % 8)); }

}  // namespace

int64_t FindFree(Volume& volume, int64_t count, int64_t from) {
  auto lock = volume.Lock();
  ntfs_volume* vol = volume.vol();
  std::vector<uint8_t> bits = Bitmap(vol);
  int64_t run = 0;
  for (int64_t c = from; c < vol->nr_clusters; ++c) {
    // run counts consecutive free clusters and restarts at each used one; for count 3 with
    // clusters 5, 6 and 7 free, c reaches 7 with run 3 and 5 is answered.
    run = Bit(bits, c) ? 0 : run + 1;
    if (run == count) return c - count + 1;
  }
  // -1 when no free stretch of that length starts at or after from.
  return -1;
}

VolumeCheck CheckVolume(Volume& volume) {
  VolumeCheck check;
  auto lock = volume.Lock();
  ntfs_volume* vol = volume.vol();
  std::vector<uint8_t> bits = Bitmap(vol);
  // One owner counter per cluster, filled from the runs of every record, system files included, so
  // leaks are measured against all owners.
  std::vector<uint8_t> owners(static_cast<size_t>(vol->nr_clusters));
  // Only records inside the initialized part of $MFT are examined; the $MFT bitmap then says which
  // of them are in use.
  const int64_t records = vol->mft_na->initialized_size >> vol->mft_record_size_bits;
  std::vector<uint8_t> mft_bits(static_cast<size_t>((records + 7) / 8));
  ntfs_attr_pread(vol->mftbmp_na, 0, static_cast<s64>(mft_bits.size()), mft_bits.data());
  for (int64_t number = 0; number < records; ++number) {
    if (!Bit(mft_bits, number)) continue;
    DWORD error = 0;
    auto inode = volume.OpenInode(static_cast<uint64_t>(number), &error);
    if (!inode) continue;  // an extension record: walked from its base
    ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(inode->inode(), nullptr);
    std::vector<std::pair<ATTR_TYPES, std::u16string>> streams;
    // AT_UNUSED matches any type, so the loop visits every attribute of the inode in order until
    // the lookup fails at the end.
    while (ntfs_attr_lookup(AT_UNUSED, nullptr, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
      ATTR_RECORD* a = ctx->attr;
      std::u16string name;
      const auto* text = reinterpret_cast<const ntfschar*>(reinterpret_cast<const uint8_t*>(a) +
                                                           le16_to_cpu(a->name_offset));
      // The name is copied from the attribute record's own name_offset, since the record carries
      // it inline.
      for (u8 i = 0; i < a->name_length; ++i) name.push_back(static_cast<char16_t>(text[i]));
      if (a->non_resident) {
        // Only this record's extent is decoded; an attribute split over several records
        // contributes each extent's runs in turn.
        runlist_element* rl = ntfs_mapping_pairs_decompress(vol, a, nullptr);
        if (rl == nullptr) {
          check.errors.push_back("record " + std::to_string(number) + ": bad mapping pairs");
          // A record whose mapping pairs cannot be decoded is not digested either, since the loop
          // goes on to the next attribute.
          continue;
        }
        for (runlist_element* r = rl; r->length != 0; ++r) {
          if (r->lcn < 0) continue;
          for (int64_t c = r->lcn; c < r->lcn + r->length; ++c) {
            if (c >= vol->nr_clusters) {
              check.errors.push_back("record " + std::to_string(number) + ": cluster past end");
              // The rest of the run is skipped once it passes the end of the volume; owners has no
              // slot beyond it.
              break;
            }
            // A cluster claimed a second time is reported on each extra claim.
            if (owners[c]++) {
              check.errors.push_back("cluster " + std::to_string(c) + " cross-linked (record " +
                                     std::to_string(number) + ")");
            }
            if (!Bit(bits, c)) {
              check.errors.push_back("cluster " + std::to_string(c) + " of record " +
                                     std::to_string(number) + " is free in the bitmap");
            }
          }
        }
        std::free(rl);
        // Extents other than the first carry the same stream, so only the extent at VCN 0 adds it
        // to the list to digest.
        if (le64_to_cpu(a->lowest_vcn) != 0) continue;  // one stream, several records
      }
      // Digests cover records from 16 on, plus the root folder, whose AT_INDEX_ALLOCATION holds
      // the root index.
      if (number >= 16 || number == FILE_root) {
        if (a->type == AT_DATA || a->type == AT_INDEX_ALLOCATION) {
          streams.emplace_back(static_cast<ATTR_TYPES>(a->type), name);
        }
      }
    }
    // The search context is released before ReadStream opens the stream afresh for each listed
    // stream.
    ntfs_attr_put_search_ctx(ctx);
    for (const auto& [type, name] : streams) {
      std::vector<uint8_t> content = ReadStream(volume, static_cast<uint64_t>(number), name, type);
      // Key "number:type:name"; the name is narrowed one code unit at a time, so only ASCII names
      // come out unchanged.
      std::string key = std::to_string(number) + ":" + std::to_string(type) + ":" +
                        std::string(name.begin(), name.end());
      check.digests[key] = quarn::ntfs::Crc32(content.data(), content.size());
    }
  }
  for (int64_t c = 0; c < vol->nr_clusters; ++c) {
    // A leaked cluster is set in the bitmap but appears in no decoded run.
    if (Bit(bits, c) && owners[c] == 0) ++check.leaked;
  }
  return check;
}

bool MarkDirtyOutside(const std::filesystem::path& image) {
  ntfs_volume* vol = ntfs_mount(image.c_str(), NTFS_MNT_NONE);
  if (vol == nullptr) return false;
  // The volume is unmounted even when writing the flag fails; true needs both steps to succeed.
  bool ok = ntfs_volume_write_flags(vol, static_cast<le16>(vol->flags | VOLUME_IS_DIRTY)) == 0;
  return ntfs_umount(vol, FALSE) == 0 && ok;
}

bool IsMarkedDirty(const std::filesystem::path& image) {
  ntfs_volume* vol = ntfs_mount(image.c_str(), NTFS_MNT_RDONLY);
  if (vol == nullptr) return false;
  bool dirty = (vol->flags & VOLUME_IS_DIRTY) != 0;
  ntfs_umount(vol, FALSE);
  return dirty;
}

std::string OutsideJudge(const std::filesystem::path& image, bool* ok) {
  // --no-action makes ntfsresize only inspect the image; stderr is merged so its error text is
  // searched too.
  std::string command = "ntfsresize --info --force --no-action '" + image.string() + "' 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *ok = false;
    return "cannot run ntfsresize";
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  *ok = status == 0 && output.find("ERROR") == std::string::npos &&
        output.find("corrupt") == std::string::npos;
  return output;
}

MoveVolume MakeMoveVolume(const std::filesystem::path& dir) {
  MoveVolume made;
  made.image = MakeNtfsImage(dir, "k.img", 48);
  DWORD error = 0;
  auto volume = Volume::Acquire(made.image.string(), &error);
  if (!volume) {
    ADD_FAILURE() << "the move volume does not mount: " << error;
    return made;
  }
  made.moving = CreateEntry(*volume, FILE_root, u"moving.bin");
  // 40 * 4096 + 5 bytes take 41 clusters, the last holding 5 bytes, so the final run ends partway
  // into a cluster.
  WriteStream(*volume, made.moving, 0, PatternBytes(40 * 4096 + 5, 11));
  const uint64_t other = CreateEntry(*volume, FILE_root, u"bystander.bin");
  WriteStream(*volume, other, 0, PatternBytes(9 * 4096, 12));
  // The check is taken after both files are written, as the baseline the moves are compared
  // against.
  made.check = CheckVolume(*volume);
  return made;
}

}  // namespace quarn_test
