/*
 * Fits a name field to one file system: length limit, permitted or forbidden characters, and
 * capitals where needed. Joliet names take a fixed set of rules, other names those of the current
 * name level.
 */
#include "EntryNameField.h"

#include <QValidator>

#include "CFilterEdit.h"
#include "FsEntry.h"
#include "NameRules.h"
#include "TextConvert.h"

namespace {

// Raises letters as they are typed, before the field's character filter sees them.
class UpperCaseValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    input = QString::fromStdString(UpperAnsi(input.toStdString()));
    return Acceptable;
  }
};

// The characters (UTF-8) a level's table allows, from the printable code page 850 bytes.
CString AllowedSet(int level, BOOL isFolder) {
  const BYTE* table = AllowedTableOf(level, isFolder);
  CString set;
  // The table is indexed by the code page 850 byte, while the field compares UTF-8 text, so each
  // permitted byte is converted. Control characters below 0x20 are left out.
  for (int b = 0x20; b < 0x100; ++b)
    if (table[b]) AppendUtf8(set, OemToUnicode(BYTE(b)));
  return set;
}

}  // namespace

bool SetUpEntryNameField(CFilterEdit* field, bool joliet, bool isFolder) {
  if (joliet) {
    field->setMaxLength(kMaxJolietName);
    field->m_forbidden = CString(":\\?*/;<>|\"");
    return false;
  }
  field->setMaxLength(GetMaxNameLength(isFolder));
  switch (GetNameLevel()) {
    case NAMES_ISOL1:
      field->m_allowed = CString(isFolder ? "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_"
                                          : "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.");
      break;
    case NAMES_MSDOS:
    case NAMES_WINNT:
      field->m_allowed = AllowedSet(GetNameLevel(), isFolder);
      break;
    case NAMES_MACISO:
      field->m_forbidden = CString(":\\?*/;");
      break;
    default:
      break;
  }
  const bool raise = !KeepsCase();
  // The field is the validator's parent and deletes it along with itself.
  if (raise) field->setValidator(new UpperCaseValidator(field));
  return raise;
}
