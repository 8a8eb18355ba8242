/*
 * Splits a URL's authority into host and port, and judges by the kind of network a host lies in
 * whether a redirect may go there. ParseAuthority checks syntax alone and asks no resolver.
 * ClassifyHost tries the numeric forms first, then localhost names, and only then the resolver;
 * RedirectAllowed rests on it. No state is kept between calls, so a name is resolved anew each
 * time.
 */
#include "HostAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>

#include "CddbStringHelpers.h"

namespace q9cddb {

namespace {

HostKind KindOfV4(uint32_t a) {
  if ((a >> 24) == 127 || (a >> 24) == 0) return HostKind::Loopback;  // 0.0.0.0/8 reaches this machine too
  if ((a >> 24) == 10 || (a >> 20) == (172u << 4 | 1) || (a >> 16) == (192u << 8 | 168) ||
      (a >> 22) == (100u << 2 | 1))  // 100.64.0.0/10, carrier-grade NAT
    return HostKind::Private;
  if ((a >> 16) == (169u << 8 | 254)) return HostKind::LinkLocal;
  return HostKind::Public;
}

HostKind KindOfV6(const in6_addr& a) {
  if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) {
    const uint32_t v4 = uint32_t(a.s6_addr[12]) << 24 | uint32_t(a.s6_addr[13]) << 16 |
                        uint32_t(a.s6_addr[14]) << 8 | a.s6_addr[15];
    return KindOfV4(v4);
  }
  // NAT64: the well-known prefix 64:ff9b::/96 carries the IPv4 address it reaches; the local-use prefix
  // 64:ff9b:1::/48 stays inside the network.
  static constexpr uint8_t kNat64[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
  if (std::equal(kNat64, kNat64 + 12, a.s6_addr)) {
    const uint32_t v4 = uint32_t(a.s6_addr[12]) << 24 | uint32_t(a.s6_addr[13]) << 16 |
                        uint32_t(a.s6_addr[14]) << 8 | a.s6_addr[15];
    return KindOfV4(v4);
  }
  if (std::equal(kNat64, kNat64 + 4, a.s6_addr) && a.s6_addr[4] == 0 && a.s6_addr[5] == 1) return HostKind::Private;
  if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a)) return HostKind::Loopback;
  if (IN6_IS_ADDR_LINKLOCAL(&a)) return HostKind::LinkLocal;
  if ((a.s6_addr[0] & 0xFE) == 0xFC || IN6_IS_ADDR_SITELOCAL(&a)) return HostKind::Private;  // fc00::/7
  return HostKind::Public;
}

// Of two kinds, the one further inward.
HostKind Inward(HostKind a, HostKind b) {
  // Unknown ranks lowest, so a search can start from it and the first classified address replaces
  // it.
  auto rank = [](HostKind k) {
    switch (k) {
      case HostKind::Loopback: return 4;
      case HostKind::LinkLocal: return 3;
      case HostKind::Private: return 2;
      case HostKind::Public: return 1;
      default: return 0;
    }
  };
  return rank(a) >= rank(b) ? a : b;
}

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

// host is written before the checks are done, so its value means nothing after false; port changes
// only on success.
bool ParseAuthority(const std::string& authority, std::string& host, unsigned& port) {
  if (authority.find('@') != std::string::npos) return false;
  std::string rest;
  if (!authority.empty() && authority.front() == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
    in6_addr v6;
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  } else {
    // Splitting at the first colon makes IPv6 without brackets fail: "fe80::1" gives the host
    // "fe80" and the rest "::1", whose second character is no digit.
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) rest = authority.substr(colon);
    if (!host.empty() && host.back() == '.') host.pop_back();  // "localhost." is "localhost"
    for (char c : host)
      if (!IsHostNameChar(c)) return false;
  }
  if (host.empty()) return false;
  if (rest.empty()) return true;
  // A colon and one to five digits: value stays at or below 99999, so it cannot overflow before
  // the range check.
  if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
  unsigned value = 0;
  for (size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    value = value * 10 + unsigned(rest[i] - '0');
  }
  if (value == 0 || value > 65535) return false;
  port = value;
  return true;
}

HostKind ClassifyHost(const std::string& given) {
  std::string host = Lower(given);
  if (!host.empty() && host.back() == '.') host.pop_back();
  if (host.empty()) return HostKind::Unknown;
  in_addr v4;
  if (inet_aton(host.c_str(), &v4) == 1) return KindOfV4(ntohl(v4.s_addr));
  in6_addr v6;
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return KindOfV6(v6);
  const std::string suffix = ".localhost";
  if (host == "localhost" ||
      (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0))
    return HostKind::Loopback;
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return HostKind::Unknown;
  HostKind kind = HostKind::Unknown;
  for (const addrinfo* a = list; a; a = a->ai_next) {
    if (a->ai_family == AF_INET)
      kind = Inward(kind, KindOfV4(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr)));
    else if (a->ai_family == AF_INET6)
      kind = Inward(kind, KindOfV6(reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr));
  }
  ::freeaddrinfo(list);
  return kind;
}

bool RedirectAllowed(const std::string& target, const std::string& server) {
  const HostKind kind = ClassifyHost(target);
  if (kind == HostKind::Public) return true;
  // A name this client cannot resolve could lead anywhere, a proxy's own network included.
  if (kind == HostKind::Unknown) return false;
  return ClassifyHost(server) == kind;
}

}  // namespace q9cddb
