// Events and waits: the signal state machine of both event kinds, waits for
// any and for all, timeouts, and the errors of bad arguments.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "test_event.h"

namespace {

// One step of a scripted event check; the expected value matters only for 'W' steps, so 'S' steps
// carry 0.
struct EventStep {
  char action;      // 'S' signals the event, 'W' waits for it 0 ms
  DWORD expected;   // the wait's result for 'W'
};

// A named script run on one fresh event: its reset kind and initial state, then the steps in
// order.
struct EventCase {
  const char* name;
  bool manual_reset;
  bool initial;
  std::vector<EventStep> steps;
};

constexpr DWORD kReady = WAIT_OBJECT_0;
constexpr DWORD kTimeout = WAIT_TIMEOUT;

// Each case replays its steps on a new event. For example, in "auto resets after one wait" the
// first wait times out, the signal sets the event, the next wait succeeds and clears it, and the
// last wait times out again. A manual event instead stays signalled through any number of waits.
// Signalling an auto event twice still lets only one wait through.
TEST(Event, SignalStateFollowsTheResetKind) {
  const EventCase cases[] = {
      {"manual stays signalled", true, false,
       {{'W', kTimeout}, {'S', 0}, {'W', kReady}, {'W', kReady}}},
      {"manual initially set", true, true, {{'W', kReady}, {'W', kReady}}},
      {"auto resets after one wait", false, false,
       {{'W', kTimeout}, {'S', 0}, {'W', kReady}, {'W', kTimeout}}},
      {"auto set twice still one wait", false, false,
       {{'S', 0}, {'S', 0}, {'W', kReady}, {'W', kTimeout}}},
      {"auto initially set", false, true, {{'W', kReady}, {'W', kTimeout}}},
  };
  for (const EventCase& c : cases) {
    // Together with the step trace below, a failure names both the case and the step index.
    SCOPED_TRACE(c.name);
    HANDLE event = quarn_test::MakeEvent(c.manual_reset, c.initial);
    // ASSERT leaves the whole test, so a failed creation skips the remaining cases.
    ASSERT_NE(event, nullptr);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE("step " + std::to_string(i));
      const EventStep& step = c.steps[i];
      if (step.action == 'S') {
        EXPECT_TRUE(quarn_test::SignalEvent(event));
      } else {
        EXPECT_EQ(WaitForSingleObject(event, 0), step.expected);
      }
    }
    // Each case closes its own event before the next one is made.
    EXPECT_TRUE(CloseHandle(event));
  }
}

// Three events: index 0 manual, 1 and 2 auto reset.
class ThreeEvents : public ::testing::Test {
 protected:
  // Fresh events for every test, so a signal left by one test never reaches another.
  void SetUp() override {
    events_[0] = quarn_test::MakeEvent(true, false);
    events_[1] = quarn_test::MakeEvent(false, false);
    events_[2] = quarn_test::MakeEvent(false, false);
  }
  // Runs even after a failed expectation, so all three handles are closed.
  void TearDown() override {
    for (HANDLE event : events_) CloseHandle(event);
  }
  HANDLE events_[3];
};

// Events 2 and 1 are both set, and wait-for-any answers index 1. It clears only that auto event,
// so the next wait answers 2 and the third times out. The manual event 0 stays set, so two waits
// in a row both answer index 0.
TEST_F(ThreeEvents, WaitForAnyAnswersTheLowestReadyIndexAndTakesOnlyIt) {
  quarn_test::SignalEvent(events_[2]);
  quarn_test::SignalEvent(events_[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, FALSE, 0), WAIT_TIMEOUT);
  quarn_test::SignalEvent(events_[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, FALSE, 0), WAIT_OBJECT_0);
}

// With event 2 unset, a wait for all times out. Event 1 keeps its signal, and the single wait
// after it takes that signal. Once all three are set, the wait for all succeeds and clears both
// auto events, while manual event 0 stays set.
TEST_F(ThreeEvents, WaitForAllTakesNothingUntilEveryObjectIsReady) {
  quarn_test::SignalEvent(events_[0]);
  quarn_test::SignalEvent(events_[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, TRUE, 0), WAIT_TIMEOUT);
  // The failed wait for all left the auto-reset event 1 signalled.
  EXPECT_EQ(WaitForSingleObject(events_[1], 0), WAIT_OBJECT_0);
  // The single wait just above took event 1's signal, so it must be set again.
  quarn_test::SignalEvent(events_[1]);
  quarn_test::SignalEvent(events_[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(events_[1], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events_[2], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events_[0], 0), WAIT_OBJECT_0);
}

// Thread body that signals its event after 30 ms, so that the waiter is most likely already
// blocked.
DWORD WINAPI SetAfterPause(LPVOID event) {
  Sleep(30);
  quarn_test::SignalEvent(static_cast<HANDLE>(event));
  return 0;
}

// The first round waits for any; only event 2 is ever set, so the wait answers WAIT_OBJECT_0 + 2.
// The second round sets 0 and 1 beforehand, so the wait for all completes once the thread sets 2.
TEST_F(ThreeEvents, BlockedWaitsWakeWhenAnotherThreadSignals) {
  for (BOOL wait_all : {FALSE, TRUE}) {
    SCOPED_TRACE(wait_all ? "all" : "any");
    if (wait_all) {
      quarn_test::SignalEvent(events_[0]);
      quarn_test::SignalEvent(events_[1]);
    }
    HANDLE thread = CreateThread(nullptr, 0, SetAfterPause, events_[2], 0, nullptr);
    ASSERT_NE(thread, nullptr);
    DWORD expected = wait_all ? WAIT_OBJECT_0 : WAIT_OBJECT_0 + 2;
    EXPECT_EQ(WaitForMultipleObjects(3, events_, wait_all, INFINITE), expected);
    // Joins the thread so it is finished with events_[2] before the next round or TearDown.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
  }
}

// No event is set, so each wait runs its full 40 ms; the two together take at least 80 ms.
TEST_F(ThreeEvents, TimedWaitEndsWithTimeoutAfterItsTime) {
  ULONGLONG before = GetTickCount64();
  EXPECT_EQ(WaitForSingleObject(events_[0], 40), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForMultipleObjects(3, events_, TRUE, 40), WAIT_TIMEOUT);
  EXPECT_GE(GetTickCount64() - before, 80u);
}

// Each case must fail with WAIT_FAILED and set its own last error. A wait for any may name one
// object twice, but a wait for all may not.
TEST_F(ThreeEvents, BadArgumentsFailTheWait) {
  // Created and then closed, so `closed` holds a handle value that no longer names an open object.
  HANDLE closed = quarn_test::MakeEvent(true, true);
  CloseHandle(closed);
  HANDLE with_closed[] = {events_[0], closed};
  HANDLE twice[] = {events_[0], events_[0]};
  struct {
    const char* name;
    DWORD count;
    const HANDLE* handles;
    BOOL wait_all;
    DWORD error;
  } cases[] = {
      {"no handles", 0, events_, FALSE, ERROR_INVALID_PARAMETER},
      {"too many", MAXIMUM_WAIT_OBJECTS + 1, events_, FALSE, ERROR_INVALID_PARAMETER},
      {"a closed handle", 2, with_closed, FALSE, ERROR_INVALID_HANDLE},
      {"one object twice, wait for all", 2, twice, TRUE, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the error first makes the check see only what this call set.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.wait_all, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), c.error);
  }
  quarn_test::SignalEvent(events_[0]);
  // The same handle twice is refused only for a wait for all; with event 0 set, a wait for any
  // answers index 0.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);  // allowed for any
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(closed, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A forged value names no object.
  EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(uintptr_t{0x4000}), 0), WAIT_FAILED);
}

// Two tick readings taken around Sleep(20) must lie at least 20 ms apart.
TEST(Time, TickCountIsMonotonicAndSleepWaitsAtLeastItsTime) {
  ULONGLONG first = GetTickCount64();
  Sleep(20);
  ULONGLONG second = GetTickCount64();
  EXPECT_GE(second - first, 20u);
}

}  // namespace
