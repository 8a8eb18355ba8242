// The unsupported-feature check before a recording: what the project's tracks need that the chosen
// recorder cannot write. Hard features stop the recording; soft ones can be ignored.
#pragma once

#include <string>
#include <vector>

#include "ZebRecords.h"
#include "receng.h"
#include "wintypes.h"

struct FeatureList {
  std::vector<UINT> textIds;  // each feature once, in the order found
  bool hard = false;
};
// The features of the records [0, count) that a recorder with these write-mode and feature words lacks.
FeatureList CollectUnsupportedFeatures(const ZEB_TRACKINFO* table, int count, DWORD writeModes, DWORD features,
                                       BOOL dao);
// The feature texts joined by ", ".
std::string FeatureListText(const FeatureList& list);

// The whole check over the document's track table and the settings: 1 go on, 5 go on with features
// ignored, 2 cancel. The warning goes through the message service: soft features ask with Ignore and a
// "Don't show this again" box (its state becomes "Feature Warning"), hard ones only tell and cancel.
int CheckUnsupportedFeatures(const _RECORDER_EX* recorder, bool secondCheck);
