// The recording error question's texts: the engine code's message, the recovery choices the engine
// allows, the explanation from the error information file, and the message box for an engine call that
// failed outside a write.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "recjob.h"
#include "wintypes.h"

enum : UINT {
  IDS_RE_TITLE = 6020060,
  IDS_RE_CAPACITY_TITLE = 6020061,
  IDS_RE_POSITION = 6020062,
  IDS_RE_MORE_INFO = 6020063,
  IDS_RE_LOG_FILE = 6020064,
  IDS_RE_WHAT_NOW = 6020065,
  IDS_RE_RETRY_SPEED = 6020066,
  IDS_RE_LOG_FILE_NAMED = 6020067,
  IDS_RE_REPORT_FAILED = 6020068,
  IDS_RE_TEXT_FILTER = 1023,
};

// The message of an engine code (0 when it has none of its own).
UINT EngineCodeMessage(DWORD code);
// The dialog's message: the code's message, the record's message and, in brackets, its detail.
std::string RecErrorMessage(const RECJOB_ERROR& e);
// The recovery choices the record allows, in the dialog's order: (text id, action bits).
std::vector<std::pair<UINT, DWORD>> RecoveryChoices(DWORD allowed);
// The write-failure dialog's choices for a write beyond the capacity of the medium.
std::vector<std::pair<UINT, DWORD>> BeyondCapacityChoices(DWORD allowed);
// "%08x:%08x" of the two codes and the position line of the record.
std::string ErrorCodesText(const RECJOB_ERROR& e);
std::string ErrorPositionText(const RECJOB_ERROR& e);

// The explanation of an error code in the error information file: the section of the language with its
// country, then without it, then "Default"; the continuations come from the same section; "$$" is a
// line break. Empty when none holds the code.
std::string ReadErrorExplanation(const std::string& iniFile, DWORD code, const std::string& languageId);
// The program language's identifier as four hexadecimal digits ("0409" English, "0407" German, ...).
std::string ProgramLanguageId();

// The message box for an engine call that failed (step 90-95 names the call). A user abort with an
// OK-only box shows nothing and answers 1.
int ReportEngineError(DWORD code, int step, UINT type, const char* extra);
