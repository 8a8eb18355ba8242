// The program's one settings object. Every program-wide setting is a plain member; Load reads them from
// the settings store (the registry, or an INI file when a name is given) section by section, Save writes
// the saved ones back. Every subsystem reads the members of GetAppSettings() directly.
//
// Loading is additive: a key missing from the store leaves its member as it is. Settings taken from an
// INI file (a project's configuration file or a wizard's file) never name programs, libraries or folders
// ("MMC Module", "External Editor", "Error Info", the "Directories" section), and what they change is not
// written to the registry by a later registry save unless the member has been changed again since.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "wintypes.h"

// Default volume descriptor texts of new data discs ("ISO PVD" / "Joliet VD" sections).
struct VolumeDescriptorTexts {
  CString abstract;       // "Abstract"
  CString applicationId;  // "ApplicationID"
  CString bibliography;   // "Bibliography"
  CString copyright;      // "Copyright"
  CString publisher;      // "Publisher"
  CString systemId;       // "SystemID"
  CString volumeId;       // "VolumeID"
  CString volumeSetId;    // "VolumeSetID"
};

inline constexpr DWORD kNoRecorderId = 0xFFFFFFFFu;   // "Recorder ID %d" of no recorder
inline constexpr DWORD kFileFlagsMask = 0x38000000u;  // bits of "File Flags" that are kept
inline constexpr int kDefaultCdSize = 360000;          // "CD Size" default, blocks
inline constexpr const char* kProjectOptionsSection = "Tessaro Options";

class CAppSettings {
 public:
  // Construction steps: defaults, derived paths, registry base, the program's registrations, the wizard
  // file, the time-zone offset, then a load from the registry and one save to it.
  CAppSettings();
  // Saves everything to the registry.
  ~CAppSettings();
  CAppSettings(const CAppSettings&) = delete;
  CAppSettings& operator=(const CAppSettings&) = delete;

  // Every default of the key tables; empties the recorder id list and sets the count to 0. Leaves the
  // derived paths, the wizard file, the error information file, the companion tool paths, the internet
  // links folder, "Last Folder", "Last CDROM" and "CD Size" alone.
  void SetDefaults();
  // Reads every section (iniFile null: the registry). projectForm reads "Copies" and "UPCEAN" in place
  // of the recorder's full form. Returns 1.
  BOOL Load(const char* iniFile, BOOL projectForm);
  BOOL LoadFromRegistry() { return Load(nullptr, FALSE); }
  // Writes every section with the saved keys (iniFile null: the registry).
  void Save(const char* iniFile);
  BOOL SaveToRegistry() {
    Save(nullptr);
    return 1;
  }
  // "Temporary Files", "Image Files", "Image Base" into the section.
  void SaveDirectories(const char* iniFile, const char* section);
  // Project form of the recorder keys ("Copies", "UPCEAN", "Finalize Mode", "DAO") into the section of a
  // project file. Returns 1.
  BOOL SaveRecorderSection(const char* projectFile, const char* section);
  // Reads "Copies", "UPCEAN", "File Flags", "Test Write", "Test Only", "Finalize Mode", "DAO", "Speed"
  // from the section of a project file, and "CD Size" from the registry. Returns 1.
  BOOL LoadRecorderSection(const char* projectFile, const char* section);

  // --- Paths (derived at construction) ---
  CString m_programPath;    // the running program
  CString m_programFolder;  // its folder, ending with the separator
  CString m_tempFolder;     // "Directories" "Temporary Files"
  CString m_imageFolder;    // "Directories" "Image Files"
  CString m_imageBase;      // "Directories" "Image Base"
  CString m_externalEditor;  // "Settings" "External Editor" (a program, started with the file as argument)
  CString m_verifyDrive;     // "ISO9660" "Verify Drive" (a device node or mount point)
  CString m_verifyLog;       // "ISO9660" "Verify Log"
  CString m_cdLogFile;       // program path with the extension "LOG"
  CString m_errorReportFile;  // the program's name with the extension "ERR", in the user's state folder
  CString m_errorInfoFile;    // "General" "Error Info"
  CString m_projectFileName;  // "Formatter" "Project File"
  CString m_mmcModule;        // "Recorder" "MMC Module"
  CString m_wizardFile;       // "General" "Wizard", read once at construction
  CString m_upcEan;           // "Recorder" "UPCEAN" (project form only)
  CString m_controlCenterPath;  // empty: the tool is not offered
  CString m_mountToolPath;      // empty: the tool is not offered
  CString m_initialPlugin;      // "General" "Initial Plugin"
  CString m_recorderDrives;     // run-time: drives of the chosen recorders, kept by the recorder selection
  CString m_lastFolder;         // "Appearance" "Last Folder"
  VolumeDescriptorTexts m_isoPvd;    // "ISO PVD"
  VolumeDescriptorTexts m_jolietVd;  // "Joliet VD"

  // --- "ISO9660" ---
  BOOL m_confirmDirDelete;
  BOOL m_confirmFileDelete;
  BOOL m_checkFilenames;
  BOOL m_checkLevels;
  BOOL m_viewJoliet;
  BOOL m_generateJoliet;
  BOOL m_generateUdf;
  int m_multisessionFileHandling;
  BOOL m_appendDot;
  BOOL m_appendVersion;
  BOOL m_isoToolbar;
  int m_isoToolbarView;
  int m_isoToolGroupStatus;
  int m_isoNames;
  BOOL m_formatOnRefresh;
  BOOL m_importAlways;
  int m_fastSize;
  BOOL m_fastMode;
  BOOL m_forceImage;
  int m_fastWindow;
  int m_fastMaxFile;
  BOOL m_layerlap;
  int m_splitFileLimit;
  BOOL m_splitFiles;

  // --- "Recorder" ---
  BOOL m_scanAllLuns;
  BOOL m_emulateFinalize;
  int m_discTimeout;
  BOOL m_writeErrorLog;
  int m_buffers;       // default by physical memory: 32, 64 (>= 32 MiB), 96 (>= 64 MiB)
  int m_bufferBlocks;  // 1..26
  BOOL m_allowOversize;
  BOOL m_buPrevention;
  BOOL m_owsc;
  BOOL m_featureWarning;
  int m_recorderCount;
  std::vector<DWORD> m_recorderIds;  // "Recorder ID %d"; one kNoRecorderId element when none is chosen
  int m_maxRecorders;                // 8
  int m_cdSize;                      // blocks; always read from the registry
  DWORD m_fileFlags;                 // masked with kFileFlagsMask
  BOOL m_testWrite;
  BOOL m_testOnly;
  int m_finalizeMode;  // 0, 1 or 2
  BOOL m_dao;
  int m_speed;   // -1 = not chosen
  int m_copies;  // project form only

  // --- "Formatter" ---
  BOOL m_generateProject;
  BOOL m_keepRawFiles;
  BOOL m_fullImage;

  // --- "General" ---
  int m_retries;
  BOOL m_multiInstance;
  BOOL m_multiProcessor;
  BOOL m_saveArtworkInQ9d;

  // --- "HFS Hybrid" ---
  BOOL m_allowEmptyDataFork;

  // --- "Appearance" ---
  float m_sourceSplitter;  // ratios 0.01..0.99, stored as whole percent
  float m_isoSplitter;
  float m_mainSplitter;
  int m_sourceView;
  int m_widthTrack;
  int m_widthSession;
  int m_widthDisc;
  int m_widthJob;
  int m_widthMode;
  int m_widthIsrc;
  int m_widthPause;
  int m_widthTime;
  int m_widthFlags;  // "Width Flags"
  int m_projectSelectionView;
  BOOL m_maximized;
  BOOL m_destMaximized;
  BOOL m_blankScreen;
  BOOL m_toolbar;
  int m_toolbarView;
  int m_toolGroupStatus;
  int m_destBarStatus;
  int m_destButtons;
  BOOL m_destHeader;
  BOOL m_dockEditorToolbar;
  BOOL m_statusBar;
  RECT m_propertiesRect;
  BOOL m_stackedTabs;
  BOOL m_showAllScsiDevices;
  BOOL m_browseExtended;
  RECT m_mainFrameRect;  // empty: placement left to the system
  BOOL m_noSystemIcons;
  BOOL m_oldStyle;
  int m_experience;  // below 10: the simplified user interface

  // --- Fixed-section group ---
  int m_cddaSpeed;     // "CDDAReader" "Speed"
  int m_cddaCaching;   // "CDDAReader" "Caching"
  BOOL m_cddaJitter;   // "CDDAReader" "Jitter"
  BOOL m_cddaDownload;  // "CDDAReader" "Download"
  BOOL m_mFormatPcm;    // "Audio" "M-Format PCM"
  DWORD m_immediateFormatLimit;  // "ISO Formatter" "Immediate Format Limit"
  int m_historySize;    // "History" "Size"
  int m_historyNext;    // "History" "Next"
  BOOL m_showDiscTools;  // "Tools" "Show Disc Tools"

  int m_timeZoneOffset;     // minutes to add to UTC for local time
  CString m_internetLinks;  // "Directories" "Internet Links", ending with the separator
  CString m_lastCdrom;      // "Appearance" "Last CDROM"

  // One stored value as the object writes it: section, key, text.
  struct Write {
    CString section;
    CString key;
    CString text;
  };
  // What Save would write, in order (for the registry or for a file).
  std::vector<Write> CollectWrites() const;

 private:
  void Construct();
  void LoadSections(const char* iniFile, BOOL projectForm);
  void LoadRecorder(const char* iniFile, BOOL projectForm);
  void LoadGeneral(const char* iniFile);
  void ReadCompanionTools();
  void ReadSplitter(const char* key, float& ratio, const char* iniFile);

  // Registry values that a file load replaced: key "section\nkey" -> (registry text or none, file text).
  struct Override {
    std::optional<CString> registryText;
    CString fileText;
  };
  std::map<CString, Override> overrides_;
};

// The one settings object (constructed on first use when the start-up sequence has not made it yet).
CAppSettings& GetAppSettings();
// Adds the settings object's step to the start-up sequence (constructed at its rank, destroyed - and so
// saved - at shut-down). Calling it again adds nothing.
void RegisterAppSettingsStep();
// Saves and ends the settings object (the step's shut-down); the next use makes it anew from the store.
void CloseAppSettings();

// Helpers of the construction, shared with the tests.
// Minutes to add to UTC to get the local time at the given moment.
int LocalTimeZoneOffset(long long unixTime);
// "Buffers" default for an amount of physical memory in bytes.
int DefaultBufferCount(unsigned long long physicalMemory);
