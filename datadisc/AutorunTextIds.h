// Texts of the autorun sheet, the file system sheet's Autorun page, the editor's autorun commands and the
// fields the file system sheet gained (res/autorun.<lang>.txt).
#pragma once

#include "wintypes.h"

// Gives names to the numbers under which the autorun and file system texts are looked up, and to
// three editor commands. A number here and the one its text is stored under have to change
// together.
constexpr UINT IDS_AR_SHEET = 981;
constexpr UINT IDS_AR_USER_FILE = 982;
constexpr UINT IDS_FS_COPY_TO_ISO = 706;
// From here the ids run without a gap from 6160000 to 6160031: up to 6160021 they are IDS_AR_
// names, from 6160022 on IDS_FS_ names. The three above lie outside this block.
constexpr UINT IDS_AR_PAGE_PROGRAM = 6160000;
constexpr UINT IDS_AR_PAGE_ICON = 6160001;
constexpr UINT IDS_AR_PAGE_VERBS = 6160002;
constexpr UINT IDS_AR_PAGE_PREVIEW = 6160003;
constexpr UINT IDS_AR_PROGRAM = 6160004;
constexpr UINT IDS_AR_PARAMETERS = 6160005;
constexpr UINT IDS_AR_PROGRAM_NOTE = 6160006;
constexpr UINT IDS_AR_ICON_FILE = 6160007;
constexpr UINT IDS_AR_ICONS = 6160008;
constexpr UINT IDS_AR_COMMAND = 6160009;
constexpr UINT IDS_AR_MENU_TEXT = 6160010;
constexpr UINT IDS_AR_ADD = 6160011;
constexpr UINT IDS_AR_EDIT = 6160012;
constexpr UINT IDS_AR_DELETE = 6160013;
constexpr UINT IDS_AR_VERBS = 6160014;
constexpr UINT IDS_AR_GENERATE = 6160015;
constexpr UINT IDS_AR_MODIFY = 6160016;
constexpr UINT IDS_AR_PREVIEW_NOTE = 6160017;
constexpr UINT IDS_AR_SET_PROGRAM = 6160018;
constexpr UINT IDS_AR_SET_ICON = 6160019;
constexpr UINT IDS_AR_SET_VERB = 6160020;
constexpr UINT IDS_AR_POPUP = 6160021;
constexpr UINT IDS_FS_GENERATE_UDF = 6160022;
constexpr UINT IDS_FS_FORCE_IMAGE = 6160023;
constexpr UINT IDS_FS_COPYRIGHT = 6160024;
constexpr UINT IDS_FS_ABSTRACT = 6160025;
constexpr UINT IDS_FS_BIBLIOGRAPHY = 6160026;
constexpr UINT IDS_FS_FILE_BUTTON1 = 6160027;
constexpr UINT IDS_FS_FILE_BUTTON2 = 6160028;
constexpr UINT IDS_FS_FILE_BUTTON3 = 6160029;
constexpr UINT IDS_FS_COPY_TO_JOLIET = 6160030;
constexpr UINT IDS_FS_SELECT_FILE = 6160031;

// The editor's autorun commands (the file list's "Autorun" popup).
constexpr UINT IDC_FS_SET_AUTORUN = 32961;
// Commands and texts are both plain UINT, so the compiler does not notice an IDC_ value passed
// where an IDS_ value is wanted.
constexpr UINT IDC_FS_SET_ICON = 32962;
constexpr UINT IDC_FS_SET_VERB = 32963;
