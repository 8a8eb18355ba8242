// The CD log: an INI file that keeps a record of the last writes in a ring of sections ("CD Log 00",
// "CD Log 01", ...), each with one section per track, so that an odd disc can be explained afterwards.
// "CD Logging" holds the ring's next slot ("Next") and size ("Max", 100 when 0 or less).
// Writing the log never stops a write: a file that cannot be written leaves its keys unwritten.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ZebRecords.h"
#include "wintypes.h"

// What a write asks for, as it goes into its section.
struct CdLogRecord {
  DWORD discOptions = 0;
  DWORD sizeRequired = 0;
  LONG writePosition = -1;
  int trackCount = 0;
  DWORD speed = 0;
  int copies = 0;
  DWORD buildFlags = 0;
  std::string tempFolder;
  std::string imageFolder;
};

// The slot a write takes and the "Next" it leaves behind. A negative next counts as 0 and a ring size of
// 0 or less as 100; a next beyond the ring (the ring was made smaller) is used as it stands.
struct CdLogSlot {
  int slot = 0;
  int next = 0;
};
CdLogSlot NextCdLogSlot(int next, int ringSize);

class CCdLog {
 public:
  explicit CCdLog(std::string file) : file_(std::move(file)) {}
  // Goes on with the section a write opened (the job tree adds "Recorder" to it); writes nothing when the
  // log's folder is no longer the user's own.
  CCdLog(std::string file, std::string section);

  // Takes the next slot of the ring, empties its section and its track sections (tracks 1 to 99) and
  // writes the record, all in one replacement of the file. False when the file could not be written; the
  // later entries of this write are then left out as well.
  bool Open(const CdLogRecord& record);
  // "CD Log %02d" of the open write, empty when none.
  const std::string& Section() const { return section_; }

  // One section per track record, "<section> Track %02d" from 1.
  void WriteTracks(const ZEB_TRACKINFO* table, int count);
  void WriteRecorder(const std::string& vendor, const std::string& product, const std::string& revision);
  // One line: the system kept the writer thread from its real-time class.
  void WriteWriterPriority(const std::string& text);
  // One line: a session is written otherwise than the write asked for (track at once, without its CD-Text).
  void WriteSessionMode(const std::string& text);
  void WriteBuilt(int value);
  void WriteCopied(int value);
  // A job's note of its build (what a conversion warned of): "Note 1", "Note 2", … of the write's section,
  // at most 100 of them; control characters become blanks.
  void WriteNote(const std::string& text);
  // A note naming a file of the build's work (a conversion's log, which goes with the work folder): the file
  // is kept beside the CD log under its name in this write (the slot's number before its extension, an
  // earlier file of that name replaced, anything but a regular file left alone) and the note names that copy
  // in the place of its last "%s" (the file's own real name when it cannot be kept). A file kept already in
  // this write is kept once: every note names that copy.
  void WriteFileNote(const std::string& text, const std::string& file);

 private:
  void WriteValue(const char* key, const std::string& value);
  std::string KeptName(const std::string& name);

  std::string file_;
  std::string section_;
  int notes_ = 0;
  std::vector<std::string> kept_;  // the names this write kept files under
  std::map<std::pair<dev_t, ino_t>, std::string> keptFiles_;  // the files it kept, each once, and their copies
};
