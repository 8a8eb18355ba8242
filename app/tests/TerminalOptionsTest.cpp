// -h, --help and --version are answered on the terminal before any window or instance check: they work
// without a display and while another instance runs, and are never opened as files.
#include <gtest/gtest.h>

#include <string>

#include "ResStrings.h"
#include "ScopedEnv.h"
#include "TerminalOptions.h"
#include "TessaroApp.h"
#include "TestEnv.h"
#include "proc.h"

namespace {

constexpr UINT kIdsUsage = 6410010;
constexpr UINT kIdsNoDisplay = 8020000;

TEST(TerminalOptions, HelpAndVersionAnswerWithoutADisplay) {
  SetResourceLanguage("en");  // the texts expected, whatever language a run before left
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

// Every other command line without a display ends with a plain message and an exit code of its own, never
// in the window system's abort (signal 6, a core file).
TEST(TerminalOptions, WithoutADisplayEndsWithAMessage) {
  SetResourceLanguage("en");  // the texts expected, whatever language a run before left
  testsupport::FreshConfig();
  testsupport::ScopedEnv env;
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.Unset(name);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"project.cpj"}, {"/W"}, {"/Type=ISO9660"}, {"--no-such-option"}}) {
    // The program's standard error joined to its output, through a shell of the test's own.
    std::string command = "exec \"$0\" \"$@\" 2>&1";
    std::vector<std::string> argv{"/bin/sh", "-c", command, TESSARO_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string out;
    const std::string line = args.empty() ? "(none)" : args.front();
    EXPECT_EQ(proc::RunProgramOutput(argv, out, 1 << 16), kExitNoDisplay) << line << ": " << out;
    EXPECT_NE(out.find("tessaro: " + LoadResString(kIdsNoDisplay)), std::string::npos) << line << ": " << out;
  }
}

}  // namespace
