// String-table ids of the texts of placement priorities and name conflicts (res/priority.*, res/conflict.*).
#pragma once

#include "wintypes.h"

// Placement priorities.
constexpr UINT kIdsPriorityHigh = 2000700;
// The priority texts run on from 2000700 without gaps, in a range apart from the dialog texts
// below.
constexpr UINT kIdsPriorityNormal = 2000701;
constexpr UINT kIdsPriorityLow = 2000702;
// A format text: the caller has to supply one integer for %d.
constexpr UINT kIdsPriorityLevelN = 2000703;  // "Level %d"
constexpr UINT kIdsPriorityReplace = 2000704;
// A dialog's texts start at 1000000 plus 100 times the dialog number, here 1000000 + 24800; that
// leaves 100 ids before the next dialog number's block begins.
constexpr UINT kIdsPriorityLevelsCaption = 1024800;  // dialog 248
constexpr UINT kIdsPriorityLevelValue = 1024801;
constexpr UINT kIdsPriorityDescription = 1024802;
constexpr UINT kIdsPriorityValue = 1024803;
constexpr UINT kIdsPriorityAdd = 1024804;
constexpr UINT kIdsPriorityDelete = 1024805;
constexpr UINT kIdsPriorityOk = 1024806;
constexpr UINT kIdsPriorityCancel = 1024807;
constexpr UINT kIdsPriorityDescriptionLabel = 1024808;
constexpr UINT kIdsPriorityRange = 1024809;
// Dialog 242 by the same sum: 1000000 + 24200.
constexpr UINT kIdsPlacementCaption = 1024200;  // dialog 242
constexpr UINT kIdsPlacementLevel = 1024201;
constexpr UINT kIdsPlacementManage = 1024202;

// Name conflicts.
constexpr UINT kIdsConflictFileExists = 2000800;
// Conflict texts count up from 2000800, a hundred above the first priority text, so the two ranges
// stay apart.
constexpr UINT kIdsConflictFolderExists = 2000801;
constexpr UINT kIdsConflictBadChars = 2000802;
constexpr UINT kIdsConflictTooLong = 2000803;
constexpr UINT kIdsConflictExtLong = 2000804;
constexpr UINT kIdsConflictNeedsDot = 2000805;
constexpr UINT kIdsConflictNameEmpty = 2000806;
constexpr UINT kIdsConflictInvalidName = 2000807;
constexpr UINT kIdsConflictNesting = 2000808;
constexpr UINT kIdsConflictIgnoreLevels = 2000809;
constexpr UINT kIdsConflictIgnoreNames = 2000810;
// Dialog 220 gives 1000000 + 22000, with its ten texts at offsets 0 to 9.
constexpr UINT kIdsConflictCaption = 1022000;  // dialog 220
constexpr UINT kIdsConflictJolietGroup = 1022001;
constexpr UINT kIdsConflictIsoGroup = 1022002;
constexpr UINT kIdsConflictChangeTo = 1022003;
constexpr UINT kIdsConflictChange = 1022004;
constexpr UINT kIdsConflictDiscard = 1022005;
constexpr UINT kIdsConflictIgnore = 1022006;
constexpr UINT kIdsConflictAbort = 1022007;
constexpr UINT kIdsConflictApplyAll = 1022008;
constexpr UINT kIdsConflictOldName = 1022009;
// Dialog 216 gives 1021600, so these ids lie below those of dialog 220 though they are listed
// after them.
constexpr UINT kIdsResolveCaption = 1021600;  // dialog 216
constexpr UINT kIdsResolveNext = 1021601;
constexpr UINT kIdsResolveOk = 1021602;
constexpr UINT kIdsResolveIgnore = 1021603;
constexpr UINT kIdsResolveCancel = 1021604;
