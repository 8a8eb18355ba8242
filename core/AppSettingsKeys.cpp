/*
 * Ties stored settings to the members of CAppSettings through one table and turns their values
 * into text and back. A row holds the group, section, key, type, flags, default text and a small
 * function that finds the member in a given settings object. SettingText and SetSettingFromText
 * call that function, get an untyped address and cast it by the row's type, so a row whose type
 * does not fit its member corrupts data without a compiler message. Defaults are written in the
 * same text form as stored values, so one parser can serve both. FindAppSettingKey looks a row up
 * by section and key.
 */
#include "AppSettingsKeys.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

// A lambda without captures converts to a plain function pointer, so the table can hold it and
// apply it to whichever settings object is passed in. Nested members work too, as in
// m_isoPvd.abstract. The void* drops the member's type: kBool, kInt and kIntAsBool need an
// int-sized member, kHex a DWORD, kPercent a float, kRect a RECT and kText a CString.
#define FIELD(member) [](CAppSettings& s) -> void* { return &s.member; }

namespace {

using G = SettingGroup;
using T = SettingType;
// Short names keep a table row on one line; flags are joined with |. A row with 0 carries no flag
// at all, so "Fast Window", for example, is not marked as saved.
constexpr unsigned S = kSaved;
// Set on rows that name programs, libraries, devices, files or folders, which an INI file must not
// change. A new row of that kind needs it as well.
constexpr unsigned NF = kNotFromFile;
// Marks the members that SetDefaults leaves alone. Some of these rows still hold a default text,
// such as "360000" for "CD Size", which has to agree with kDefaultCdSize.
constexpr unsigned KEEP = kKeepOnDefaults;

// Built on first use, so that the table is there whenever the settings object is made.
const std::vector<AppSettingKey>& Keys() {
  // A null default means that there is no fixed text, as for "Buffers", whose default depends on
  // physical memory; "" is a real default, the empty text. Hex defaults have no prefix: "1388" is
  // 0x1388, or 5000. The group, not the section name, divides the table: "Retries" is in section
  // "General" but belongs to kFixed, while "Multi Instance" in the same section belongs to
  // kGeneral.
  static const std::vector<AppSettingKey> keys = {
    // Fixed-section group: always these sections.
    {G::kFixed, "CDDAReader", "Speed", T::kInt, S, "-1", FIELD(m_cddaSpeed)},
    {G::kFixed, "CDDAReader", "Caching", T::kInt, S, "0", FIELD(m_cddaCaching)},
    {G::kFixed, "CDDAReader", "Jitter", T::kBool, S, "0", FIELD(m_cddaJitter)},
    {G::kFixed, "CDDAReader", "Download", T::kBool, S, "1", FIELD(m_cddaDownload)},
    {G::kFixed, "Audio", "M-Format PCM", T::kBool, S, "0", FIELD(m_mFormatPcm)},
    {G::kFixed, "Settings", "External Editor", T::kText, NF, "xdg-open", FIELD(m_externalEditor)},
    {G::kFixed, "ISO Formatter", "Immediate Format Limit", T::kHex, 0, "1388", FIELD(m_immediateFormatLimit)},
    {G::kFixed, "History", "Size", T::kInt, S, "20", FIELD(m_historySize)},
    {G::kFixed, "History", "Next", T::kInt, S, "0", FIELD(m_historyNext)},
    {G::kFixed, "Tools", "Show Disc Tools", T::kBool, 0, "0", FIELD(m_showDiscTools)},
    {G::kFixed, "General", "Retries", T::kInt, S, "10", FIELD(m_retries)},
    {G::kFixed, "General", "Save Artwork in Q9D", T::kBool, S, "1", FIELD(m_saveArtworkInQ9d)},

    {G::kDirectories, "Directories", "Temporary Files", T::kText, S | NF, "", FIELD(m_tempFolder)},
    {G::kDirectories, "Directories", "Image Files", T::kText, S | NF, "", FIELD(m_imageFolder)},
    {G::kDirectories, "Directories", "Image Base", T::kText, S | NF, "", FIELD(m_imageBase)},
    {G::kDirectories, "Directories", "Internet Links", T::kText, NF | KEEP, nullptr, FIELD(m_internetLinks)},

    {G::kIso9660, "ISO9660", "Verify Drive", T::kText, S | NF, "/dev/sr0", FIELD(m_verifyDrive)},
    {G::kIso9660, "ISO9660", "Verify Log", T::kText, S | NF, "verify.log", FIELD(m_verifyLog)},
    {G::kIso9660, "ISO9660", "Confirm Dir Delete", T::kBool, S, "1", FIELD(m_confirmDirDelete)},
    {G::kIso9660, "ISO9660", "Confirm File Delete", T::kBool, S, "1", FIELD(m_confirmFileDelete)},
    {G::kIso9660, "ISO9660", "Check Filenames", T::kBool, S, "1", FIELD(m_checkFilenames)},
    {G::kIso9660, "ISO9660", "Check Levels", T::kBool, S, "1", FIELD(m_checkLevels)},
    {G::kIso9660, "ISO9660", "View Joliet", T::kBool, S, "1", FIELD(m_viewJoliet)},
    {G::kIso9660, "ISO9660", "Generate Joliet", T::kBool, S, "1", FIELD(m_generateJoliet)},
    {G::kIso9660, "ISO9660", "Generate UDF", T::kBool, S, "0", FIELD(m_generateUdf)},
    {G::kIso9660, "ISO9660", "Multisession File Handling", T::kInt, S, "1", FIELD(m_multisessionFileHandling)},
    {G::kIso9660, "ISO9660", "Append Dot", T::kBool, S, "1", FIELD(m_appendDot)},
    {G::kIso9660, "ISO9660", "Append Version", T::kBool, S, "1", FIELD(m_appendVersion)},
    {G::kIso9660, "ISO9660", "Toolbar", T::kBool, S, "1", FIELD(m_isoToolbar)},
    {G::kIso9660, "ISO9660", "Toolbar View", T::kInt, S, "0", FIELD(m_isoToolbarView)},
    {G::kIso9660, "ISO9660", "Tool Group Status", T::kInt, S, "2", FIELD(m_isoToolGroupStatus)},
    {G::kIso9660, "ISO9660", "Names", T::kInt, S, "1", FIELD(m_isoNames)},
    {G::kIso9660, "ISO9660", "Format on Refresh", T::kBool, S, "1", FIELD(m_formatOnRefresh)},
    {G::kIso9660, "ISO9660", "Import Always", T::kBool, 0, "0", FIELD(m_importAlways)},
    {G::kIso9660, "ISO9660", "Fast Size", T::kInt, S, "8", FIELD(m_fastSize)},
    {G::kIso9660, "ISO9660", "Fast Mode", T::kBool, S, "0", FIELD(m_fastMode)},
    {G::kIso9660, "ISO9660", "Force Image", T::kBool, S, "1", FIELD(m_forceImage)},
    {G::kIso9660, "ISO9660", "Fast Window", T::kInt, 0, "-1", FIELD(m_fastWindow)},
    {G::kIso9660, "ISO9660", "Fast Max File", T::kInt, 0, "-1", FIELD(m_fastMaxFile)},
    {G::kIso9660, "ISO9660", "Layerlap", T::kBool, S, "0", FIELD(m_layerlap)},
    {G::kIso9660, "ISO9660", "Split File Limit", T::kInt, S, "750", FIELD(m_splitFileLimit)},
    {G::kIso9660, "ISO9660", "Split Files", T::kBool, S, "0", FIELD(m_splitFiles)},

    // "Recorder" in the order it is read; the recorder id list follows "Recorder Count".
    {G::kRecorder, "Recorder", "MMC Module", T::kText, kFullForm | NF, "HVL_MMC.DLL", FIELD(m_mmcModule)},
    {G::kRecorder, "Recorder", "Scan All LUNs", T::kBool, kFullForm | S, "0", FIELD(m_scanAllLuns)},
    {G::kRecorder, "Recorder", "Emulate Finalize", T::kBool, kFullForm, "0", FIELD(m_emulateFinalize)},
    {G::kRecorder, "Recorder", "Disc Timeout", T::kInt, kFullForm | S, "30", FIELD(m_discTimeout)},
    {G::kRecorder, "Recorder", "Write Error Log", T::kBool, kFullForm | S, "1", FIELD(m_writeErrorLog)},
    {G::kRecorder, "Recorder", "Buffers", T::kInt, kFullForm, nullptr, FIELD(m_buffers)},
    {G::kRecorder, "Recorder", "Buffer Blocks", T::kInt, kFullForm, "26", FIELD(m_bufferBlocks)},
    {G::kRecorder, "Recorder", "Allow Oversize", T::kBool, kFullForm, "1", FIELD(m_allowOversize)},
    {G::kRecorder, "Recorder", "BU Prevention", T::kBool, kFullForm | S, "1", FIELD(m_buPrevention)},
    {G::kRecorder, "Recorder", "OWSC", T::kBool, kFullForm | S, "1", FIELD(m_owsc)},
    {G::kRecorder, "Recorder", "Feature Warning", T::kBool, kFullForm | S, "1", FIELD(m_featureWarning)},
    {G::kRecorder, "Recorder", "Recorder Count", T::kInt, kFullForm | S, "0", FIELD(m_recorderCount)},
    {G::kRecorder, "Recorder", "Copies", T::kInt, kProjectForm, "1", FIELD(m_copies)},
    {G::kRecorder, "Recorder", "UPCEAN", T::kText, kProjectForm, "", FIELD(m_upcEan)},
    {G::kRecorder, "Recorder", "CD Size", T::kInt, kRegistryOnly | KEEP, "360000", FIELD(m_cdSize)},
    {G::kRecorder, "Recorder", "File Flags", T::kHex, 0, "28000000", FIELD(m_fileFlags)},
    {G::kRecorder, "Recorder", "Test Write", T::kBool, S, "0", FIELD(m_testWrite)},
    {G::kRecorder, "Recorder", "Test Only", T::kBool, S, "0", FIELD(m_testOnly)},
    {G::kRecorder, "Recorder", "Finalize Mode", T::kInt, S, "1", FIELD(m_finalizeMode)},
    {G::kRecorder, "Recorder", "DAO", T::kBool, S, "0", FIELD(m_dao)},
    {G::kRecorder, "Recorder", "Speed", T::kInt, S, "-1", FIELD(m_speed)},

    {G::kFormatter, "Formatter", "Project File", T::kText, S | NF, "UNTITLED.CPJ", FIELD(m_projectFileName)},
    {G::kFormatter, "Formatter", "Generate Project", T::kBool, S, "1", FIELD(m_generateProject)},
    {G::kFormatter, "Formatter", "Keep Raw Files", T::kBool, S, "0", FIELD(m_keepRawFiles)},
    {G::kFormatter, "Formatter", "Full Image", T::kBool, S, "0", FIELD(m_fullImage)},

    {G::kGeneral, "General", "Multi Instance", T::kBool, 0, "0", FIELD(m_multiInstance)},
    // On: this system's drivers are safe on every processor, so only a user who turns it off binds the program.
    {G::kGeneral, "General", "Multi Processor", T::kBool, 0, "1", FIELD(m_multiProcessor)},
    {G::kGeneral, "General", "Error Info", T::kText, NF | KEEP, nullptr, FIELD(m_errorInfoFile)},
    {G::kGeneral, "General", "Initial Plugin", T::kText, 0, "ISO9960", FIELD(m_initialPlugin)},

    {G::kHfs, "HFS Hybrid", "Allow Empty Data Fork", T::kBool, S, "0", FIELD(m_allowEmptyDataFork)},

    {G::kIsoPvd, "ISO PVD", "Abstract", T::kText, S, "", FIELD(m_isoPvd.abstract)},
    {G::kIsoPvd, "ISO PVD", "ApplicationID", T::kText, S, "", FIELD(m_isoPvd.applicationId)},
    {G::kIsoPvd, "ISO PVD", "Bibliography", T::kText, S, "", FIELD(m_isoPvd.bibliography)},
    {G::kIsoPvd, "ISO PVD", "Copyright", T::kText, S, "", FIELD(m_isoPvd.copyright)},
    {G::kIsoPvd, "ISO PVD", "Publisher", T::kText, S, "", FIELD(m_isoPvd.publisher)},
    {G::kIsoPvd, "ISO PVD", "SystemID", T::kText, S, "", FIELD(m_isoPvd.systemId)},
    {G::kIsoPvd, "ISO PVD", "VolumeID", T::kText, S, "", FIELD(m_isoPvd.volumeId)},
    {G::kIsoPvd, "ISO PVD", "VolumeSetID", T::kText, S, "", FIELD(m_isoPvd.volumeSetId)},
    {G::kJolietVd, "Joliet VD", "Abstract", T::kText, S, "", FIELD(m_jolietVd.abstract)},
    {G::kJolietVd, "Joliet VD", "ApplicationID", T::kText, S, "", FIELD(m_jolietVd.applicationId)},
    {G::kJolietVd, "Joliet VD", "Bibliography", T::kText, S, "", FIELD(m_jolietVd.bibliography)},
    {G::kJolietVd, "Joliet VD", "Copyright", T::kText, S, "", FIELD(m_jolietVd.copyright)},
    {G::kJolietVd, "Joliet VD", "Publisher", T::kText, S, "", FIELD(m_jolietVd.publisher)},
    {G::kJolietVd, "Joliet VD", "SystemID", T::kText, S, "", FIELD(m_jolietVd.systemId)},
    {G::kJolietVd, "Joliet VD", "VolumeID", T::kText, S, "", FIELD(m_jolietVd.volumeId)},
    {G::kJolietVd, "Joliet VD", "VolumeSetID", T::kText, S, "", FIELD(m_jolietVd.volumeSetId)},

    {G::kAppearance, "Appearance", "Source Splitter", T::kPercent, S, "33", FIELD(m_sourceSplitter)},
    {G::kAppearance, "Appearance", "ISO Splitter", T::kPercent, S, "33", FIELD(m_isoSplitter)},
    {G::kAppearance, "Appearance", "Main Splitter", T::kPercent, S, "50", FIELD(m_mainSplitter)},
    {G::kAppearance, "Appearance", "Source View", T::kInt, S, "4", FIELD(m_sourceView)},
    {G::kAppearance, "Appearance", "Width Track", T::kInt, S, "380", FIELD(m_widthTrack)},
    {G::kAppearance, "Appearance", "Width Session", T::kInt, S, "50", FIELD(m_widthSession)},
    {G::kAppearance, "Appearance", "Width Disc", T::kInt, S, "40", FIELD(m_widthDisc)},
    {G::kAppearance, "Appearance", "Width Job", T::kInt, S, "40", FIELD(m_widthJob)},
    {G::kAppearance, "Appearance", "Width Mode", T::kInt, S, "120", FIELD(m_widthMode)},
    {G::kAppearance, "Appearance", "Width ISRC", T::kInt, S, "120", FIELD(m_widthIsrc)},
    {G::kAppearance, "Appearance", "Width Pause", T::kInt, S, "80", FIELD(m_widthPause)},
    {G::kAppearance, "Appearance", "Width Time", T::kInt, S, "80", FIELD(m_widthTime)},
    {G::kAppearance, "Appearance", "Width Flags", T::kInt, S, "60", FIELD(m_widthFlags)},
    {G::kAppearance, "Appearance", "Last Folder", T::kText, S | KEEP, "", FIELD(m_lastFolder)},
    {G::kAppearance, "Appearance", "Last CDROM", T::kText, S | KEEP, "", FIELD(m_lastCdrom)},
    {G::kAppearance, "Appearance", "Project Selection View", T::kInt, S, "0", FIELD(m_projectSelectionView)},
    {G::kAppearance, "Appearance", "Maximized", T::kBool, S, "0", FIELD(m_maximized)},
    {G::kAppearance, "Appearance", "Dest Maximized", T::kBool, S, "0", FIELD(m_destMaximized)},
    {G::kAppearance, "Appearance", "Blank Screen", T::kBool, S, "0", FIELD(m_blankScreen)},
    {G::kAppearance, "Appearance", "Toolbar", T::kBool, S, "1", FIELD(m_toolbar)},
    {G::kAppearance, "Appearance", "Toolbar View", T::kInt, S, "0", FIELD(m_toolbarView)},
    {G::kAppearance, "Appearance", "Tool Group Status", T::kInt, S, "2", FIELD(m_toolGroupStatus)},
    {G::kAppearance, "Appearance", "Dest Bar Status", T::kInt, S, "13", FIELD(m_destBarStatus)},
    {G::kAppearance, "Appearance", "Dest Buttons", T::kIntAsBool, S, "1", FIELD(m_destButtons)},
    {G::kAppearance, "Appearance", "Dest Header", T::kBool, S, "1", FIELD(m_destHeader)},
    {G::kAppearance, "Appearance", "Dock Editor Toolbar", T::kBool, S, "1", FIELD(m_dockEditorToolbar)},
    {G::kAppearance, "Appearance", "Status Bar", T::kBool, S, "1", FIELD(m_statusBar)},
    {G::kAppearance, "Appearance", "Properties Rect", T::kRect, S, "0,0,0,0", FIELD(m_propertiesRect)},
    {G::kAppearance, "Appearance", "Stacked Tabs", T::kBool, 0, "1", FIELD(m_stackedTabs)},
    {G::kAppearance, "Appearance", "Show All SCSI Devices", T::kBool, S, "0", FIELD(m_showAllScsiDevices)},
    {G::kAppearance, "Appearance", "Browse Extended", T::kBool, S, "1", FIELD(m_browseExtended)},
    {G::kAppearance, "Appearance", "Main Frame", T::kRect, S, "0,0,0,0", FIELD(m_mainFrameRect)},
    {G::kAppearance, "Appearance", "No System Icons", T::kBool, S, "0", FIELD(m_noSystemIcons)},
    {G::kAppearance, "Appearance", "Old Style", T::kBool, 0, "0", FIELD(m_oldStyle)},
    {G::kAppearance, "Appearance", "Experience", T::kInt, S, "10", FIELD(m_experience)},
  };
  // The vector is const and lives until the program ends, so pointers to its rows can be kept.
  return keys;
}

// Leading blanks are skipped and text after the number is ignored, so "12abc" gives 12. Empty or
// non-numeric text returns false and leaves out untouched, which SetSettingFromText relies on when
// it passes the member itself.
bool ParseInt(const CString& text, int& out) {
  return std::sscanf(text.c_str(), "%d", &out) == 1;
}

}  // namespace

// Hands out the one shared table, with its rows in the order written above.
const std::vector<AppSettingKey>& AppSettingKeys() { return Keys(); }

// Compares section and key without regard to case, as registry and INI names are matched. Both are
// needed, because "Speed" exists under "CDDAReader" and "Recorder", and "Toolbar" under "ISO9660"
// and "Appearance". Neither argument may be null.
const AppSettingKey* FindAppSettingKey(const char* section, const char* key) {
  for (const auto& row : Keys()) {
    if (strcasecmp(row.section, section) == 0 && strcasecmp(row.key, key) == 0) return &row;
  }
  // Numbered names such as "Recorder ID 0" have no row and end here too, so callers must test for
  // null.
  return nullptr;
}

// Turns stored whole percent into a splitter ratio: 33 gives 0.33.
float PercentToRatio(int percent) {
  float ratio = float(percent) * 0.01f;
  // The limits keep a splitter off both edges whatever was stored: 0 or -5 becomes 0.01, and 150
  // becomes 0.99.
  if (ratio < 0.01f) ratio = 0.01f;
  if (ratio > 0.99f) ratio = 0.99f;
  return ratio;
}

// Reverse of PercentToRatio, but without its limits. A ratio of 0.336 gives 33, and 0.29f gives
// about 29.001 and so 29. The addend takes the sign of the ratio because the conversion to int
// cuts towards zero. The ratio must be finite and small enough for the result to fit an int.
int RatioToPercent(float ratio) {
  // Whole percent, truncated; the small addend keeps a ratio read from n percent at n (0.29f is
  // 0.2899999…), so the value does not creep down with every save.
  return int(double(ratio) * 100.0 + (ratio >= 0 ? 1e-3 : -1e-3));
}

// Gives the member's current value in the form that SetSettingFromText reads back. The settings
// object is not changed; the reference is non-const because the row's field function asks for one.
CString SettingText(const AppSettingKey& row, CAppSettings& settings) {
  void* p = row.field(settings);
  // The longest text is a rectangle: four numbers of up to 11 characters, three commas and the
  // terminator make 48 bytes.
  char text[64];
  switch (row.type) {
    case SettingType::kText:
      return *static_cast<CString*>(p);
    // Any non-zero value is written as "1", so a member holding -1 or 5 comes back as 1 after a
    // save and a load.
    case SettingType::kBool:
    case SettingType::kIntAsBool:
      return *static_cast<int*>(p) ? "1" : "0";
    case SettingType::kInt:
      std::snprintf(text, sizeof text, "%d", *static_cast<int*>(p));
      return text;
    // Lower-case digits without a prefix: 5000 is written as "1388". The cast makes the argument
    // match %lx whatever type DWORD is.
    case SettingType::kHex:
      std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(*static_cast<DWORD*>(p)));
      return text;
    case SettingType::kRect: {
      // The casts to int match %d even if the RECT fields are of a wider type.
      const RECT& r = *static_cast<RECT*>(p);
      std::snprintf(text, sizeof text, "%d,%d,%d,%d", int(r.left), int(r.top), int(r.right), int(r.bottom));
      return text;
    }
    // Stored as whole percent, so a fraction set by dragging is lost: 0.336 is written as "33".
    case SettingType::kPercent:
      std::snprintf(text, sizeof text, "%d", RatioToPercent(*static_cast<float*>(p)));
      return text;
  }
  // Reached just for a type value that has no case above; a new SettingType needs a case both here
  // and in SetSettingFromText.
  return {};
}

// Parses text by the row's type and stores it in the member. On false the member keeps its earlier
// value, so a malformed entry acts like an absent one. Ranges and masks that belong to a single
// setting, such as 1..26 for "Buffer Blocks" or kFileFlagsMask for "File Flags", are not applied
// here and are left to the caller.
bool SetSettingFromText(const AppSettingKey& row, CAppSettings& settings, const CString& text) {
  void* p = row.field(settings);
  switch (row.type) {
    case SettingType::kText:
      *static_cast<CString*>(p) = text;
      return true;
    case SettingType::kBool: {
      // The whole text must match, in any case: "on" is accepted, but "yes", "2" and " 1" are not.
      if (strcasecmp(text.c_str(), "1") == 0 || strcasecmp(text.c_str(), "ON") == 0 ||
          strcasecmp(text.c_str(), "TRUE") == 0) {
        *static_cast<int*>(p) = TRUE;
        return true;
      }
      if (strcasecmp(text.c_str(), "0") == 0 || strcasecmp(text.c_str(), "OFF") == 0 ||
          strcasecmp(text.c_str(), "FALSE") == 0) {
        *static_cast<int*>(p) = FALSE;
        return true;
      }
      // An unknown word is refused rather than taken as FALSE, which would switch off settings
      // whose default is on.
      return false;
    }
    // kIntAsBool is read as a full number, unlike kBool: "5" is stored as 5 and the words ON and
    // TRUE are refused. It becomes 0 or 1 when SettingText writes it.
    case SettingType::kInt:
    case SettingType::kIntAsBool:
      return ParseInt(text, *static_cast<int*>(p));
    case SettingType::kHex: {
      // %lx needs an unsigned long, which can be wider than DWORD, so the number is read into a
      // local and then narrowed.
      unsigned long value = 0;
      // Accepts the digits with or without a 0x prefix, so "1388" and "0x1388" both give 5000.
      if (std::sscanf(text.c_str(), "%lx", &value) != 1) return false;
      *static_cast<DWORD*>(p) = DWORD(value);
      return true;
    }
    case SettingType::kRect: {
      // sscanf fills its targets one by one, so "10,20" would set two of them before failing. The
      // locals keep such a half-read rectangle out of the member.
      int l = 0, t = 0, r = 0, b = 0;
      // All four numbers are required, but their order is not checked. The default "0,0,0,0"
      // passes and gives an empty rectangle, which for "Main Frame" leaves the placement to the
      // system.
      if (std::sscanf(text.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) != 4) return false;
      *static_cast<RECT*>(p) = RECT{l, t, r, b};
      return true;
    }
    case SettingType::kPercent: {
      int percent = 0;
      // Only unreadable text is refused. A number out of range is accepted and limited by
      // PercentToRatio, so "0" stores 0.01 and still returns true.
      if (!ParseInt(text, percent)) return false;
      *static_cast<float*>(p) = PercentToRatio(percent);
      return true;
    }
  }
  // A type value without a case stores nothing and is reported as a failure.
  return false;
}
