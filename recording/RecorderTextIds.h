// String-table ids of the recorder and SCSI texts (res/recorders.*.txt).
#pragma once

#include "wintypes.h"

constexpr UINT kIdsScsiBusInfoError = 433;        // "Error retrieving SCSI/IDE bus information"
constexpr UINT kIdsErrorCaption = 599;            // "Error"
constexpr UINT kIdsRecorderInUse = 1030;          // "Cannot use drive %s\nsince it is currently being used by \"%s\"."
constexpr UINT kIdsSessionManagerMissing = 1080;  // "DXLTC layer not found. …"
constexpr UINT kIdsSimulatedRecorderUnusable = 20990;  // a simulated recorder's disc file cannot be used
