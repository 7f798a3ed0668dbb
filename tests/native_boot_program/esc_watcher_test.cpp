// The keyboard watcher with scripted keyboards (machine.ini's [keyboards]):
// no keyboard, Esc, another key, two keyboards; and the program can always
// end the watcher before it frees the job.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "boot_program.h"
#include "boot_screen.h"
#include "test_machine.h"

namespace {

class EscWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { boottime::displayFlag = 1; }
  void TearDown() override { boottime::displayFlag = 1; }

  // A machine with the keyboards given (numbers), each an empty key file.
  void Keyboards(std::initializer_list<int> numbers) {
    std::string ini = "[drives]\nQ: = install/\n[keyboards]\n";
    for (int n : numbers) {
      ini += "KeyboardClass" + std::to_string(n) + " = keys" + std::to_string(n) + "\n";
      std::ofstream(machine_.dir() / ("keys" + std::to_string(n))).flush();
    }
    machine_.WriteIni(ini);
  }

  void Press(int keyboard, USHORT make_code) {
    KEYBOARD_INPUT_DATA record{};
    record.MakeCode = make_code;
    std::ofstream out(machine_.dir() / ("keys" + std::to_string(keyboard)),
                      std::ios::binary | std::ios::app);
    out.write(reinterpret_cast<const char*>(&record), sizeof record);
  }

  // Waits up to ten seconds for the job to stop.
  static bool StopsSoon(const DefragJob& job) {
    for (int i = 0; i < 1000 && job.stop == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return job.stop != 0;
  }

  quarn_test::TestMachine machine_;
};

TEST_F(EscWatcherTest, WithoutAKeyboardTheRunGoesOnUnstoppable) {
  DefragJob job{};
  boottime::EscWatcher watcher;
  boot_test::BootScreen screen;
  ASSERT_EQ(boottime::StartEscWatcher(&job, &watcher), 1);
  boottime::StopEscWatcher(&watcher);  // the thread has ended, or ends now
  EXPECT_EQ(job.stop, 0);
  EXPECT_EQ(boottime::displayFlag.load(), 1);
  EXPECT_EQ(screen.Take(), "");
}

TEST_F(EscWatcherTest, EscStopsTheJobAndSilencesTheScreen) {
  Keyboards({0});
  DefragJob job{};
  boottime::EscWatcher watcher;
  boot_test::BootScreen screen;
  ASSERT_EQ(boottime::StartEscWatcher(&job, &watcher), 1);
  Press(0, 30);  // "A": nothing happens
  Press(0, 57);  // space
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(job.stop, 0);
  EXPECT_EQ(boottime::displayFlag.load(), 1);
  Press(0, 1);
  ASSERT_TRUE(StopsSoon(job));
  boottime::StopEscWatcher(&watcher);
  EXPECT_EQ(boottime::displayFlag.load(), 0);
  boottime::PrintFormat(u"\r\n\r\n---X------------DONE------------X---");
  boottime::PrintText(u"\r\nshown anyway");
  EXPECT_EQ(screen.Take(), "\n\nExiting...\r\nshown anyway");
}

// Keyboards 0 and 2 (1 missing) take slots 0 and 1; Esc on either stops.
TEST_F(EscWatcherTest, EscOnAnyOfTwoKeyboards) {
  Keyboards({0, 2});
  HANDLE events[boottime::kMostKeyboards], handles[boottime::kMostKeyboards];
  INT32 count = 0;
  ASSERT_EQ(boottime::OpenKeyboards(events, handles, &count), 1);
  EXPECT_EQ(count, 2);
  for (INT32 i = 0; i < count; ++i) {
    NtClose(handles[i]);
    NtClose(events[i]);
  }
  DefragJob job{};
  boottime::EscWatcher watcher;
  boot_test::BootScreen screen;
  ASSERT_EQ(boottime::StartEscWatcher(&job, &watcher), 1);
  Press(0, 30);
  Press(2, 1);
  ASSERT_TRUE(StopsSoon(job));
  boottime::StopEscWatcher(&watcher);
  EXPECT_EQ(screen.Take(), "\n\nExiting...");
}

// Ending the watcher while its reads are out does not hang, and no key
// reaches the job afterwards.
TEST_F(EscWatcherTest, TheProgramEndsTheWatcherBeforeItFreesTheJob) {
  Keyboards({0});
  auto* job = new DefragJob();
  boottime::EscWatcher watcher;
  ASSERT_EQ(boottime::StartEscWatcher(job, &watcher), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  boottime::StopEscWatcher(&watcher);
  EXPECT_EQ(watcher.thread, nullptr);
  delete job;
  Press(0, 1);  // nobody reads it
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(boottime::displayFlag.load(), 1);
}

}  // namespace
