// An edit field that removes unwanted characters as they are typed or pasted: every character not in
// the allowed set (when one is given) and every character in the forbidden set (when one is given).
// Sets are UTF-8 texts and are compared character by character, never byte by byte.
#pragma once

#include <QLineEdit>
#include <optional>

#include "wintypes.h"

class CFilterEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit CFilterEdit(QWidget* parent = nullptr);

  // Set by the owner after construction; no value means no restriction.
  std::optional<CString> m_allowed;
  std::optional<CString> m_forbidden;

  // Filters the current text now (as a change of the text does).
  void ApplyFilter();

 private:
  bool busy_ = false;
};
