// The record pane as the project window sees it. The recording module installs the maker at start-up;
// without one the project window shows that the pane is not available.
#pragma once

#include <functional>

#include "CommandRouter.h"
#include "RecordPanePresets.h"
#include "wintypes.h"

class QWidget;

// The pane takes the commands the project window sends it while the record view is shown (a refresh
// after a device change, and every command the window does not handle itself).
class IRecordPane : public ICommandTarget {
 public:
  virtual ~IRecordPane() = default;
  virtual QWidget* Widget() = 0;
  // Becoming active loads the controls; becoming inactive saves them.
  virtual void SetActive(BOOL active) = 0;
  // Bit 0 set: only load the controls again.
  virtual void Refresh(UINT flags) = 0;
  virtual void SetPresets(const RecordPanePresets& presets) = 0;
};

// The maker returns a pane parented to the given widget (owned by it), or null.
void SetRecordPaneMaker(std::function<IRecordPane*(QWidget* parent)> maker);
IRecordPane* MakeRecordPane(QWidget* parent);
