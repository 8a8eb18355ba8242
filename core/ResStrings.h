// String tables: every user-visible text is loaded by id from the table of the chosen language.
// Tables are compiled in from the res/strings.<lang>.txt files of each module: one line per text,
// "<id><TAB><text>", with \n, \r, \t and \\ as escapes; lines starting with '#' are comments.
// A text missing in the chosen language falls back to English; an unknown id gives an empty string.
#pragma once

#include <string>
#include <vector>

#include "wintypes.h"

// Called by the generated table sources at static initialisation. Returns true.
bool RegisterStringTable(const char* language, const char* text);

// Languages we carry texts for.
const std::vector<std::string>& ResourceLanguages();
// Chooses the language ("en", "de", "fr", "it", "es"); an empty or unknown code picks from the locale
// (LC_ALL, LC_MESSAGES, LANG), else English.
void SetResourceLanguage(const std::string& language);
std::string GetResourceLanguage();
// The language the locale asks for, among ours ("en" when none matches).
std::string LanguageFromLocale();

CString LoadResString(UINT id);
const CString& LoadResStringInto(CString& out, UINT id);
// Text of an id in one language, without fallback (empty when missing).
CString LoadResStringIn(const std::string& language, UINT id);
// Every id of a language's table, ascending.
std::vector<UINT> ResStringIds(const std::string& language);
// Ids a language's tables give two different texts (the later one is used); none in a sound table.
std::vector<UINT> ConflictingResStringIds(const std::string& language);

// Replaces %1 … %9 by the arguments, as the message formatter does ("%%" gives "%").
// A "%1!02u!" style specifier (0 flag, width up to two digits; u, d, i, x, X or s) is honoured; any other
// gives the argument as it stands.
CString FormatMessageText(const CString& pattern, const std::vector<CString>& args);
