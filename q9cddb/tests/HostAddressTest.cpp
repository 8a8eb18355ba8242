// The hosts a redirect names, read by one set of rules, and the networks they lie in.
#include <gtest/gtest.h>

#include "HostAddress.h"

using q9cddb::HostKind;

// Each row gives an authority, whether it must be accepted, and the host and port expected.
// Accepted hosts come back without brackets or trailing dot. The port rows sit at the limits: 0 is
// refused, and so is 65536, one more than 16 bits hold.
TEST(HostAddress, AuthoritiesAreReadOnce) {
  const struct {
    const char* authority;
    bool ok;
    const char* host;
    unsigned port;
  } cases[] = {
      {"example.org", true, "example.org", 80},
      {"example.org:8080", true, "example.org", 8080},
      {"localhost.:631", true, "localhost", 631},  // a name's trailing dot is the same name
      {"[::1]:631", true, "::1", 631},
      {"x@127.0.0.1:631", false, "", 0},  // a user part is never taken
      {"@127.0.0.1", false, "", 0},
      {"[::1", false, "", 0},
      {"[nothost]:80", false, "", 0},
      {"exa mple.org", false, "", 0},
      {"example.org:0", false, "", 0},
      {"example.org:65536", false, "", 0},
      {":80", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string host;
    // Preset to 80, the value expected back when the authority names no port.
    unsigned port = 80;
    EXPECT_EQ(q9cddb::ParseAuthority(c.authority, host, port), c.ok) << c.authority;
    // For a refused authority only the return value is checked; host and port are left open.
    if (!c.ok) continue;
    EXPECT_EQ(host, c.host) << c.authority;
    EXPECT_EQ(port, c.port) << c.authority;
  }
}

TEST(HostAddress, NumericFormsAndNamesByTheirNetwork) {
  const struct {
    const char* host;
    HostKind kind;
  } cases[] = {
      {"127.0.0.1", HostKind::Loopback},      {"127.1", HostKind::Loopback},
      {"0x7f.1", HostKind::Loopback},         {"2130706433", HostKind::Loopback},
      {"0177.0.0.1", HostKind::Loopback},     {"0.0.0.0", HostKind::Loopback},
      {"localhost", HostKind::Loopback},      {"LocalHost.", HostKind::Loopback},
      {"a.localhost", HostKind::Loopback},    {"::1", HostKind::Loopback},
      {"::ffff:127.0.0.1", HostKind::Loopback}, {"10.1.2.3", HostKind::Private},
      {"172.16.0.1", HostKind::Private},      {"172.31.255.255", HostKind::Private},
      {"192.168.1.1", HostKind::Private},     {"fd12::1", HostKind::Private},
      {"169.254.169.254", HostKind::LinkLocal}, {"fe80::1", HostKind::LinkLocal},
      {"172.32.0.1", HostKind::Public},       {"192.0.2.7", HostKind::Public},
      {"2001:db8::1", HostKind::Public},      {"64:ff9b::7f00:1", HostKind::Loopback},
      {"64:ff9b::a00:1", HostKind::Private},  {"64:ff9b::c000:207", HostKind::Public},
      {"64:ff9b:1::1", HostKind::Private},    {"no-such-host.invalid", HostKind::Unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(q9cddb::ClassifyHost(c.host), c.kind) << c.host;

  // The first argument is the redirect's target, the second the server that sent it. A loopback or
  // private target is expected to pass only from a server in the same kind of network.
  EXPECT_TRUE(q9cddb::RedirectAllowed("192.0.2.7", "cddb.example.org"));
  EXPECT_FALSE(q9cddb::RedirectAllowed("127.0.0.1", "192.0.2.1"));
  EXPECT_FALSE(q9cddb::RedirectAllowed("10.0.0.5", "192.0.2.1"));
  EXPECT_TRUE(q9cddb::RedirectAllowed("127.0.0.1", "localhost"));
  EXPECT_TRUE(q9cddb::RedirectAllowed("10.0.0.5", "10.0.0.1"));
  // Private to loopback is refused too: being non-public on both sides is not enough.
  EXPECT_FALSE(q9cddb::RedirectAllowed("127.0.0.1", "10.0.0.1"));
  EXPECT_FALSE(q9cddb::RedirectAllowed("64:ff9b::7f00:1", "192.0.2.1"));
  // A name the client cannot resolve is not handed on (a proxy would resolve it inside its network).
  EXPECT_FALSE(q9cddb::RedirectAllowed("no-such-host.invalid", "192.0.2.1"));
  // Two unknown hosts do not count as the same network.
  EXPECT_FALSE(q9cddb::RedirectAllowed("no-such-host.invalid", "no-such-server.invalid"));
}
