// Scheduler passes on an injected clock, schedule list, screen saver and load.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "scheduler.h"
#include "service_control.h"

namespace {

// Drives passes 30 seconds apart from 10:00 on, as the loop's load
// measurement paces them.
class Passes {
 public:
  // The clock starts at 10:00 on 16 December 2026, day 350 of the year with weekday 3. The
  // scheduler starts with an uptime of one hour.
  Passes() {
    now_.wYear = 2026;
    now_.wMonth = 12;
    now_.wDay = 16;
    now_.wDayOfWeek = 3;
    now_.wHour = 10;
    StartScheduler(&state, uptime, now_);
  }

  // Each pass gets new inputs whose callbacks read the public fields when called, so a test can
  // change entries, screenSaver or load between calls to Run.
  void Run(int count) {
    for (int i = 0; i < count; ++i) {
      SchedulerInputs inputs;
      inputs.now = now_;
      inputs.entries = [this] { return entries; };
      inputs.screenSaverRunning = [this] { return screenSaver; };
      inputs.measureLoad = [this] { return load; };
      SchedulerPass(&state, inputs);
      seconds_ += 30;
      // After 90 passes seconds_ is 2700, which gives 10:45; the date never changes.
      now_.wHour = static_cast<WORD>(10 + seconds_ / 3600 % 14);
      now_.wMinute = static_cast<WORD>(seconds_ / 60 % 60);
    }
  }

  // Takes everything queued, newest first.
  std::vector<std::u16string> Drain() {
    std::vector<std::u16string> names;
    std::u16string name;
    while (state.queue.DequeueEntry(&name)) names.push_back(name);
    return names;
  }

  SchedulerState state;
  ULONGLONG uptime = 3600000;
  std::vector<ScheduleEntry> entries;
  bool screenSaver = false;
  double load = 50;

 private:
  SYSTEMTIME now_{};
  long seconds_ = 0;
};

ScheduleEntry Entry(const char16_t* name, std::map<std::u16string, std::u16string> values) {
  return ScheduleEntry{name, std::move(values)};
}

TEST(Scheduler, IntervalEntriesAreDueOnMultiplesOfTheMinuteCounterButNeverAtZero) {
  Passes passes;
  passes.entries = {Entry(u"Half", {{u"Regular", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30 Minutes"}}),
                    Entry(u"Off", {{u"Regular", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30 Minutes"},
                                   {u"Enabled", u"0"}})};
  passes.Run(2);  // minute counter 0 at the first scan, 1 afterwards
  EXPECT_TRUE(passes.Drain().empty());
  std::vector<ULONGLONG> queuedAt;
  for (int pass = 0; pass < 200; ++pass) {
    passes.Run(1);
    // The test records the minute counter at every pass that queued something. 200 passes span 100
    // minutes, so counters 30, 60 and 90 are reached.
    if (!passes.Drain().empty()) queuedAt.push_back(passes.state.minuteCounter);
  }
  ASSERT_FALSE(queuedAt.empty());
  for (ULONGLONG counter : queuedAt) EXPECT_EQ(counter % 30, 0u) << counter;
}

TEST(Scheduler, StartupEntriesRunOnlyOnTheFirstPassSoonAfterTheMachineStarted) {
  // StartScheduler is called again so that the state starts with the uptime under test; only an
  // uptime below kStartupWindowMilliseconds queues Boot.
  for (ULONGLONG uptime : {ULONGLONG{1000}, ULONGLONG{400000}}) {
    Passes passes;
    passes.uptime = uptime;
    StartScheduler(&passes.state, uptime, SYSTEMTIME{});
    passes.entries = {Entry(u"Boot", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}})};
    passes.Run(1);
    EXPECT_EQ(passes.Drain().size(), uptime < kStartupWindowMilliseconds ? 1u : 0u) << uptime;
    // Later passes never queue the start-up entry again.
    passes.Run(10);
    EXPECT_TRUE(passes.Drain().empty());
  }
}

TEST(Scheduler, DueEntriesRunNewestFirstAndAQueuedEntryIsNotQueuedTwice) {
  Passes passes;
  StartScheduler(&passes.state, 1000, SYSTEMTIME{});
  passes.entries = {Entry(u"A", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}}),
                    Entry(u"B", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}})};
  passes.Run(1);
  // QueueOnce refuses a name that is already queued.
  EXPECT_FALSE(passes.state.queue.QueueOnce(u"A"));
  // B was queued after A, so it comes out first.
  EXPECT_EQ(passes.Drain(), (std::vector<std::u16string>{u"B", u"A"}));
}

TEST(Scheduler, ScreenSaverEntriesAreQueuedOncePerScreenSaverPeriodByName) {
  Passes passes;
  std::vector<ScheduleEntry> many;
  // Forty entries: positions past 29 have a slot of their own too.
  for (int i = 0; i < 40; ++i) {
    std::u16string name = u"Saver" + std::u16string(1, static_cast<char16_t>(u'A' + i / 26)) +
                          std::u16string(1, static_cast<char16_t>(u'a' + i % 26));
    many.push_back(ScheduleEntry{name, {{u"SSD", u"1"}}});
  }
  passes.entries = many;
  passes.screenSaver = true;
  passes.Run(1);
  EXPECT_EQ(passes.Drain().size(), 40u);
  passes.Run(4);  // new minutes, still the same period
  EXPECT_TRUE(passes.Drain().empty());
  // The schedules change order: no entry comes back within the period.
  std::reverse(passes.entries.begin(), passes.entries.end());
  // The period is tracked by name, not by position, so reversing the list brings nothing back.
  passes.Run(2);
  EXPECT_TRUE(passes.Drain().empty());
  // Two passes without a screen saver end the period, and the next period queues all 40 entries
  // again.
  passes.screenSaver = false;
  passes.Run(2);
  passes.screenSaver = true;
  passes.Run(2);
  EXPECT_EQ(passes.Drain().size(), 40u);
}

TEST(Scheduler, ScreenSaverSpacingHoldsBackARecentRun) {
  Passes passes;
  passes.entries = {Entry(u"Spaced", {{u"SSD", u"1"}, {u"SSR", u"1"}, {u"SSRDays", u"03"},
                                       {u"DoneDaySS", u"2026-349"}})};  // yesterday
  passes.screenSaver = true;
  passes.Run(3);
  EXPECT_TRUE(passes.Drain().empty());
  // Day 346 is four days before day 350, at least the three days SSRDays asks for, so the entry is
  // due again.
  passes.entries[0].values[u"DoneDaySS"] = u"2026-346";
  passes.Run(2);
  EXPECT_EQ(passes.Drain().size(), 1u);
}

TEST(Scheduler, IdleMinutesCountQuietPassPairsAndABusyOrUnknownLoadResetsThem) {
  Passes passes;
  // The Factor value becomes the load threshold, held in idleFactor after the first pass.
  passes.entries = {Entry(u"Idle", {{u"ITD", u"1"}, {u"IdleTime", u"05 Minutes"}, {u"Factor", u"10"}})};
  passes.Run(1);
  EXPECT_EQ(passes.state.idleFactor.load(), 10);
  passes.load = 10;  // at the threshold counts as idle
  // Six quiet passes make three pairs, so three idle minutes.
  passes.Run(6);
  EXPECT_EQ(passes.state.idleMinuteCounter, 3u);
  // An unknown load resets the count just as a busy one does.
  passes.load = std::numeric_limits<double>::quiet_NaN();
  passes.Run(1);
  EXPECT_EQ(passes.state.idleMinuteCounter, 0u);
  passes.load = 10.5;
  passes.Run(1);
  EXPECT_EQ(passes.state.idleMinuteCounter, 0u);

  // Due exactly when the counter equals the idle minutes, once per idle period.
  passes.load = 1;
  int queued = 0;
  // 40 passes take the counter from 0 up to 20 minutes; it equals 5 only once, so the entry is
  // queued once.
  for (int pass = 0; pass < 40; ++pass) {
    passes.Run(1);
    queued += static_cast<int>(passes.Drain().size());
  }
  EXPECT_EQ(queued, 1);
}

// A pause changes only what the service reports: due schedules are still
// queued while it is paused, the start-up one included.
TEST(Scheduler, APausedServiceGoesOnQueueingDueSchedules) {
  Passes passes;
  StartScheduler(&passes.state, 1000, SYSTEMTIME{});
  passes.entries = {Entry(u"Boot", {{u"Regular", u"1"}, {u"EveryStartup", u"1"}}),
                    Entry(u"Half", {{u"Regular", u"1"}, {u"Repeat", u"1"}, {u"ADTime", u"30"}})};
  ServiceControlState control;
  // Pausing changes only the reported state, and the scheduler passes below take no notice of it.
  ApplyServiceControl(&control, SERVICE_CONTROL_PAUSE);
  EXPECT_EQ(control.status.dwCurrentState, static_cast<DWORD>(SERVICE_PAUSED));
  passes.Run(200);
  // Half falls due several times in 100 minutes but stays queued, so it appears once. Boot was
  // queued on the first pass, so it comes out last.
  EXPECT_EQ(passes.Drain(), (std::vector<std::u16string>{u"Half", u"Boot"}));
  ApplyServiceControl(&control, SERVICE_CONTROL_CONTINUE);
  EXPECT_EQ(control.status.dwCurrentState, static_cast<DWORD>(SERVICE_RUNNING));
  passes.Run(200);
  // Boot is not queued again, and Half is due again in the next 100 minutes.
  EXPECT_EQ(passes.Drain(), std::vector<std::u16string>{u"Half"});
}

}  // namespace
