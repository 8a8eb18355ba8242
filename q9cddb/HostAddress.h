// The hosts a session is sent to: the authority of a redirect's location read once, by one set of rules
// (no user part, a name's trailing dot dropped, IPv6 in brackets, every numeric form of an IPv4 address),
// and the kind of network a host lies in, so a server elsewhere cannot send a request inward.
#pragma once

#include <string>

namespace q9cddb {

enum class HostKind { Public, Loopback, Private, LinkLocal, Unknown };

// "host", "host:port" or "[v6]:port" into host and port (port unchanged when none is given). False for a
// user part ("user@host"), an empty host, a name with characters no host name has, or a bad port.
bool ParseAuthority(const std::string& authority, std::string& host, unsigned& port);

// The kind of a host: a numeric address (IPv4 in any form the resolver reads, such as "127.1" or
// "0x7f000001", IPv6 with IPv4 inside) by its value; "localhost" and names below it loopback; another name
// by the most inward of the addresses it resolves to (Unknown when it does not resolve).
HostKind ClassifyHost(const std::string& host);

// Whether a request may be redirected to target while the configured server is server: a public or
// unresolved target always; a loopback, private or link-local one only when the server lies there too.
bool RedirectAllowed(const std::string& target, const std::string& server);

}  // namespace q9cddb
