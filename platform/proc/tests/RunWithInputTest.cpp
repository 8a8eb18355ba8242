#include <gtest/gtest.h>

#include "proc.h"

namespace {

TEST(RunProgramWithInput, FeedsStandardInputAndSurvivesAnEarlyReader) {
  std::string out;
  EXPECT_EQ(proc::RunProgramWithInput({"cat"}, "secret\nline", out, 1024), 0);
  EXPECT_EQ(out, "secret\nline");
  // A program that never reads: the writer is not ended by SIGPIPE.
  EXPECT_EQ(proc::RunProgramWithInput({"true"}, std::string(1 << 20, 'x'), out, 16), 0);
  EXPECT_EQ(proc::RunProgramWithInput({"/nonexistent/program"}, "x", out, 16), -1);
}

}  // namespace
