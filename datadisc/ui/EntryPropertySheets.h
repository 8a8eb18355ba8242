// The property sheets of the file-system editor: folder properties, file properties (one or more files)
// and the file system's own properties (general switches and the two volume descriptors).
#pragma once

#include <QDateTime>
#include <memory>
#include <vector>

#include "CFilterEdit.h"
#include "CPropertyPage.h"
#include "TPropertySheet.h"
#include "wintypes.h"

class CCDJobFSys;
class CFsDirEntry;
class CFsEntry;
class QCheckBox;
class QPushButton;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QWidget;

// "Common": the exclusion boxes (three states over several entries); for a folder the "Filters" group
// with its "Edit..." button, for files where they come from, their size and, in a spanned set, their
// disc. "Defaults" puts the entries' stored values back.
class EntryCommonPage : public CPropertyPage {
  Q_OBJECT

 public:
  EntryCommonPage(CCDJobFSys& job, std::vector<CFsEntry*> entries, QWidget* parent = nullptr);
  QCheckBox* NoIsoBox() const { return noIso_; }
  QCheckBox* NoJolietBox() const { return noJoliet_; }
  QPushButton* DefaultsButton() const { return defaults_; }
  QPushButton* FiltersButton() const { return filters_; }  // folders only
  QLineEdit* OriginField() const { return origin_; }      // files only
  QLineEdit* SizeField() const { return size_; }          // files only
  QLineEdit* DiscField() const { return disc_; }          // one file of a spanned set
  void OnOK() override;

 private:
  void Load();
  void EditFilters();
  CCDJobFSys& job_;
  std::vector<CFsEntry*> entries_;
  QCheckBox* noIso_ = nullptr;
  QCheckBox* noJoliet_ = nullptr;
  QPushButton* defaults_ = nullptr;
  QPushButton* filters_ = nullptr;
  QLineEdit* origin_ = nullptr;
  QLineEdit* size_ = nullptr;
  QLineEdit* disc_ = nullptr;
};

// The disc of a file in a set of that many discs: "2 of 4", or the parts of a split file.
CString FileDiscText(const CFsEntry* file, int discCount);

// "ISO 9660" / "Joliet": name (one entry only, typed through the name level's filter), the date and
// the time of day, each written only when changed (for several entries: when given, and then only that
// part of each entry's own date), the hidden flag (three states) and a file's ISO 9660 version.
// "Defaults" puts the entries' stored values back.
class EntryNamesPage : public CPropertyPage {
  Q_OBJECT

 public:
  EntryNamesPage(std::vector<CFsEntry*> entries, bool joliet, QWidget* parent = nullptr);
  CFilterEdit* NameField() const { return name_; }
  QCheckBox* DateBox() const { return hasDate_; }
  QDateTimeEdit* DateField() const { return date_; }
  QCheckBox* TimeBox() const { return hasTime_; }
  QDateTimeEdit* TimeField() const { return time_; }
  QCheckBox* HiddenBox() const { return hidden_; }
  QLabel* VersionText() const { return version_; }  // one file, ISO 9660 page
  QLineEdit* PathField() const { return path_; }     // one entry: its folder's path, read only
  QPushButton* DefaultsButton() const { return defaults_; }
  BOOL OnKillActive() override;
  void OnOK() override;

 private:
  void Load();
  // The edited name breaks the rules of its tree: the message is shown and the field reverts.
  bool NameRefused();
  std::vector<CFsEntry*> entries_;
  bool joliet_;
  CString originalName_;
  CFilterEdit* name_ = nullptr;
  QCheckBox* hasDate_ = nullptr;
  QDateTimeEdit* date_ = nullptr;
  QCheckBox* hasTime_ = nullptr;
  QDateTimeEdit* time_ = nullptr;
  QDateTime loaded_;  // what the fields showed when loaded
  QCheckBox* hidden_ = nullptr;
  QLabel* version_ = nullptr;
  QLineEdit* path_ = nullptr;
  QPushButton* defaults_ = nullptr;
};

// A volume descriptor page (ISO 9660 or Joliet): the eight volume texts (the ISO 9660 page raises and
// filters what is typed), the file pickers, "Save as Default" and the copy to the other descriptor.
class VolumeDescriptorPage : public CPropertyPage {
  Q_OBJECT

 public:
  static constexpr int kFields = 8;
  VolumeDescriptorPage(CCDJobFSys& job, bool joliet, QWidget* parent = nullptr);
  // Volume, system, volume set, publisher, application, copyright, abstract, bibliography.
  CFilterEdit* Field(int i) const { return fields_[i]; }
  QCheckBox* SaveDefaultBox() const { return saveDefault_; }
  QPushButton* CopyButton() const { return copy_; }
  // The other descriptor page: the copy button shows and copies to it.
  void SetPartner(VolumeDescriptorPage* partner);
  void CopyToPartner();
  void OnOK() override;

 private:
  CCDJobFSys& job_;
  bool joliet_;
  CFilterEdit* fields_[kFields] = {};
  QCheckBox* saveDefault_ = nullptr;
  QPushButton* copy_ = nullptr;
  VolumeDescriptorPage* partner_ = nullptr;
};

// "General": the file systems (Joliet, its view, UDF), the delete confirmations and the copying of files
// from slow devices.
class FileSystemGeneralPage : public CPropertyPage {
  Q_OBJECT

 public:
  FileSystemGeneralPage(CCDJobFSys& job, QWidget* parent = nullptr);
  QCheckBox* GenerateJolietBox() const { return generate_; }
  QCheckBox* ViewJolietBox() const { return view_; }
  QCheckBox* GenerateUdfBox() const { return udf_; }
  QCheckBox* ConfirmFolderDeleteBox() const { return confirmFolder_; }
  QCheckBox* ConfirmFilesDeleteBox() const { return confirmFiles_; }
  QCheckBox* ForceImageBox() const { return forceImage_; }
  void OnOK() override;

 private:
  void JolietClicked();
  void UdfClicked();
  CCDJobFSys& job_;
  bool jolietLocked_ = false;
  bool viewValue_ = false;  // the view box's value while Joliet is off
  bool udfValue_ = false;   // the UDF box's value while Joliet is off
  QCheckBox* generate_ = nullptr;
  QCheckBox* view_ = nullptr;
  QCheckBox* udf_ = nullptr;
  QCheckBox* confirmFolder_ = nullptr;
  QCheckBox* confirmFiles_ = nullptr;
  QCheckBox* forceImage_ = nullptr;
};

// The sheets (for the pictures of the documentation); Run… shows them modally.
std::unique_ptr<TPropertySheet> MakeFolderPropertySheet(CCDJobFSys& job, CFsDirEntry* folder, QWidget* parent);
std::unique_ptr<TPropertySheet> MakeFilePropertySheet(CCDJobFSys& job, const std::vector<CFsEntry*>& entries,
                                                      QWidget* parent);
std::unique_ptr<TPropertySheet> MakeFileSystemPropertySheet(CCDJobFSys& job, QWidget* parent);
int RunFolderPropertySheet(CCDJobFSys& job, CFsDirEntry* folder, QWidget* parent);
int RunFilePropertySheet(CCDJobFSys& job, const std::vector<CFsEntry*>& entries, QWidget* parent);
int RunFileSystemPropertySheet(CCDJobFSys& job, QWidget* parent);
