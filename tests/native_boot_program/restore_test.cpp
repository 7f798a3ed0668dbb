// Putting BootExecute back: the registry's bytes before and after, with the
// backup present, missing, behind two requests, too long, and of the wrong
// type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot_program.h"
#include "session_manager.h"
#include "test_machine.h"

namespace {

using quarn_test::kSessionManager;
using quarn_test::MultiStringBytes;


class Restore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override { RegCloseKey(key_); }

  void Set(const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    ASSERT_EQ(RegSetValueExW(key_, name, 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
  }
  // The value's bytes, or nullopt-like "missing" as an empty vector and false.
  bool Get(const char16_t* name, std::vector<BYTE>* data) {
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
      return false;
    data->resize(size);
    return RegQueryValueExW(key_, name, nullptr, nullptr, data->data(), &size) == ERROR_SUCCESS;
  }
  INT32 RestoreWith(INT32 bootMode, INT32 mode) {
    DefragJob job{};
    job.bootMode = bootMode;
    boottime::RestoreBootExecute(&job, mode);
    return job.bootMode;
  }

  quarn_test::TestMachine machine_;
  HKEY key_ = nullptr;
};

const std::u16string kCheck = u"autocheck autochk *";
const std::u16string kStanding = u"autocheck QuarnDefragBT -AD";

TEST_F(Restore, TheBackupGoesBackByteForByteAndIsDeleted) {
  const std::vector<BYTE> saved = MultiStringBytes({kCheck, kStanding});
  Set(u"BootExecuteBak", REG_MULTI_SZ, saved);
  Set(u"BootExecute", REG_MULTI_SZ,
      MultiStringBytes({u"autocheck autochk /p \\??\\C:", u"autocheck QuarnDefragBT -s1 C:\\"}));
  EXPECT_EQ(RestoreWith(1, 1), 1);
  std::vector<BYTE> now;
  ASSERT_TRUE(Get(u"BootExecute", &now));
  EXPECT_EQ(now, saved);
  EXPECT_FALSE(Get(u"BootExecuteBak", &now));
  // The restore itself does not ask for an after-action (the run loop calls
  // it only for a request that has one).
  Set(u"BootExecuteBak", REG_MULTI_SZ, saved);
  Set(u"BootExecute", REG_MULTI_SZ, MultiStringBytes({u"autocheck QuarnDefragBT -s0 C:\\"}));
  EXPECT_EQ(RestoreWith(0, 1), 0);
  ASSERT_TRUE(Get(u"BootExecute", &now));
  EXPECT_EQ(now, saved);
}

// Two requests before one start: the backup holds the list from before the
// first, which is what comes back.
TEST_F(Restore, TwoRequestsBeforeOneStartLeaveTheFirstBackup) {
  const std::vector<BYTE> saved = MultiStringBytes({kCheck, kStanding});
  Set(u"BootExecuteBak", REG_MULTI_SZ, saved);
  Set(u"BootExecute", REG_MULTI_SZ,
      MultiStringBytes({kCheck, u"autocheck QuarnDefragBT -s1 C:", u"autocheck QuarnDefragBT -s2 D:"}));
  EXPECT_EQ(RestoreWith(2, 1), 2);
  std::vector<BYTE> now;
  ASSERT_TRUE(Get(u"BootExecute", &now));
  EXPECT_EQ(now, saved);
}

// Without a usable backup only this program's one-shot entries go; every
// other entry, the standing one included, stays; an unusable backup is kept.
TEST_F(Restore, WithoutAUsableBackupOnlyTheOneShotEntriesGo) {
  const std::vector<BYTE> request =
      MultiStringBytes({kCheck, u"autocheck QuarnDefragBT -s1 C:", kStanding, u"autocheck other x"});
  const std::vector<BYTE> kept = MultiStringBytes({kCheck, kStanding, u"autocheck other x"});
  std::vector<BYTE> huge = MultiStringBytes({std::u16string(35000, u'x')});
  struct Case {
    const char* what;
    DWORD type;
    const std::vector<BYTE>* backup;
  };
  const std::vector<BYTE> text = {'a', 0, 0, 0};
  const Case cases[] = {
      {"missing", REG_MULTI_SZ, nullptr},
      {"longer than a writer saves", REG_MULTI_SZ, &huge},
      {"not a list", REG_SZ, &text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegDeleteValueW(key_, u"BootExecuteBak");
    if (c.backup != nullptr) Set(u"BootExecuteBak", c.type, *c.backup);
    Set(u"BootExecute", REG_MULTI_SZ, request);
    EXPECT_EQ(RestoreWith(1, 1), 1);
    std::vector<BYTE> now;
    ASSERT_TRUE(Get(u"BootExecute", &now));
    EXPECT_EQ(now, kept);
    EXPECT_EQ(Get(u"BootExecuteBak", &now), c.backup != nullptr);
    if (c.backup != nullptr) {
      EXPECT_EQ(now, *c.backup);
    }
  }
  // A list of the largest size a writer saves comes back whole.
  std::vector<BYTE> largest = MultiStringBytes({std::u16string(32765, u'y')});
  ASSERT_EQ(largest.size(), 65534u);
  Set(u"BootExecuteBak", REG_MULTI_SZ, largest);
  EXPECT_EQ(RestoreWith(1, 1), 1);
  std::vector<BYTE> now;
  ASSERT_TRUE(Get(u"BootExecute", &now));
  EXPECT_EQ(now, largest);
}

TEST_F(Restore, AKeyThatDoesNotOpenCancelsTheAfterAction) {
  EXPECT_EQ(RestoreWith(2, 2), 2);  // the key opens for writing
  RegCloseKey(key_);
  ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSessionManager), ERROR_SUCCESS);
  key_ = nullptr;
  EXPECT_EQ(RestoreWith(2, 2), 0);
  EXPECT_EQ(RestoreWith(1, 1), 0);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key_, nullptr),
            ERROR_SUCCESS);
  // No list and no backup: nothing to undo, the after-action stands.
  EXPECT_EQ(RestoreWith(1, 1), 1);
}

}  // namespace
