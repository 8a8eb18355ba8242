#include "UnattendedAnswers.h"

#include "AddSources.h"
#include "NameConflicts.h"
#include "NameRules.h"

namespace {

constexpr int kMaxAttempts = 9999;

// Drops the last code point of a UTF-8 text.
void DropLastCharacter(CString& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

CString NumberedName(const CString& name, int n, bool joliet, bool isFolder) {
  size_t dot = isFolder ? CString::npos : name.rfind('.');
  if (dot == 0) dot = CString::npos;
  CString base = dot == CString::npos ? name : name.substr(0, dot);
  const CString ext = dot == CString::npos ? CString() : name.substr(dot);
  const CString suffix = "_" + std::to_string(n);
  for (;;) {
    const CString candidate = base + suffix + ext;
    CString oem;
    const WORD bits = joliet ? CheckJolietName(candidate.c_str()) : CheckIsoName(candidate.c_str(), &oem, isFolder);
    if (!IsNameViolation(bits)) return joliet ? candidate : OemToAnsi(oem.c_str());
    if (base.empty()) return CString();
    DropLastCharacter(base);
  }
}

UnattendedAnswers::UnattendedAnswers() {
  SetConflictPromptHandler([this](CString& name, WORD status, BOOL joliet, CFsEntry*, BOOL isFolder, int*, int) {
    return Answer(name, status, joliet != FALSE, isFolder != FALSE);
  });
}

UnattendedAnswers::~UnattendedAnswers() { SetConflictPromptHandler(nullptr); }

int UnattendedAnswers::Answer(CString& name, WORD status, bool joliet, bool isFolder) {
  const bool again = !lastProposal_.empty() && name == lastProposal_ && joliet == lastJoliet_;
  if (!again) {
    original_ = name;
    numberingBase_.clear();
    attempt_ = 0;
  }
  // What the dialog proposes, and what OK gives.
  ConflictDialogFn ok = [&](ConflictDlgData& data) {
    if (data.nesting) return int(CONFLICT_IGNORE);  // switches the level check off, as Yes would
    CString proposal = data.newName;
    if (again || proposal == data.oldName || proposal.empty()) {
      // The name clashes: the proposal gets the next free number.
      if (numberingBase_.empty()) numberingBase_ = proposal.empty() ? original_ : proposal;
      proposal.clear();
      while (proposal.empty() && attempt_ < kMaxAttempts)
        proposal = NumberedName(numberingBase_, ++attempt_, joliet, isFolder);
    }
    if (proposal.empty()) return int(CONFLICT_DISCARD);
    data.newName = proposal;
    return int(CONFLICT_CHANGE);
  };
  int applyAll = 0;
  const int answer = ConflictPromptWith(ok, name, status, joliet, nullptr, isFolder, &applyAll, -1);
  if (status & FSAS_NESTING) {
    levelCheckOff_ = true;
    lastProposal_.clear();
    return answer;
  }
  if (answer == CONFLICT_CHANGE) {
    if (again && !renames_.empty())
      renames_.back().to = name;
    else
      renames_.push_back({joliet, original_, name});
    lastProposal_ = name;
    lastJoliet_ = joliet;
  } else {
    if (answer == CONFLICT_DISCARD) discarded_.push_back(original_);
    lastProposal_.clear();
  }
  return answer;
}
