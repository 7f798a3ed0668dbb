// QuarnDC on a FAT drive root: the directory walk and the passes of a volume
// that is not NTFS, every file's content unchanged and fsck.fat satisfied;
// a damaged FAT is left exactly as it was, with a message saying why.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <tuple>

#include "console_run.h"
#include "fat_test_image.h"
#include "settings.h"
#include "temp_dir.h"
#include "test_machine.h"

namespace {

namespace fs = std::filesystem;
using quarn_fat_test::IndependentView;

class FatMachine {
 public:
  explicit FatMachine(int fat_bits)
      : image_(dir_.path() / "e.img"),
        machine_("[drives]\nE: = " + image_.string() + "\nQ: = install/\n") {
    quarn_fat_test::MakeFragmentedImage(image_, fat_bits, 11);
    WriteSetting(u"", u"Path", u"Q:\\");
    WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");
  }
  const fs::path& image() const { return image_; }
  // The HTML report of the runs as text (UTF-16LE after its byte-order mark).
  std::u16string Report() const {
    const std::string bytes =
        quarn_test::ReadWholeFile(machine_.dir() / "install" / "QuarnDefrag.html");
    // The two-byte mark is skipped and each following pair read low byte first: 10 bytes give 4
    // characters, fewer than 2 give an empty string, and an odd last byte is dropped.
    std::u16string text(bytes.size() < 2 ? 0 : (bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
      text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                      static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return text;
  }

 private:
  // Declared before image_ and machine_ so the folder exists when their initializers use its path.
  quarn_test::TempDir dir_{"quarn-fat-console"};
  fs::path image_;
  quarn_test::TestMachine machine_;
};

// Files (not folders) whose chain is in more than one piece.
size_t FragmentedFiles(const IndependentView& view) {
  size_t count = 0;
  for (const auto& [path, entry] : view.files) {
    if (entry.directory) continue;
    // A file counts once, at its first gap: clusters 5, 6, 9 make one fragmented file. Folders are
    // never counted.
    for (size_t i = 1; i < entry.clusters.size(); ++i) {
      if (entry.clusters[i] != entry.clusters[i - 1] + 1) {
        ++count;
        break;
      }
    }
  }
  return count;
}

class FatConsoleTest : public ::testing::TestWithParam<int> {};

TEST_P(FatConsoleTest, DefragmentsTheDriveLosingNothing) {
  FatMachine machine(GetParam());
  const auto before = quarn_fat_test::ReadAllFiles(machine.image());
  ASSERT_GT(FragmentedFiles(quarn_fat_test::ReadIndependently(machine.image())), 0u);

  // An analysis run must print its report and leave every file's content as it was.
  quarn_test::ConsoleOutcome analysis = quarn_test::RunQuarnDc({"E:\\", "-ao"});
  EXPECT_NE(analysis.output.find("Analysis Report For E:\\"), std::string::npos) << analysis.output;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(machine.image()), before);

  quarn_test::ConsoleOutcome run = quarn_test::RunQuarnDc({"E:\\", "-fg", "-ml3"});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_NE(run.output.find("After Defragmentation"), std::string::npos) << run.output;
  // No directory pass appears in the output on FAT.
  EXPECT_EQ(run.output.find("Optimizing Directories"), std::string::npos) << run.output;
  const size_t after = run.output.find("After Defragmentation");
  // The zero count is looked for only after the post-run header, so the analysis printed before it
  // cannot satisfy the check.
  EXPECT_NE(run.output.find("Total Fragmented Files - 0", after), std::string::npos) << run.output;
  const std::u16string html = machine.Report();
  // The HTML report holds an anchor for the drive and its after-run report.
  EXPECT_NE(html.find(u"<a name='E:\\'></a>"), std::u16string::npos);
  EXPECT_NE(html.find(u"Analysis Report For E:\\ After "), std::u16string::npos);

  std::string report;
  EXPECT_TRUE(quarn_fat_test::FsckClean(machine.image(), &report)) << report;
  EXPECT_EQ(quarn_fat_test::ReadAllFiles(machine.image()), before);
  EXPECT_EQ(FragmentedFiles(quarn_fat_test::ReadIndependently(machine.image())), 0u);
}

// Names the cases Fat16 and Fat32.
INSTANTIATE_TEST_SUITE_P(Fat, FatConsoleTest, ::testing::Values(16, 32),
                         [](const auto& param_info) {
                           return "Fat" + std::to_string(param_info.param);
                         });

struct Damage {
  const char* name;
  const char* said;  // what the message names
  // make damages the image, given the view read before damage.
  std::function<void(const fs::path&, const IndependentView&)> make;
};

class FatDamageTest : public ::testing::TestWithParam<std::tuple<int, Damage>> {};

TEST_P(FatDamageTest, IsLeftAsItWasWithAClearMessage) {
  const auto& [fat_bits, damage] = GetParam();
  FatMachine machine(fat_bits);
  // Read before damage so make can aim at real clusters.
  const IndependentView view = quarn_fat_test::ReadIndependently(machine.image());
  damage.make(machine.image(), view);
  // The damaged bytes are kept to prove the run wrote nothing at all.
  const std::string damaged = quarn_fat_test::FileBytes(machine.image());

  quarn_test::ConsoleOutcome run = quarn_test::RunQuarnDc({"E:\\", "-fg"});
  EXPECT_NE(run.errors.find(damage.said), std::string::npos) << run.errors << run.output;
  EXPECT_EQ(run.output.find("Defragmenting"), std::string::npos) << run.output;
  EXPECT_EQ(quarn_fat_test::FileBytes(machine.image()), damaged);
  // No journal file may be left beside the image either.
  EXPECT_FALSE(fs::exists(machine.image().string() + ".qjournal"));
}

const std::vector<uint32_t>& Big(const IndependentView& view) {
  // at throws if the file is missing, which fails the test.
  return view.files.at("\\Big File One.dat").clusters;
}

INSTANTIATE_TEST_SUITE_P(
    Fat, FatDamageTest,
    ::testing::Combine(
        ::testing::Values(16, 32),
        ::testing::Values(
            Damage{"BadBpb", "impossible sector or cluster size",
                   [](const fs::path& image, const IndependentView&) {
                     FILE* out = std::fopen(image.c_str(), "r+b");
                     // Bytes per sector sit at offset 11 of the boot sector, little-endian.
                     const uint8_t sector[2] = {0x2C, 0x01};  // 300-byte sectors
                     std::fseek(out, 11, SEEK_SET);
                     std::fwrite(sector, 1, 2, out);
                     std::fclose(out);
                   }},
            Damage{"LoopingChain", "loops",
                   [](const fs::path& image, const IndependentView& view) {
                     // Points the last cluster of Big File One back at its second, closing a loop.
                     quarn_fat_test::SetFatEntry(image, view, Big(view).back(), Big(view)[1], true, true);
                   }},
            Damage{"ChainIntoAFreeCluster", "marks free",
                   [](const fs::path& image, const IndependentView& view) {
                     // Scans from cluster 2, the first data cluster, for a FAT entry of 0, a free
                     // one.
                     uint32_t free_cluster = 2;
                     while (view.entries[free_cluster] != 0) ++free_cluster;
                     quarn_fat_test::SetFatEntry(image, view, Big(view)[3], free_cluster, true, true);
                   }},
            Damage{"ChainShorterThanItsFile", "needs",
                   [](const fs::path& image, const IndependentView& view) {
                     // Ends the chain at the fourth cluster, shorter than the file's size needs.
                     quarn_fat_test::SetFatEntry(image, view, Big(view)[3],
                                                 quarn_fat_test::EndOfChain(view), true, true);
                   }},
            Damage{"CrossLinkedChains", "cross-linked",
                   [](const fs::path& image, const IndependentView& view) {
                     const auto& nested =
                         view.files.at("\\Deep Folder\\Big nested file.bin").clusters;
                     // Sends Big File One's chain from its next-to-last cluster into the nested
                     // file's last cluster, so both chains share it.
                     quarn_fat_test::SetFatEntry(image, view, Big(view)[Big(view).size() - 2],
                                                 nested.back(), true, true);
                   }},
            Damage{"FatCopiesDisagree", "FAT copies disagree",
                   [](const fs::path& image, const IndependentView& view) {
                     // The same cut as the short-chain case, but with the first of the two flags
                     // false, unlike every other case; the message must say the FAT copies
                     // disagree.
                     quarn_fat_test::SetFatEntry(image, view, Big(view)[3],
                                                 quarn_fat_test::EndOfChain(view), false, true);
                   }})),
    [](const auto& param_info) {
      return "Fat" + std::to_string(std::get<0>(param_info.param)) + "_" +
             std::get<1>(param_info.param).name;
    });

}  // namespace
