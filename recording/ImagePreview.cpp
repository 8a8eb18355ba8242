/*
 * Opens the image only for the length of the call, takes the disc totals first, then appends one
 * line for each track that can be read. An image that won't open or has no disc information gives
 * an empty string. The registration function at the end puts the builder in the reader slot.
 */
#include "ImagePreview.h"

#include <cstdio>

#include "ImageFile.h"
#include "ProjectPreview.h"
#include "ResStrings.h"
#include "TextFormat.h"
#include "ZebRecords.h"

CString DiscImagePreviewText(const char* path) {
  CImageFile image;
  if (!image.Open(path)) return {};
  int tracks = 0, sessions = 0, blocks = 0, reserved = 0;
  WORD discType = 0;
  char catalog[14] = {}, title[129] = {};
  if (!image.GetDiscInfo(&tracks, &sessions, &blocks, &reserved, &discType, catalog, title)) return {};
  CString time;
  FormatBlockTime(time, DWORD(blocks < 0 ? 0 : blocks), TRUE);
  char line[512];
  std::snprintf(line, sizeof line, LoadResString(IDS_PREVIEW_LENGTH).c_str(), time.c_str());
  CString text = LoadResString(IDS_PREVIEW_DISC_IMAGE) + ", " + line + "\n";
  if (title[0]) text += LoadResString(IDS_PREVIEW_DESCRIPTION) + ": " + title + "\n";
  int lastSession = -1;
  // Numbers start at 0 and stop at 99 even if the image claims more; a number without track
  // information is skipped, not treated as the end.
  for (int n = 0; n <= tracks && n < 100; ++n) {
    int start = 0, end = 0, session = 0, pregap = 0, flags = 0, indexCount = 0;
    WORD mode = 0, dataMode = 0;
    BYTE subchannel = 0, control = 0;
    char isrc[13] = {}, name[2] = {};
    int indexes[99] = {};
    if (!image.GetTrackInfo(n, &start, &end, &session, &mode, &dataMode, &pregap, &flags, isrc, &subchannel,
                            &indexCount, indexes, &control, name, sizeof name, 99))
      continue;
    // Tracks in sessions 1, 1, 2 give headings before the first and third.
    if (session != lastSession) {
      std::snprintf(line, sizeof line, LoadResString(IDS_PREVIEW_SESSION).c_str(), session);
      text += CString(line) + "\n";
      lastSession = session;
    }
    text += ImageTrackPreviewLine(n, start, end, GetTrackModeName(mode));
  }
  return text;
}

void RegisterDiscImagePreview() { DiscImagePreviewReader() = DiscImagePreviewText; }
