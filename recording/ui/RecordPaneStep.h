// Start-up registration of the record pane, the options sheet's Recorder page, the driver assignment
// dialog and the disc capacity behind the CD Meter Size dialog's Detect.
#pragma once

void RegisterRecordPaneStep();
