// The service control manager without a daemon: configurations in the
// registry, starts with a token, controls over the dispatcher's socket,
// status records, and Windows' error codes on every refusal.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "test_machine.h"
#include "test_service.h"

namespace {

using service_test::kServiceName;

// Opens the service manager with full access before each test, and stops the test service and
// closes the manager after it.
class Services : public ::testing::Test {
 protected:
  void SetUp() override {
    manager_ = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr);
  }
  void TearDown() override {
    // A service left running by a failed test is stopped.
    if (SC_HANDLE service = OpenServiceW(manager_, kServiceName, SERVICE_ALL_ACCESS)) {
      SERVICE_STATUS status;
      ControlService(service, SERVICE_CONTROL_STOP, &status);
      CloseServiceHandle(service);
    }
    CloseServiceHandle(manager_);
    // Cleared so a role set by Install does not reach later tests.
    unsetenv("QUARN_TEST_SERVICE_ROLE");
  }

  // Puts the role in QUARN_TEST_SERVICE_ROLE before building the command line, then creates the
  // service under the fixed test name. It returns null on failure with GetLastError set, which the
  // duplicate and marked-for-delete checks rely on.
  SC_HANDLE Install(DWORD start, const char* role = "basic") {
    setenv("QUARN_TEST_SERVICE_ROLE", role, 1);
    std::u16string command = service_test::OwnCommandLine();
    return CreateServiceW(manager_, kServiceName, kServiceName, SERVICE_ALL_ACCESS,
                          SERVICE_WIN32_OWN_PROCESS, start, SERVICE_ERROR_NORMAL, command.c_str(), nullptr,
                          nullptr, nullptr, nullptr, nullptr);
  }

  // Gives each test its own machine; as a member it is destroyed only after TearDown has closed
  // manager_.
  quarn_test::TestMachine machine_;
  SC_HANDLE manager_ = nullptr;
};

// A failed query is recorded as a test failure and returns the zeroed status, whose dwCurrentState
// of 0 matches no service state.
SERVICE_STATUS_PROCESS StatusOf(SC_HANDLE service) {
  SERVICE_STATUS_PROCESS status{};
  DWORD needed = 0;
  EXPECT_TRUE(QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                   sizeof(status), &needed));
  return status;
}

// Waits for the service to reach a state; false after two minutes (a loaded
// machine may take many seconds to start a process, and the wait ends as soon
// as the state is seen).
bool Reaches(SC_HANDLE service, DWORD state) {
  // 12000 polls 10 ms apart make up the two minutes.
  for (int i = 0; i < 12000; ++i) {
    if (StatusOf(service).dwCurrentState == state) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(Services, ConfigurationIsKeptInTheRegistryAndChangedField_by_field) {
  SC_HANDLE service = Install(SERVICE_DISABLED);
  ASSERT_NE(service, nullptr) << GetLastError();

  // A second install under the same name fails with ERROR_SERVICE_EXISTS.
  EXPECT_EQ(Install(SERVICE_DISABLED), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));

  HKEY key;
  // The configuration is stored under the Services key and can be read directly through the
  // registry calls.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\QuarnTestSvc", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  DWORD start = 0, size = sizeof(start);
  EXPECT_EQ(RegQueryValueExW(key, u"Start", nullptr, nullptr, reinterpret_cast<BYTE*>(&start), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(start, SERVICE_DISABLED);
  RegCloseKey(key);

  DWORD needed = 0;
  // The first call, with no buffer, only reports the size needed. The second fills a buffer of
  // exactly that size, which must also hold the strings the structure's pointers refer to.
  EXPECT_FALSE(QueryServiceConfigW(service, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<BYTE> buffer(needed);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
  ASSERT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
  EXPECT_EQ(config->dwServiceType, SERVICE_WIN32_OWN_PROCESS);
  EXPECT_EQ(config->dwStartType, SERVICE_DISABLED);
  EXPECT_EQ(std::u16string(config->lpBinaryPathName), service_test::OwnCommandLine());
  // LocalSystem is reported because no account was given when the service was created.
  EXPECT_EQ(std::u16string(config->lpServiceStartName), u"LocalSystem");

  // SERVICE_NO_CHANGE and the null pointers leave every other field as it was, which the
  // error-control check below confirms.
  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(QueryServiceConfigW(service, config, needed, &needed));
  EXPECT_EQ(config->dwStartType, SERVICE_AUTO_START);
  EXPECT_EQ(config->dwErrorControl, SERVICE_ERROR_NORMAL);

  // Names are the registry's: without regard to case.
  SC_HANDLE other = OpenServiceW(manager_, u"quarntestsvc", SERVICE_QUERY_STATUS);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(StatusOf(other).dwCurrentState, SERVICE_STOPPED);
  // The access a handle was opened with is what it may do.
  EXPECT_FALSE(DeleteService(other));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseServiceHandle(other);

  ASSERT_TRUE(DeleteService(service));
  CloseServiceHandle(service);
  // Once a stopped service is deleted, opening it again fails at once.
  EXPECT_EQ(OpenServiceW(manager_, kServiceName, SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(Services, StartControlAndStopFollowTheServicesReports) {
  SC_HANDLE service = Install(SERVICE_DISABLED);
  ASSERT_NE(service, nullptr);
  SERVICE_STATUS status;
  // A disabled service neither starts nor takes controls, since it is not running.
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DISABLED));
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));

  // Only the start type changes, to demand start, so StartServiceW is now allowed.
  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_DEMAND_START, SERVICE_NO_CHANGE, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  // StartServiceW can return before the service reports RUNNING, so the test waits for that state.
  ASSERT_TRUE(Reaches(service, SERVICE_RUNNING));
  // A running service has the process id of its program recorded.
  EXPECT_NE(StatusOf(service).dwProcessId, 0u);
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

  // Each control returns the status the service reported back from its handler.
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_PAUSE, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_PAUSED);
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_CONTINUE, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
  // Only the machine's shutdown sends the shutdown control.
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_SHUTDOWN, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SERVICE_CONTROL));

  // Deleted while it runs: marked, and gone once it has stopped.
  ASSERT_TRUE(DeleteService(service));
  EXPECT_FALSE(DeleteService(service));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));
  // While the name is marked for deletion, even a new install under it is refused.
  EXPECT_EQ(Install(SERVICE_DEMAND_START), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_MARKED_FOR_DELETE));

  // Stopping completes the pending deletion; a clean stop reports exit code 0.
  ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
  EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);
  EXPECT_EQ(status.dwWin32ExitCode, 0u);
  // A stopped service no longer answers interrogate, though the handle is still open.
  EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_INTERROGATE, &status));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
  CloseServiceHandle(service);
  // With the service stopped and its last handle closed, the name is gone.
  EXPECT_EQ(OpenServiceW(manager_, kServiceName, SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// The crash role ends its program without reporting STOPPED, and the manager records
// ERROR_PROCESS_ABORTED as the exit code.
TEST_F(Services, AServiceThatDiesWithoutReportingIsStoppedWithProcessAborted) {
  SC_HANDLE service = Install(SERVICE_DEMAND_START, "crash");
  ASSERT_NE(service, nullptr);
  ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  ASSERT_TRUE(Reaches(service, SERVICE_STOPPED));
  EXPECT_EQ(StatusOf(service).dwWin32ExitCode, static_cast<DWORD>(ERROR_PROCESS_ABORTED));
  // And it can be started again.
  setenv("QUARN_TEST_SERVICE_ROLE", "basic", 1);
  // With the role switched back to basic, the same service starts again and reaches RUNNING.
  ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
  EXPECT_TRUE(Reaches(service, SERVICE_RUNNING));
  CloseServiceHandle(service);
}

// The test process was not started by the manager, so the dispatcher cannot connect and returns
// ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
TEST_F(Services, TheDispatcherRefusesAProgramTheManagerDidNotStart) {
  // Lambdas without captures convert to the function pointer types the table and the handler need;
  // the service main here is never run.
  static SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceName), [](DWORD, LPWSTR*) {}},
                                         {nullptr, nullptr}};
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));

  // A made-up token is no start by the manager either.
  setenv("QUARN_SERVICE_NAME", "QuarnTestSvc", 1);
  setenv("QUARN_SERVICE_TOKEN", "0123456789abcdef", 1);
  EXPECT_FALSE(StartServiceCtrlDispatcherW(table));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT));
  unsetenv("QUARN_SERVICE_NAME");
  unsetenv("QUARN_SERVICE_TOKEN");

  // Registering a control handler outside a service started by the manager fails with
  // ERROR_SERVICE_NOT_IN_EXE.
  EXPECT_EQ(RegisterServiceCtrlHandlerExW(kServiceName, [](DWORD, DWORD, LPVOID, LPVOID) -> DWORD { return 0; },
                                          nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_IN_EXE));
}

TEST_F(Services, RefusedRequestsAnswerWindowsCodes) {
  EXPECT_EQ(OpenServiceW(manager_, u"NoSuchService", SERVICE_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
  // A remote machine name is refused with ERROR_INVALID_NAME.
  EXPECT_EQ(OpenSCManagerW(u"\\\\elsewhere", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  // SC_MANAGER_CONNECT alone grants no right to create, so CreateServiceW through this handle is
  // denied.
  SC_HANDLE reader = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(CreateServiceW(reader, kServiceName, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/true", nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseServiceHandle(reader);

  // A backslash in a service name makes it invalid.
  EXPECT_EQ(CreateServiceW(manager_, u"bad\\name", nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                           SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/true", nullptr, nullptr, nullptr,
                           nullptr, nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));

  // A program that never takes the service over is a start that timed out.
  SC_HANDLE service = CreateServiceW(manager_, kServiceName, nullptr, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                     SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, u"/bin/true", nullptr, nullptr,
                                     nullptr, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  // /bin/true exits without ever calling the dispatcher, so the start fails with
  // ERROR_SERVICE_REQUEST_TIMEOUT.
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
  // Only the program path changes; a path that does not exist fails at once with
  // ERROR_FILE_NOT_FOUND instead of timing out.
  ASSERT_TRUE(ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                                   u"/no/such/program", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(StartServiceW(service, 0, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A service that never ran is deleted right away.
  EXPECT_TRUE(DeleteService(service));
  CloseServiceHandle(service);
}

}  // namespace
