/*
 * Keeps the process's one spanned set and answers questions about it: disc labels, the discs a
 * split file covers, and whether to split a file at all. The set and the installed asker are
 * static objects created on first use, so callers share the same state.
 */
#include "LayerlapSet.h"

#include <sys/stat.h>

#include <cstdio>

#include "AppMessages.h"
#include "MessageService.h"
#include "ResStrings.h"
#include "SpanTextIds.h"
#include "SplitExtent.h"

namespace {

FileSplitAsker& Asker() {
  static FileSplitAsker asker;
  return asker;
}

}  // namespace

LayerlapSet& GetLayerlapSet() {
  static LayerlapSet set;
  return set;
}

CString GetLayerlapVolumeLabel(int disc) {
  const LayerlapSet& set = GetLayerlapSet();
  return disc >= 1 && size_t(disc) <= set.labels.size() ? set.labels[size_t(disc) - 1] : CString();
}

CString GetVerifiedSetLabel(int disc) {
  // An empty planned label counts as none, so the label last written is used instead.
  if (CString planned = GetLayerlapVolumeLabel(disc); !planned.empty()) return planned;
  const std::vector<std::string>& labels = GetLayerlapSet().written.labels;
  return disc >= 1 && size_t(disc) <= labels.size() ? labels[size_t(disc) - 1] : CString();
}

int GetSplitDiscRange(const SPLIT_EXTENT* first, int* lastDisc, int* firstDisc) {
  if (!first) return 0;
  const SPLIT_EXTENT* last = first;
  while (last->next) last = last->next;
  if (lastDisc) *lastDisc = last->discNumber;
  if (firstDisc) *firstDisc = first->discNumber;
  // Takes the chain to be in disc order: parts on discs 2, 3 and 4 give 4 - 2 + 1 = 3.
  return int(last->discNumber) - int(first->discNumber) + 1;
}

LONGLONG GetFileLength(const char* path) {
  struct stat st;
  if (!path || ::stat(path, &st) != 0) return -1;
  return LONGLONG(st.st_size);
}

void SetFileSplitAsker(FileSplitAsker asker) { Asker() = std::move(asker); }

int AskFileSplit(const CString& discPath) {
  if (Asker()) return Asker()(discPath);
  CString text = LoadResString(IDS_SPAN_SPLIT_TEXT);
  const size_t at = text.find("%s");
  if (at != CString::npos) text.replace(at, 2, discPath);
  const int answer = GetMessageService().Show({text, LoadResString(IDS_SPAN_SPLIT_TITLE), MB_OKCANCEL | MB_ICONEXCLAMATION});
  // Closing the message or any answer but OK counts as Cancel; an installed asker's answer is
  // passed on unchanged.
  return answer == IDOK ? IDOK : IDCANCEL;
}
