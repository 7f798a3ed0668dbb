// FSCTL_MOVE_FILE's cluster move against a plain copy of the same bytes in
// the same run: the file's clusters read from the image where they lie and
// written to a file beside it in the layer's write size (1 MiB), then
// synced; a 64 MiB file moved in the engine's chunk sizes (1600 clusters,
// and 32 clusters in low-priority mode).
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "ntfs/move.h"
#include "ntfs/volume.h"

namespace {

constexpr uint64_t kFileBytes = 64ull << 20;

template <class Work>
double Seconds(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves the whole stream to `target` in pieces of `chunk` clusters, and
// makes the moves durable (as the plain copy's sync does).
bool MoveAll(quarn::ntfs::Volume& volume, quarn::ntfs::Inode& inode,
             quarn::ntfs::Attribute& attribute, int64_t clusters, int64_t target, int64_t chunk) {
  for (int64_t done = 0; done < clusters; done += chunk) {
    int64_t n = std::min(chunk, clusters - done);
    if (quarn::ntfs::MoveClusters(volume, inode, attribute, done, target + done,
                                  static_cast<uint64_t>(n), 'C') != 0) {
      return false;
    }
  }
  return quarn::ntfs::CommitPendingMoves(volume) == 0;
}

}  // namespace

int main() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarn-bench-move";
  std::filesystem::create_directories(dir);
  const std::string image = (dir / "move.img").string();
  { std::ofstream(image, std::ios::binary | std::ios::trunc); }
  std::filesystem::resize_file(image, 512ull << 20);
  if (std::system(("mkntfs -F -q -f '" + image + "' >/dev/null 2>&1").c_str()) != 0) return 1;

  DWORD error = 0;
  auto volume = quarn::ntfs::Volume::Acquire(image, &error);
  if (!volume) return 1;
  uint64_t mft = 0;
  std::vector<uint8_t> bytes(kFileBytes);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
  {
    auto lock = volume->Lock();
    auto root = volume->OpenInode(FILE_root, &error);
    auto scope = volume->BeginChange();
    ntfschar name[] = {'b', 'i', 'g'};
    ntfs_inode* ni = ntfs_create(root->inode(), 0, name, 3, S_IFREG);
    if (ni == nullptr) return 1;
    mft = MREF(ni->mft_no);
    ntfs_inode_close(ni);
    auto inode = volume->OpenInode(mft, &error);
    auto data = inode->OpenAttribute(AT_DATA, u"", &error);
    if (ntfs_attr_pwrite(data->attr(), 0, static_cast<s64>(bytes.size()), bytes.data()) !=
        static_cast<s64>(bytes.size())) {
      return 1;
    }
    if (!scope->Commit(&error)) return 1;
  }
  auto inode = volume->OpenInode(mft, &error);
  auto data = inode->OpenAttribute(AT_DATA, u"", &error);
  const int64_t clusters = static_cast<int64_t>(kFileBytes / volume->bytes_per_cluster());

  // Where the file's bytes lie in the image before the moves.
  std::vector<std::pair<uint64_t, uint64_t>> places;  // byte offset, bytes
  if (ntfs_attr_map_whole_runlist(data->attr()) != 0) return 1;
  for (const runlist_element* rl = data->attr()->rl; rl->length != 0; ++rl) {
    if (rl->lcn >= 0) {
      places.emplace_back(static_cast<uint64_t>(rl->lcn) * volume->bytes_per_cluster(),
                          static_cast<uint64_t>(rl->length) * volume->bytes_per_cluster());
    }
  }
  const std::string plain_file = (dir / "plain.bin").string();
  constexpr uint64_t kWriteBytes = 1u << 20;
  std::vector<uint8_t> piece(kWriteBytes);
  const double plain = Seconds([&] {
    int in = ::open(image.c_str(), O_RDONLY);
    int out = ::open(plain_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    uint64_t written = 0;
    for (const auto& [offset, length] : places) {
      for (uint64_t done = 0; done < length; done += kWriteBytes) {
        const size_t n = static_cast<size_t>(std::min(kWriteBytes, length - done));
        if (::pread(in, piece.data(), n, static_cast<off_t>(offset + done)) < 0 ||
            ::pwrite(out, piece.data(), n, static_cast<off_t>(written)) < 0) {
          break;
        }
        written += n;
      }
    }
    fdatasync(out);
    ::close(out);
    ::close(in);
  });
  const double big_chunks = Seconds([&] { MoveAll(*volume, *inode, *data, clusters, 40000, 1600); });
  const double small_chunks = Seconds([&] { MoveAll(*volume, *inode, *data, clusters, 80000, 32); });
  std::printf(
      "cluster_move: %lld clusters; plain copy %.3f s; moves of 1600 clusters %.3f s (%.0f "
      "clusters/s, ratio %.2f); moves of 32 clusters %.3f s (%.0f clusters/s, ratio %.2f)\n",
      static_cast<long long>(clusters), plain, big_chunks, clusters / big_chunks,
      big_chunks / plain, small_chunks, clusters / small_chunks, small_chunks / plain);
  inode.reset();
  data.reset();
  volume.reset();
  std::filesystem::remove_all(dir);
  return 0;
}
