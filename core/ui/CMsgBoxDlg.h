// The program's own message box: the application's name as caption, a system icon with its sound, the
// message, and OK (template 407) or OK and Cancel (template 454). It comes to the front when shown and
// refuses the desktop's automatic play of inserted discs while it is up. Runs on the GUI thread; worker
// code reaches it through the message service (CMsgBoxService).
#pragma once

#include <QDialog>
#include <vector>

#include "wintypes.h"

class QLabel;
class QPushButton;
class QHBoxLayout;

// System icon ids the caller sets.
constexpr WORD IDI_HAND = 32513;
constexpr WORD IDI_QUESTION = 32514;
constexpr WORD IDI_EXCLAMATION = 32515;
constexpr WORD IDI_ASTERISK = 32516;

class CMsgBoxDlg : public QDialog {
  Q_OBJECT

 public:
  enum : UINT { IDD = 407, IDD_OKCANCEL = 454 };
  enum : int { IDC_MSG_ICON = 1328, IDC_MSG_TEXT = 1239, IDC_MSG_CANCEL = 1352 };

  CMsgBoxDlg(UINT templateId, QWidget* parent);
  explicit CMsgBoxDlg(QWidget* parent = nullptr);

  // Set by the caller before DoModal.
  CString m_strMessage;
  WORD m_wIconId = 0;

  // The buttons of a message-box type (MB_OK … MB_RETRYCANCEL, MB_DEFBUTTONn), used by the message
  // service in place of the template's buttons. Escape then gives what the desktop's boxes give.
  void SetButtons(UINT mbType);
  // Caption in place of the application's name (empty keeps the name).
  void SetCaption(const CString& caption) { caption_ = caption; }

  // Runs the box and returns IDOK, IDCANCEL (Cancel or Escape) or the button of the set.
  int DoModal();
  // The answer that backs out of a box of that type, as its Cancel would: Cancel, else No, else Abort,
  // else OK.
  static int CancelAnswerOf(UINT mbType);
  // Ends the box with the answer that backs out of it, as the program's close on a signal does.
  void EndAsCancel() { done(cancelAnswer_); }

  // The desktop's query whether automatic play of an inserted disc may go on: always refused (1).
  LRESULT OnQueryCancelAutoPlay() const { return 1; }

  // What worker code calls in place of building the box itself: the message of a template (407: OK,
  // 454: OK and Cancel) with a system icon, shown through the message service from any thread.
  static int ShowMessage(UINT templateId, const CString& message, WORD iconId);
  // The message-box type that stands for a template and icon id.
  static UINT TypeOf(UINT templateId, WORD iconId);

  // The sound alias of an icon id.
  static const char* SoundAliasOf(WORD iconId);

 public slots:
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  void AddButton(int answer, const CString& text, int controlId);

  UINT template_;
  CString caption_;
  std::vector<std::pair<int, CString>> buttons_;  // answer, text
  int defaultIndex_ = 0;
  int escapeAnswer_ = IDCANCEL;                   // 0: Escape does nothing
  int cancelAnswer_ = IDCANCEL;                   // the answer that backs out of the box
  bool initialised_ = false;
  QLabel* icon_ = nullptr;
  QLabel* text_ = nullptr;
  QHBoxLayout* buttonRow_ = nullptr;
  QPushButton* defaultButton_ = nullptr;
};
