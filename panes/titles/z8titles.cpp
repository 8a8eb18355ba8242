/*
 * Joins the drive, the title store and the dialogs: a call for a drive reads the table of contents
 * anew, and the disc id made from it finds the stored titles. The edit call saves only after an
 * accepted change.
 */
#include "z8titles.h"

#include <QApplication>

#include "DiscToc.h"
#include "TitleDialogs.h"
#include "TitleMessages.h"
#include "TitleStore.h"
#include "TitleTextIds.h"

namespace {

// The stored titles of the disc in the drive, fitted to its track count.
bool StoredTitlesOf(const DiscToc& toc, DiscTitles& titles) {
  if (!LoadStoredTitles(toc.DiscId(), titles)) return false;
  // With offsets 150, 20150 and 40150 the disc has 2 tracks: a stored list of 3 loses its last
  // title, a list of 1 gains an empty one.
  titles.tracks.resize(size_t(toc.Tracks()));
  return true;
}

}  // namespace

int LoadObjTitle(CString& title, int adapter, int target, int track, int lun) {
  title.clear();
  DiscToc toc;
  DiscTitles titles;
  if (!ReadDiscToc(adapter, target, lun, toc) || !StoredTitlesOf(toc, titles)) return 0;
  if (track == 0)
    title = titles.DiscText();
  else if (track >= 1 && size_t(track) <= titles.tracks.size())
    title = titles.tracks[size_t(track - 1)];
  // Still 1 for an empty title or a track past the last; the answer tells that the disc is known.
  return 1;
}

int LoadObjTitles(std::vector<CString>& titles, int adapter, int target, int lun) {
  titles.clear();
  DiscToc toc;
  DiscTitles stored;
  if (!ReadDiscToc(adapter, target, lun, toc) || !StoredTitlesOf(toc, stored)) return 0;
  titles = stored.tracks;
  return 1;
}

int Z30_GetFileTitle(CString& title, const char*) {
  title.clear();
  return 0;
}

int Z30_EditTitles(int adapter, int target, int lun) {
  DiscToc toc;
  if (!ReadDiscToc(adapter, target, lun, toc)) {
    ShowTitleMessage(IDS_TITLES_NO_DISC, MB_ICONINFORMATION);
    return 0;
  }
  DiscTitles before;
  const bool known = StoredTitlesOf(toc, before);
  // The dialog makes one line for each entry, so an unknown disc needs its empty titles here.
  if (!known) before.tracks.assign(size_t(toc.Tracks()), std::string());
  EditTitlesDialog dialog(before, QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return 0;
  const DiscTitles after = dialog.Titles();
  // An unknown disc is saved on OK even when every field was left blank.
  if (known && after == before) return 0;
  if (!SaveStoredTitles(toc.DiscId(), after)) {
    ShowTitleMessage(IDS_TITLES_SAVE_FAILED, MB_ICONEXCLAMATION, TitleStoreFolder());
    return 0;
  }
  return 1;
}

int Z30_EditFileTitles(const char*) {
  ShowTitleMessage(IDS_TITLES_NO_FILE_TITLES, MB_ICONINFORMATION);
  return 0;
}
