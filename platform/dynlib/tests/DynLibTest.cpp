#include <gtest/gtest.h>

#include <fstream>

#include "dynlib.h"

namespace {

TEST(DynLib, RefusesRelativeMissingAndNonLibraryFiles) {
  std::string error;
  EXPECT_EQ(dynlib::Load("libc.so.6", &error), nullptr);
  EXPECT_EQ(error, "not an absolute path");
  EXPECT_EQ(dynlib::Load("", &error), nullptr);
  EXPECT_EQ(dynlib::Load("/nonexistent/lib.Q9L", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(dynlib::Load("/", &error), nullptr);
  EXPECT_EQ(error, "not a regular file");
  const std::string junk = std::string(::testing::TempDir()) + "junk.Q9L";
  std::ofstream(junk) << "not a library";
  error.clear();
  EXPECT_EQ(dynlib::Load(junk, &error), nullptr);
  EXPECT_FALSE(error.empty());
}

}  // namespace
