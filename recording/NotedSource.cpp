/*
 * Wraps the noted-file check for callers that show a message: success hands back the descriptor,
 * which the caller must close, and failure turns the check's findings into text.
 */
#include "NotedSource.h"

#include "RecordingTextIds.h"
#include "ResStrings.h"

int OpenNotedSource(const CString& path, const NotedFile& noted, CString& refusal, bool* swapped) {
  refusal.clear();
  if (swapped) *swapped = false;
  OpenRefusal why = OpenRefusal::None;
  SourceCheck check = SourceCheck::kAsNoted;
  RefusedLink link;
  const int fd = OpenNotedFile(path, noted, &why, &check, &link);
  if (fd >= 0) return fd;
  const CString opening = LoadResString(IDS_ERROR_OPENING_FILE) + path;
  // Stays false for a plain open failure, where the check still reads as noted.
  if (swapped) *swapped = check != SourceCheck::kAsNoted;
  // Link and owner are named only if the link's path is known; otherwise the next branch gives the
  // general wording.
  if (check == SourceCheck::kThroughOthersLink && !link.path.empty())
    refusal = opening + " (" +
              FormatMessageText(LoadResString(IDS_SOURCE_THROUGH_USERS_LINK), {link.path, UserName(link.owner)}) +
              ")";
  else if (check != SourceCheck::kAsNoted)
    refusal = opening + " (" +
              LoadResString(check == SourceCheck::kThroughOthersLink ? IDS_SOURCE_THROUGH_OTHERS_LINK
                                                                     : IDS_SOURCE_REPLACED) +
              ")";
  else
    refusal = opening;
  return -1;
}
