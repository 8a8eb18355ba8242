/*
 * Links the selected entry to its catalog record, proposes a name for the restored file and checks
 * the chosen destination. The functions keep no state between calls; an empty string from
 * RefuseRestoreTarget means that the destination is accepted.
 */
#include "RestoreRequest.h"

#include <sys/stat.h>

#include "LayerlapTextIds.h"
#include "ResStrings.h"
#include "RestoreWorker.h"

CSplitFileEntry LookUpSelectedRecord(const CSplitFileCatalog& catalog, const CSplitFileEntry& selected) {
  return catalog.FindEntry(selected.firstVolume, selected.fileName, selected.volumeLabel);
}

std::string ProposedRestoreName(const CSplitFileEntry& record) {
  struct stat st;
  const bool folderHere = !record.filePath.empty() && ::stat(record.filePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // The recorded name is any name the set's system allowed: the proposal is one this system takes.
  CSplitFileEntry proposal;
  proposal.filePath = record.filePath;
  proposal.fileName = ProposedLayerlapFileName(record.fileName);
  return proposal.GetFilePathName(folderHere);
}

std::string RefuseRestoreTarget(const CSplitFileEntry& record, const std::string& destination) {
  std::string refusal;
  if (CheckRestoreDestination(record, destination, &refusal)) return refusal;
  struct stat st;
  // lstat looks at a link itself, so even a link to a regular file is refused. A destination that
  // does not exist yet passes.
  if (::lstat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    std::string text = LoadResString(IDS_LL_NOT_A_FILE);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, destination);
    return text;
  }
  return std::string();
}
