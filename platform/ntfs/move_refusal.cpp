// The rules of move_policy.h applied to one stream.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarn/machine_config.h"
#include "ntfs/flag_bits.h"
#include "ntfs/move.h"
#include "ntfs/move_policy.h"
#include "win/errors.h"

namespace quarn::ntfs {

namespace {

constexpr int kMaxDepth = 256;

struct Name {
  uint64_t parent = 0;
  std::u16string text;
};

// The name of a FILE_NAME attribute the search stands on; false for one
// that is not resident or a DOS-only alias.
bool NameAt(const ntfs_attr_search_ctx* ctx, Name* name) {
  if (ctx->attr->non_resident) return false;
  const auto* fn = reinterpret_cast<const FILE_NAME_ATTR*>(
      reinterpret_cast<const uint8_t*>(ctx->attr) + le16_to_cpu(ctx->attr->value_offset));
  if (FlagBits(fn->file_name_type) == FILE_NAME_DOS) return false;
  name->parent = MREF_LE(fn->parent_directory);
  name->text.clear();
  for (u8 i = 0; i < fn->file_name_length; ++i) {
    name->text.push_back(static_cast<char16_t>(le16_to_cpu(fn->file_name[i])));
  }
  return true;
}

// The names of an inode (DOS-only aliases left out).
std::vector<Name> NamesOf(ntfs_inode* ni) {
  std::vector<Name> names;
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (ctx == nullptr) return names;
  Name name;
  while (ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
    if (NameAt(ctx, &name)) names.push_back(std::move(name));
  }
  ntfs_attr_put_search_ctx(ctx);
  return names;
}

// The first of the names NamesOf gives, without the others; false when the
// inode has none.
bool FirstNameOf(ntfs_inode* ni, Name* name) {
  ntfs_attr_search_ctx* ctx = ntfs_attr_get_search_ctx(ni, nullptr);
  if (ctx == nullptr) return false;
  bool found = false;
  while (!found &&
         ntfs_attr_lookup(AT_FILE_NAME, AT_UNNAMED, 0, CASE_SENSITIVE, 0, nullptr, 0, ctx) == 0) {
    found = NameAt(ctx, name);
  }
  ntfs_attr_put_search_ctx(ctx);
  return found;
}

// The path of a directory from the root ("" for the root itself), or false
// when the chain is broken.
bool DirectoryPath(Volume& volume, uint64_t mft, std::u16string* path) {
  path->clear();
  Name name;
  for (int depth = 0; mft != FILE_root; ++depth) {
    if (depth > kMaxDepth) return false;
    DWORD error = 0;
    std::shared_ptr<Inode> dir = volume.OpenInode(mft, &error);
    ntfs_inode* ni = dir ? dir->inode() : nullptr;
    if (ni == nullptr || !FirstNameOf(ni, &name)) return false;
    *path = u"\\" + name.text + *path;
    mft = name.parent;
  }
  return true;
}

// Every full path of the inode ("\Windows\System32\config\SAM").
std::vector<std::u16string> PathsOf(Volume& volume, Inode& inode) {
  std::vector<std::u16string> paths;
  ntfs_inode* ni = inode.inode();
  if (ni == nullptr) return paths;
  for (const Name& name : NamesOf(ni)) {
    std::u16string parent;
    if (DirectoryPath(volume, name.parent, &parent)) paths.push_back(parent + u"\\" + name.text);
  }
  return paths;
}

// The character NTFS compares in place of c on this volume: '/' is taken as
// '\\', then upper case by the volume's own table.
char16_t UpcaseChar(ntfs_volume* vol, char16_t c) {
  if (c == u'/') c = u'\\';
  if (vol->upcase != nullptr && c < vol->upcase_len) c = static_cast<char16_t>(le16_to_cpu(vol->upcase[c]));
  return c;
}

// How many characters of Upcase(vol, text) stay: separators at the end go,
// all but a first one.
size_t UpcasedLength(ntfs_volume* vol, std::u16string_view text) {
  size_t length = text.size();
  while (length > 1 && UpcaseChar(vol, text[length - 1]) == u'\\') --length;
  return length;
}

// Upper case by the volume's own table, as NTFS compares names.
std::u16string Upcase(ntfs_volume* vol, std::u16string text) {
  text.resize(UpcasedLength(vol, text));
  for (char16_t& c : text) c = UpcaseChar(vol, c);
  return text;
}

// Whether Upcase(vol, text) is upcased, without making the copy.
bool UpcasesTo(ntfs_volume* vol, std::u16string_view text, std::u16string_view upcased) {
  const size_t length = UpcasedLength(vol, text);
  if (length != upcased.size()) return false;
  for (size_t i = 0; i < length; ++i) {
    if (UpcaseChar(vol, text[i]) != upcased[i]) return false;
  }
  return true;
}

// Whether a name stays one component of a path once upper-cased: not empty,
// holding no separator before or after the volume's table maps it. Only for
// such names does a path's shape follow from its components alone.
bool IsPlainName(ntfs_volume* vol, const std::u16string& name) {
  if (name.empty()) return false;
  for (char16_t c : name) {
    if (c == u'/' || c == u'\\') return false;
  }
  const size_t length = UpcasedLength(vol, name);
  for (size_t i = 0; i < length; ++i) {
    if (UpcaseChar(vol, name[i]) == u'\\') return false;
  }
  return true;
}

// The paths of the inode that the rules for a running Windows can refuse,
// with the same text PathsOf gives them: those directly in the root, and
// those whose folder is named ...\system32\config. Any other path is left out
// without its folders being walked up to the root, which every move would
// otherwise pay for. A name that is not plain, or a table that maps a
// separator to something else, takes the whole walk.
std::vector<std::u16string> PathsWindowsMayRefuse(Volume& volume, Inode& inode) {
  ntfs_inode* ni = inode.inode();
  if (ni == nullptr) return {};
  ntfs_volume* vol = volume.vol();
  const std::u16string config = Upcase(vol, u"config");
  const std::u16string system32 = Upcase(vol, u"system32");
  if (UpcaseChar(vol, u'\\') != u'\\' || !IsPlainName(vol, config) || !IsPlainName(vol, system32)) {
    return PathsOf(volume, inode);
  }
  // The name of a folder and the folder holding it; false when the folder
  // cannot be opened or has no name (PathsOf leaves such a path out too).
  auto folder_name = [&volume](uint64_t mft, Name* name) {
    DWORD error = 0;
    std::shared_ptr<Inode> dir = volume.OpenInode(mft, &error);
    ntfs_inode* dir_ni = dir ? dir->inode() : nullptr;
    return dir_ni != nullptr && FirstNameOf(dir_ni, name);
  };
  std::vector<std::u16string> paths;
  for (const Name& name : NamesOf(ni)) {
    if (name.parent == FILE_root) {
      paths.push_back(u"\\" + name.text);
      continue;
    }
    Name parent, grandparent;
    bool whole_walk = !IsPlainName(vol, name.text);
    if (!whole_walk) {
      if (!folder_name(name.parent, &parent)) continue;
      whole_walk = !IsPlainName(vol, parent.text);
    }
    if (!whole_walk) {
      if (!UpcasesTo(vol, parent.text, config) || parent.parent == FILE_root) continue;
      if (!folder_name(parent.parent, &grandparent)) continue;
      whole_walk = !IsPlainName(vol, grandparent.text);
      if (!whole_walk && !UpcasesTo(vol, grandparent.text, system32)) continue;
    }
    std::u16string folder;
    if (DirectoryPath(volume, name.parent, &folder)) paths.push_back(folder + u"\\" + name.text);
  }
  return paths;
}

// The folder of the registry hives on its drive, upper case
// ("\WINDOWS\SYSTEM32\CONFIG"), and that drive's letter.
bool HiveFolder(ntfs_volume* vol, char* drive, std::u16string* folder) {
  std::string windows = "C:\\Windows\\";
  std::shared_ptr<const MachineConfig> machine;
  if (MachineIfPresent(&machine) && machine) windows = machine->windows_directory;
  if (windows.size() < 3 || windows[1] != ':' || windows[2] != '\\') return false;
  std::u16string rest;
  if (!PolicyTextToUtf16(windows.substr(2), &rest)) return false;
  while (!rest.empty() && rest.back() == u'\\') rest.pop_back();
  *drive = static_cast<char>(windows[0] >= 'a' && windows[0] <= 'z' ? windows[0] - 32 : windows[0]);
  *folder = Upcase(vol, rest + u"\\system32\\config");
  return true;
}

}  // namespace

DWORD CheckMoveRefusal(Volume& volume, Inode& inode, Attribute& attribute, int64_t vcn,
                       uint64_t count, char drive_letter, const MovePolicy& policy,
                       const std::string& policy_error) {
  (void)count;
  if (!policy_error.empty()) {
    std::fprintf(stderr, "quarn: %s; every move is refused\n", policy_error.c_str());
    return ERROR_ACCESS_DENIED;
  }
  const bool boot_time = IsBootTimeContext();
  const uint64_t mft = inode.mft_number();
  if (mft < policy.metadata_records_below) {
    // Only the $MFT's data may move, in the boot-time program, and never its
    // first cluster, which both boot sectors point at.
    bool mft_data = mft == FILE_MFT && attribute.type() == AT_DATA && attribute.name().empty();
    if (!(mft_data && boot_time && vcn > 0)) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
  }
  if (boot_time && policy.refused_paths.empty()) return ERROR_SUCCESS;

  ntfs_volume* vol = volume.vol();
  // Paths a rule of the policy names can be anywhere; the rules for a
  // running Windows look at a few places only.
  std::vector<std::u16string> paths = policy.refused_paths.empty()
                                          ? PathsWindowsMayRefuse(volume, inode)
                                          : PathsOf(volume, inode);
  if (paths.empty()) return ERROR_SUCCESS;  // no rule below refuses a stream without a path
  for (std::u16string& path : paths) path = Upcase(vol, path);
  for (const std::u16string& refused : policy.refused_paths) {
    std::u16string wanted = Upcase(vol, refused);
    for (const std::u16string& path : paths) {
      if (path == wanted) return ERROR_ACCESS_DENIED;
    }
  }
  if (boot_time) return ERROR_SUCCESS;
  // The hive folder comes from the machine's configuration, which is looked
  // at only for a path that could lie in it: one whose folder ends in the
  // hive folder's own tail. Other moves then touch no configuration file.
  const std::u16string tail = Upcase(vol, u"\\system32\\config");
  bool may_be_hive = false;
  for (const std::u16string& path : paths) {
    const size_t folder_end = path.rfind(u'\\');
    may_be_hive = may_be_hive || (folder_end != std::u16string::npos && folder_end >= tail.size() &&
                                  path.compare(folder_end - tail.size(), tail.size(), tail) == 0);
  }
  char windows_drive = 0;
  std::u16string hives;
  bool have_hives = may_be_hive && HiveFolder(vol, &windows_drive, &hives);
  char drive = static_cast<char>(drive_letter >= 'a' && drive_letter <= 'z' ? drive_letter - 32
                                                                             : drive_letter);
  for (const std::u16string& path : paths) {
    if (path == u"\\PAGEFILE.SYS" || path == u"\\HIBERFIL.SYS") return ERROR_ACCESS_DENIED;
    if (have_hives && drive == windows_drive && path.size() > hives.size() + 1 &&
        path.compare(0, hives.size(), hives) == 0 && path[hives.size()] == u'\\' &&
        path.find(u'\\', hives.size() + 1) == std::u16string::npos) {
      return ERROR_ACCESS_DENIED;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace quarn::ntfs
