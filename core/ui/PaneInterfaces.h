// What the main window needs of the panes it hosts (the source browser and the CD window) and of the
// active job's printing. The panes implement these when they come; until then their places are empty.
#pragma once

#include "CommandRouter.h"

class QPainter;
class QWidget;

// A job that prints (its can-print member set).
class IPrintableJob {
 public:
  virtual ~IPrintableJob() = default;
  virtual bool CanPrint() const = 0;
  virtual bool HasPrintPreparation() const { return false; }
  virtual bool PreparePrinting() { return true; }
  virtual void BeginPrint(QPainter* painter) = 0;
  virtual void Print(QPainter* painter) = 0;
  virtual void EndPrint() = 0;
};

class IPaneWindow : public ICommandTarget {
 public:
  // Focus cycling: false when the focus should move on to the other pane.
  virtual bool OnTabulator() { return false; }
  virtual void Refresh() {}
  // A mounted or removed device; the answer of the last pane asked is the frame's answer.
  virtual bool OnDeviceChange() { return true; }
  // The recorders were listed anew (at start the list comes after the window): rows that name a drive as a
  // recorder are shown again.
  virtual void OnRecordersListed() {}
  virtual void OnPaletteChanged() {}
  // The source browser's device view (the tree keeps what can serve as a source disc); other panes have none.
  virtual void SetDeviceView(bool on) { (void)on; }
  // The source browser selects and shows the first HFS volume it lists; other panes have none.
  virtual void SelectFirstHfsVolume() {}
};

class ICDWindow : public IPaneWindow {
 public:
  virtual void SetActiveJob(void* job) = 0;  // null: no job
  virtual void SetViewState(int state) = 0;  // 1: the track list
  virtual int ViewState() const = 0;         // 4: the record panel
  virtual void RefreshTime() = 0;
  // The gauge's full-disc size chosen by the user (blocks); tracks that name a capacity still override it.
  virtual void SetMeterSize(DWORD blocks) { (void)blocks; }
  // The active job's printing (null without an active job).
  virtual IPrintableJob* ActivePrintJob() = 0;
  // What the document asks of the project window: the active job (a CCDJob, null: none), the parent of
  // the jobs' windows, a refill of the track list and a command posted with the re-enter code.
  virtual void* ActiveJob() { return nullptr; }
  virtual QWidget* JobPane() { return nullptr; }
  virtual void RefillTrackList() {}
  virtual void PostProjectCommand(UINT command) { (void)command; }
  // False while a track's flags forbid a write (a red track).
  virtual bool Writable() const { return true; }
};
