// InternetGetConnectedState: fixed by machine.ini, or read from Linux's interfaces.

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include "quarn/machine_config.h"
#include "win/internet.h"

namespace {

// An interface that is up and running, not loopback, with an IP address.
bool LinuxHasConnection() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool found = false;
  for (ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr) continue;
    const int family = entry->ifa_addr->sa_family;
    const unsigned flags = entry->ifa_flags;
    found = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) && (flags & IFF_RUNNING) &&
            !(flags & IFF_LOOPBACK);
  }
  freeifaddrs(list);
  return found;
}

}  // namespace

BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD) {
  std::shared_ptr<const quarn::MachineConfig> machine;
  bool connected = false;
  if (quarn::MachineIfPresent(&machine))
    connected = machine && machine->connected ? *machine->connected : LinuxHasConnection();
  if (lpdwFlags != nullptr) *lpdwFlags = connected ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
  return connected ? TRUE : FALSE;
}
