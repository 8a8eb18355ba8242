/*
 * Turns engine error codes and RECJOB_ERROR records into the texts and choices shown to the user.
 * EngineCodeMessage is the shared base: the text of a recording error and the box of a failed
 * engine call both take their resource string from it. Explanations come from an ini file instead,
 * keyed by the code as eight hex digits. The functions keep no state between calls.
 */
#include "RecError.h"

#include <cstdio>
#include <cstring>

#include "AppMessages.h"
#include "AppSettings.h"
#include "DiscOperations.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "WriteJob.h"
#include "inifile.h"

namespace {

std::string Hex8(DWORD value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", unsigned(value));
  return text;
}

std::string ErrorBlockTime(DWORD blocks) {
  CString out;
  FormatBlockTime(out, blocks, TRUE);
  return out;
}

// The record's texts are fixed-size arrays; strnlen stops at the array's end when no terminator is
// found.
std::string Field(const char* text, size_t size) { return std::string(text, ::strnlen(text, size)); }

}  // namespace

UINT EngineCodeMessage(DWORD code) {
  if ((code >> 16) == 1 && (code & 0xFFFF) == 1) return 1111;
  if ((code >> 16) == 1 && (code & 0xFFFF) == 2) return 1112;
  if (code == 0x200) return 20031;
  // The text ids run on without a gap although 0x203 has none, so codes above it move down by one:
  // 0x202 gives 20033, 0x204 gives 20034 and 0x20F gives 20045.
  if (code >= 0x201 && code <= 0x20F && code != 0x203) return 20032 + (code - 0x201) - (code > 0x203 ? 1 : 0);
  return 0;
}

std::string RecErrorMessage(const RECJOB_ERROR& e) {
  const UINT id = EngineCodeMessage(e.code);
  std::string text = id ? LoadResString(id) : std::string();
  const std::string message = Field(e.message, sizeof e.message), detail = Field(e.detail, sizeof e.detail);
  if (!message.empty()) text += "\r\n" + message;
  if (!detail.empty()) text += "\r\n(" + detail + ")";
  return text;
}

std::vector<std::pair<UINT, DWORD>> RecoveryChoices(DWORD allowed) {
  static constexpr std::pair<UINT, DWORD> kAll[] = {{969, 0x5},     {970, 0x10005}, {972, 0x10001}, {976, 0x10003},
                                                    {971, 0x1},     {973, 0x3},     {974, 0x6},     {975, 0x7}};
  std::vector<std::pair<UINT, DWORD>> choices;
  // A choice needs all of its bits: allowed = 0x7 yields 969, 971, 973, 974 and 975, but none of
  // the choices containing 0x10000.
  for (const auto& c : kAll)
    if ((allowed & c.second) == c.second) choices.push_back(c);
  return choices;
}

std::vector<std::pair<UINT, DWORD>> BeyondCapacityChoices(DWORD allowed) {
  // Choices 969, 973 and 970 are offered whatever the record allows; only 971 and 976 depend on
  // it.
  std::vector<std::pair<UINT, DWORD>> choices = {{969, 0x5}};
  if (allowed & 0x1) choices.emplace_back(971, 0x1);
  choices.emplace_back(973, 0x3);
  choices.emplace_back(970, 0x10005);
  if ((allowed & 0x10003) == 0x10003) choices.emplace_back(976, 0x10003);
  return choices;
}

std::string ErrorCodesText(const RECJOB_ERROR& e) { return Hex8(e.code) + ":" + Hex8(e.code2); }

std::string ErrorPositionText(const RECJOB_ERROR& e) {
  return FormatWriteText(LoadResString(IDS_RE_POSITION),
                         {std::to_string(e.track), std::to_string(e.block), std::to_string(e.bod), ErrorBlockTime(e.bod)});
}

std::string ReadErrorExplanation(const std::string& iniFile, DWORD code, const std::string& languageId) {
  const std::string key = Hex8(code);
  // Keeps the last two digits, so "0407" falls back to the section "0007".
  const std::string withoutCountry = "00" + languageId.substr(languageId.size() >= 2 ? languageId.size() - 2 : 0);
  for (const std::string& section : {languageId, withoutCountry, std::string("Default")}) {
    char value[256] = {};
    if (!GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, iniFile.c_str()) || !value[0])
      continue;
    std::string text = value;
    // Continuations are key.1, key.2 and so on; the first missing or empty one ends the text, so
    // numbering must have no gaps.
    for (int n = 1;; ++n) {
      char more[256] = {};
      const std::string next = key + "." + std::to_string(n);
      if (!GetPrivateProfileString(section.c_str(), next.c_str(), "", more, sizeof more, iniFile.c_str()) || !more[0])
        break;
      text += more;
    }
    // Replacing after the pieces are joined also catches a "$$" split between two entries.
    for (size_t at = text.find("$$"); at != std::string::npos; at = text.find("$$", at + 2)) text.replace(at, 2, "\r\n");
    return text;
  }
  return {};
}

std::string ProgramLanguageId() {
  const std::string language = GetResourceLanguage();
  if (language == "de") return "0407";
  if (language == "fr") return "040c";
  if (language == "it") return "0410";
  if (language == "es") return "040a";
  return "0409";
}

int ReportEngineError(DWORD code, int step, UINT type, const char* extra) {
  // The low four bits of type select the buttons, 0 being MB_OK, and 1 is IDOK. With other button
  // sets the box still appears, because the caller needs the user's answer.
  if (code == 0x203 && (type & 0xF) == 0) return 1;
  static const char* const kSteps[] = {"Q9RE_GetAvailRecorder", "Q9RE_Finalize", "Q9RE_WriteTrack",
                                       "Q9RE_OpenTrack", "Q9RE_CloseSession", "Q9RE_BlankRW"};
  const std::string name = step >= 90 && step <= 95 ? kSteps[step - 90] : LoadResString(235);
  std::string text = FormatWriteText(LoadResString(IDS_DO_ENGINE_ERROR), {name, Hex8(code)});
  if (const UINT id = EngineCodeMessage(code)) text += "\n" + LoadResString(id);
  if (extra && *extra) text += std::string("\n") + extra;
  return GetMessageService().Show({text, GetAppName(), type});
}
