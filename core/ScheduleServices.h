// The replaceable services the scheduled actions use (internal to the scheduler).
#pragma once

#include "ScheduledActions.h"

COleDateTime ScheduleNow();
bool ScheduleConnected();
bool ScheduleStart(const CString& verb, const CString& file, const CString& params, int show);
// The notice dialog's answer; a cancelled result when none is installed.
NoticeResult ScheduleNotice(const NoticeRequest& request);
