/*
 * With no session bus address, the default backend (chosen by a null SetBackend) must refuse Store
 * and find nothing.
 */
#include <gtest/gtest.h>

#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "secret.h"

namespace {

TEST(Secret, WithoutSessionBusNothingIsKept) {
  testsupport::ScopedEnv env;
  env.Unset("DBUS_SESSION_BUS_ADDRESS");
  secret::SetBackend(nullptr);
  EXPECT_FALSE(secret::Store("cddb-proxy", "label", "pw"));
  EXPECT_FALSE(secret::Lookup("cddb-proxy").has_value());
}

}  // namespace
