/*
 * Tests the handle table that hands out HANDLE values for shared kernel objects: an object lives
 * until its last handle closes, closed or made-up handles fail with ERROR_INVALID_HANDLE, and
 * typed lookup refuses an object of another type. Probe reports its destruction through a flag the
 * test owns.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "sync/kernel_object.h"

namespace {

class Probe : public quarn::KernelObject {
 public:
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(HandleTable, ObjectLivesUntilItsLastHandleCloses) {
  bool destroyed = false;
  auto probe = std::make_shared<Probe>(&destroyed);
  HANDLE first = quarn::InsertHandle(probe);
  HANDLE second = quarn::InsertHandle(probe);
  // Drops the test's own reference so only the two handles keep the object alive.
  probe.reset();
  EXPECT_NE(first, second);
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_TRUE(destroyed);
}

TEST(HandleTable, StaleAndForgedHandlesAreRejected) {
  bool destroyed = false;
  HANDLE handle = quarn::InsertHandle(std::make_shared<Probe>(&destroyed));
  ASSERT_TRUE(CloseHandle(handle));
  for (HANDLE bad : {handle, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE,
                     reinterpret_cast<HANDLE>(uintptr_t{0x1235})}) {
    // Cleared first so the check sees the code CloseHandle set.
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  }
}

TEST(HandleTable, LookupAsChecksTheObjectType) {
  bool destroyed = false;
  HANDLE handle = quarn::InsertHandle(std::make_shared<Probe>(&destroyed));
  EXPECT_NE(quarn::LookupHandleAs<Probe>(handle), nullptr);
  struct Other : quarn::KernelObject {};
  SetLastError(0);
  EXPECT_EQ(quarn::LookupHandleAs<Other>(handle), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(handle);
}

}  // namespace
