// The internet connection: "connected" means this machine has a usable route that does not go over the
// loopback device. There is no dial-up. Tests set the answer with SetConnectedOverride.
#pragma once

#include <string>

namespace net {

bool InternetConnected();
// 1 connected, 0 not, -1 ask the system again.
void SetConnectedOverride(int state);

// One connection handle per process, counted: open succeeds while connected.
bool OpenInternetConnection();
void CloseInternetConnection();

// From route tables in the form of /proc/net/route and /proc/net/ipv6_route: whether one holds a usable
// route through a device other than "lo".
bool RoutesHaveNonLoopback(const std::string& ipv4Table, const std::string& ipv6Table);

}  // namespace net
