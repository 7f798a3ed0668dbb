// Small NTFS images for the volume-layer tests, files written through the
// layer's own Volume, and a consistency check of a mounted volume: the bitmap
// against the union of every attribute's runs, plus a digest of every
// stream's content.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ntfs/volume.h"

namespace quarn_test {

// A fresh NTFS image of the given size made by mkntfs.
std::filesystem::path MakeNtfsImage(const std::filesystem::path& dir, const std::string& name,
                                    uint64_t megabytes, uint32_t cluster_bytes = 4096);

// Deterministic bytes for a file.
std::vector<uint8_t> PatternBytes(size_t length, uint32_t seed);

// Creates a file (or folder) in the folder `parent` and answers its MFT
// number; 0 on failure (with a gtest failure recorded).
uint64_t CreateEntry(quarn::ntfs::Volume& volume, uint64_t parent, const std::u16string& name,
                     bool directory = false);

// Writes bytes at an offset of a stream ($DATA, named when stream is given),
// in one committed change; flags may make the stream sparse or compressed
// first (FILE_ATTR_SPARSE_FILE / FILE_ATTR_COMPRESSED).
void WriteStream(quarn::ntfs::Volume& volume, uint64_t mft, uint64_t offset,
                 const std::vector<uint8_t>& bytes, const std::u16string& stream = u"");

// The whole content of a stream.
std::vector<uint8_t> ReadStream(quarn::ntfs::Volume& volume, uint64_t mft,
                                const std::u16string& stream = u"",
                                ATTR_TYPES type = AT_DATA);

// The runs of a stream (vcn, lcn, length), lcn -1 for holes.
struct TestRun {
  int64_t vcn, lcn, length;
};
std::vector<TestRun> RunsOf(quarn::ntfs::Volume& volume, uint64_t mft,
                            ATTR_TYPES type = AT_DATA, const std::u16string& name = u"");

// First LCN of a free run of at least `count` clusters at or after `from`.
int64_t FindFree(quarn::ntfs::Volume& volume, int64_t count, int64_t from = 0);

struct VolumeCheck {
  std::vector<std::string> errors;  // cross-links, clusters in use but free in the bitmap
  uint64_t leaked = 0;              // set in the bitmap, owned by nothing
  std::map<std::string, uint32_t> digests;  // "mft:type:name" -> CRC-32 of the content
};

// Checks a mounted volume (see the file comment).
VolumeCheck CheckVolume(quarn::ntfs::Volume& volume);

// The volume the child program's moves run on: a fresh 48 MB image k.img in
// dir with "moving.bin" (40 clusters and 5 bytes) and "bystander.bin" (9
// clusters) in its root, checked after they were written.
struct MoveVolume {
  std::filesystem::path image;
  uint64_t moving = 0;  // the MFT number of moving.bin; 0 when it was not made (a test failure)
  VolumeCheck check;
};
MoveVolume MakeMoveVolume(const std::filesystem::path& dir);

// Sets the volume's dirty flag straight through libntfs-3g, as Windows or
// another driver would (the image must not be mounted); false on failure.
bool MarkDirtyOutside(const std::filesystem::path& image);

// Whether the volume's dirty flag is set, read straight through libntfs-3g
// (read-only; the image may be held by the layer).
bool IsMarkedDirty(const std::filesystem::path& image);

// Runs ntfsresize --info --force --no-action on an image nobody has mounted;
// answers its output, *ok false when it reports a problem.
std::string OutsideJudge(const std::filesystem::path& image, bool* ok);

}  // namespace quarn_test
