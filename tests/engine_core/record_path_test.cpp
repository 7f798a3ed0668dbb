#include <gtest/gtest.h>

#include <string>

#include "job_heap.h"
#include "record_path.h"

namespace {

// A record as the MFT reader leaves it: a name and its folder's path, or
// a path of its own (the walk, the $MFT), or neither.
struct PathCase {
  const char16_t* folder;
  const char16_t* name;
  const char16_t* openPath;
  const char16_t* path;  // what every reader must see; nullptr for none
  bool streamPart;
};

// Every reader of a record's path sees the same text whichever form the
// record holds it in, and none of them stores a path on the record.
TEST(RecordPath, EveryReaderSeesTheSamePath) {
  const PathCase cases[] = {
      {u"C:\\Data", u"file.bin", nullptr, u"C:\\Data\\file.bin", false},
      {u"C:", u"file.bin", nullptr, u"C:\\file.bin", false},
      {u"C:", u".", nullptr, u"C:\\.", false},
      {u"C:\\Data", u"file.bin:alt:$DATA", nullptr, u"C:\\Data\\file.bin:alt:$DATA", true},
      {u"C:", u"$Extend:$Max:$DATA", nullptr, u"C:\\$Extend:$Max:$DATA", true},
      {nullptr, nullptr, u"C:\\Data\\w.txt", u"C:\\Data\\w.txt", false},
      {nullptr, nullptr, u"C:\\s.txt:x", u"C:\\s.txt:x", true},
      {nullptr, nullptr, u"C:", u"C:", false},
      {u"C:\\Data", nullptr, nullptr, nullptr, false},   // its name went: no path
      {nullptr, u"orphan.txt", nullptr, nullptr, false},  // no folder leads to the root
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    const PathCase& c = cases[i];
    FileRecord record{};
    record.folderPath = c.folder;
    record.name = c.name != nullptr ? JobHeapDupString(c.name) : nullptr;
    record.openPath = c.openPath != nullptr ? JobHeapDupString(c.openPath) : nullptr;
    EXPECT_EQ(HasOpenPath(&record), c.path != nullptr ? 1 : 0);
    EXPECT_EQ(PathHasStreamPart(&record), c.streamPart ? 1 : 0);
    const WCHAR* text = RecordPathText(&record);
    EXPECT_EQ(text != nullptr ? std::u16string(text) : u"(none)", c.path != nullptr ? c.path : u"(none)");
    const bool built = c.openPath == nullptr;
    EXPECT_TRUE(!built || record.openPath == nullptr) << "a passing look keeps nothing";
    {
      HeldRecordPath held(&record);
      const WCHAR* first = held.Text();
      EXPECT_EQ(first != nullptr ? std::u16string(first) : u"(none)", c.path != nullptr ? c.path : u"(none)");
      EXPECT_EQ(held.Text(), first) << "built once for the whole move";
      if (!built) {
        EXPECT_EQ(first, record.openPath) << "a path of its own is not copied";
      }
      EXPECT_EQ(PathHasStreamPart(&record), c.streamPart ? 1 : 0);
    }
    EXPECT_TRUE(!built || record.openPath == nullptr) << "a held path stays off the record";
    JobHeapFree(record.name);
    JobHeapFree(record.openPath);
  }
}

}  // namespace
