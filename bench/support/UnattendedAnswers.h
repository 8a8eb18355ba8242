// Runs without a person: every name or depth prompt of the data-disc tree gets the answer a user pressing
// OK would give (the proposed name; for a name that clashes, the proposal made unique by a number; for deep
// folders, the level check switched off), and every such answer is noted for the report.
#pragma once

#include <vector>

#include "wintypes.h"

class UnattendedAnswers {
 public:
  struct Rename {
    bool joliet;
    CString from, to;
  };

  // Installs the prompt handler (and removes it again when destroyed).
  UnattendedAnswers();
  ~UnattendedAnswers();
  UnattendedAnswers(const UnattendedAnswers&) = delete;
  UnattendedAnswers& operator=(const UnattendedAnswers&) = delete;

  const std::vector<Rename>& Renames() const { return renames_; }
  // Names no unique form was found for (left out).
  const std::vector<CString>& Discarded() const { return discarded_; }
  bool LevelCheckTurnedOff() const { return levelCheckOff_; }

 private:
  int Answer(CString& name, WORD status, bool joliet, bool isFolder);

  std::vector<Rename> renames_;
  std::vector<CString> discarded_;
  bool levelCheckOff_ = false;
  CString lastProposal_;  // the name proposed last: asked again, it clashed and gets the next number
  CString original_;
  CString numberingBase_;
  bool lastJoliet_ = false;
  int attempt_ = 0;
};

// A name of the tree with the number n added before its extension, cut until it obeys the rules of its
// tree; empty when no such name exists.
CString NumberedName(const CString& name, int n, bool joliet, bool isFolder);
