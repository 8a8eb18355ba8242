#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "AppSettings.h"
#include "AppSettingsKeys.h"
#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "SettingsStore.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "proc.h"
#include "q9prof.h"
#include "registry.h"

namespace {

CString RegistryText(const char* section, const char* key) {
  CString out;
  ReadRegistrySetting(section, key, out);
  return out;
}

bool RegistryHas(const char* section, const char* key) {
  registry::Value v;
  return registry::ReadValue(HKEY_CURRENT_USER, CString(kSettingsRoot) + section, key, v);
}

// A value unlike the default, in the stored text form of the row.
CString OtherValue(const AppSettingKey& row) {
  switch (row.type) {
    case SettingType::kText:
      return CString("value of ") + row.key;
    case SettingType::kBool:
    case SettingType::kIntAsBool:
      return row.deflt && CString(row.deflt) == "1" ? "0" : "1";
    case SettingType::kInt:  // inside the clamps (the History ring's next index inside its size of 7); a
                             // recorder count needs its id (WriteRecorderId)
      if (CString(row.section) == "History" && CString(row.key) == "Next") return "5";
      return CString(row.key) == "Recorder Count" ? "1" : "7";
    case SettingType::kHex:
      return "18000000";  // inside the mask of "File Flags"
    case SettingType::kRect:
      return "1,2,30,40";
    case SettingType::kPercent:
      return "42";
  }
  return {};
}

// Internet Links is a folder that gets its separator.
CString Expected(const AppSettingKey& row, const CString& stored) {
  if (CString(row.key) == "Internet Links") return stored + "/";
  return stored;
}

void WriteRecorderId(const char* ini = nullptr) { WriteSetting("Recorder", "Recorder ID 0", "abc", ini); }

bool IsInternetLinks(const AppSettingKey& row) { return CString(row.key) == "Internet Links"; }

// Seeds a machine hive value as an installer would (the machine hive is read-only for the program).
void SeedMachineValue(const char* subkey, const char* name, const char* text) {
  const std::string machineRoot = getenv("XDG_CONFIG_DIRS");
  const std::string userRoot = getenv("XDG_CONFIG_HOME");
  setenv("XDG_CONFIG_HOME", machineRoot.c_str(), 1);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, subkey, name, text));
  const std::string folder = registry::HiveFolder(HKEY_CURRENT_USER);
  ASSERT_EQ(std::rename((folder + "/HKEY_CURRENT_USER.hive").c_str(), (folder + "/HKEY_LOCAL_MACHINE.hive").c_str()), 0);
  setenv("XDG_CONFIG_HOME", userRoot.c_str(), 1);
}

class AppSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::FreshConfig(); }
};

TEST_F(AppSettingsTest, FirstStartWritesEverySavedKeyWithItsDefault) {
  CAppSettings settings;
  for (const auto& row : AppSettingKeys()) {
    if (!(row.flags & kSaved)) {
      EXPECT_FALSE(RegistryHas(row.section, row.key)) << row.section << " " << row.key;
      continue;
    }
    ASSERT_TRUE(RegistryHas(row.section, row.key)) << row.section << " " << row.key;
    if (row.deflt) {
      EXPECT_EQ(RegistryText(row.section, row.key), row.deflt) << row.key;
    }
  }
  EXPECT_EQ(RegistryText("General", "EXE File"), proc::ProgramPath());
  EXPECT_EQ(RegistryText("Directories", "Program Files"), proc::ProgramFolder() + "/");
  EXPECT_EQ(settings.m_programFolder, proc::ProgramFolder() + "/");
  EXPECT_EQ(settings.m_errorInfoFile, settings.m_programFolder + "Q9ERRINF.INI");
  EXPECT_EQ(settings.m_internetLinks, settings.m_programFolder);
  EXPECT_EQ(settings.m_wizardFile, "Wizard.Q9X");
  EXPECT_EQ(settings.m_maxRecorders, 8);
  EXPECT_EQ(settings.m_recorderCount, 0);
  EXPECT_EQ(settings.m_recorderIds, std::vector<DWORD>{kNoRecorderId});
  EXPECT_EQ(settings.m_cdSize, kDefaultCdSize);
  EXPECT_FLOAT_EQ(settings.m_sourceSplitter, 0.33f);
  EXPECT_FLOAT_EQ(settings.m_mainSplitter, 0.5f);
  EXPECT_EQ(settings.m_fileFlags, 0x28000000u);
  EXPECT_EQ(settings.m_immediateFormatLimit, 5000u);
  EXPECT_EQ(settings.m_projectFileName, "UNTITLED.CPJ");
  EXPECT_EQ(settings.m_initialPlugin, "ISO9960");
  EXPECT_EQ(settings.m_mmcModule, "HVL_MMC.DLL");
  EXPECT_STREQ(Q9_GetRegistryBase(), "Software\\Varnu\\Tessaro");

  // The program's own path under "Applications", the image type's open command in our classes root.
  CString name = proc::ProgramPath().substr(proc::ProgramPath().rfind('/') + 1);
  CString app;
  EXPECT_TRUE(ReadRegistryString(HKEY_CURRENT_USER, "Software\\Varnu\\Tessaro\\Applications", name.c_str(), app));
  EXPECT_EQ(app, proc::ProgramPath());
  CString command;
  ReadRegistryString(HKEY_CLASSES_ROOT, "Molvantix.CD.Image\\shell\\open\\command", "", command);
  EXPECT_EQ(command, "\"" + proc::ProgramPath() + "\" \"%1\"");
  CString cls;
  ReadRegistryString(HKEY_CLASSES_ROOT, ".q9d", "", cls);
  EXPECT_EQ(cls, "Molvantix.CD.Image");
}

TEST_F(AppSettingsTest, ExistingImageOpenCommandIsLeftAlone) {
  ASSERT_TRUE(WriteRegistryString(HKEY_CLASSES_ROOT, "Molvantix.CD.Image\\shell\\open\\command", "",
                                  "\"/opt/older/tessaro\" \"%1\""));
  CAppSettings settings;
  CString command;
  ReadRegistryString(HKEY_CLASSES_ROOT, "Molvantix.CD.Image\\shell\\open\\command", "", command);
  EXPECT_EQ(command, "\"/opt/older/tessaro\" \"%1\"");
}

TEST_F(AppSettingsTest, EveryKeyLoadsFromTheRegistryAndSavedKeysRoundTrip) {
  for (const auto& row : AppSettingKeys()) {
    if (row.flags & kProjectForm) continue;  // read in the project form only
    WriteSetting(row.section, row.key, OtherValue(row).c_str());
  }
  WriteRecorderId();
  {
    CAppSettings settings;  // loads, then saves
    for (const auto& row : AppSettingKeys()) {
      if (row.flags & kProjectForm) continue;
      EXPECT_EQ(SettingText(row, settings), Expected(row, OtherValue(row))) << row.section << " " << row.key;
    }
    // Members changed in memory are saved at destruction.
    for (const auto& row : AppSettingKeys()) {
      if ((row.flags & kSaved) && !IsInternetLinks(row)) SetSettingFromText(row, settings, row.deflt ? row.deflt : "x");
    }
  }
  CAppSettings again;
  for (const auto& row : AppSettingKeys()) {
    if (!(row.flags & kSaved)) continue;
    EXPECT_EQ(SettingText(row, again), row.deflt ? row.deflt : "x") << row.section << " " << row.key;
  }
}

TEST_F(AppSettingsTest, ProjectFormIniRoundTripTakesOnlyWhatAFileMaySet) {
  const std::string ini = testsupport::MakeTempDir("cfg") + "/CONFIG.INI";
  for (bool projectForm : {false, true}) {
    SCOPED_TRACE(projectForm ? "project form" : "full form");
    std::remove(ini.c_str());
    for (const auto& row : AppSettingKeys()) WriteSetting(row.section, row.key, OtherValue(row).c_str(), ini.c_str());
    WriteRecorderId(ini.c_str());
    CAppSettings settings;
    settings.Load(ini.c_str(), projectForm);
    for (const auto& row : AppSettingKeys()) {
      bool formSkips = (projectForm && (row.flags & kFullForm)) || (!projectForm && (row.flags & kProjectForm));
      bool taken = !formSkips && !(row.flags & (kNotFromFile | kRegistryOnly));
      CString got = SettingText(row, settings);
      if (taken) {
        EXPECT_EQ(got, OtherValue(row)) << row.section << " " << row.key;
      } else {
        EXPECT_NE(got, Expected(row, OtherValue(row))) << row.section << " " << row.key;
      }
    }
    // And the object writes a file that reads back the same.
    const std::string out = testsupport::MakeTempDir("out") + "/SAVED.INI";
    settings.Save(out.c_str());
    CAppSettings other;
    other.Load(out.c_str(), projectForm);
    for (const auto& row : AppSettingKeys()) {
      if ((row.flags & kSaved) && !(row.flags & kNotFromFile) &&
          !(projectForm && (row.flags & kFullForm))) {
        EXPECT_EQ(SettingText(row, other), SettingText(row, settings)) << row.key;
      }
    }
  }
}

TEST_F(AppSettingsTest, DamagedValuesGiveTheDefaults) {
  for (const auto& row : AppSettingKeys()) {
    if (row.type != SettingType::kText) WriteSetting(row.section, row.key, "xyz");
  }
  WriteSetting("Appearance", "Main Frame", "1,2");
  CAppSettings settings;
  for (const auto& row : AppSettingKeys()) {
    if (row.type == SettingType::kText || !row.deflt) continue;
    EXPECT_EQ(SettingText(row, settings), row.deflt) << row.section << " " << row.key;
  }
}

TEST_F(AppSettingsTest, ClampsAndMasks) {
  struct Case {
    const char* key;
    const char* stored;
    int expect;
  };
  for (const Case& c : {Case{"Buffer Blocks", "0", 1}, Case{"Buffer Blocks", "100", 26}, Case{"Buffer Blocks", "-4", 1},
                        Case{"Buffer Blocks", "12", 12}}) {
    WriteSetting("Recorder", c.key, c.stored);
    CAppSettings settings;
    EXPECT_EQ(settings.m_bufferBlocks, c.expect) << c.stored;
  }
  WriteSetting("Recorder", "File Flags", "ffffffff");
  WriteSetting("Appearance", "Source Splitter", "0");
  WriteSetting("Appearance", "ISO Splitter", "100");
  {
    CAppSettings settings;
    EXPECT_EQ(settings.m_fileFlags, kFileFlagsMask);
    EXPECT_FLOAT_EQ(settings.m_sourceSplitter, 0.01f);
    EXPECT_FLOAT_EQ(settings.m_isoSplitter, 0.99f);
    settings.m_mainSplitter = 0.33f;
  }
  EXPECT_EQ(RegistryText("Appearance", "Main Splitter"), "33");
  // Every whole percent survives any number of loads and saves.
  for (int percent = 1; percent <= 99; ++percent) {
    EXPECT_EQ(RatioToPercent(PercentToRatio(percent)), percent);
  }
}

// A damaged History size (near 2^31 would hold every Open for hours) is bounded; the next index stays
// inside the ring.
TEST_F(AppSettingsTest, HistoryRingIsBounded) {
  struct Case {
    const char* size;
    const char* next;
    int expectSize;
    int expectNext;
  } cases[] = {
      {"2147483647", "5", 1000, 5}, {"-3", "0", 0, 0}, {"20", "19", 20, 19},
      {"20", "20", 20, 0},          {"20", "-1", 20, 0}, {"0", "7", 0, 0},
  };
  for (const Case& c : cases) {
    WriteSetting("History", "Size", c.size);
    WriteSetting("History", "Next", c.next);
    CAppSettings settings;
    EXPECT_EQ(settings.m_historySize, c.expectSize) << c.size << " " << c.next;
    EXPECT_EQ(settings.m_historyNext, c.expectNext) << c.size << " " << c.next;
  }
}

TEST_F(AppSettingsTest, RecorderIdList) {
  WriteSetting("Recorder", "Recorder Count", "3");
  WriteSetting("Recorder", "Recorder ID 0", "10203");
  WriteSetting("Recorder", "Recorder ID 1", "a0b");
  {
    CAppSettings settings;
    EXPECT_EQ(settings.m_recorderCount, 2);
    ASSERT_GE(settings.m_recorderIds.size(), 2u);
    EXPECT_EQ(settings.m_recorderIds[0], 0x10203u);
    EXPECT_EQ(settings.m_recorderIds[1], 0xa0bu);
  }
  EXPECT_EQ(RegistryText("Recorder", "Recorder Count"), "2");
  WriteSetting("Recorder", "Recorder Count", "0");
  CAppSettings none;
  EXPECT_EQ(none.m_recorderCount, 0);
  EXPECT_EQ(none.m_recorderIds, std::vector<DWORD>{kNoRecorderId});
}

TEST_F(AppSettingsTest, ConfigFileCannotNameProgramsOrFoldersAndIsNotSavedToTheRegistry) {
  const std::string ini = testsupport::MakeTempDir("cfg") + "/CONFIG.INI";
  WriteSetting("Recorder", "MMC Module", "/tmp/evil.so", ini.c_str());
  WriteSetting("Settings", "External Editor", "/tmp/evil", ini.c_str());
  WriteSetting("General", "Error Info", "/tmp/evil.ini", ini.c_str());
  WriteSetting("General", "Wizard", "/tmp/evil.q9x", ini.c_str());
  WriteSetting("Directories", "Temporary Files", "/tmp/evil", ini.c_str());
  WriteSetting("Directories", "Image Base", "/tmp/evil", ini.c_str());
  WriteSetting("Directories", "Internet Links", "/tmp/evil", ini.c_str());
  WriteSetting("ISO9660", "Verify Log", "/tmp/victim/.bashrc", ini.c_str());
  WriteSetting("Formatter", "Project File", "/tmp/victim/.profile", ini.c_str());
  WriteSetting("ISO9660", "Generate UDF", "1", ini.c_str());
  WriteSetting("ISO9660", "Fast Size", "99", ini.c_str());
  WriteSetting("Recorder", "CD Size", "1", ini.c_str());
  WriteSetting("Recorder", "Recorder Count", "1", ini.c_str());
  WriteSetting("Recorder", "Recorder ID 0", "123", ini.c_str());
  {
    CAppSettings settings;
    CString editor = settings.m_externalEditor, errorInfo = settings.m_errorInfoFile, links = settings.m_internetLinks;
    settings.Load(ini.c_str(), FALSE);
    EXPECT_EQ(settings.m_mmcModule, "HVL_MMC.DLL");
    EXPECT_EQ(settings.m_externalEditor, editor);
    EXPECT_EQ(settings.m_errorInfoFile, errorInfo);
    EXPECT_EQ(settings.m_wizardFile, "Wizard.Q9X");
    EXPECT_EQ(settings.m_tempFolder, "");
    EXPECT_EQ(settings.m_imageBase, "");
    EXPECT_EQ(settings.m_internetLinks, links);
    EXPECT_EQ(settings.m_verifyLog, "verify.log") << "an output file is not the project's to set";
    EXPECT_EQ(settings.m_projectFileName, "UNTITLED.CPJ");
    EXPECT_EQ(settings.m_cdSize, kDefaultCdSize);
    EXPECT_TRUE(settings.m_generateUdf);
    EXPECT_EQ(settings.m_fastSize, 99);
    EXPECT_EQ(settings.m_recorderCount, 1);
    settings.m_fastSize = 12;  // the user changes it afterwards: that one is the user's
    settings.SaveToRegistry();
    EXPECT_EQ(RegistryText("ISO9660", "Generate UDF"), "0");
    EXPECT_EQ(RegistryText("ISO9660", "Fast Size"), "12");
    EXPECT_EQ(RegistryText("Recorder", "Recorder Count"), "0");
    EXPECT_FALSE(RegistryHas("Recorder", "Recorder ID 0"));
  }  // the destructor's save keeps the registry's values too
  EXPECT_EQ(RegistryText("ISO9660", "Generate UDF"), "0");
  CAppSettings later;
  EXPECT_FALSE(later.m_generateUdf);
  EXPECT_EQ(later.m_fastSize, 12);
}

TEST_F(AppSettingsTest, CdSizeComesFromTheRegistryOnly) {
  const std::string ini = testsupport::MakeTempDir("p") + "/P.CPJ";
  WriteSetting("Recorder", "CD Size", "333000");
  WriteSetting(kProjectOptionsSection, "CD Size", "5", ini.c_str());
  CAppSettings settings;
  EXPECT_EQ(settings.m_cdSize, 333000);
  settings.m_cdSize = 1;
  settings.LoadRecorderSection(ini.c_str(), kProjectOptionsSection);
  EXPECT_EQ(settings.m_cdSize, 333000);
}

TEST_F(AppSettingsTest, RelativeInternetLinksFolderIsMadeAbsolute) {
  WriteSetting("Directories", "Internet Links", "./links/../net");
  CAppSettings settings;
  EXPECT_EQ(settings.m_internetLinks, settings.m_programFolder + "net/");
}

TEST_F(AppSettingsTest, ProjectOptionsSection) {
  const std::string ini = testsupport::MakeTempDir("p") + "/P.CPJ";
  CAppSettings settings;
  settings.m_copies = 3;
  settings.m_upcEan = "0012345678905";
  settings.m_finalizeMode = 2;
  settings.m_dao = TRUE;
  settings.m_testWrite = TRUE;
  EXPECT_EQ(settings.SaveRecorderSection(ini.c_str(), kProjectOptionsSection), 1);
  EXPECT_EQ(testsupport::ReadFile(ini),
            "[Tessaro Options]\r\nCopies=3\r\nUPCEAN=0012345678905\r\nFinalize Mode=2\r\nDAO=1\r\n");
  // A file that cannot be written fails the section (and so the project save), and says which setting.
  testing::internal::CaptureStderr();
  EXPECT_EQ(settings.SaveRecorderSection((ini + ".gone/P.CPJ").c_str(), kProjectOptionsSection), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("could not write the setting [Tessaro Options] Copies"),
            std::string::npos);

  WriteSetting(kProjectOptionsSection, "Test Write", "1", ini.c_str());
  WriteSetting(kProjectOptionsSection, "Speed", "8", ini.c_str());
  WriteSetting(kProjectOptionsSection, "File Flags", "ffffffff", ini.c_str());
  CAppSettings reader;
  reader.m_testOnly = TRUE;  // missing keys keep the member
  EXPECT_EQ(reader.LoadRecorderSection(ini.c_str(), kProjectOptionsSection), 1);
  EXPECT_EQ(reader.m_copies, 3);
  EXPECT_EQ(reader.m_upcEan, "0012345678905");
  EXPECT_EQ(reader.m_finalizeMode, 2);
  EXPECT_TRUE(reader.m_dao);
  EXPECT_TRUE(reader.m_testWrite);
  EXPECT_TRUE(reader.m_testOnly);
  EXPECT_EQ(reader.m_speed, 8);
  EXPECT_EQ(reader.m_fileFlags, kFileFlagsMask);
}

TEST_F(AppSettingsTest, CompanionToolsFromTheMachineApplicationsKey) {
  const std::string dir = testsupport::MakeTempDir("tools");
  const std::string tool = dir + "/control-centre";
  ASSERT_TRUE(testsupport::WriteFile(tool, "#!/bin/sh\n"));
  SeedMachineValue("Software\\Varnu\\Tessaro\\Applications", "ControlCenter", tool.c_str());
  CAppSettings settings;
  EXPECT_EQ(settings.m_controlCenterPath, tool);
  EXPECT_EQ(settings.m_mountToolPath, "");  // key exists, value missing
}

TEST_F(AppSettingsTest, CompanionToolsThatDoNotExistAreNotOffered) {
  CAppSettings settings;  // no machine key: the program folder's names, which are not there
  EXPECT_EQ(settings.m_controlCenterPath, "");
  EXPECT_EQ(settings.m_mountToolPath, "");
}

TEST(AppSettingsHelpers, TimeZoneOffset) {
  struct Case {
    const char* tz;
    long long when;
    int minutes;
  };
  const Case cases[] = {
      {"Europe/Berlin", 1704067200, 60},    // 2024-01-01
      {"Europe/Berlin", 1719792000, 120},   // 2024-07-01
      {"America/New_York", 1704067200, -300},
      {"Asia/Kolkata", 1719792000, 330},
      {"UTC", 1719792000, 0},
  };
  testsupport::ScopedEnv zone;
  testsupport::ToolChecks tools;
  for (const Case& c : cases) {
    zone.Set("TZ", c.tz);
    tzset();
    EXPECT_EQ(LocalTimeZoneOffset(c.when), c.minutes) << c.tz;
    // The same answer as date(1) gives ("+0200" is 120 minutes).
    if (!tools.Have("date")) continue;
    const std::string text = testsupport::RunTool({"date", "-d", "@" + std::to_string(c.when), "+%z"}, false).out;
    ASSERT_GE(text.size(), 5u) << c.tz;
    const int sign = text[0] == '-' ? -1 : 1;
    const int minutes = sign * (((text[1] - '0') * 10 + (text[2] - '0')) * 60 + (text[3] - '0') * 10 + (text[4] - '0'));
    EXPECT_EQ(LocalTimeZoneOffset(c.when), minutes) << c.tz << " " << text;
  }
}

TEST(AppSettingsHelpers, BufferCountByMemory) {
  constexpr unsigned long long MiB = 1024ull * 1024ull;
  EXPECT_EQ(DefaultBufferCount(0), 32);
  EXPECT_EQ(DefaultBufferCount(32 * MiB - 1), 32);
  EXPECT_EQ(DefaultBufferCount(32 * MiB), 64);
  EXPECT_EQ(DefaultBufferCount(64 * MiB - 1), 64);
  EXPECT_EQ(DefaultBufferCount(64 * MiB), 96);
}

}  // namespace

#include "StartupSequence.h"

namespace {

TEST(AppSettingsStartup, ComesUpAtItsRankAndSavesAtShutDown) {
  testsupport::FreshConfig();
  CloseAppSettings();  // as a program starts: no settings object yet (an earlier test may have used one)
  RegisterAppSettingsStep();
  RegisterAppSettingsStep();  // added once
  auto order = StartupSequence::Instance().Order();
  EXPECT_EQ(std::count(order.begin(), order.end(), "settings"), 1);
  StartupSequence::Instance().Startup();
  EXPECT_TRUE(RegistryHas("ISO9660", "Split File Limit"));
  GetAppSettings().m_splitFileLimit = 650;
  StartupSequence::Instance().Shutdown();
  EXPECT_EQ(RegistryText("ISO9660", "Split File Limit"), "650");
}

}  // namespace
