#include "NameProposal.h"

#include <algorithm>
#include <map>
#include <tuple>

#include "FsEntry.h"
#include "NameRules.h"
#include "TextConvert.h"

namespace {

bool Passes(const CString& name, BOOL joliet, BOOL isFolder) {
  return !IsNameViolation(joliet ? CheckJolietName(name.c_str()) : CheckIsoName(name.c_str(), nullptr, isFolder));
}

CString MadeIso(const CString& name, BOOL isFolder) {
  CString oem;
  CheckIsoName(name.c_str(), &oem, isFolder);
  return OemToAnsi(oem.c_str());
}

// The first n code points of the text.
CString FirstCodePoints(const CString& text, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < text.size(); ++k) NextCodePoint(text, i);
  return text.substr(0, i);
}

size_t CodePointCount(const CString& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) NextCodePoint(text, i);
  return n;
}

// Splits at the last dot of a file name (the dot goes with the extension); folders keep their name whole.
void Split(const CString& name, BOOL isFolder, CString& base, CString& ext) {
  const size_t dot = isFolder ? CString::npos : name.rfind('.');
  base = dot == CString::npos ? name : name.substr(0, dot);
  ext = dot == CString::npos ? CString() : name.substr(dot);
}

bool Taken(const CFsDirEntry* folder, const CString& name, BOOL joliet, const CFsEntry* except) {
  return folder->HoldsNameExcept(FsTreeName(name.c_str(), joliet), except);
}

}  // namespace

CString ConformingName(const CString& name, BOOL joliet, BOOL isFolder) {
  CString made;
  if (joliet) {
    MakeJolietName(name.c_str(), made);
  } else {
    made = MadeIso(name, isFolder);
  }
  // Whatever still fails is cut from the end of its base name until it passes.
  CString base, ext;
  Split(made, isFolder, base, ext);
  for (size_t n = CodePointCount(base); !Passes(made, joliet, isFolder) && n > 0; --n) {
    const CString cut = FirstCodePoints(base, n - 1);
    made = joliet ? cut + ext : MadeIso((cut.empty() ? CString("_") : cut) + ext, isFolder);
  }
  if (!Passes(made, joliet, isFolder)) made = joliet ? CString("_") : MadeIso("_", isFolder);
  return made;
}

CString CountedName(const CString& made, size_t n, BOOL joliet, BOOL isFolder, bool* noRoom) {
  if (noRoom) *noRoom = false;
  CString base, ext;
  Split(made, isFolder, base, ext);
  // Room for the base: the Joliet length, or the level's base and whole-name limits (a folder's name is all
  // base).
  const size_t extLength = CodePointCount(ext);
  size_t room = joliet ? size_t(kMaxJolietName) : size_t(GetMaxNameLength(isFolder));
  room = room > extLength ? room - extLength : 1;
  if (!joliet) room = std::min(room, size_t(GetMaxBaseLength()));
  const CString digits = (joliet ? " " : "") + std::to_string(n);
  if (digits.size() > room) {
    if (noRoom) *noRoom = true;
    return CString();
  }
  const CString candidate = FirstCodePoints(base, room - digits.size()) + digits + ext;
  return Passes(candidate, joliet, isFolder) ? candidate : CString();
}

CString UniqueProposal(const CFsDirEntry* folder, const CString& name, BOOL joliet, BOOL isFolder,
                       const CFsEntry* except) {
  const CString made = ConformingName(name, joliet, isFolder);
  if (!folder || !Taken(folder, made, joliet, except)) return made;
  // One of the first (entries + 1) numbers is free. The search starts after the number given last for the
  // same name, so a batch of clashing names does not walk the numbers given before again.
  const size_t bound = folder->CountNamedEntries() + 1;
  thread_local std::map<std::tuple<const CFsDirEntry*, CString, bool>, size_t> lastGiven;
  size_t& hint = lastGiven[{folder, made, joliet != 0}];
  for (size_t k = 0; k < bound; ++k) {
    const size_t n = (hint + k) % bound + 1;
    bool noRoom = false;
    const CString candidate = CountedName(made, n, joliet, isFolder, &noRoom);
    if (noRoom) break;
    if (!candidate.empty() && !Taken(folder, candidate, joliet, except)) {
      hint = n;
      return candidate;
    }
  }
  return made;
}
