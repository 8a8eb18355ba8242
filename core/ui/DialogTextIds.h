// String-table ids of the shared dialogs' texts. Texts that belong to a dialog template have the id
// 1000000 + template id * 100 + n, so that they never meet the program's own string ids.
#pragma once

#include "wintypes.h"

constexpr UINT kIdsOkText = 339;              // "&OK" of the message box

constexpr UINT kIdsButtonOk = 1000001;
constexpr UINT kIdsButtonCancel = 1000002;
constexpr UINT kIdsButtonApply = 1000003;
constexpr UINT kIdsButtonHelp = 1000004;

constexpr UINT kIdsMsgBoxYes = 1040701;
constexpr UINT kIdsMsgBoxNo = 1040702;
constexpr UINT kIdsMsgBoxAbort = 1040703;
constexpr UINT kIdsMsgBoxRetry = 1040704;
constexpr UINT kIdsMsgBoxIgnore = 1040705;
constexpr UINT kIdsMsgBoxCancel = 1045401;

constexpr UINT kIdsWaitCaption = 1028000;
constexpr UINT kIdsWaitText = 1028001;

constexpr UINT kIdsSelectTrackTypeCaption = 1021300;
constexpr UINT kIdsSelectTrackTypePrompt = 1021301;

constexpr UINT kIdsFindCaption = 1032600;
constexpr UINT kIdsFindLabel = 1032601;
constexpr UINT kIdsFindNext = 1032602;

constexpr UINT kIdsOldVersionsCaption = 1022600;
constexpr UINT kIdsOldVersionsText = 1022601;
constexpr UINT kIdsOldVersionsChoice0 = 1022602;  // four radio texts in order
constexpr UINT kIdsOldVersionsDontAsk = 1022606;
constexpr UINT kIdsOldVersionsAbort = 1022607;
// The notice dialog's own texts, used when the caller gives none.
constexpr UINT kIdsNoticeNeverAgain = 1050401;
constexpr UINT kIdsNoticeAction = 1050402;
