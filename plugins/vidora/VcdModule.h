// The plug-in's module state: mode, album name, settings, host table, instances, and the texts and
// message boxes it shows.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "VcdInstance.h"
#include "ZebPlugin.h"

namespace vidora {

// String table ids.
enum : UINT {
  IDS_VCD_NO_CDI_FILES = 27291,
  IDS_VCD_FILESYSTEM = 27292,
  IDS_SVCD_FILESYSTEM = 27295,
  IDS_SVCD_NAME = 27297,
  IDS_VCD_NAME = 27299,
  IDS_VCD_DESCRIPTION = 27301,
  IDS_SVCD_DESCRIPTION = 27303,
  IDS_VCD_INVALID_STREAM = 27304,
  IDS_VCD_BUILDING = 27305,
  IDS_VCD_MPEG_VIDEO = 27308,
  IDS_VCD_CONVERTING = 6190000,
  IDS_VCD_CONVERT_FAILED = 6190001,
  IDS_VCD_NO_SPACE = 6190002,
  IDS_VCD_AUTHOR_FAILED = 6190003,
  IDS_VCD_UNSAFE_NAME = 6190004,
  IDS_VCD_OUTPUT_IS_SOURCE = 6190005,
  IDS_VCD_DAMAGED = 6190006,
  IDS_VCD_ANALYSING = 6190007,
  IDS_VCD_CONVERT_LOG = 6190008,
  IDS_VCD_PICTURE_TOO_LARGE = 7170000,
  IDS_VCD_SOURCE_REPLACED = 7180010,
  IDS_VCD_THROUGH_OTHERS_LINK = 7180011,
  IDS_VCD_THROUGH_USERS_LINK = 7180012,  // the link's path, the user who owns it
  IDS_VCD_RATE_NOT_REACHED = 8090000,
  IDS_VCD_NOTE_COARSER = 8090001,
  IDS_VCD_NOTE_LOST = 8090002,
  IDS_VCD_NOTE_REMARKS = 8090003,
  IDS_VCD_NO_FOLDER = 8090004,
  IDS_VCD_NOTE_LOST_ONE = 9910000,
  IDS_VCD_NOTE_REMARK_ONE = 9910001,
  IDS_VCD_ERROR_DAMAGED_DATA = 10700000,
  IDS_VCD_ERROR_NO_MEMORY = 10700001,
  IDS_VCD_ERROR_UNSUPPORTED = 10700002,
  IDS_VCD_CONVERT_FAILED_NOTE = 10700003,
  IDS_VCD_CONVERT_LOG_KEPT = 10700004,
  IDS_VCD_ERROR_NO_PICTURE = 11500000,
  IDS_VCD_TREE_RENAMED = 6300000,
  IDS_VCD_TREE_REFUSED = 6300001,
};

struct CdiFile {
  std::string path, discName;
};

struct VcdSettings {
  CdiFile bumper{"", "CDI_BUM.DAT"}, application{"", "CDI_VCD.APP"}, realTime{"", "CDI_ALL.RTF"},
      font{"", "CDI_FONT.FNT"};
  bool windowsPlayer = true, cdiPlayer = true;
  std::string albumName;
  bool defaultHighResolution = true, defaultPal = true, defaultDoubleSpeed = false;
};

struct Module {
  bool superVcd = false;
  bool initialised = false;
  std::string albumName;
  std::string pluginFolder;  // without the trailing separator
  VcdSettings settings;
  ZEB_CALLBACKS* host = nullptr;
  InstanceList instances;
  // The plug-in's folders in the host's data-disc tree, in the order they are removed: VCD (SVCD), CDI,
  // EXT, SEGMENT (MPEG2), MPEGAV, AUDIO (SEGMENT); null when absent.
  FileTreeEntry* folders[6] = {};
  // The last album build's private folder, holding the track images not yet moved to their targets.
  std::string runFolder;
};

Module& TheModule();

// Settings under "Video" and "Video\cdi" of the program's registry.
void LoadSettings(VcdSettings& s, const std::string& pluginFolder, const std::string& albumName);
void SaveSettings(const VcdSettings& s);

// Texts and message boxes. Without a handler set, boxes go to the program's message service when the
// plug-in runs in the program, else to a Qt message box when a window system runs, else to standard error
// with the answer OK gives.
std::string Text(UINT id);
// The text with its "%s" places filled in order; a "%s" inside a value put in stays as it is.
std::string FillText(std::string text, const std::vector<std::string>& values);
using MessageHandler = std::function<int(const std::string& text, UINT flags)>;
void SetMessageHandler(MessageHandler handler);
int ShowMessage(const std::string& text, UINT flags);
// Whether nobody answers the plug-in's windows: no window system, or a handler answers its messages.
bool RunsWithoutAPerson();
// Whether the caller runs on the thread of the windows (a window system runs).
bool OnWindowThread();

// A value of a private-profile file (project, cache) whatever its length.
std::string ReadProfileValue(const std::string& section, const std::string& key, const char* deflt,
                             const std::string& file);

// The user's settings base ($XDG_CONFIG_HOME, else ~/.config) and the folder below it for the conversion
// cache and settings files ($XDG_CONFIG_HOME/varnu/tessaro); empty without a home.
std::string UserConfigBase();
std::string UserConfigFolder();

}  // namespace vidora
