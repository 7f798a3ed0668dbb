// The tray program's decisions against the service's status record in a
// machine of its own: when the icon is added, changed and removed, what its
// tip says, when the menu is offered, what Stop writes, and that neither a
// busy mutex nor an open menu lets the tray hold up the service.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "kernel_object_names.h"
#include "test_machine.h"
#include "tray_model.h"
#include "status_record_link.h"

namespace {

// Records the model's calls; Add and Remove fail while told to.
class FakeIcon : public TrayIconPort {
 public:
  bool Add(const std::u16string& tip) override {
    calls.push_back("add " + Narrow(tip));
    // The call is recorded even when it fails, so a retried Add or Remove shows twice.
    return !failAdd;
  }
  bool Modify(const std::u16string& tip) override {
    calls.push_back("modify " + Narrow(tip));
    return true;
  }
  bool Remove() override {
    calls.push_back("remove");
    return !failRemove;
  }
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  // Each UTF-16 unit is narrowed on its own, which keeps ASCII tips readable in the expected
  // strings.
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

  std::vector<std::string> calls;
  bool failAdd = false;
  bool failRemove = false;
};

// The service's side: the mapping, the mutex and the record's initial values.
class TrayModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(AutoDefragStatus),
                                  kStatusMappingName);
    // The mapping and the mutex exist before TryOpen, so the link reaches kOpen at once.
    ASSERT_NE(mapping_, nullptr);
    record_ = static_cast<AutoDefragStatus*>(MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, sizeof(AutoDefragStatus)));
    ASSERT_NE(record_, nullptr);
    record_->quitTray = 0;
    SetText(u"Inactive...");
    record_->idle = 1;
    record_->running = 0;
    mutex_ = CreateMutexW(nullptr, FALSE, kStatusMutexName);
    ASSERT_NE(mutex_, nullptr);
    ASSERT_EQ(link_.TryOpen(), StatusRecordLink::OpenStep::kOpen);
  }
  void TearDown() override {
    // The link is closed before the service side's handles.
    link_.Close();
    UnmapViewOfFile(record_);
    CloseHandle(mapping_);
    CloseHandle(mutex_);
  }

  void SetText(const std::u16string& text) {
    std::memcpy(record_->statusText, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  }
  void StartRun(const std::u16string& text) {
    SetText(text);
    record_->idle = 0;
    record_->running = 1;
  }
  // True when another thread takes the mutex at once (nobody holds it).
  bool MutexFreeForOthers() {
    bool taken = false;
    // Another thread, because the mutex is recursive and the test's own thread would always take
    // it.
    std::thread other([&] {
      DWORD wait = WaitForSingleObject(mutex_, 0);
      taken = wait == WAIT_OBJECT_0;
      if (taken) ReleaseMutex(mutex_);
    });
    other.join();
    return taken;
  }

  quarn_test::TestMachine machine_;
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  AutoDefragStatus* record_ = nullptr;
  // Declared before model_, which is built from references to link_ and icon_ and so needs both to
  // exist first.
  StatusRecordLink link_{FILE_MAP_WRITE};
  FakeIcon icon_;
  TrayModel model_{link_, icon_};
};

TEST(StatusRecordLinkOpen, WaitsForTheMappingThenTheMutex) {
  quarn_test::TestMachine machine;
  StatusRecordLink link(FILE_MAP_WRITE);
  // TryOpen reports the first step that is missing: first the mapping, then the mutex.
  EXPECT_EQ(link.TryOpen(), StatusRecordLink::OpenStep::kNoMapping);
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(AutoDefragStatus), kStatusMappingName);
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(link.TryOpen(), StatusRecordLink::OpenStep::kNoMutex);
  EXPECT_FALSE(link.Lock(0));  // nothing to lock before it is open
  HANDLE mutex = CreateMutexW(nullptr, FALSE, kStatusMutexName);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(link.TryOpen(), StatusRecordLink::OpenStep::kOpen);
  EXPECT_NE(link.record(), nullptr);
  link.Close();
  CloseHandle(mutex);
  CloseHandle(mapping);
}

TEST_F(TrayModelTest, TheIconFollowsTheRunWithTheStatusTextAsTip) {
  EXPECT_FALSE(model_.OnTick());
  EXPECT_TRUE(icon_.Take().empty());  // no run: no icon

  StartRun(u"(C:) Analyzing...");
  model_.OnTick();
  // The first tick of a run adds the icon and then sets its tip, both with the record's text.
  EXPECT_EQ(icon_.Take(), (std::vector<std::string>{"add (C:) Analyzing...", "modify (C:) Analyzing..."}));
  EXPECT_TRUE(model_.iconAdded());

  SetText(u"(C:) Defragmenting... 42%");
  model_.OnTick();
  EXPECT_EQ(icon_.Take(), (std::vector<std::string>{"modify (C:) Defragmenting... 42%"}));

  record_->running = 0;
  record_->idle = 1;
  model_.OnTick();
  // Once the run is over the icon is removed once; the next tick makes no call.
  EXPECT_EQ(icon_.Take(), (std::vector<std::string>{"remove"}));
  EXPECT_FALSE(model_.iconAdded());
  model_.OnTick();
  EXPECT_TRUE(icon_.Take().empty());
}

TEST_F(TrayModelTest, AFailedAddOrRemoveIsTriedAgainAtTheNextTick) {
  StartRun(u"(C:) Analyzing...");
  icon_.failAdd = true;
  model_.OnTick();
  EXPECT_FALSE(model_.iconAdded());
  icon_.failAdd = false;
  icon_.Take();
  model_.OnTick();
  EXPECT_EQ(icon_.Take().front(), "add (C:) Analyzing...");
  EXPECT_TRUE(model_.iconAdded());

  // Here running drops to 0 while idle stays 0, and the next ticks still try to remove the icon.
  record_->running = 0;
  icon_.failRemove = true;
  model_.OnTick();
  EXPECT_TRUE(model_.iconAdded());
  icon_.failRemove = false;
  model_.OnTick();
  EXPECT_FALSE(model_.iconAdded());
  // Both removes are listed: the one that failed and the retry that succeeded.
  EXPECT_EQ(icon_.Take(), (std::vector<std::string>{"remove", "remove"}));
}

TEST_F(TrayModelTest, TheTipIsCutTo127UnitsAndNeverReadsPastTheRecord) {
  struct Case {
    size_t length;
    bool terminated;
    size_t tipLength;
  };
  // Texts of 126 and 127 units pass whole, and longer ones are cut to 127. In the last case no
  // terminator is written, so only the cut bounds the read.
  const Case cases[] = {{126, true, 126}, {127, true, 127}, {128, true, 127}, {1023, true, 127},
                        {1024, false, 127}};
  for (const Case& c : cases) {
    std::fill(std::begin(record_->statusText), std::end(record_->statusText), u'x');
    if (c.terminated) record_->statusText[c.length] = u'\0';
    EXPECT_EQ(TrayTipText(*record_), std::u16string(c.tipLength, u'x')) << c.length;
  }
  // An early terminator ends the text.
  record_->statusText[5] = u'\0';
  EXPECT_EQ(TrayTipText(*record_), u"xxxxx");
}

TEST_F(TrayModelTest, QuitTrayEndsTheProgramAtTheNextTick) {
  record_->quitTray = 1;
  EXPECT_TRUE(model_.OnTick());
  // A quitTray of 2 does not end the program; only the value 1 does.
  record_->quitTray = 2;  // only 1 asks
  EXPECT_FALSE(model_.OnTick());
}

TEST_F(TrayModelTest, ATickThatCannotTakeTheMutexChangesNothing) {
  StartRun(u"(C:) Analyzing...");
  std::atomic<bool> held{false}, release{false};
  // The flags make sure the mutex is held before the model is asked, and that it stays held until
  // both checks are done.
  std::thread service([&] {
    WaitForSingleObject(mutex_, INFINITE);
    held = true;
    while (!release) Sleep(1);
    ReleaseMutex(mutex_);
  });
  while (!held) Sleep(1);
  EXPECT_FALSE(model_.OnTick());
  EXPECT_FALSE(model_.OnContextMenu());
  // Neither call reached the icon while the mutex was held elsewhere.
  EXPECT_TRUE(icon_.Take().empty());
  release = true;
  service.join();
  // Once the mutex is free again, the same run brings its icon.
  model_.OnTick();
  EXPECT_TRUE(model_.iconAdded());
}

TEST_F(TrayModelTest, TheMenuIsOfferedOnlyDuringARunAndLeavesTheMutexFree) {
  EXPECT_FALSE(model_.OnContextMenu());  // between runs
  StartRun(u"(C:) Defragmenting... 5%");
  EXPECT_TRUE(model_.OnContextMenu());
  // The menu is open now: the service must still be able to publish.
  EXPECT_TRUE(MutexFreeForOthers());
}

TEST_F(TrayModelTest, StopMarksTheRunStoppedAndTheIconGoesAtTheNextTick) {
  StartRun(u"(C:) Defragmenting... 5%");
  model_.OnTick();
  ASSERT_TRUE(model_.iconAdded());
  model_.OnStop();
  // OnStop writes the stopped state into the record itself and releases the mutex.
  EXPECT_EQ(record_->idle, 1);
  EXPECT_EQ(record_->running, 0);
  EXPECT_TRUE(MutexFreeForOthers());
  model_.OnTick();
  // The icon goes on the tick after Stop, which sees running at 0.
  EXPECT_FALSE(model_.iconAdded());
  EXPECT_FALSE(model_.OnContextMenu());
}

TEST_F(TrayModelTest, TheEndRemovesAShownIcon) {
  StartRun(u"(C:) Analyzing...");
  model_.OnTick();
  icon_.Take();
  model_.OnDestroy();
  // OnDestroy removes an icon that is shown and leaves the mutex free.
  EXPECT_EQ(icon_.Take(), (std::vector<std::string>{"remove"}));
  EXPECT_TRUE(MutexFreeForOthers());
}

}  // namespace
