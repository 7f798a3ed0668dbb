// QuarnDefragBT's start-up: the Session Manager hands over the command line
// split into words; the process ends with the program's status.

#include "boot_program.h"

int main(int argc, char** argv, char** envp) {
  const INT32 status = boottime::BootProgramMain(argc, argv, envp, 0);
  NtTerminateProcess(NtCurrentProcess(), status);
  return status;
}
