// The program's threads run on every processor the system allows unless the user turns "Multi Processor"
// off in the settings: then the whole program is bound to one processor, as that setting says.
#include <gtest/gtest.h>

#include <sched.h>

#include <string>

#include "ProgramChild.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"

namespace {

// The number of processors each thread of the process may run on (from the kernel's task list).
std::vector<int> ThreadProcessorCounts(pid_t pid) {
  std::vector<int> counts;
  for (const std::string& task : testsupport::FolderEntries("/proc/" + std::to_string(pid) + "/task")) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(pid_t(std::stoi(task)), sizeof set, &set) == 0) counts.push_back(CPU_COUNT(&set));
  }
  return counts;
}

TEST(ProcessorUse, EveryProcessorByDefaultOneWhenTheUserTurnsMultiProcessorOff) {
  cpu_set_t own;
  CPU_ZERO(&own);
  ASSERT_EQ(sched_getaffinity(0, sizeof own, &own), 0);
  const int allowed = CPU_COUNT(&own);
  if (allowed < 2) GTEST_SKIP() << "this machine lets the test run on one processor only";
  testsupport::ScopedEnv cache("XDG_CACHE_HOME", "");
  struct Case {
    const char* name;
    int multiProcessor;  // -1: not set
    int expected;
  } cases[] = {{"default", -1, allowed}, {"set off", 0, 1}, {"set on", 1, allowed}};
  for (const Case& c : cases) {
    programchild::FreshHome();
    if (c.multiProcessor >= 0) WriteSettingBool("General", "Multi Processor", c.multiProcessor);
    std::vector<int> counts;
    EXPECT_TRUE(programchild::ComesUpAndCloses(TESSARO_BIN, nullptr, [&](pid_t pid) { counts = ThreadProcessorCounts(pid); }))
        << c.name;
    ASSERT_FALSE(counts.empty()) << c.name;
    for (int count : counts) EXPECT_EQ(count, c.expected) << c.name;
  }
}

}  // namespace
