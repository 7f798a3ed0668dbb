// QuarnDC on a volume whose MFT holds damaged records: the analysis passes
// them over and says so in one line on stderr, with the count of each
// reason, while its report on stdout keeps its form. A sound volume gets no
// such line.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "console_run.h"
#include "settings.h"
#include "test_machine.h"
#include "volume_fixture.h"

namespace {

namespace ni = quarn::ntfs_image;

constexpr uint64_t kRecordBytes = 1024;
constexpr uint64_t kClusterBytes = 4096;

// Flips the bits of mask in one byte of the record in the image (an MFT of
// one run at mftLcn).
void DamageRecord(const std::string& image, uint64_t mftLcn, uint64_t record, uint64_t at, char mask) {
  std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
  const auto offset = static_cast<std::streamoff>(mftLcn * kClusterBytes + record * kRecordBytes + at);
  file.seekg(offset);
  const char byte = static_cast<char>(file.get());
  file.seekp(offset);
  file.put(static_cast<char>(byte ^ mask));
}

TEST(QuarnDcDamagedVolume, TellsOnStderrHowManyRecordsItPassedOverAndWhy) {
  quarn_test::TestMachine machine("[drives]\nC: = images/c.img\nQ: = install/\n"
                                  "[windows]\ndirectory = C:\\Windows\\\n");
  const std::string image = quarn_test::BuildTestVolume(machine.dir() / "images", "small", 5,
                                                        {{"mft-fragments", "0"}}, "c.img");
  ASSERT_FALSE(image.empty());
  WriteSetting(u"", u"Path", u"Q:\\");
  WriteSetting(u"", u"WindowsDirectory", u"C:\\Windows\\");

  const quarn_test::ConsoleOutcome sound = quarn_test::RunQuarnDc({"C:\\", "-ao"});
  EXPECT_EQ(sound.exitCode, 0);
  EXPECT_EQ(sound.errors.find("passed over"), std::string::npos) << sound.errors;

  const std::vector<ni::StreamLayout> layout = quarn_test::LayoutOf(image);
  const ni::StreamLayout* mft = nullptr;
  std::vector<uint64_t> fragmented;
  for (const ni::StreamLayout& s : layout) {
    if (s.mftRecord == 0 && s.type == "$DATA") mft = &s;
    if (s.type == "$DATA" && s.stream.empty() && !s.resident && s.path.rfind("/Fragmented/frag", 0) == 0) {
      fragmented.push_back(s.mftRecord);
    }
  }
  ASSERT_NE(mft, nullptr);
  ASSERT_EQ(mft->runs, 1u);
  ASSERT_GE(fragmented.size(), 3u);
  const uint64_t mftLcn = static_cast<uint64_t>(mft->firstLcn);
  // Two records whose first stride was written without the second, and one
  // whose first attribute lies far behind its bytes in use (offset 0x3..).
  DamageRecord(image, mftLcn, fragmented[0], 510, 0x55);
  DamageRecord(image, mftLcn, fragmented[1], 510, 0x55);
  DamageRecord(image, mftLcn, fragmented[2], 21, 0x03);

  const quarn_test::ConsoleOutcome damaged = quarn_test::RunQuarnDc({"C:\\", "-ao"});
  EXPECT_EQ(damaged.exitCode, 0);
  EXPECT_EQ(damaged.errors,
            "QuarnDC: the analysis of C:\\ passed over 3 damaged MFT records "
            "(2 torn stride, 1 attribute area outside the record)\n");
  EXPECT_NE(damaged.output.find("\n\nAnalysis Report For C:\\\n\n"), std::string::npos) << damaged.output;
  EXPECT_NE(damaged.output.find("\n Total Files - "), std::string::npos) << damaged.output;
}

}  // namespace
