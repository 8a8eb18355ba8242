// The record pane of the project window: recorder, speed, copies, UPC/EAN, finalizing, test write,
// write mode, caching, buffer-underrun protection and write speed control, and the Record and Disc
// Image buttons. It reads and writes the "Recorder" and "Formatter" settings directly and applies the
// enabling rules of the recorder and the project each time it loads its controls.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "RecordPaneHost.h"
#include "RecordPaneRules.h"
#include "RecorderFacts.h"
#include "receng.h"

class QButtonGroup;
class QComboBox;
class QCheckBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

class CRecordDlg : public QWidget, public IRecordPane {
  Q_OBJECT

 public:
  explicit CRecordDlg(QWidget* parent = nullptr);
  ~CRecordDlg() override;

  // --- IRecordPane ---
  QWidget* Widget() override { return this; }
  void SetActive(BOOL active) override;
  void Refresh(UINT flags) override;
  void SetPresets(const RecordPanePresets& presets) override;
  // The project window's Refresh (sent after a device change too) reads the recorder again.
  bool OnCommand(UINT id) override;
  bool OnUpdateCommand(CCmdUI& ui) override;

  // Stores the controls into the settings and saves them; FALSE (with a message) when copies or the
  // UPC/EAN code are invalid.
  BOOL SaveControls();
  void LoadControls();
  // The Record button: 0 when stopped before the write, else the write's result.
  int OnRecord();
  void OnDiscImage();
  void OnSelect();

  BOOL IsActive() const { return active_; }
  // The first chosen recorder's capabilities are being asked and none are known yet (or the recorder list
  // itself is still being read): the pane shows its name ("Looking for recorders..." before the list), and
  // its speeds and rules once it answered.
  bool AwaitsRecorder() const;
  const RecordPaneState& State() const { return state_; }
  QWidget* Control(RecordControl control) const;
  QLabel* RecorderText() const { return recorderText_; }
  QComboBox* SpeedCombo() const { return speed_; }
  const std::vector<DWORD>& SpeedCodes() const { return speedCodes_; }
  QSpinBox* CopiesSpin() const { return copies_; }
  QLineEdit* UpcEdit() const { return upc_; }
  QRadioButton* FinalizeRadio(int index) const { return finalize_[index]; }
  QRadioButton* TestRadio(int choice) const { return test_[choice]; }
  // The pane's height in the short layout and in the full one.
  int ShortHeight() const;

  // Replacements for tests and for the parts built elsewhere (null restores the default):
  // the write (the document's WriteDisc), the recorder information of a packed id (the engine's), the
  // unsupported-feature check (answers 1 go on, 5 ignored, 2 cancel; CheckUnsupportedFeatures).
  static void SetWriteDiscHook(std::function<int(DWORD options, DWORD speed, int copies)> hook);
  static void SetRecorderInfoSource(std::function<const _RECORDER_EX*(DWORD id)> source);
  static void SetFeatureCheck(std::function<int(const _RECORDER_EX* info, bool second)> check);
  // What opens the options sheet on a page (installed by the window build).
  static void SetOptionsSheetOpener(std::function<void(int page)> opener);

 protected:
  // Tab and Shift+Tab stay with the pane while the focus is in it.
  bool event(QEvent* e) override;
  // Tab moves through the pane's controls as in a dialog; past the last one the main window's Tab
  // command takes the focus on to the next pane.
  bool focusNextPrevChild(bool next) override;
  // The wheel over the speed list or the copies, while they have no focus, scrolls the pane instead of
  // changing them.
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void Build();
  void ApplyState();
  void ReadDerivedFlags(RecordPaneInput& in) const;
  // The first chosen recorder's device record and what is known of its capabilities: null while none
  // came (pending: they are being asked) or when it did not answer. A recorder never asked is asked.
  const _RECORDER_EX* FirstRecorderInfo(_q9recengdevice** device, bool* pending);
  // Asks the first chosen recorder for its capabilities again; the pane shows the answer when it comes.
  void AskRecorder();
  void OnRecorderAnswered(DWORD id, bool changed);
  // A Record before the recorder's capabilities came waits for them, a window saying so meanwhile;
  // false when the pane went, the user cancelled or the program ends meanwhile.
  bool WaitForRecorderFacts();
  // The first chosen recorder's capabilities came (or it could not answer), or there is none to ask; a
  // listed recorder never asked is asked.
  bool RecorderFactsIn();
  // The recorder list is being read and the first chosen recorder is not in the list taken so far.
  bool AwaitsRecorderList() const;
  // A Record before the recorder list came waits for it the same way; false when the pane went, the user
  // cancelled or the program ends meanwhile.
  bool WaitForRecorderList();
  // Runs loop with the window "RecorderWait" saying what is waited for (the text of textId) and offering
  // Cancel, which quits the loop; false when cancelled.
  bool WaitSaying(UINT textId, QEventLoop& loop);
  void TakeSpeedCode();
  void SelectDeselectRecorder();
  void OnControlChanged();

  std::unique_ptr<RecorderFacts> facts_;
  QEventLoop* factsWait_ = nullptr;  // a Record waiting for the recorder list or the facts
  bool waitsForList_ = false;        // that wait is for the list
  bool recording_ = false;           // a Record under way (the window serves events while the drive is asked)
  RecordPanePresets presets_;
  RecordPaneState state_;
  std::vector<DWORD> speedCodes_;
  bool initialised_ = false;
  BOOL active_ = FALSE;
  bool loading_ = false;
  int fullHeight_ = 0;

  QLabel* writeTo_ = nullptr;
  QLabel* recorderText_ = nullptr;
  QPushButton* select_ = nullptr;
  QLabel* speedLabel_ = nullptr;
  QComboBox* speed_ = nullptr;
  QLabel* copiesLabel_ = nullptr;
  QSpinBox* copies_ = nullptr;
  QLabel* upcLabel_ = nullptr;
  QLineEdit* upc_ = nullptr;
  QGroupBox* fixation_ = nullptr;
  QRadioButton* finalize_[3] = {};
  QGroupBox* testGroup_ = nullptr;
  QRadioButton* test_[3] = {};
  QGroupBox* writeMode_ = nullptr;
  QRadioButton* tao_ = nullptr;
  QRadioButton* dao_ = nullptr;
  QGroupBox* caching_ = nullptr;
  QCheckBox* cache_ = nullptr;
  QCheckBox* bup_ = nullptr;
  QCheckBox* owsc_ = nullptr;
  QGroupBox* output_ = nullptr;
  QPushButton* record_ = nullptr;
  QPushButton* discImage_ = nullptr;
  QWidget* advanced_ = nullptr;  // the write mode and caching groups, cut in the short layout
};
