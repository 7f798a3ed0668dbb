// TakeManifest walks the folders from the root through libntfs-3g and digests
// every data stream of every file; the manifest file is one line per stream.

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "digest.h"
#include "mounted_volume.h"
#include "ntfs_image.h"
#include "ntfs_names.h"

namespace quarn::ntfs_image {
namespace {

// One folder entry, copied out of the readdir callback so it can be used after the folder's inode
// is closed.
struct DirEntry {
  std::string name;
  MFT_REF ref;
  unsigned type;
};

// Callback for ntfs_readdir: context is the vector being filled, and returning 0 keeps the listing
// going.
int CollectEntry(void* context, const ntfschar* name, const int length, const int nameType, const s64,
                 const MFT_REF ref, const unsigned type) {
  // DOS names repeat a long name; "." and ".." lead back.
  if (nameType == FILE_NAME_DOS) return 0;
  std::string text = Utf8FromUtf16(name, static_cast<size_t>(length));
  if (text == "." || text == "..") return 0;
  static_cast<std::vector<DirEntry>*>(context)->push_back(DirEntry{text, ref, type});
  return 0;
}

class ManifestWalk {
 public:
  // One 1 MiB buffer is reused for every read of every stream.
  ManifestWalk(ntfs_volume* vol, Manifest* manifest) : vol_(vol), manifest_(manifest), buffer_(1 << 20) {}

  // Lists one folder; the folder's inode is closed before its children are
  // opened, so that no inode is ever open twice.
  bool Folder(MFT_REF ref, const std::string& path, std::string* error) {
    std::vector<DirEntry> entries;
    ntfs_inode* dir = ntfs_inode_open(vol_, ref);
    if (!dir) {
      *error = "manifest: open the folder " + path + "/";
      return false;
    }
    s64 pos = 0;
    int listed = ntfs_readdir(dir, &pos, &entries, CollectEntry);
    ntfs_inode_close(dir);
    if (listed != 0) {
      *error = "manifest: list the folder " + path + "/";
      return false;
    }
    for (const DirEntry& entry : entries) {
      if (MREF(entry.ref) < FILE_first_user) continue;  // metadata, $Extend included
      std::string child = path + "/" + entry.name;
      if (entry.type == NTFS_DT_DIR) {
        // A folder gets an entry with its path ending in "/", no stream, size 0 and no digest,
        // added before its contents are walked.
        manifest_->entries.push_back(ManifestEntry{child + "/", "", 0, ""});
        if (!Folder(entry.ref, child, error)) return false;
      } else if (!File(entry.ref, child, error)) {
        return false;
      }
    }
    return true;
  }

 private:
  // Collects the names of all data streams first and releases the search context; only then is
  // each stream opened by name, digested and added as its own entry.
  bool File(MFT_REF ref, const std::string& path, std::string* error) {
    ntfs_inode* ni = ntfs_inode_open(vol_, ref);
    if (!ni) {
      *error = "manifest: open " + path;
      return false;
    }
    std::vector<std::u16string> names;
    ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
    while (ctx && ntfs_attr_lookup(AT_DATA, nullptr, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
      ATTR_RECORD* a = ctx->attr;
      // A non-resident stream split over several records shows one record per extent; only the one
      // starting at VCN 0 is taken, so each stream is listed once.
      if (a->non_resident && sle64_to_cpu(a->lowest_vcn) != 0) continue;
      // The name is name_length UTF-16 units starting name_offset bytes into the record; the
      // unnamed main stream gives an empty name.
      const auto* name = reinterpret_cast<const char16_t*>(reinterpret_cast<const unsigned char*>(a) +
                                                           le16_to_cpu(a->name_offset));
      names.emplace_back(name, a->name_length);
    }
    if (ctx) ntfs_attr_put_search_ctx(ctx);
    bool ok = true;
    for (const std::u16string& name : names) {
      std::string stream = Utf8FromUtf16(AsNtfs(name), name.size());
      // An empty name opens the unnamed stream through AT_UNNAMED.
      ntfs_attr* na = ntfs_attr_open(ni, AT_DATA, name.empty() ? AT_UNNAMED : const_cast<ntfschar*>(AsNtfs(name)),
                                     static_cast<u32>(name.size()));
      if (!na) {
        *error = "manifest: open the stream " + path + ":" + stream;
        ok = false;
        break;
      }
      Sha256 digest;
      s64 size = na->data_size;
      // Reads in chunks of up to 1 MiB: a 2.5 MiB stream takes 1 MiB, 1 MiB and 0.5 MiB.
      for (s64 pos = 0; ok && pos < size;) {
        s64 want = std::min<s64>(static_cast<s64>(buffer_.size()), size - pos);
        s64 got = ntfs_attr_pread(na, pos, want, buffer_.data());
        // A read that returns 0 or less ends the walk with an error rather than looping without
        // progress.
        if (got <= 0) {
          *error = "manifest: read " + path + (stream.empty() ? "" : ":" + stream) + " at " + std::to_string(pos);
          ok = false;
          break;
        }
        digest.Update(buffer_.data(), static_cast<size_t>(got));
        pos += got;
      }
      ntfs_attr_close(na);
      if (!ok) break;
      // The entry is added only once the whole stream has been read; a failing stream adds nothing
      // and stops that file.
      manifest_->entries.push_back(ManifestEntry{path, stream, static_cast<uint64_t>(size), digest.FinishHex()});
    }
    ntfs_inode_close(ni);
    return ok;
  }

  ntfs_volume* vol_;
  Manifest* manifest_;
  std::vector<unsigned char> buffer_;
};

// Backslash, tab and newline are escaped because tab separates the fields of a line and newline
// ends it; "a<TAB>b" is written as "a\tb".
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else out.push_back(c);
  }
  return out;
}

// Reverses Escape: "\t" and "\n" come back as tab and newline, any other escaped character comes
// back as itself, and a lone trailing backslash is kept.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(text[i]);
      continue;
    }
    char c = text[++i];
    out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c);
  }
  return out;
}

// "/f:s" for a named stream, the bare path for the main stream and for folders.
std::string Label(const ManifestEntry& e) { return e.stream.empty() ? e.path : e.path + ":" + e.stream; }

}  // namespace

bool TakeManifest(const std::string& image, Manifest* manifest, std::string* error) {
  manifest->entries.clear();
  std::unique_ptr<MountedVolume> mounted = MountedVolume::Mount(image, true, error);
  if (!mounted) return false;
  // The walk starts at the root with an empty path, so every path begins with "/".
  bool ok = ManifestWalk(mounted->vol(), manifest).Folder(FILE_root, "", error);
  // Sorted by path and then by stream, so a file's main stream (empty stream) comes before its
  // named streams; a failed walk still leaves its partial entries sorted.
  std::sort(manifest->entries.begin(), manifest->entries.end(), [](const ManifestEntry& a, const ManifestEntry& b) {
    return std::tie(a.path, a.stream) < std::tie(b.path, b.stream);
  });
  std::string unmountError;
  // An error from unmounting is ignored; the result comes from the walk alone.
  mounted->Unmount(&unmountError);
  return ok;
}

bool ReadStream(const std::string& image, const std::string& path, const std::string& stream,
                std::string* bytes, std::string* error) {
  bytes->clear();
  std::unique_ptr<MountedVolume> mounted = MountedVolume::Mount(image, true, error);
  if (!mounted) return false;
  bool ok = false;
  // A null parent inode means the path is resolved from the volume's root.
  ntfs_inode* ni = ntfs_pathname_to_inode(mounted->vol(), nullptr, path.c_str());
  std::u16string name = Utf16FromUtf8(stream);
  ntfs_attr* na = ni ? ntfs_attr_open(ni, AT_DATA, stream.empty() ? AT_UNNAMED : const_cast<ntfschar*>(AsNtfs(name)),
                                      static_cast<u32>(name.size()))
                     : nullptr;
  if (na) {
    bytes->resize(static_cast<size_t>(na->data_size));
    // Success needs the full data_size to come back from one read.
    ok = ntfs_attr_pread(na, 0, na->data_size, bytes->data()) == na->data_size;
    ntfs_attr_close(na);
  }
  if (ni) ntfs_inode_close(ni);
  if (!ok) *error = "read " + path + (stream.empty() ? "" : ":" + stream) + " on " + image + ": not found or unreadable";
  std::string unmountError;
  mounted->Unmount(&unmountError);
  return ok;
}

bool WriteManifest(const std::string& file, const Manifest& manifest, std::string* error) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (const ManifestEntry& e : manifest.entries)
    out << (e.digest.empty() ? "-" : e.digest) << '\t' << e.size << '\t' << Escape(e.path) << '\t' << Escape(e.stream)
        << '\n';
  out.close();
  // The stream state is checked after close, so a failure while writing or flushing is caught too.
  if (!out) {
    *error = "manifest: cannot write " + file;
    return false;
  }
  return true;
}

bool ReadManifest(const std::string& file, Manifest* manifest, std::string* error) {
  manifest->entries.clear();
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "manifest: cannot open " + file;
    return false;
  }
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    std::vector<std::string> fields;
    std::stringstream split(line);
    // getline does not produce a final empty field after a trailing tab, so one is added below;
    // folder and main-stream lines end in a tab because their stream is empty.
    for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
    if (line.size() && line.back() == '\t') fields.push_back("");
    ManifestEntry e;
    char* end = nullptr;
    // The size must be non-empty and fully decimal: strtoull stops at the first non-digit, so for
    // "12a" end points at "a" and the line is rejected.
    if (fields.size() != 4 || fields[1].empty() || (e.size = std::strtoull(fields[1].c_str(), &end, 10), *end)) {
      *error = "manifest: " + file + " line " + std::to_string(number) + " is not digest, size, path, stream";
      return false;
    }
    // "-" becomes an empty digest again, the reverse of WriteManifest.
    e.digest = fields[0] == "-" ? "" : fields[0];
    e.path = Unescape(fields[2]);
    e.stream = Unescape(fields[3]);
    manifest->entries.push_back(e);
  }
  return true;
}

ManifestDiff CompareManifests(const Manifest& before, const Manifest& after) {
  std::map<std::pair<std::string, std::string>, const ManifestEntry*> old;
  // Entries are keyed by path and stream; if a key appears twice in before, the later entry wins.
  for (const ManifestEntry& e : before.entries) old[{e.path, e.stream}] = &e;
  ManifestDiff diff;
  for (const ManifestEntry& e : after.entries) {
    // Each matched entry is erased, so whatever is left in old afterwards is missing from after.
    auto found = old.find({e.path, e.stream});
    if (found == old.end()) {
      diff.added.push_back(Label(e));
      continue;
    }
    if (!(*found->second == e)) diff.changed.push_back(Label(e));
    old.erase(found);
  }
  // Missing entries come out in the map's key order.
  for (const auto& [key, e] : old) diff.missing.push_back(Label(*e));
  return diff;
}

// Lists all changed entries first, then the missing ones, then the added ones, one per line.
std::string FormatDiff(const ManifestDiff& diff) {
  std::string out;
  for (const std::string& s : diff.changed) out += "changed: " + s + "\n";
  for (const std::string& s : diff.missing) out += "missing: " + s + "\n";
  for (const std::string& s : diff.added) out += "added: " + s + "\n";
  return out;
}

}  // namespace quarn::ntfs_image
