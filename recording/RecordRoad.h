// The recorder side of the document's write: selecting and reserving the chosen recorders, the open
// audio disc to append to, and the disc step before the worker starts.
#pragma once

#include <functional>

#include "WriteJob.h"
#include "receng.h"

class CRecordRoad : public IRecordRoad {
 public:
  bool Select() override;
  void Deselect() override;
  int TracksOnDisc(const ZEB_TRACKINFO* table, int count, LONG& nextWritable) override;
  void CloseSession() override;
  bool Reserve() override;
  void Release() override;
  bool DiscStep(WRITE_JOB_PARAM& p, bool fixedPosition) override;
  int RecorderCount() override;
};

// How the road asks the drive (the disc in the recorder): the runner runs the question and returns once it
// was answered. The windows install one that asks on a worker and serves their events meanwhile; without
// one the question runs on the caller's thread. The question keeps what it needs by value: a runner may
// return without its answer (the program ends).
using DriveQuestionRunner = std::function<void(std::function<void()> question)>;
void SetDriveQuestionRunner(DriveQuestionRunner runner);
// Runs a question to the drive through the runner installed (the windows': on a worker, the window served
// meanwhile), else on the caller's thread; returns once it was answered.
void RunDriveQuestion(std::function<void()> question);

// Whether the disc step is needed for a disc read as given (null: it could not be read).
bool NeedsDiscStep(const _DISC_EX* disc, LONG writePosition, DWORD sizeRequired, bool fixedPosition);

// Closes the last session of the disc in the selected recorder (mode 3 finalizes the disc, 2 closes the
// session), with the tray locked meanwhile; the engine's code (0 success).
DWORD CloseSessionOnDisc(BYTE mode, BYTE content, int (*progress)(int done, unsigned total) = nullptr);

// The content of a disc's last session for closing it: 0 no data track, 1 data, 2 data then audio.
BYTE DiscContentKind(const _DISC_EX* disc);

// Installs the record road for the document's write.
void RegisterRecordRoad();
