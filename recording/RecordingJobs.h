// The built-in image jobs: the disc image job ("CDIMG") and the track image job ("RAW").
#pragma once

#include "wintypes.h"

// Registers both job classes with the job factory (CreateJob) and gives the two built-in type records
// their display names and descriptions from the string table. Called once in the start-up sequence.
void RegisterRecordingJobs();

// A fresh instance id for a built-in image job; it numbers the job's project-file section.
DWORD NextJobInstanceId();
