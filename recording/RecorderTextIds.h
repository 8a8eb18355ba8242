// String-table ids of the recorder and SCSI texts (res/recorders.*.txt).
#pragma once

#include "wintypes.h"

constexpr UINT kIdsScsiBusInfoError = 433;        // "Error retrieving SCSI/IDE bus information"
constexpr UINT kIdsErrorCaption = 599;            // "Error"
constexpr UINT kIdsRecorderInUse = 1030;          // "Cannot use drive %s\nsince it is currently being used by \"%s\"."
constexpr UINT kIdsSessionManagerMissing = 1080;  // "DXLTC layer not found. …"
constexpr UINT kIdsSimulatedRecorderUnusable = 20990;  // a simulated recorder's disc file cannot be used
constexpr UINT kIdsDriveNotOpened = 20991;           // "The drive %s could not be opened: %s"
constexpr UINT kIdsDriveNotOpenedJoinGroup = 20992;  // … and the group to join
