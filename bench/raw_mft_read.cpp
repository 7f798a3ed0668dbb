// The floor under any analysis of an NTFS volume: reading its $MFT and
// nothing else. Finds the $MFT's runs itself (the boot sector gives where
// record 0 lies and how large a record is; record 0's $DATA attribute gives
// the runs and the initialized size), reads the runs from the image in
// 1 MiB pieces and applies every record's fixups. No library in between, no
// mount: the benchmark times this process whole, as it times QuarnDC.
//
//   bench_raw_mft_read IMAGE
//
// Prints one line: mft_bytes=B pieces=P records=R in_use=U (records whose
// fixups hold, and of those the ones in use). Exits 0, or 1 with a message on
// stderr when the image cannot be read or its boot sector or $MFT record is
// not as NTFS lays them out (a $MFT whose runs continue in further records,
// through an attribute list, is refused rather than read in part).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kChunkBytes = 1 << 20;
constexpr uint32_t kAttributeData = 0x80;
constexpr uint32_t kAttributeList = 0x20;
constexpr uint32_t kAttributeEnd = 0xFFFFFFFF;
constexpr uint16_t kRecordInUse = 0x0001;

// The fields of the boot sector this reader needs, at their offsets.
struct BootSector {
  uint16_t bytesPerSector;     // 0x0B
  uint8_t sectorsPerCluster;   // 0x0D
  uint64_t mftCluster;         // 0x30
  int8_t clustersPerRecord;    // 0x40; negative: the record is 2^-n bytes
};

// The fields of a FILE record's header (offsets 0x04, 0x06, 0x14, 0x16).
struct RecordHeader {
  uint16_t fixupOffset;
  uint16_t fixupCount;
  uint16_t firstAttribute;
  uint16_t flags;
};

// The fields of a non-resident attribute's header this reader needs.
struct NonResident {
  uint16_t runsOffset;       // 0x20
  uint64_t initializedSize;  // 0x38
};

struct Piece {
  uint64_t offset;
  uint64_t bytes;
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "bench_raw_mft_read: %s\n", message.c_str());
  return 1;
}

template <typename T>
T At(const unsigned char* bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes + offset, sizeof value);
  return value;
}

BootSector ReadBootSector(const unsigned char* sector) {
  return {At<uint16_t>(sector, 0x0B), At<uint8_t>(sector, 0x0D), At<uint64_t>(sector, 0x30),
          At<int8_t>(sector, 0x40)};
}

RecordHeader ReadRecordHeader(const unsigned char* record) {
  return {At<uint16_t>(record, 0x04), At<uint16_t>(record, 0x06), At<uint16_t>(record, 0x14),
          At<uint16_t>(record, 0x16)};
}

// Checks a record's update sequence and puts the saved words back at the end
// of each 512-byte stride; false for a record that is not "FILE" or whose
// sequence does not match.
bool ApplyFixups(unsigned char* record, size_t bytes) {
  if (std::memcmp(record, "FILE", 4) != 0) return false;
  const RecordHeader header = ReadRecordHeader(record);
  const uint16_t count = header.fixupCount;
  if (count == 0 || static_cast<size_t>(count - 1) * 512 > bytes || header.fixupOffset + 2u * count > bytes)
    return false;
  const unsigned char* sequence = record + header.fixupOffset;
  for (uint16_t i = 1; i < count; ++i) {
    unsigned char* end = record + static_cast<size_t>(i) * 512 - 2;
    if (std::memcmp(end, sequence, 2) != 0) return false;
    std::memcpy(end, sequence + 2 * i, 2);
  }
  return true;
}

// Decodes the mapping pairs at runs (up to end) into byte ranges of the
// image, stopping once `left` bytes are covered; false when they run past
// the attribute.
bool DecodeRuns(const unsigned char* runs, const unsigned char* end, uint64_t clusterBytes, uint64_t left,
                std::vector<Piece>* pieces) {
  int64_t lcn = 0;
  while (runs < end && *runs != 0 && left != 0) {
    const unsigned lengthBytes = *runs & 0x0F, offsetBytes = *runs >> 4;
    if (lengthBytes == 0 || lengthBytes > 8 || offsetBytes > 8 || runs + 1 + lengthBytes + offsetBytes > end)
      return false;
    uint64_t length = 0;
    for (unsigned i = 0; i < lengthBytes; ++i) length |= uint64_t{runs[1 + i]} << (8 * i);
    if (offsetBytes != 0) {
      uint64_t delta = 0;
      for (unsigned i = 0; i < offsetBytes; ++i) delta |= uint64_t{runs[1 + lengthBytes + i]} << (8 * i);
      if (offsetBytes < 8 && (delta >> (8 * offsetBytes - 1)) & 1) delta |= ~uint64_t{0} << (8 * offsetBytes);
      lcn += static_cast<int64_t>(delta);
      const uint64_t bytes = std::min(left, length * clusterBytes);
      pieces->push_back({static_cast<uint64_t>(lcn) * clusterBytes, bytes});
      left -= bytes;
    }
    runs += 1 + lengthBytes + offsetBytes;
  }
  return left == 0;
}

// Reads exactly length bytes at offset; false at an error or the file's end.
bool ReadAll(int fd, unsigned char* buffer, size_t length, uint64_t offset) {
  for (size_t done = 0; done < length;) {
    const ssize_t n = ::pread(fd, buffer + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The $MFT's pieces and its record size, from the boot sector and record 0;
// an empty string, or what is wrong with them.
std::string FindMft(int fd, std::vector<Piece>* pieces, size_t* recordBytes) {
  unsigned char sector[512];
  if (!ReadAll(fd, sector, sizeof sector, 0)) return "cannot read the boot sector";
  if (std::memcmp(sector + 3, "NTFS    ", 8) != 0) return "the boot sector is not NTFS's";
  const BootSector boot = ReadBootSector(sector);
  if (boot.bytesPerSector < 256 || (boot.bytesPerSector & (boot.bytesPerSector - 1)) != 0)
    return "bad bytes per sector in the boot sector";
  const uint64_t sectorsPerCluster =
      boot.sectorsPerCluster > 0x80 ? uint64_t{1} << (256 - boot.sectorsPerCluster) : boot.sectorsPerCluster;
  const uint64_t clusterBytes = boot.bytesPerSector * sectorsPerCluster;
  if (clusterBytes == 0) return "bad sectors per cluster in the boot sector";
  *recordBytes = boot.clustersPerRecord < 0 ? size_t{1} << -boot.clustersPerRecord
                                            : static_cast<size_t>(boot.clustersPerRecord * clusterBytes);
  if (*recordBytes < 512 || *recordBytes > 65536) return "bad MFT record size in the boot sector";

  std::vector<unsigned char> record(*recordBytes);
  if (!ReadAll(fd, record.data(), record.size(), boot.mftCluster * clusterBytes)) return "cannot read $MFT's record";
  if (!ApplyFixups(record.data(), record.size())) return "$MFT's record fails its fixups";
  for (size_t at = ReadRecordHeader(record.data()).firstAttribute; at + 16 <= record.size();) {
    const uint32_t type = At<uint32_t>(record.data(), at);
    const uint32_t length = At<uint32_t>(record.data(), at + 4);
    if (type == kAttributeEnd) break;
    if (length < 16 || at + length > record.size()) return "$MFT's record has a damaged attribute";
    if (type == kAttributeList) return "$MFT's runs continue through an attribute list; not read";
    const bool named = record[at + 9] != 0;
    if (type == kAttributeData && !named) {
      if (record[at + 8] == 0 || length < 0x40) return "$MFT's $DATA is not non-resident";
      const NonResident data{At<uint16_t>(record.data(), at + 0x20), At<uint64_t>(record.data(), at + 0x38)};
      if (data.runsOffset >= length) return "$MFT's $DATA has a damaged run list";
      if (!DecodeRuns(record.data() + at + data.runsOffset, record.data() + at + length, clusterBytes,
                      data.initializedSize, pieces))
        return "$MFT's run list does not cover its initialized size";
      return "";
    }
    at += length;
  }
  return "$MFT's record has no $DATA";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bench_raw_mft_read IMAGE\n");
    return 2;
  }
  const std::string image = argv[1];
  const int fd = ::open(image.c_str(), O_RDONLY);
  if (fd < 0) return Fail("cannot open " + image + ": " + std::strerror(errno));
  std::vector<Piece> pieces;
  size_t recordBytes = 0;
  const std::string wrong = FindMft(fd, &pieces, &recordBytes);
  if (!wrong.empty()) {
    ::close(fd);
    return Fail(image + ": " + wrong);
  }
  std::vector<unsigned char> buffer(kChunkBytes / recordBytes * recordBytes);
  uint64_t total = 0, fixed = 0, inUse = 0;
  for (const Piece& piece : pieces) {
    for (uint64_t done = 0; done < piece.bytes;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), piece.bytes - done));
      if (!ReadAll(fd, buffer.data(), want, piece.offset + done)) {
        ::close(fd);
        return Fail("cannot read $MFT's bytes at " + std::to_string(piece.offset + done) + " in " + image);
      }
      for (size_t at = 0; at + recordBytes <= want; at += recordBytes) {
        if (!ApplyFixups(buffer.data() + at, recordBytes)) continue;
        ++fixed;
        if (ReadRecordHeader(buffer.data() + at).flags & kRecordInUse) ++inUse;
      }
      done += want;
      total += want;
    }
  }
  ::close(fd);
  std::printf("mft_bytes=%llu pieces=%zu records=%llu in_use=%llu\n", static_cast<unsigned long long>(total),
              pieces.size(), static_cast<unsigned long long>(fixed), static_cast<unsigned long long>(inUse));
  return 0;
}
