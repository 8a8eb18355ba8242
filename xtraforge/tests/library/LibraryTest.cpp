// The built libxtraforge.so, loaded as a CD Extra plug-in loads it: into a program that carries the
// formatter (this test program, as tessaro does) and into one without it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <cctype>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "OutsideTools.h"
#include "ScopedEnv.h"
#include "SessionImage.h"
#include "TestEnv.h"
#include "ToolRunner.h"
#include "ZebPlugin.h"
#include "lumvol.h"
#include "xtraforge.h"

namespace {

constexpr size_t kRaw = 2352;

// The host side: its data-disc tree links the builder's entries into the program's formatter.
struct Host {
  ZEB_CALLBACKS table{};
  IsoCallbacks iso{};
  std::set<FileTreeEntry*> nodes;
  int added = 0;
  int hostWrites = 0;  // writes reaching the host's own file-access table
};
Host* g_host = nullptr;

void* Add(FileTreeEntry* record) {
  auto* node = new FileTreeEntry(*record);
  const WORD r = (record->flags & FTE_DIRECTORY) ? IsoFmtLinkDir(record->parent, node) : IsoFmtLinkFile(record->parent, node);
  if (r != ISOL_OK) {
    delete node;
    return nullptr;
  }
  g_host->nodes.insert(node);
  ++g_host->added;
  return node;
}

BOOL Remove(FileTreeEntry* node) {
  if (!g_host->nodes.erase(node)) return FALSE;
  IsoFmtUnlinkNode(node);
  delete node;
  return TRUE;
}

int HostWriteSector(const void*, DWORD, DWORD) { return ++g_host->hostWrites, 1; }
int HostWriteData(void*, DWORD, DWORD, DWORD, DWORD) { return ++g_host->hostWrites, 1; }

// The library, opened by its absolute path; closed again at the end of the test.
class Library {
 public:
  Library() : handle_(dlopen(XTRAFORGE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  template <typename F>
  F Entry(const char* name) const {
    return reinterpret_cast<F>(handle_ ? dlsym(handle_, name) : nullptr);
  }
  void* handle() const { return handle_; }

 private:
  void* handle_;
};

std::set<std::string> DefinedSymbols(const std::vector<std::string>& nmArgs) {
  std::set<std::string> names;
  std::istringstream lines(testsupport::RunTool(nmArgs, false).out);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t space = line.rfind(' ');
    if (space != std::string::npos) names.insert(line.substr(space + 1));
  }
  return names;
}

uint32_t Bcd(char c) { return uint32_t((uint8_t(c) >> 4) * 10 + (uint8_t(c) & 0x0F)); }

}  // namespace

TEST(XtraforgeLibrary, ExportsItsTwoEntriesAndCarriesNoFormatter) {
  TESSARO_REQUIRE_TOOL("nm");
  EXPECT_EQ(DefinedSymbols({"nm", "-D", "--defined-only", XTRAFORGE_LIBRARY}),
            (std::set<std::string>{"CDPSetCallbacks", "CDPlusBuilder"}));
  // No formatter entry of its own, not even a hidden one: it works on the program's volume.
  for (const std::string& name : DefinedSymbols({"nm", "--defined-only", XTRAFORGE_LIBRARY}))
    EXPECT_EQ(name.find("IsoFmt"), std::string::npos) << name;

  // Every formatter entry the library looks up by name is one the program exports.
  const std::string bytes = testsupport::ReadFile(XTRAFORGE_LIBRARY);
  const std::set<std::string> program = DefinedSymbols({"nm", "-D", "--defined-only", TESSARO_BIN});
  int looked = 0;
  for (size_t at = bytes.find("IsoFmt"); at != std::string::npos; at = bytes.find("IsoFmt", at + 1), ++looked) {
    size_t end = at + 6;
    while (end < bytes.size() && std::isalpha(static_cast<unsigned char>(bytes[end]))) ++end;
    const std::string name = bytes.substr(at, end - at);
    EXPECT_TRUE(program.count(name)) << name << " is not exported by the program";
  }
  EXPECT_GE(looked, 10);
}

TEST(XtraforgeLibrary, BuildsTheSessionInTheProgramsFormatter) {
  const std::string dir = testsupport::MakeTempDir("xtralib");
  QImage image(96, 64, QImage::Format_RGB32);
  image.fill(qRgb(40, 160, 90));
  ASSERT_TRUE(image.save(QString::fromStdString(dir + "/cover.png"), "PNG"));
  ASSERT_TRUE(image.save(QString::fromStdString(dir + "/cover.jpg"), "JPEG"));
  std::ofstream(dir + "/p.ini") << "[global]\r\nnoTracks=1\r\nAlbumTitle=Library\r\n"
                                   "[Track 1]\r\ndwBlocks=300\r\nEnglish=E1\r\nGerman=G1\r\n"
                                   "[E1]\r\nTitle=Opening\r\nImageName=COVER.01\r\nImage=" + dir + "/cover.png\r\n"
                                   "JPEG=" + dir + "/cover.jpg\r\n[G1]\r\nTitle=Anfang\r\n";

  Library library;
  ASSERT_NE(library.handle(), nullptr) << dlerror();
  const auto setCallbacks = library.Entry<decltype(&CDPSetCallbacks)>("CDPSetCallbacks");
  const auto build = library.Entry<decltype(&CDPlusBuilder)>("CDPlusBuilder");
  ASSERT_TRUE(setCallbacks && build);

  Host host;
  g_host = &host;
  IsoFmtInit(2048, 0);
  host.iso.WriteSector = HostWriteSector;
  host.iso.WriteData = HostWriteData;
  host.table.dwSize = sizeof host.table;
  host.table.AddTreeEntry = Add;
  host.table.RemoveTreeEntry = Remove;
  host.table.IsoCallbacks = &host.iso;
  IsoFmtSetFileAccess(&host.iso);
  ASSERT_EQ(setCallbacks(&host.table), 1);
  const CString project = dir + "/p.ini", imageFile = dir + "/data.bin";
  const int built = build(nullptr, &project, &imageFile, nullptr, 0);
  setCallbacks(nullptr);
  // The entries went through the host's tree and left it; the host's writers were given back untouched.
  EXPECT_GT(host.added, 5);
  EXPECT_TRUE(host.nodes.empty());
  EXPECT_EQ(host.hostWrites, 0);
  VOLREC* volume = nullptr;
  VIOLATION* violations = nullptr;
  EXPECT_EQ(IsoFmtGetVolume(&volume, &violations), 0);
  EXPECT_EQ(IsoFmtGetChild(nullptr, 0), nullptr);
  IsoFmtReset();
  for (FileTreeEntry* n : host.nodes) delete n;
  g_host = nullptr;
  ASSERT_EQ(built, 1);

  // The track image: a pregap of 150 sectors, then the session; INFO.CDP at +75 names both languages.
  const std::string raw = testsupport::ReadFile(dir + "/data.bin");
  ASSERT_GE(raw.size(), (150 + 76) * kRaw);
  ASSERT_EQ(raw.size() % kRaw, 0u);
  const uint32_t first = (Bcd(raw[12]) * 60 + Bcd(raw[13])) * 75 + Bcd(raw[14]) - 150;
  const uint32_t s = first + 150;
  const std::string info = raw.substr((150 + 75) * kRaw + 24, 2048);
  EXPECT_EQ(info.substr(0, 12), "CD_PLUS 0100");
  EXPECT_EQ(info.substr(48, 2), "en");
  EXPECT_EQ(info.substr(58, 2), "ge");

  testsupport::ToolChecks tools;
  { std::ofstream(dir + "/session.iso", std::ios::binary) << ToIsoImage(raw, first, s); }
  if (tools.Have("iso-info")) {
    const auto joliet = testsupport::RunTool({"iso-info", "--no-header", "-i", dir + "/session.iso", "-l"});
    EXPECT_EQ(joliet.status, 0) << joliet.out;
    for (const char* name : {"Info.CDP", "SUB_INFO.English", "SUB_INFO.German", "COVER.01J", "COVER.01N",
                             "Audio Track 01.dat"})
      EXPECT_NE(joliet.out.find(name), std::string::npos) << name << "\n" << joliet.out;
    // ISO 9660 names: INFO.CDP with Form 1 attributes at +75, the NTSC still in Form 2.
    const auto iso = testsupport::RunTool({"iso-info", "--no-header", "--no-joliet", "-i", dir + "/session.iso", "-l"});
    const std::regex infoLine("----1.*\\[LSN +" + std::to_string(s + 75) + "\\].*info\\.cdp\n");
    EXPECT_TRUE(std::regex_search(iso.out, infoLine)) << iso.out;
    const std::smatch still = [&] {
      std::smatch m;
      std::regex_search(iso.out, m, std::regex("---2-.*\\[LSN +([0-9]+)\\].*cover\\.01n\n"));
      return m;
    }();
    ASSERT_FALSE(still.empty()) << iso.out;
    // The still, made by the encoder inside the library, is an MPEG-1 stream.
    if (tools.Have("ffprobe")) {
      const uint32_t lsn = uint32_t(std::stoul(still[1].str()));
      std::string stream;
      for (uint32_t b = lsn; b < lsn + 2; ++b) stream += raw.substr((b - first) * kRaw + 24, 2324);
      { std::ofstream(dir + "/cover.mpg", std::ios::binary) << stream; }
      const auto probe = testsupport::RunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name",
                                               "-of", "compact", dir + "/cover.mpg"});
      EXPECT_EQ(probe.status, 0) << probe.out;
      EXPECT_NE(probe.out.find("codec_name=mpeg1video"), std::string::npos) << probe.out;
    }
  }
}

// In a program that exports no formatter the build fails with its message, and no image is written.
TEST(XtraforgeLibrary, WithoutTheProgramsFormatterTheBuildFailsWithItsMessage) {
  const std::string dir = testsupport::MakeTempDir("xtralib");
  std::ofstream(dir + "/p.ini") << "[Track 1]\ndwBlocks=300\nEnglish=E1\n[E1]\nTitle=Only\n";
  testsupport::ScopedEnv language("LC_ALL", "en_GB.UTF-8");
  const auto run = testsupport::RunTool({NOFORMATTER_HOST, XTRAFORGE_LIBRARY, dir + "/p.ini", dir + "/data.bin"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("result 0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the program that called the builder offers no ISO 9660 formatter"), std::string::npos)
      << run.out;
  EXPECT_NE(access((dir + "/data.bin").c_str(), F_OK), 0);
}
