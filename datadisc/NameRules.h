// Name levels and the checks and conversions of ISO 9660 and Joliet names.
//
// ISO 9660 names are code page 850 bytes ("OEM"), checked against the level's allowed-character table byte
// by byte; Joliet names are UTF-16 and the program's texts UTF-8 ("ANSI"). The level is the setting
// "Names" of section "ISO9660" (GetAppSettings().m_isoNames).
#pragma once

#include "TextConvert.h"
#include "lumvol.h"
#include "wintypes.h"

// Name levels (the setting's values).
enum : int {
  NAMES_ISOL1 = 0,
  NAMES_MSDOS = 1,
  NAMES_WINNT = 2,
  NAMES_MACISO = 3,
  NAMES_UNIX = 4,
};

// Result bits of the name checks.
enum : WORD {
  NAME_BADCHARS = 0x0001,  // invalid characters (replaced by '_' in a made name)
  NAME_TOOLONG = 0x0002,   // name (or base name before a dot) too long
  NAME_EXTLONG = 0x0004,   // extension too long (characters dropped)
  NAME_RAISED = 0x0010,    // lower-case letters made capitals (not a violation)
  NAME_BLANK = 0x0020,     // empty or white space only
  NAME_NONE = 0x8000,      // no name given
};

// Longest Joliet name, in UTF-16 units.
inline constexpr int kMaxJolietName = 64;

// True when a check result is a violation (anything but 0 and NAME_RAISED).
inline bool IsNameViolation(WORD result) { return result != 0 && result != NAME_RAISED; }

int GetNameLevel();
// The level's script text ("ISOL1", "MSDOS", "WINNT", "MACISO", "UNIX"); empty for other values.
const char* GetNameLevelText();
const char* NameLevelText(int level);
// Selects the level whose text matches (ignoring case): 1; else 0 and the level unchanged.
BOOL SetNameLevel(const char* text);

// Limits of the current level (any other value behaves as level 0).
int GetMaxNameLength(BOOL isFolder);
int GetMaxBaseLength();
int GetMaxExtLength();
BOOL KeepsCase();
// 256 flags indexed by code page 850 byte: nonzero = allowed in a name of the current level.
const BYTE* GetAllowedTable(BOOL isFolder);
// The same for an explicit level.
const BYTE* AllowedTableOf(int level, BOOL isFolder);

// Converts the UTF-8 name to code page 850 and runs MakeIsoName (out receives code page 850 bytes).
WORD CheckIsoName(const char* ansiName, CString* out, BOOL isFolder);
// Checks a code page 850 name against the current level; with out, a conforming name.
WORD MakeIsoName(const char* oemName, CString* out, BOOL isFolder);
// The ISO 9660 name (UTF-8) of a disk file: colons replaced, letters raised, a dot appended as the
// settings say. No character is replaced otherwise: violations are found later by CheckIsoName.
CString IsoNameFromSource(const char* longName, const char* shortName, BOOL isFolder);
// Copies the UTF-8 name raising letters unless the level keeps case (NAME_RAISED when any was raised);
// a file without a dot gets one when "Append Dot" is on.
WORD UpperIsoName(const char* name, CString& out, BOOL isFolder);
// Every ':' becomes '_', except a ':' at the very end, which is dropped; at most 254 bytes.
CString ReplaceColons(const char* name);
// Both names of a disk source: the Joliet name ReplaceColons makes of the long name and the ISO 9660 name
// IsoNameFromSource makes (in one pass over a name of plain ASCII); with checks, CheckJolietName of the one
// and CheckIsoName of the other.
void SourceNamesOf(const char* longName, const char* shortName, BOOL isFolder, CString& joliet, CString& iso,
                   WORD* checks = nullptr);

WORD CheckJolietName(const char* name);
// A conforming Joliet name (UTF-8) made from the name. Returns 1.
BOOL MakeJolietName(const char* name, CString& out);

// Cuts a ";n" version suffix off the name and returns n (0 when none or not a number).
WORD ParseVersion(char* name);
WORD ParseVersionW(char16_t* name);

// The text of a formatter violation (codes above 10000); empty for a null record or another code.
void ViolationText(const VIOLATION* violation, CString& out);
// The text of an IsoFmtWriteVolume result; sourceFile, when a source file was being read, is named after
// the read-error text. Returns 1 when the code has a text.
BOOL FormatterErrorText(int code, CString& out, const char* sourceFile = nullptr);
