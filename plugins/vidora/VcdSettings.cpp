/*
 * Keeps the plug-in's settings in the program's registry and reads long values from profile files.
 * Loading starts from built-in defaults and lets stored values replace them; saving writes the
 * same keys back, so both sides must change together. The profile reader stands apart and shares
 * no state with them.
 */
#include <unistd.h>

#include <vector>

#include "VcdModule.h"
#include "inifile.h"
#include "q9prof.h"

namespace vidora {

namespace {

constexpr const char* kCdiSection = "Video\\cdi";
constexpr const char* kVideoSection = "Video";

// "%s,%s" of path and disc name; without a comma the whole value is the path.
void ReadCdi(const char* key, CdiFile& file) {
  // "/a/x.app,X.APP" gives path "/a/x.app" and disc name "X.APP"; with nothing after the comma, or
  // no comma, the disc name keeps the default it came with.
  std::string value;
  Q9_GetRegistryString(kCdiSection, key, &value, "", 1);
  const size_t comma = value.find(',');
  if (comma == std::string::npos) {
    file.path = value;
    return;
  }
  file.path = value.substr(0, comma);
  if (comma + 1 < value.size()) file.discName = value.substr(comma + 1);
}

void WriteCdi(const char* key, const CdiFile& file) {
  // The comma is written even for an empty path, so ",CDI_BUM.DAT" reads back as no path with its
  // disc name.
  Q9_WriteRegistryString(kCdiSection, key, (file.path + "," + file.discName).c_str(), 1);
}

}  // namespace

void LoadSettings(VcdSettings& s, const std::string& pluginFolder, const std::string& albumName) {
  // Resetting first puts the default disc names in place for ReadCdi. It also clears s.albumName,
  // so albumName must not refer to that string.
  s = VcdSettings();
  ReadCdi("Bumper", s.bumper);
  ReadCdi("Application", s.application);
  ReadCdi("Real time file", s.realTime);
  ReadCdi("Font file", s.font);
  // The plug-in's own files step in only when all four paths are empty; a single stored path
  // leaves the others as read.
  if (s.bumper.path.empty() && s.application.path.empty() && s.realTime.path.empty() && s.font.path.empty()) {
    s.application = {pluginFolder + "/cdi/CDI_VCD.APP", "CDI_VCD.APP"};
    s.bumper = {pluginFolder + "/cdi/CDI_BUM.DAT", "CDI_BUM.DAT"};
    s.realTime = {pluginFolder + "/cdi/CDI_ALL.RTF", "CDI_ALL.RTF"};
    s.font = {pluginFolder + "/cdi/CDI_FONT.FNT", "CDI_FONT.FNT"};
  }
  s.windowsPlayer = Q9_GetRegistryDWord(kVideoSection, "Win_Player", 1, 1) != 0;
  // The player's files are not part of the program: without the plug-in's own copy the disc goes
  // without the player unless the user chose otherwise.
  const bool ownPlayer = ::access((pluginFolder + "/cdi/CDI_VCD.APP").c_str(), R_OK) == 0;
  s.cdiPlayer = Q9_GetRegistryDWord(kVideoSection, "CDI_Player", ownPlayer ? 1 : 0, 1) != 0;
  Q9_GetRegistryString(kVideoSection, "cdname", &s.albumName, albumName.c_str(), 1);
  s.defaultHighResolution = Q9_GetRegistryDWord(kVideoSection, "DefHiRes", 1, 1) != 0;
  s.defaultPal = Q9_GetRegistryDWord(kVideoSection, "DefPal", 1, 1) != 0;
  s.defaultDoubleSpeed = Q9_GetRegistryDWord(kVideoSection, "Def2X", 0, 1) != 0;
}

void SaveSettings(const VcdSettings& s) {
  // Paths filled in by LoadSettings are stored like chosen ones, so later loads no longer take the
  // fallback.
  WriteCdi("Bumper", s.bumper);
  WriteCdi("Application", s.application);
  WriteCdi("Real time file", s.realTime);
  WriteCdi("Font file", s.font);
  Q9_WriteRegistryDWord(kVideoSection, "Win_Player", s.windowsPlayer, 1);
  Q9_WriteRegistryDWord(kVideoSection, "CDI_Player", s.cdiPlayer, 1);
  Q9_WriteRegistryString(kVideoSection, "cdname", s.albumName.c_str(), 1);
  Q9_WriteRegistryDWord(kVideoSection, "DefHiRes", s.defaultHighResolution, 1);
  Q9_WriteRegistryDWord(kVideoSection, "DefPal", s.defaultPal, 1);
  Q9_WriteRegistryDWord(kVideoSection, "Def2X", s.defaultDoubleSpeed, 1);
}

std::string ReadProfileValue(const std::string& section, const std::string& key, const char* deflt,
                             const std::string& file) {
  // The file is read up to 16 MiB, so no value is longer.
  std::vector<char> buffer(1024);
  for (;;) {
    const DWORD n = GetPrivateProfileString(section.c_str(), key.c_str(), deflt, buffer.data(), DWORD(buffer.size()),
                                            file.c_str());
    // A cut value fills the buffer up to its terminator: 1023 characters in 1024 bytes count as
    // perhaps cut and are read again with 4096. The size limit ends the loop in any case.
    if (size_t(n) + 1 < buffer.size() || buffer.size() > (size_t(16) << 20)) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace vidora
