// While an object of this class lives, reads of the named file (by the same name) come from one parsed
// copy of it as long as the file stays the same (same file, size and change time): a project whose many
// jobs each read their values is read once. A write replaces the file, so the next read sees the new one.
// One file at a time: a second snapshot of another file while one is held does nothing.
#pragma once

#include <memory>

class IniReadSnapshot {
 public:
  explicit IniReadSnapshot(const char* file);
  ~IniReadSnapshot();
  IniReadSnapshot(const IniReadSnapshot&) = delete;
  IniReadSnapshot& operator=(const IniReadSnapshot&) = delete;

 private:
  bool held_ = false;
};

// Data a reader derived from the file of the held snapshot (its parsed sections, say), kept with the snapshot
// and dropped with it. Null when no snapshot of that file is held or nothing was attached.
std::shared_ptr<const void> IniSnapshotAttachment(const char* file);
// Attaches data to the held snapshot of the file; does nothing when none is held for it.
void SetIniSnapshotAttachment(const char* file, std::shared_ptr<const void> data);
