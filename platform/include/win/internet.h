// The Internet connection state, as the update check asks for it.
#pragma once

#include "win/types.h"

inline constexpr DWORD INTERNET_CONNECTION_LAN = 0x02;
inline constexpr DWORD INTERNET_CONNECTION_OFFLINE = 0x20;

// TRUE when the machine has a connection: machine.ini's [network] decides
// when it has that section, else a network interface other than loopback
// that is up and has an address. *lpdwFlags (when given) becomes
// INTERNET_CONNECTION_LAN, or INTERNET_CONNECTION_OFFLINE with FALSE.
// FALSE also when the machine cannot be read.
BOOL InternetGetConnectedState(LPDWORD lpdwFlags, DWORD dwReserved);
