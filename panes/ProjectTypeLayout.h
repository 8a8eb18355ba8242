// The record panel's presets for a project type, and the Recorder settings that go with them. Plain C++.
#pragma once

#include "RecordPanelLayout.h"

// What the source browser is asked to show for a project that does not come from an image.
enum class SourceBrowserPreset { None, FirstHfsVolume, DeviceView };

struct ProjectTypeLayout {
  RECORD_PANEL_LAYOUT panel;
  int finalizeMode = 0;          // "Finalize Mode"
  int dao = -1;                  // "DAO": -1 unchanged, else the value
  bool testWriteOff = false;     // "Test Write" and "Test Only" off
  SourceBrowserPreset source = SourceBrowserPreset::None;
};

// typeCode: the project's type code (0 without a type). trackImageCode: the code the document keeps for
// a track image project (used for type 6); imageCode: the code a disc image holds when the project's
// first job is a disc image (23 when none). debugImageButton: the debug switch that shows the image
// button for type 20.
ProjectTypeLayout LayoutForProjectType(int typeCode, int trackImageCode, int imageCode, bool debugImageButton);
