// -h, --help and --version are answered on the terminal before any window or instance check: they work
// without a display and while another instance runs, and are never opened as files.
#include <gtest/gtest.h>

#include <string>

#include "ResStrings.h"
#include "ScopedEnv.h"
#include "TerminalOptions.h"
#include "TestEnv.h"
#include "proc.h"

namespace {

constexpr UINT kIdsUsage = 6410010;

TEST(TerminalOptions, HelpAndVersionAnswerWithoutADisplay) {
  testsupport::FreshConfig();
  // A window system that does not exist: the program ends with an error if it reaches the windows.
  testsupport::ScopedEnv platform("QT_QPA_PLATFORM", "no-such-platform");
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {{{"--help"}, LoadResString(kIdsUsage) + "\n"},
               {{"-h"}, LoadResString(kIdsUsage) + "\n"},
               {{"project.cpj", "--help"}, LoadResString(kIdsUsage) + "\n"},
               {{"--version"}, VersionLine("tessaro") + "\n"}};
  for (const Case& c : cases) {
    std::vector<std::string> argv{TESSARO_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string out;
    EXPECT_EQ(proc::RunProgramOutput(argv, out, 1 << 16), 0) << c.args.back();
    EXPECT_EQ(out, c.expected) << c.args.back();
  }
  // The usage names every form the command line takes.
  for (const char* form : {"--version", "-h", ".cpj", ".cpt", ".q9d", "/W", "/Type="})
    EXPECT_NE(LoadResString(kIdsUsage).find(form), std::string::npos) << form;
}

}  // namespace
