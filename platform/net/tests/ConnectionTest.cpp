#include <gtest/gtest.h>

#include "net.h"

namespace {

const char kV4Header[] = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

TEST(NetConnection, RouteTablesDecideConnected) {
  struct Case {
    std::string v4, v6;
    bool connected;
  } cases[] = {
      {kV4Header, "", false},
      {std::string(kV4Header) + "lo\t0000007F\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n", "", false},
      {std::string(kV4Header) + "eth0\t00000000\t0102A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n", "", true},
      {std::string(kV4Header) + "eth0\t00000000\t0102A8C0\t0002\t0\t0\t100\t00000000\t0\t0\t0\n", "", false},
      {kV4Header,
       "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 "
       "00000000000000000000000000000000 00000100 00000001 00000000 00000001 eth0\n",
       false},
      {kV4Header,
       "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
       "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n",
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(net::RoutesHaveNonLoopback(c.v4, c.v6), c.connected) << c.v4 << c.v6;
}

TEST(NetConnection, OverrideAndHandles) {
  net::SetConnectedOverride(0);
  EXPECT_FALSE(net::InternetConnected());
  EXPECT_FALSE(net::OpenInternetConnection());
  net::SetConnectedOverride(1);
  EXPECT_TRUE(net::OpenInternetConnection());
  net::SetConnectedOverride(0);
  EXPECT_TRUE(net::OpenInternetConnection()) << "a handle already open stays usable";
  net::CloseInternetConnection();
  net::CloseInternetConnection();
  EXPECT_FALSE(net::OpenInternetConnection());
  net::SetConnectedOverride(-1);
}

}  // namespace
