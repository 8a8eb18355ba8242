// The plug-in's three dialogs: how a video is converted (CEncodeDialog), the album's disc properties
// (CCdPropertiesDialog) and a track's video (CMpegDialog, with its information panel).
#pragma once

#include <QColor>
#include <QDialog>
#include <QFontMetrics>
#include <QPoint>
#include <QRect>
#include <QString>
#include <string>
#include <vector>

#include "VcdModule.h"

class QCheckBox;
class QProgressDialog;
class QLineEdit;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vidora {

class CEncodeDialog : public QDialog {
 public:
  CEncodeDialog(QWidget* parent, const CVcdInstance& instance, bool superVcd, const std::string& proposedName);
  // The choice, after either button.
  bool pal = true, doubleSpeed = false, highResolution = true;
  std::string newName;

 private:
  void Store();
  bool superVcd_;
  bool standardOpen_ = false, rateOpen_ = false;
  QLineEdit* name_;
  QRadioButton *pal_, *ntsc_, *single_, *double_, *palHigh_, *palLow_, *ntscHigh_, *ntscLow_;
};

class CCdPropertiesDialog : public QDialog {
 public:
  CCdPropertiesDialog(QWidget* parent, Module& module);
  // OK: the edits go into the settings and the album name (cleaned), and the settings are written.
  void accept() override;

 private:
  struct CdiRow {
    QLineEdit* path;
    QLineEdit* name;
    QPushButton* browse;
    CdiFile* setting;
  };
  void UpdateEnabling();
  void Defaults();
  Module& module_;
  QLineEdit* album_;
  QCheckBox* windowsPlayer_;
  QCheckBox* cdiPlayer_;
  std::vector<CdiRow> rows_;
  std::vector<QWidget*> cdiControls_;
};

// A text of the MPEG dialog's information panel: where its top left stands, its colour and text.
struct PanelText {
  QPoint at;
  QColor colour;
  QString text;
};
// The panel's texts for a track within r (its contents less the margin), in the panel's font.
std::vector<PanelText> PanelLayout(const CVcdInstance& copy, const std::string& fileLine, const QFontMetrics& metrics,
                                   const QRect& r);

class CMpegDialog : public QDialog {
 public:
  CMpegDialog(QWidget* parent, CVcdInstance& instance, Module& module);
  const CVcdInstance& WorkingCopy() const { return copy_; }
  // The panel's file line: the source, or its cached conversion.
  std::string FileLine() const;

 private:
  class Panel;
  void Refresh();
  void SourceEdited();
  void accept() override;
  CVcdInstance& instance_;
  CVcdInstance copy_;
  Module& module_;
  QLineEdit* file_;
  QPushButton* encode_;
  Panel* panel_;
};

// The encode dialog for the instance with the proposed file name (name: in and out). Its choice goes into
// the instance and the presets of new tracks. 1 when "Encode now" was chosen and the cache holds no
// conversion for the choice; 0 for "Encode later" or a cached conversion (then in name). Without a person
// to answer, the instance's flags and "Encode now" stand.
int RunEncodeDialog(QWidget* parent, CVcdInstance& instance, Module& module, std::string& name);

// The conversion's progress with Cancel while it runs on the windows' thread.
class CConvertProgress {
 public:
  CConvertProgress(QWidget* parent, const std::string& source);
  ~CConvertProgress();
  // false once Cancel was pressed.
  bool operator()(double fraction);

 private:
  QProgressDialog* dialog_;
};

// The duration "minutes:seconds:frames" of frames at a rate.
std::string DurationText(uint32_t frames, double fps);
// A folder path shortened to a width: the folders after the first become ".." one at a time, then
// characters are cut from the end (width measured by the given function).
std::string ShortenPath(const std::string& path, int width, const std::function<int(const std::string&)>& measure);
// Type names of the analysis's kinds.
std::string VideoTypeName(int type);

}  // namespace vidora
