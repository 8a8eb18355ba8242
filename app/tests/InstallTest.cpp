// cmake --install into a scratch prefix: the programs, plug-ins and program files land in bin/ and
// lib/tessaro/, the desktop files pass the freedesktop validators, and the installed program starts and
// finds what it loads from beside itself.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "DesktopEntry.h"
#include "HtmlHelp.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "SingleInstance.h"
#include "TestEnv.h"
#include "ipc.h"
#include "proc.h"

namespace fs = std::filesystem;

namespace {

// Installs the build tree into a fresh prefix; empty when the install failed.
std::string InstallIntoScratch() {
  const std::string prefix = testsupport::MakeTempDir("prefix");
  std::string out;
  const int rc = proc::RunProgramOutput(
      {CMAKE_COMMAND_PATH, "--install", TESSARO_BUILD_DIR, "--prefix", prefix}, out, 1 << 20);
  if (rc != 0) {
    ADD_FAILURE() << "cmake --install failed (" << rc << "):\n" << out;
    return {};
  }
  return prefix;
}

// A validator's verdict: its output when it complains, empty when it accepts.
std::string Complaints(const std::vector<std::string>& argv) {
  std::string out;
  const int rc = proc::RunProgramOutput(argv, out, 1 << 20);
  return rc == 0 ? std::string() : "exit " + std::to_string(rc) + ":\n" + out;
}

TEST(Install, LaysOutProgramFolderAndDesktopFiles) {
  const std::string prefix = InstallIntoScratch();
  ASSERT_FALSE(prefix.empty());
  // The programs in bin/ lead into the program folder, so each finds its files as in the build tree.
  for (const char* program : {"tessaro", "layerlap"}) {
    const fs::path link = prefix + "/bin/" + program;
    ASSERT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_TRUE(fs::equivalent(link, prefix + "/lib/tessaro/" + program)) << link;
  }
  EXPECT_TRUE(fs::is_regular_file(prefix + "/bin/drvsetup"));
  for (const char* file : {"vidora.Q9L", "q9cddb.so", "libxtraforge.so", "tips.txt", "tips.de.txt", "LAYERLAP.EXE",
                           "Layout.Layerlap2", "Layerlap2", "LLAUTORN.INF", "libprobe"})
    EXPECT_TRUE(fs::is_regular_file(prefix + "/lib/tessaro/" + file)) << file;
  for (const char* size : {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"})
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/" + std::string(size) + "/apps/tessaro.png"))
        << size;
  EXPECT_TRUE(fs::is_regular_file(prefix + "/share/icons/hicolor/scalable/apps/tessaro.svg"));
  for (const char* page : {"tessaro", "layerlap", "drvsetup"})
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/man/man1/" + std::string(page) + ".1")) << page;
  // The user guide, where Help looks for it from the installed program.
  EXPECT_EQ(UserGuideFolder(prefix + "/lib/tessaro"), prefix + "/share/doc/tessaro");
  for (const char* page : {"en/index.html", "en/help-index.html", "style.css"})
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/doc/tessaro/" + std::string(page))) << page;

  // The desktop entry starts the installed program and names the types it opens.
  const std::string desktop = prefix + "/share/applications/tessaro.desktop";
  const std::string exec = DesktopEntryValue(desktop, "Exec");
  EXPECT_TRUE(fs::exists(prefix + "/bin/" + exec.substr(0, exec.find(' ')))) << exec;
  EXPECT_EQ(DesktopEntryValue(desktop, "MimeType"),
            "application/x-tessaro-project;application/x-tessaro-template;application/x-tessaro-disc-image;");

  testsupport::ToolChecks tools;
  if (tools.Have("desktop-file-validate")) {
    EXPECT_EQ(Complaints({"desktop-file-validate", desktop}), "");
  }
  if (tools.Have("appstreamcli")) {
    EXPECT_EQ(Complaints({"appstreamcli", "validate", "--no-net",
                          prefix + "/share/metainfo/org.tessaro.tessaro.metainfo.xml"}),
              "");
  }
  // The manual pages name the guide, where the logs go, the setting that lets several windows run, and every
  // program's options (tessaro's as its --help lists them).
  const std::string tessaroPage = testsupport::ReadFile(prefix + "/share/man/man1/tessaro.1");
  for (const char* named : {"share/doc/tessaro/", "TESSARO.LOG", "TESSARO.ERR", ".cpt", "Multi Instance", ".B /W\n",
                            ".BI /Type= TYPE\n", "\\-\\-help", "\\-\\-version"})
    EXPECT_NE(tessaroPage.find(named), std::string::npos) << named;
  const std::string layerlapPage = testsupport::ReadFile(prefix + "/share/man/man1/layerlap.1");
  for (const char* named : {".SH OPTIONS", "\\-h", "\\-\\-help", "\\-\\-version"})
    EXPECT_NE(layerlapPage.find(named), std::string::npos) << named;
  if (tools.Have("groff")) {
    for (const char* page : {"tessaro", "layerlap", "drvsetup"}) {
      std::string out;
      EXPECT_EQ(proc::RunProgramOutput({"groff", "-man", "-ww", "-z", prefix + "/share/man/man1/" + page + ".1"},
                                       out, 1 << 16),
                0)
          << page;
    }
  }
  // The types as a desktop reads them, right after the install (which built the prefix's MIME database):
  // projects and disc images matched whatever the case of their extension.
  if (tools.Have("update-mime-database")) {
    EXPECT_TRUE(fs::is_regular_file(prefix + "/share/mime/mime.cache"));
    testsupport::ScopedEnv dataDirs("XDG_DATA_DIRS", prefix + "/share");
    testsupport::ScopedEnv dataHome("XDG_DATA_HOME", prefix + "/share");
    const std::vector<std::pair<std::string, std::string>> typed = {
        {"Project.CPJ", "application/x-tessaro-project"}, {"project.cpj", "application/x-tessaro-project"},
        {"Template.CPT", "application/x-tessaro-template"}, {"Disc.Q9D", "application/x-tessaro-disc-image"},
        {"disc.q9d", "application/x-tessaro-disc-image"}};
    // Asked of a process of its own: this one keeps the database it read first, before these folders.
    std::vector<std::string> query = {testsupport::HelperDir() + "/mimequery"};
    std::string expected;
    for (const auto& [name, type] : typed) {
      query.push_back(name);
      expected += type + "\n";
    }
    std::string types;
    EXPECT_EQ(proc::RunProgramOutput(query, types, 1 << 16), 0);
    EXPECT_EQ(types, expected);
    // The desktop's own query, on files as the program writes them.
    if (tools.Have("xdg-mime") && tools.Have("mimetype")) {
      testsupport::ScopedEnv desktopName("XDG_CURRENT_DESKTOP", "");
      const std::string folder = testsupport::MakeTempDir("typed");
      for (const auto& [name, type] : typed) {
        const std::string path = folder + "/" + name;
        testsupport::WriteFile(path, "[Tessaro Project]\nEncoding=UTF-8\n");
        std::string out;
        EXPECT_EQ(proc::RunProgramOutput({"xdg-mime", "query", "filetype", path}, out, 1 << 16), 0) << name;
        EXPECT_EQ(out.substr(0, out.find_last_not_of("\n") + 1), type) << name;
      }
    }
  }
  if (tools.Have("update-desktop-database")) {
    EXPECT_NE(testsupport::ReadFile(prefix + "/share/applications/mimeinfo.cache").find("application/x-tessaro-project="),
              std::string::npos);
  }
}

TEST(Install, InstalledProgramStartsAndLoadsItsPlugins) {
  const std::string prefix = InstallIntoScratch();
  ASSERT_FALSE(prefix.empty());
  testsupport::FreshConfig();
  WriteSettingBool("General", "Show New Box at Startup", FALSE);
  WriteSetting("ProfileSettings\\Tip", "StartUp", "1");
  WriteSetting("General", "Initial Plugin", "VCD1");  // a Video CD project: the plug-in stays loaded
  testsupport::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");

  const proc::StartResult started = proc::StartProgram({prefix + "/bin/tessaro"}, {}, proc::StartMode::Waitable);
  ASSERT_GT(started.pid, 0);
  bool serving = false;
  for (int i = 0; i < 30 * 50 && !serving; ++i) {
    serving = ipc::EndpointExists(kMainWindowEndpoint);
    if (!serving) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The endpoint comes up before the start project is made: wait (bounded) for the plug-in to be mapped.
  const std::string plugin = prefix + "/lib/tessaro/vidora.Q9L";
  std::string maps;
  for (int i = 0; i < 30 * 50 && serving; ++i) {
    maps = testsupport::ReadFile("/proc/" + std::to_string(started.pid) + "/maps");
    if (maps.find(plugin) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(started.pid, SIGTERM);
  EXPECT_EQ(proc::WaitProgram(started.pid), 0);
  ASSERT_TRUE(serving) << "the installed program did not come up";
  // The Video CD plug-in is loaded from the installed program folder.
  EXPECT_NE(maps.find(plugin), std::string::npos) << maps;
}

}  // namespace
