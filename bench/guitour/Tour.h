// The tour's state and its steps: each step drives the program's windows, prints one line and saves one
// picture. The first half (new disc, folder, save, open, image) is in TourSteps.cpp, the recording and
// what follows it in RecordSteps.cpp and SessionSteps.cpp.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "ModalPilot.h"
#include "TourSteps.h"

class CRecordDlg;
class CWndFSysFrame;
class QTreeWidgetItem;
class QWidget;

namespace tour {

inline constexpr int kFileMenu = 1, kRecordMenu = 9;
inline constexpr unsigned kFileNew = 57600, kFileOpen = 57601, kFileSaveAs = 57604, kMakeImageFile = 32807,
                          kAppExit = 57665, kDiscInfo = 32808, kVerify = 32868;

using ModalHandler = std::function<bool(QWidget*)>;

struct Tour {
  const TourSetup& setup;
  QWidget* window = nullptr;
  ModalPilot pilot;
  int number = 0;
  int failed = 0;
  // Dialogs that would not take a typed answer, each with what it showed; the step ends failed at once.
  std::shared_ptr<QStringList> stuck = std::make_shared<QStringList>();

  QString Out(const char* name) const { return QString::fromStdString(setup.out) + "/" + name; }
  // The picture of the next step (NN-name.png).
  QString PicturePath(const char* name) const;
  // The main window's picture once the source browser's drive questions have answered.
  void ShootSettled(const QString& path);
  // One line and one picture per step (the picture already taken when shot is false); detail says what
  // went wrong.
  void Report(const char* name, bool ok, const QString& detail = {}, bool shoot = true);

  CWndFSysFrame* Editor() const;
  CRecordDlg* RecordPane() const;
  // The main window brought forward and a key pressed on it, as after a modal box.
  void KeyOnWindow(int key, Qt::KeyboardModifiers modifiers);

  // Modal handlers.
  static bool ChooseDataDisc(QWidget* modal);
  // A box whose text holds part: its button pressed (the text it showed kept in seen).
  static ModalHandler Answer(QString part, QString button, std::shared_ptr<QString> seen = {});
  static ModalHandler NoToSaving() { return Answer("Save changes", "No"); }
  // A file dialog: the name typed into its name field and its Open or Save pressed until it takes the
  // file; a dialog that does not is written into stuck and cancelled.
  ModalHandler TypeFileName(QString path) const;
  // The progress window is watched, not answered: Escape would cancel the write.
  // shown runs once the window is up (a picture of the write, say).
  static ModalHandler WatchProgress(std::shared_ptr<bool> seen = {}, std::function<void()> shown = {});

  // First half.
  void NewDataDisc();
  QTreeWidgetItem* OpenInBrowser(const QString& path);
  // The folder dragged from the source browser into the editor's folder tree; false with the reason.
  bool DropIntoEditor(const QString& folder, QString& failure);
  void AddFolder();
  void SaveNewOpen();
  void MakeImage();
  // Recording, disc info and verify.
  void RecordCd();
  void DiscInfo();
  void Verify();
  // The first session on the DVD-R, left open, and the second session after Import Session.
  void DvdFirstSession();
  void SecondSession();
  // The project written onto the DVD-R at once, the disc left open; one line for step.
  void WriteDvdSession(const char* step, const QString& recorder);

  int Run();
};

}  // namespace tour
