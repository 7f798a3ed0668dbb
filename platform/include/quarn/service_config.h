// What the manager's calls share: a service's configuration in the registry
// (service_config.cpp), its run files under run/services/ and the status a
// running dispatcher recorded there (service_run_files.cpp).
#pragma once

#include <filesystem>
#include <string>

#include "win/services.h"

namespace quarn {

// The configuration values of HKLM "SYSTEM\CurrentControlSet\Services\<name>".
struct ServiceConfig {
  std::u16string name;  // as the key spells it
  DWORD type = SERVICE_WIN32_OWN_PROCESS;
  DWORD start = SERVICE_DEMAND_START;
  DWORD error_control = SERVICE_ERROR_NORMAL;
  std::u16string image_path;
  std::u16string display_name;
  std::u16string object_name = u"LocalSystem";
  bool delete_flag = false;  // deleted while it ran: removed once it stops
};

// Reads the configuration of an installed service. ERROR_SERVICE_DOES_NOT_EXIST
// when there is no key of that name; a registry error as its code.
DWORD ReadServiceConfig(const std::u16string& name, ServiceConfig* config);

// Writes every value of the configuration (creating the key when `create`,
// which fails with ERROR_SERVICE_EXISTS when it exists already). Answers 0 or
// the error.
DWORD WriteServiceConfig(const ServiceConfig& config, bool create);

// Removes the service's key. Answers 0 or the registry's error.
DWORD DeleteServiceKey(const std::u16string& name);

// Where a service's dispatcher keeps its files: run/services/ holds, per
// service, its liveness lock (held by the dispatcher while it runs), its
// status, its control socket and its one-time start token.
struct ServiceRunFiles {
  std::filesystem::path lock, status, socket, token;
};
ServiceRunFiles RunFilesOf(const std::u16string& name);

// Makes run/services/, readable by this user only (the control socket lies
// in it). Answers false when it cannot be made or belongs to someone else.
bool MakeServiceRunFolder();

// The status the service's dispatcher last recorded: true with *status while
// a dispatcher holds the service's lock and has not reported STOPPED; false (no dispatcher) with *status
// SERVICE_STOPPED, and the exit code ERROR_PROCESS_ABORTED when the last
// record was not STOPPED (its process ended without saying so).
bool ReadServiceStatus(const std::u16string& name, SERVICE_STATUS_PROCESS* status);

// Records a status for the readers, replacing the file at once. Answers false
// when it cannot be written.
bool WriteServiceStatus(const std::u16string& name, const SERVICE_STATUS_PROCESS& status);

// Sends one control code to the running dispatcher of the service and
// answers its handler's result in *answer. Returns 0, or
// ERROR_SERVICE_NOT_ACTIVE (no dispatcher listens), ERROR_ACCESS_DENIED (the
// socket's peer is another user), ERROR_SERVICE_REQUEST_TIMEOUT (no answer
// within 30 seconds).
DWORD SendServiceControl(const std::u16string& name, DWORD control, DWORD* answer);

// Delivers a control to the running service as the manager does, with the
// accepted-controls and pending-state checks of ControlService but no access
// check, and answers 0 or the error; *status gets the status afterwards.
// The machine's shutdown sends SERVICE_CONTROL_SHUTDOWN through it (which
// ControlService itself refuses, as on Windows).
DWORD ControlRunningService(const std::u16string& name, DWORD control, SERVICE_STATUS* status);

// Deletes the key of a service marked for deletion once no dispatcher runs
// it; the manager's calls make this check before they look at a service.
void RemoveIfMarkedAndStopped(const std::u16string& name);

}  // namespace quarn
