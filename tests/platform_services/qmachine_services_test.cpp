// qmachine sc, boot and shutdown on a machine with the test service.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "command_run.h"
#include "temp_dir.h"
#include "test_machine.h"
#include "test_service.h"

namespace {

using Outcome = quarn_test::CommandOutcome;

Outcome Qmachine(const std::string& words) {
  return quarn_test::RunCommandLine(
      "'" + quarn_test::BuiltProgram("tools/qmachine/qmachine").string() + "' " + words);
}

// Waits while the service is still starting: a start returns once the
// service's program holds the service, before its main has reported RUNNING,
// and a service that is starting takes no control. Returns the state it
// reached (STOPPED when its program ended first).
DWORD StateAfterStart(SC_HANDLE service) {
  for (;;) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return 0;
    if (status.dwCurrentState != SERVICE_START_PENDING) return status.dwCurrentState;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST(QmachineServices, ScShowsAndDrivesAServiceAndBootAndShutdownReachIt) {
  quarn_test::TestMachine machine;
  Outcome missing = Qmachine("sc query QuarnTestSvc");
  EXPECT_EQ(missing.exit_code, static_cast<int>(ERROR_SERVICE_DOES_NOT_EXIST) & 0xFF);
  EXPECT_NE(missing.output.find("[SC] OpenService FAILED 1060:"), std::string::npos) << missing.output;

  setenv("QUARN_TEST_SERVICE_ROLE", "basic", 1);
  SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  std::u16string command = service_test::OwnCommandLine();
  SC_HANDLE service = CreateServiceW(manager, service_test::kServiceName, nullptr, SERVICE_ALL_ACCESS,
                                     SERVICE_WIN32_OWN_PROCESS, SERVICE_DISABLED, SERVICE_ERROR_NORMAL,
                                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);

  Outcome disabled = Qmachine("sc start QuarnTestSvc");
  EXPECT_NE(disabled.output.find("[SC] StartService FAILED 1058:"), std::string::npos) << disabled.output;
  Outcome changed = Qmachine("sc config QuarnTestSvc start= auto");
  EXPECT_EQ(changed.exit_code, 0) << changed.output;
  Outcome config = Qmachine("sc config QuarnTestSvc");
  EXPECT_NE(config.output.find("START_TYPE         : 2   AUTO_START"), std::string::npos) << config.output;

  // Boot starts the automatic service; sc sees it run.
  Outcome boot = Qmachine("boot");
  EXPECT_EQ(boot.exit_code, 0) << boot.output;
  ASSERT_EQ(StateAfterStart(service), static_cast<DWORD>(SERVICE_RUNNING));
  Outcome running = Qmachine("sc query QuarnTestSvc");
  EXPECT_NE(running.output.find("STATE              : 4  RUNNING"), std::string::npos) << running.output;
  EXPECT_NE(running.output.find("(STOPPABLE, PAUSABLE, ACCEPTS_SHUTDOWN)"), std::string::npos);

  // Shutdown reaches the service's handler, which stops it.
  Outcome shutdown = Qmachine("shutdown");
  EXPECT_EQ(shutdown.exit_code, 0) << shutdown.output;
  EXPECT_TRUE(std::filesystem::exists(machine.dir() / "shutdown-seen"));
  Outcome stopped = Qmachine("sc query QuarnTestSvc");
  EXPECT_NE(stopped.output.find("STATE              : 1  STOPPED"), std::string::npos) << stopped.output;

  Outcome started = Qmachine("sc start QuarnTestSvc");
  EXPECT_EQ(started.exit_code, 0) << started.output;
  ASSERT_EQ(StateAfterStart(service), static_cast<DWORD>(SERVICE_RUNNING));
  // Pause and continue reach the handler, and sc shows what it reported.
  Outcome paused = Qmachine("sc pause QuarnTestSvc");
  EXPECT_EQ(paused.exit_code, 0) << paused.output;
  EXPECT_NE(paused.output.find("STATE              : 7  PAUSED"), std::string::npos) << paused.output;
  Outcome continued = Qmachine("sc continue QuarnTestSvc");
  EXPECT_EQ(continued.exit_code, 0) << continued.output;
  EXPECT_NE(continued.output.find("STATE              : 4  RUNNING"), std::string::npos) << continued.output;
  Outcome stop = Qmachine("sc stop QuarnTestSvc");
  EXPECT_EQ(stop.exit_code, 0) << stop.output;
  Outcome again = Qmachine("sc stop QuarnTestSvc");
  EXPECT_NE(again.output.find("[SC] ControlService FAILED 1062:"), std::string::npos) << again.output;

  DeleteService(service);
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  unsetenv("QUARN_TEST_SERVICE_ROLE");
}

}  // namespace
