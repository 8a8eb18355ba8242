// Disc ids and the texts the protocol carries: xmcd entries read into a disc record and built from one,
// inexact-match lines, site lines and the replies to a submission.
#pragma once

#include <string>

#include "CddbDiscId.h"
#include "CddbSettingsStore.h"
#include "q9cddb.h"

namespace q9cddb {

// Appends length bytes of source (or all of it for -1) to a text the library allocated (malloc).
void AppendText(char** text, const char* source, long length = -1);
// Adds one slot to both title arrays when index equals the track count (never past 99 tracks).
bool GrowTitleArrays(CddbDisc* disc, int index);
// Reads the entry's lines into the disc; sawDiscId tells whether a DISCID line was met.
void ParseXmcdEntry(CddbDisc* disc, const std::string& text, bool& sawDiscId);
void SplitDiscTitle(CddbDisc* disc);
// The entry text a submission sends ("\n" line ends, "." last).
std::string BuildSubmitEntry(CddbDisc* disc, const CddbSettings& settings);
void FreeDiscTexts(CddbDisc* disc);
// The record after this one (records follow each other by their size).
CddbDisc* NextDisc(CddbDisc* disc);

// One of the database's categories (the word a query reply or a submission puts into a request).
bool IsKnownCategory(const std::string& category);
// "category discid description" of an inexact match; false for a malformed line or an unknown category.
bool ParseCandidateLine(const std::string& line, CddbCandidate& candidate);
bool ParseSiteLine(const std::string& line, CddbSite& site);
// The text id for a refused submission (401, 402, 409, 501), else 0.
unsigned GetSubmitErrorText(const std::string& reply);

}  // namespace q9cddb
