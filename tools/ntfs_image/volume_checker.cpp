// CheckVolume: every in-use MFT record (extension records included) is read
// raw, every non-resident attribute's run list decoded, and the union of the
// runs compared with $Bitmap. A cluster in two runs (cross-link) or in a run
// but free in $Bitmap (lost) is an error; a cluster set in $Bitmap but in no
// run (leaked) is counted and reported, not an error. $BadClus:$Bad is sparse
// over the whole volume, so only its real runs count, as for every stream.

#include <algorithm>
#include <cstddef>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>
#include <tuple>

#include "mounted_volume.h"
#include "ntfs_image.h"
#include "ntfs_names.h"

namespace quarn::ntfs_image {
namespace {

// Caps the errors and notes lists separately. After 20 messages, one marker line is appended and
// later messages are dropped, so a badly damaged volume yields at most 21 lines per list.
constexpr size_t kMessageLimit = 20;
// Number of MFT records fetched per ntfs_mft_records_read call. The buffer in Run holds this many
// records of mft_record_size bytes each.
constexpr int64_t kRecordsPerRead = 64;

// Totals for one stream, gathered across every attribute piece that the base and extension records
// hold for the same owner, type and name. CheckSizes and FillLayout read it only after the whole
// walk.
struct StreamInfo {
  uint64_t owner = 0;
  uint32_t type = 0;
  std::string name;
  bool resident = false;
  bool sparse = false;
  bool compressed = false;
  bool haveBase = false;  // the extent with lowest VCN 0 was seen
  uint32_t extents = 0;
  // For non-resident streams these come only from the piece with lowest VCN 0. For resident
  // streams only dataSize is set, from the value length.
  int64_t allocatedSize = 0, dataSize = 0, initializedSize = 0;
  int64_t vcnEnd = 0;     // highest VCN + 1 over all extents
  // Sum of real run lengths that fit inside the volume. Holes (negative LCN) and runs past the end
  // add nothing.
  uint64_t clusters = 0;
};

// One real run of a stream; stream is an index into streams_. Runs are kept so CompareWithBitmap
// can name the stream behind bad clusters and FillLayout can count fragments.
struct ClusterRun {
  uint32_t stream;
  int64_t vcn, lcn, length;
};

// The first non-DOS file name seen for a record, which PathOf follows up through parent to the
// root.
struct NameLink {
  uint64_t parent = 0;
  std::string name;
};

// Fixed-size bit set, one bit per cluster, packed 64 to a word. Cluster 70 lives in word 1, bit 6.
// Get and Set index the vector directly, so callers keep indexes below the constructor's count.
class Bits {
 public:
  // Rounds up: 100 clusters need (100 + 63) / 64 = 2 words. The 28 spare bits stay zero and are
  // masked off again in CompareWithBitmap.
  explicit Bits(uint64_t count) : words_((count + 63) / 64) {}
  bool Get(uint64_t i) const { return words_[i >> 6] >> (i & 63) & 1; }
  void Set(uint64_t i) { words_[i >> 6] |= uint64_t{1} << (i & 63); }
  std::vector<uint64_t>& words() { return words_; }
  const std::vector<uint64_t>& words() const { return words_; }

 private:
  std::vector<uint64_t> words_;
};

class VolumeWalk {
 public:
  VolumeWalk(ntfs_volume* vol, const CheckOptions& options, VolumeCheck* check)
      : vol_(vol), options_(options), check_(check), used_(vol->nr_clusters), shared_(vol->nr_clusters),
        bitmap_(vol->nr_clusters) {}

  // The bitmaps must be loaded first, because Record consults the $MFT bitmap for each record. The
  // per-record vectors are sized before the walk, and the three checks after the loop need every
  // record's runs, sizes and base links.
  bool Run(std::string* error) {
    check_->totalClusters = static_cast<uint64_t>(vol_->nr_clusters);
    check_->clusterSize = vol_->cluster_size;
    if (!ReadBitmaps(error)) return false;
    // Only records inside the initialized part of $MFT are walked. For example, 262144 initialized
    // bytes with 1024-byte records (10 size bits) gives 256 records.
    int64_t records = vol_->mft_na->initialized_size >> vol_->mft_record_size_bits;
    names_.resize(static_cast<size_t>(records));
    hasList_.resize(static_cast<size_t>(records));
    inUse_.resize(static_cast<size_t>(records));
    baseOf_.resize(static_cast<size_t>(records));
    std::vector<unsigned char> buffer(static_cast<size_t>(kRecordsPerRead) * vol_->mft_record_size);
    for (int64_t first = 0; first < records; first += kRecordsPerRead) {
      int64_t count = std::min(kRecordsPerRead, records - first);
      auto* batch = reinterpret_cast<MFT_RECORD*>(buffer.data());
      // A return of 0 means the whole batch was read, so every record in it is handed to Record in
      // place.
      if (ntfs_mft_records_read(vol_, static_cast<MFT_REF>(first), count, batch) == 0) {
        for (int64_t k = 0; k < count; ++k) Record(first + k, buffer.data() + k * vol_->mft_record_size);
        continue;
      }
      for (int64_t k = 0; k < count; ++k) {  // one by one, to name the bad ones
        // Each retry reads into the start of the buffer, which is safe to reuse because Record is
        // done with a record before the next read. A failed record is an error only when the $MFT
        // bitmap marks it used.
        unsigned char* one = buffer.data();
        if (ntfs_mft_records_read(vol_, static_cast<MFT_REF>(first + k), 1, reinterpret_cast<MFT_RECORD*>(one)) == 0)
          Record(first + k, one);
        else if (InMftBitmap(first + k))
          Error("record " + std::to_string(first + k) + ": cannot be read");
      }
    }
    // These checks run after the walk because extension records may come after their base and runs
    // from all records must be merged first.
    CompareWithBitmap();
    CheckSizes();
    CheckExtensionRecords();
    // The layout also lists resident streams, which Attribute records only when options_.layout is
    // set.
    if (options_.layout) FillLayout();
    return true;
  }

 private:
  // Cluster c is bit (c & 7) of byte (c >> 3) in $Bitmap, so cluster 10 is bit 2 of byte 1. The
  // $MFT bitmap is kept as raw bytes for InMftBitmap. A short read of either bitmap fails the
  // whole check, with the reason in *error.
  bool ReadBitmaps(std::string* error) {
    s64 bytes = vol_->lcnbmp_na->data_size;
    std::vector<unsigned char> raw(static_cast<size_t>(bytes));
    if (ntfs_attr_pread(vol_->lcnbmp_na, 0, bytes, raw.data()) != bytes) {
      *error = "check: $Bitmap cannot be read";
      return false;
    }
    for (int64_t c = 0; c < vol_->nr_clusters; ++c)
      if (raw[static_cast<size_t>(c >> 3)] >> (c & 7) & 1) bitmap_.Set(static_cast<uint64_t>(c));
    bytes = vol_->mftbmp_na->data_size;
    mftBitmap_.resize(static_cast<size_t>(bytes));
    if (ntfs_attr_pread(vol_->mftbmp_na, 0, bytes, mftBitmap_.data()) != bytes) {
      *error = "check: the bitmap of $MFT cannot be read";
      return false;
    }
    return true;
  }

  // A record past the end of the $MFT bitmap counts as free rather than reading beyond the vector.
  bool InMftBitmap(int64_t record) const {
    size_t byte = static_cast<size_t>(record >> 3);
    return byte < mftBitmap_.size() && (mftBitmap_[byte] >> (record & 7) & 1);
  }

  // The size test makes the marker appear exactly once: after it is pushed the size is 21, and
  // neither branch runs again.
  void Error(const std::string& text) {
    if (check_->errors.size() < kMessageLimit) check_->errors.push_back(text);
    else if (check_->errors.size() == kMessageLimit) check_->errors.push_back("... more errors left out");
  }
  void Note(const std::string& text) {
    if (check_->notes.size() < kMessageLimit) check_->notes.push_back(text);
    else if (check_->notes.size() == kMessageLimit) check_->notes.push_back("... more notes left out");
  }

  // An extension record carries its base in base_mft_record, and its attributes are charged to
  // that base (owner). This way a stream spread over several records merges into one StreamInfo,
  // while number is still used to report where a piece was found.
  void Record(int64_t number, unsigned char* bytes) {
    auto* m = reinterpret_cast<MFT_RECORD*>(bytes);
    std::string where = "record " + std::to_string(number);
    bool inBitmap = InMftBitmap(number);
    // Free MFT slots may hold anything, so a bad magic is reported only for records the bitmap
    // marks used.
    if (!ntfs_is_file_record(m->magic)) {
      if (inBitmap) Error(where + ": not a FILE record (damaged or torn write)");
      return;
    }
    if (!(m->flags & MFT_RECORD_IN_USE)) {
      // Records below FILE_first_user are left out of this note.
      if (inBitmap && number >= FILE_first_user) Note(where + ": set in the bitmap of $MFT but not in use");
      return;
    }
    if (!inBitmap) Error(where + ": in use but free in the bitmap of $MFT");
    ++check_->records;
    uint64_t base = MREF(le64_to_cpu(m->base_mft_record));
    inUse_[static_cast<size_t>(number)] = true;
    baseOf_[static_cast<size_t>(number)] = base;
    if (base) extensions_.emplace_back(static_cast<uint64_t>(number), base);
    uint64_t owner = base ? base : static_cast<uint64_t>(number);
    uint32_t used = le32_to_cpu(m->bytes_in_use);
    uint32_t offset = le16_to_cpu(m->attrs_offset);
    // Checked before the attribute walk so that every offset it reads stays inside the record
    // buffer.
    if (used > vol_->mft_record_size) {
      Error(where + ": claims more bytes than a record holds");
      return;
    }
    // Eight bytes are needed to read type and length. Leaving the loop through this condition,
    // rather than through the AT_END return, means no end marker lay within the used bytes.
    while (offset + 8 <= used) {
      auto* a = reinterpret_cast<ATTR_RECORD*>(bytes + offset);
      uint32_t type = le32_to_cpu(a->type);
      if (type == le32_to_cpu(AT_END)) return;
      uint32_t length = le32_to_cpu(a->length);
      // Rejecting lengths below 24 also stops a zero length from repeating the same offset
      // forever.
      if (length < 24 || offset + length > used) {
        Error(where + ": attribute at offset " + std::to_string(offset) + " runs past the record");
        return;
      }
      Attribute(owner, number, a, type);
      offset += length;
    }
    Error(where + ": attributes without an end marker");
  }

  void Attribute(uint64_t owner, int64_t number, ATTR_RECORD* a, uint32_t type) {
    std::string name = Utf8FromUtf16(reinterpret_cast<ntfschar*>(reinterpret_cast<unsigned char*>(a) + le16_to_cpu(a->name_offset)),
                                     a->name_length);
    // owner comes from base_mft_record, which a damaged record may set to anything. names_ has one
    // slot per walked record, so a larger owner is reported and dropped before any per-record
    // vector is indexed.
    if (owner >= names_.size()) {
      Error("record " + std::to_string(number) + ": belongs to record " + std::to_string(owner) +
            ", which lies past the end of $MFT");
      return;
    }
    if (type == le32_to_cpu(AT_ATTRIBUTE_LIST)) {
      hasList_[owner] = true;
      ReadAttributeList(owner, a);
    }
    // A long run list can push the names out to extension records too.
    if (type == le32_to_cpu(AT_FILE_NAME) && !a->non_resident) {
      auto* fn = reinterpret_cast<FILE_NAME_ATTR*>(reinterpret_cast<unsigned char*>(a) + le16_to_cpu(a->value_offset));
      NameLink& link = names_[owner];
      // The namespace byte of a damaged record may hold any value: read it
      // as a byte, not through the library's enum.
      unsigned char nameSpace = 0;
      std::memcpy(&nameSpace, &fn->file_name_type, 1);
      // Only the first non-DOS name is kept, so a record's path never uses a DOS short name, and
      // later hard links of the same record are ignored.
      if (nameSpace != FILE_NAME_DOS && link.name.empty()) {
        link.parent = MREF(le64_to_cpu(fn->parent_directory));
        const auto* text = reinterpret_cast<const ntfschar*>(reinterpret_cast<const unsigned char*>(fn) +
                                                             offsetof(FILE_NAME_ATTR, file_name));
        link.name = Utf8FromUtf16(text, fn->file_name_length);
      }
    }
    // Resident attributes hold no clusters: they matter only to the layout.
    if (!a->non_resident && !options_.layout) return;
    // The key is the 8 raw bytes of owner, then the 4 of type, then the UTF-8 name. The first two
    // parts have fixed width, so different owners or types cannot run together; an unnamed stream
    // gives a 12-byte key.
    std::string key(reinterpret_cast<const char*>(&owner), sizeof owner);
    key.append(reinterpret_cast<const char*>(&type), sizeof type);
    key += name;
    // The proposed index is the current size of streams_. The StreamInfo is appended only on first
    // sight, so each index equals the position of its stream.
    auto [found, inserted] = streamIndex_.try_emplace(key, static_cast<uint32_t>(streams_.size()));
    if (inserted) {
      StreamInfo info;
      info.owner = owner, info.type = type, info.name = name;
      streams_.push_back(info);
    }
    uint32_t index = found->second;
    StreamInfo& info = streams_[index];
    // Counts every attribute piece, resident ones included, which FillLayout reports as
    // extentRecords.
    ++info.extents;
    if (!a->non_resident) {
      info.resident = true;
      info.dataSize = le32_to_cpu(a->value_length);
      info.haveBase = true;
      return;
    }
    int64_t lowest = sle64_to_cpu(a->lowest_vcn);
    // vcnEnd keeps the largest end over all pieces, in any order. Pieces covering VCN 0..99 and
    // 100..249 give 250.
    info.vcnEnd = std::max(info.vcnEnd, static_cast<int64_t>(sle64_to_cpu(a->highest_vcn)) + 1);
    // Only the piece starting at VCN 0 is read for sizes and flags, since those header fields are
    // meaningful only in the first extent of a stream.
    if (lowest == 0) {
      info.haveBase = true;
      info.allocatedSize = sle64_to_cpu(a->allocated_size);
      info.dataSize = sle64_to_cpu(a->data_size);
      info.initializedSize = sle64_to_cpu(a->initialized_size);
      info.sparse = a->flags & ATTR_IS_SPARSE;
      info.compressed = a->flags & ATTR_IS_COMPRESSED;
    }
    // The returned list ends with an element of length 0 and is released with free below.
    runlist_element* rl = ntfs_mapping_pairs_decompress(vol_, a, nullptr);
    if (!rl) {
      Error(StreamName(index) + ": the run list in record " + std::to_string(number) + " cannot be decoded");
      return;
    }
    for (runlist_element* r = rl; r->length; ++r) {
      // Negative LCNs mark holes or unmapped ranges, which own no clusters.
      if (r->lcn < 0) continue;
      // A run that passes the end is skipped whole, so none of its clusters reach the bit sets
      // sized to nr_clusters.
      if (r->lcn + r->length > vol_->nr_clusters) {
        Error(StreamName(index) + ": run at LCN " + std::to_string(r->lcn) + " passes the end of the volume");
        continue;
      }
      runs_.push_back(ClusterRun{index, r->vcn, r->lcn, r->length});
      info.clusters += static_cast<uint64_t>(r->length);
      // The first claim on a cluster sets used_ and any later claim sets shared_. Every run
      // touching a shared cluster is therefore reported as cross-linked, the first one included.
      for (int64_t c = r->lcn; c < r->lcn + r->length; ++c) {
        if (used_.Get(static_cast<uint64_t>(c))) shared_.Set(static_cast<uint64_t>(c));
        else used_.Set(static_cast<uint64_t>(c));
      }
    }
    free(rl);
  }

  // Notes which records the attribute list of `owner` names.
  void ReadAttributeList(uint64_t owner, ATTR_RECORD* a) {
    // Reads the list value either from the record or through its run list, then appends each
    // entry's record reference to listed_[owner].
    std::string where = "record " + std::to_string(owner) + " $ATTRIBUTE_LIST";
    std::vector<unsigned char> value;
    if (!a->non_resident) {
      const auto* start = reinterpret_cast<const unsigned char*>(a) + le16_to_cpu(a->value_offset);
      value.assign(start, start + le32_to_cpu(a->value_length));
    } else {
      runlist_element* rl = ntfs_mapping_pairs_decompress(vol_, a, nullptr);
      int64_t size = sle64_to_cpu(a->data_size);
      // The 64 MiB (1 << 26) cap bounds the buffer that a damaged data_size could otherwise
      // demand.
      if (!rl || size < 0 || size > (int64_t{1} << 26)) {
        Error(where + ": cannot be decoded");
        free(rl);
        return;
      }
      value.resize(static_cast<size_t>(size));
      for (runlist_element* r = rl; r->length; ++r) {
        // For example, VCN 2 with 4096-byte clusters starts at byte 8192. The last run is trimmed
        // to the data size, and holes stay zero-filled.
        int64_t from = r->vcn * vol_->cluster_size;
        if (r->lcn < 0 || from >= size) continue;
        int64_t count = std::min<int64_t>(r->length * vol_->cluster_size, size - from);
        if (ntfs_pread(vol_->dev, r->lcn * vol_->cluster_size, count, value.data() + from) != count)
          Error(where + ": cannot be read");
      }
      free(rl);
    }
    std::vector<uint64_t>& named = listed_[owner];
    // Entries start on 8-byte boundaries, so an entry of length 33 advances the offset by 40.
    for (size_t at = 0; at + 26 <= value.size();) {
      auto* entry = reinterpret_cast<const ATTR_LIST_ENTRY*>(value.data() + at);
      uint16_t length = le16_to_cpu(entry->length);
      // Requiring at least 26 bytes also stops a zero length from looping forever.
      if (length < 26 || at + length > value.size()) {
        Error(where + ": entry at offset " + std::to_string(at) + " runs past the list");
        return;
      }
      // A base record's list names the base itself too; CheckExtensionRecords skips that entry.
      named.push_back(MREF(le64_to_cpu(entry->mft_reference)));
      at += (length + 7u) & ~7u;
    }
  }

  // An extension record belongs to an in-use base record whose attribute
  // list names it, and every record an attribute list names is in use and
  // belongs to that base: a move that left either half behind loses data.
  void CheckExtensionRecords() {
    // Sorting each list lets the next loop test membership with binary_search.
    for (auto& [owner, named] : listed_) std::sort(named.begin(), named.end());
    for (const auto& [number, base] : extensions_) {
      std::string where = "record " + std::to_string(number);
      // A base must lie inside the walked records, be in use, and have no base of its own (baseOf_
      // 0).
      if (base >= inUse_.size() || !inUse_[base] || baseOf_[base] != 0) {
        Error(where + ": extension of record " + std::to_string(base) + ", which is not a base record in use");
        continue;
      }
      auto list = listed_.find(base);
      if (list == listed_.end() || !std::binary_search(list->second.begin(), list->second.end(), number))
        Error(where + ": extension record not named in the attribute list of record " + std::to_string(base) +
              " (" + PathOf(base) + ")");
    }
    for (const auto& [owner, named] : listed_) {
      for (uint64_t record : named) {
        if (record == owner) continue;
        std::string where = "record " + std::to_string(owner) + " (" + PathOf(owner) + "): its attribute list names record " +
                            std::to_string(record);
        if (record >= inUse_.size() || !inUse_[record])
          Error(where + ", which is not in use");
        else if (baseOf_[record] != owner)
          Error(where + ", which belongs to record " + std::to_string(baseOf_[record]));
      }
    }
  }

  // Prepends names while following parent links until FILE_root. Record 40 named "b" under record
  // 30 named "a" under the root gives "/a/b". An unnamed ancestor yields a leading "?", an unnamed
  // record itself yields "", and the root gives "/". The 512-step limit ends parent loops.
  std::string PathOf(uint64_t record) const {
    std::string path;
    for (int depth = 0; depth < 512 && record != FILE_root; ++depth) {
      if (record >= names_.size() || names_[record].name.empty()) return path.empty() ? "" : "?" + path;
      path = "/" + names_[record].name + path;
      record = names_[record].parent;
    }
    return path.empty() ? "/" : path;
  }

  // Builds a label such as "record 40 (/a/b) " followed by the type name and, for named streams,
  // ":" and the name.
  std::string StreamName(uint32_t index) const {
    const StreamInfo& s = streams_[index];
    std::string text = "record " + std::to_string(s.owner) + " (" + PathOf(s.owner) + ") " + AttributeTypeName(s.type);
    if (!s.name.empty()) text += ":" + s.name;
    return text;
  }

  void CompareWithBitmap() {
    const auto& used = used_.words();
    const auto& shared = shared_.words();
    const auto& bitmap = bitmap_.words();
    // Masks off bits past the last cluster in the final word. With 100 clusters, 100 % 64 = 36
    // keeps the low 36 bits; an exact multiple of 64 keeps all bits.
    uint64_t tailMask = vol_->nr_clusters % 64 ? (uint64_t{1} << (vol_->nr_clusters % 64)) - 1 : ~uint64_t{0};
    for (size_t w = 0; w < used.size(); ++w) {
      uint64_t mask = w + 1 == used.size() ? tailMask : ~uint64_t{0};
      check_->bitmapClusters += static_cast<uint64_t>(std::popcount(bitmap[w] & mask));
      check_->runClusters += static_cast<uint64_t>(std::popcount(used[w] & mask));
      check_->crossLinked += static_cast<uint64_t>(std::popcount(shared[w] & mask));
      // Lost means in a run but clear in $Bitmap; leaked means set in $Bitmap but in no run.
      check_->lost += static_cast<uint64_t>(std::popcount(used[w] & ~bitmap[w] & mask));
      check_->leaked += static_cast<uint64_t>(std::popcount(bitmap[w] & ~used[w] & mask));
    }
    // This per-run pass walks every cluster again, so it runs only when the totals show something
    // to name.
    if (check_->lost || check_->crossLinked) {
      for (const ClusterRun& run : runs_) {
        uint64_t lost = 0, sharedCount = 0;
        for (int64_t c = run.lcn; c < run.lcn + run.length; ++c) {
          lost += !bitmap_.Get(static_cast<uint64_t>(c));
          sharedCount += shared_.Get(static_cast<uint64_t>(c));
        }
        std::string range = "LCN " + std::to_string(run.lcn) + "+" + std::to_string(run.length);
        if (lost) Error(StreamName(run.stream) + ": " + std::to_string(lost) + " clusters of " + range + " are free in $Bitmap (lost)");
        if (sharedCount) Error(StreamName(run.stream) + ": " + std::to_string(sharedCount) + " clusters of " + range + " are also in another run (cross-linked)");
      }
    }
    if (check_->leaked) {
      // Consecutive leaked clusters become one note. Clusters 10, 11 and 12 give "LCN 10+3": the
      // inner while moves c to the range's last cluster, and the outer increment steps past it.
      for (int64_t c = 0; c < vol_->nr_clusters; ++c) {
        if (!bitmap_.Get(static_cast<uint64_t>(c)) || used_.Get(static_cast<uint64_t>(c))) continue;
        int64_t start = c;
        while (c + 1 < vol_->nr_clusters && bitmap_.Get(static_cast<uint64_t>(c + 1)) && !used_.Get(static_cast<uint64_t>(c + 1))) ++c;
        Note("leaked: LCN " + std::to_string(start) + "+" + std::to_string(c - start + 1) + " set in $Bitmap but in no run");
      }
    }
  }

  void CheckSizes() {
    for (uint32_t i = 0; i < streams_.size(); ++i) {
      const StreamInfo& s = streams_[i];
      if (s.resident) continue;
      // Without the piece at VCN 0 the sizes were never set, so the comparisons below would be
      // meaningless.
      if (!s.haveBase) {
        Error(StreamName(i) + ": the first piece of the run list is missing");
        continue;
      }
      // For example, vcnEnd 250 with 4096-byte clusters maps 1024000 bytes, which must equal the
      // allocated size.
      int64_t mapped = s.vcnEnd * vol_->cluster_size;
      if (mapped != s.allocatedSize)
        Error(StreamName(i) + ": the run list maps " + std::to_string(mapped) + " bytes, the allocated size is " +
              std::to_string(s.allocatedSize));
      if (s.dataSize > s.allocatedSize)
        Error(StreamName(i) + ": data size " + std::to_string(s.dataSize) + " above the allocated size " +
              std::to_string(s.allocatedSize));
      if (s.initializedSize > s.dataSize)
        Error(StreamName(i) + ": initialized size above the data size");
    }
  }

  // Sorting by stream and then VCN puts each stream's runs in file order. A run starts a new
  // fragment unless it begins where the previous one ended: runs at LCN 100+10, 110+5 and 300+2
  // count as 2. firstLcn stays -1 for streams with no real runs.
  void FillLayout() {
    std::vector<const ClusterRun*> ordered;
    for (const ClusterRun& run : runs_) ordered.push_back(&run);
    std::sort(ordered.begin(), ordered.end(),
              [](const ClusterRun* a, const ClusterRun* b) { return std::tie(a->stream, a->vcn) < std::tie(b->stream, b->vcn); });
    std::vector<uint64_t> runCount(streams_.size());
    std::vector<int64_t> firstLcn(streams_.size(), -1), nextLcn(streams_.size(), -1);
    for (const ClusterRun* run : ordered) {
      if (firstLcn[run->stream] < 0) firstLcn[run->stream] = run->lcn;
      if (run->lcn != nextLcn[run->stream]) ++runCount[run->stream];
      nextLcn[run->stream] = run->lcn + run->length;
    }
    for (uint32_t i = 0; i < streams_.size(); ++i) {
      const StreamInfo& s = streams_[i];
      StreamLayout layout;
      layout.mftRecord = s.owner;
      layout.path = PathOf(s.owner);
      layout.type = AttributeTypeName(s.type);
      layout.stream = s.name;
      layout.resident = s.resident;
      layout.sparse = s.sparse;
      layout.compressed = s.compressed;
      layout.inAttributeList = hasList_[s.owner];
      layout.extentRecords = s.extents;
      layout.runs = runCount[i];
      layout.clusters = s.clusters;
      layout.firstLcn = firstLcn[i];
      layout.dataSize = static_cast<uint64_t>(s.dataSize);
      check_->layout.push_back(layout);
    }
  }

  ntfs_volume* vol_;
  // Held by reference. In CheckVolume the walk finishes within one statement, so the caller's
  // options outlive it.
  const CheckOptions& options_;
  VolumeCheck* check_;
  // used_ holds clusters in any run, shared_ clusters in two or more runs, and bitmap_ clusters
  // set in $Bitmap.
  Bits used_, shared_, bitmap_;
  std::vector<unsigned char> mftBitmap_;
  std::vector<StreamInfo> streams_;
  std::unordered_map<std::string, uint32_t> streamIndex_;  // owner, type and name
  std::vector<ClusterRun> runs_;
  std::vector<NameLink> names_;  // by record number
  std::vector<bool> hasList_;
  std::vector<bool> inUse_;
  std::vector<uint64_t> baseOf_;                             // 0 for base records
  std::vector<std::pair<uint64_t, uint64_t>> extensions_;    // (record, base)
  std::map<uint64_t, std::vector<uint64_t>> listed_;         // records each attribute list names
};

}  // namespace

bool CheckVolume(const std::string& image, const CheckOptions& options, VolumeCheck* check, std::string* error) {
  *check = VolumeCheck{};
  std::unique_ptr<MountedVolume> mounted = MountedVolume::Mount(image, true, error);
  if (!mounted) return false;
  bool ok = VolumeWalk(mounted->vol(), options, check).Run(error);
  std::string unmountError;
  // Unmount failures are not reported; the result depends only on the walk.
  mounted->Unmount(&unmountError);
  return ok;
}

std::string FormatCheck(const VolumeCheck& c) {
  // The table has a fixed shape; snprintf truncates rather than writing past the buffer if the
  // numbers were ever too long.
  char text[768];
  std::snprintf(text, sizeof text,
                "clusters          %llu of %u bytes\n"
                "records in use    %llu\n"
                "set in $Bitmap    %llu\n"
                "in runs           %llu\n"
                "cross-linked      %llu\n"
                "lost              %llu\n"
                "leaked            %llu\n",
                static_cast<unsigned long long>(c.totalClusters), c.clusterSize,
                static_cast<unsigned long long>(c.records), static_cast<unsigned long long>(c.bitmapClusters),
                static_cast<unsigned long long>(c.runClusters), static_cast<unsigned long long>(c.crossLinked),
                static_cast<unsigned long long>(c.lost), static_cast<unsigned long long>(c.leaked));
  std::string out = text;
  for (const std::string& e : c.errors) out += "error: " + e + "\n";
  for (const std::string& n : c.notes) out += "note: " + n + "\n";
  out += c.clean() ? "volume is sound\n" : "volume is DAMAGED\n";
  return out;
}

}  // namespace quarn::ntfs_image
