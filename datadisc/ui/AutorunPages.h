// The four pages of the autorun sheet over one autorun model: program, icon, verbs and the whole text.
// A page takes the model into its fields when it is shown and gives them back when it is left, so the
// preview page, whose text is parsed when it is left, can edit everything at once.
#pragma once

#include <memory>

#include "AutorunSheet.h"
#include "AutorunText.h"
#include "CPropertyPage.h"
#include "TPropertySheet.h"

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class AutoPlay : public CPropertyPage {
  Q_OBJECT

 public:
  explicit AutoPlay(CAutorunModel& model, QWidget* parent = nullptr);
  QLineEdit* ProgramField() const { return program_; }
  QLineEdit* ParametersField() const { return parameters_; }
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

 private:
  CAutorunModel& model_;
  QLineEdit* program_ = nullptr;
  QLineEdit* parameters_ = nullptr;
};

class AutoPlayIcon : public CPropertyPage {
  Q_OBJECT

 public:
  explicit AutoPlayIcon(CAutorunModel& model, QWidget* parent = nullptr);
  QLineEdit* IconField() const { return file_; }
  QListWidget* IconList() const { return icons_; }
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

 private:
  // The icon rule over the field; the rows of the icons of the file.
  void ShowIcons();
  CAutorunModel& model_;
  QLineEdit* file_ = nullptr;
  QListWidget* icons_ = nullptr;
};

class AutoPlayVerbs : public CPropertyPage {
  Q_OBJECT

 public:
  AutoPlayVerbs(CAutorunModel& model, bool openLastVerb, QWidget* parent = nullptr);
  QListWidget* VerbList() const { return list_; }
  QLineEdit* CommandField() const { return command_; }
  QLineEdit* MenuTextField() const { return menuText_; }
  void Add();
  void Edit();
  void Delete();
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

 private:
  void FillList();
  CAutorunModel& model_;
  bool openLast_;
  CString editName_ = "verb";
  QListWidget* list_ = nullptr;
  QLineEdit* command_ = nullptr;
  QLineEdit* menuText_ = nullptr;
};

class AutoPlayPreview : public CPropertyPage {
  Q_OBJECT

 public:
  explicit AutoPlayPreview(CAutorunModel& model, QWidget* parent = nullptr);
  QPlainTextEdit* TextField() const { return text_; }
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

 private:
  CAutorunModel& model_;
  QPlainTextEdit* text_ = nullptr;
};

// The sheet over the model, at the request's page (for the pictures; the runner shows it modally).
std::unique_ptr<TPropertySheet> MakeAutorunSheet(CAutorunModel& model, const AutorunSheetRequest& request,
                                                 QWidget* parent = nullptr);
// Installs the runner that EditAutorun uses. Calling it again does nothing more.
void RegisterAutorunSheet();
