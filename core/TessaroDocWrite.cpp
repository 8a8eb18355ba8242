// The document's write: composes one write on the GUI thread, runs the worker under the progress window
// and tidies up after it. Only the disc image file road exists; recording onto a disc is refused.
#include <sys/stat.h>
#include <sys/statfs.h>

#include <map>
#include <system_error>
#include <thread>

#include "AppMessages.h"
#include "AppSettings.h"
#include "FileOps.h"
#include "MessageService.h"
#include "MyException.h"
#include "TessaroDoc.h"
#include "TextFormat.h"
#include "WriteJob.h"

namespace {

constexpr ULONGLONG kFourGiB = 0x100000000ull;
constexpr long kMsdosMagic = 0x4d44;

CString FolderOf(const CString& path) {
  const size_t slash = path.rfind('/');
  if (slash == CString::npos) return ".";
  return slash == 0 ? CString("/") : path.substr(0, slash);
}

ULONGLONG TrackFileBytes(const ZEB_TRACKINFO& t, bool deferPass) {
  ULONGLONG blocks = t.dwLength == kUnknownLength ? 0 : t.dwLength;
  if (deferPass && t.dwLength == kUnknownLength) blocks = 0;
  if (t.dwFlags & TF_PREGAPINFILE) blocks += t.dwPregap;
  return blocks * TrackFileBlockBytes(t.wDataMode, t.bSubMode);
}

// Free-space and file-size check over the build file names, grouped by file system. Returns the answer
// of the last box shown (IDABORT, IDRETRY, IDIGNORE), or IDOK when nothing was wrong.
int CheckFreeSpace(const WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table) {
  struct Target { CString folder; ULONGLONG sum = 0; };
  std::map<dev_t, Target> targets;
  std::map<CString, ULONGLONG> fileSums;  // one image file takes every track
  int answer = IDOK;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = p.firstTrack; i < p.trackCount; ++i) {
      const ZEB_TRACKINFO& t = table[i];
      const bool defer = (t.dwFlags & TF_DEFER) != 0;
      if (defer != (pass == 1)) continue;
      if ((p.discOptions & DISCOPT_IMGFILE) && (t.dwFlags & TF_NOT_IN_IMAGE)) continue;
      const CString& name = p.BuildName(i);
      if (name.empty()) continue;
      const CString folder = FolderOf(name);
      struct stat st;
      if (::stat(folder.c_str(), &st) != 0) continue;
      Target& target = targets[st.st_dev];
      target.folder = folder;
      const ULONGLONG size = TrackFileBytes(t, pass == 1);
      ULONGLONG& fileSum = fileSums[name];
      fileSum = pass == 0 ? fileSum + size : std::max(fileSum, size);
      struct statfs fs;
      if (fileSum >= kFourGiB && ::statfs(folder.c_str(), &fs) == 0 && long(fs.f_type) == kMsdosMagic) {
        CString amount;
        FormatByteSize(fileSum, amount);
        const int a = GetMessageService().Show(
            {FormatWriteText(LoadResString(IDS_WR_TOO_LARGE), {name, amount, folder}), GetAppName(),
             MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION});
        if (a != IDIGNORE) return a;
      }
      target.sum = pass == 0 ? target.sum + size : std::max(target.sum, size);
    }
  }
  for (const auto& [dev, target] : targets) {
    ULONGLONG available = 0;
    if (!GetDiskSpace(target.folder.c_str(), &available, nullptr, nullptr)) continue;
    if (available < target.sum + 0x100000) {
      CString need, have;
      FormatByteSize(target.sum, need);
      FormatByteSize(available, have);
      answer = GetMessageService().Show({FormatWriteText(LoadResString(IDS_WR_NO_ROOM), {target.folder, need, have}),
                                         GetAppName(), MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION});
    }
  }
  return answer;
}

CString ProposeImageName(const CString& projectPath) {
  CString base = projectPath;
  const size_t slash = base.rfind('/');
  const size_t dot = base.rfind('.');
  if (dot != CString::npos && (slash == CString::npos || dot > slash)) base.resize(dot);
  if (base.empty()) {
    const CString& folder = GetAppSettings().m_imageFolder;
    base = (folder.empty() ? CString() : folder + "/") + LoadResString(IDS_WR_UNTITLED);
  }
  return base + ".q9d";
}

// Runs the worker under the progress window; the worker is always released and joined.
void RunWorker(WRITE_JOB_PARAM& p) {
  WriteWorker worker = GetWriteWorker();
  if (!worker) throw CMyException::FromId(IDS_WR_INTERNAL);
  WriteStartEvent start;
  SetWriting(TRUE);
  std::thread thread;
  try {
    thread = std::thread([&] { worker(&p, &start); });
  } catch (const std::system_error&) {
    SetWriting(FALSE);
    throw CMyException::FromId(IDS_WR_INTERNAL);
  }
  const auto join = [&] {
    if (thread.joinable()) thread.join();
  };
  ProgressRunner runner = GetProgressRunner();
  int shown = 0;
  if (runner) {
    try {
      shown = runner(p, start, join, 2);
    } catch (...) {
      shown = 2;
    }
  } else {
    start.Set();
    join();
  }
  if (shown == 2) start.Abandon();  // no window came up: the worker stops waiting and fails
  join();
  SetWriting(FALSE);
}

}  // namespace

int CTessaroDoc::WriteDisc(DWORD discOptions, DWORD speed, int copies) {
  WRITE_JOB_PARAM p;
  if (discOptions & DISCOPT_IMGFILE) discOptions |= DISCOPT_KEEP | DISCOPT_NOOTF;
  p.discOptions = discOptions;
  p.speed = speed;
  p.copies = copies;
  p.document = this;
  CAppSettings& settings = GetAppSettings();
  settings.SaveToRegistry();
  p.buildFlags = ComposeBuildFlags(discOptions, settings.m_finalizeMode);
  if (discOptions & DISCOPT_DAO) p.writePosition = 0;

  if (!(discOptions & DISCOPT_IMGFILE)) {
    // Recording onto a disc needs the recording engine, and track image files the Write Image Files
    // dialog: neither is built yet.
    GetMessageService().Show({LoadResString(IDS_WR_RECORD_NOT_AVAILABLE), GetAppName(), MB_OK | MB_ICONINFORMATION});
    return 0;
  }
  for (CCDJob* job : m_jobs) {
    if (!job) {
      GetMessageService().Show({LoadResString(IDS_WR_INTERNAL), GetAppName(), MB_OK | MB_ICONSTOP});
      return 0;
    }
  }
  if (PrepareBuildJobs(p.buildFlags)) return 0;

  SetCurrentWrite(&p);
  int result = 0;
  try {
    ZEB_TRACKINFO* table = nullptr;
    p.trackCount = GetTracks(&table, TRUE, p.buildFlags);
    if (p.trackCount <= p.firstTrack || !table) {
      if (discOptions & DISCOPT_WARNEMPTY)
        GetMessageService().Show({LoadResString(IDS_WR_EMPTY), GetAppName(), MB_OK | MB_ICONEXCLAMATION});
      SetCurrentWrite(nullptr);
      DiscardJobs();
      return 0;
    }
    p.sizeRequired = GetTrackRunSize(table, p.trackCount, discOptions, nullptr, nullptr, 1, p.firstTrack);
    for (int i = p.firstTrack; i < p.trackCount; ++i) {
      const ZEB_TRACKINFO& t = table[i];
      if (t.dwFlags & TF_LEADIN) p.trackNumberBase = 0;
      if (t.dwFlags & TF_SESSION) {
        if (++p.sessionCounter == 2 && table[0].wTrackMode == TM_CDDA) p.discOptions |= DISCOPT_CDXTRA;
        else p.discOptions &= ~DWORD(DISCOPT_CDXTRA);
      }
      if (t.dwFlags & TF_MAKE_CDI) p.discOptions |= DISCOPT_CDI;
    }
    CString path = ProposeImageName(GetPathName());
    CString description = m_strDescription;
    if (ImageFileAsker asker = GetImageFileAsker(); asker && !asker(path, description))
      throw CMyException(CString(), 0);
    if (path.empty()) throw CMyException(CString(), 0);
    const size_t slash = path.rfind('/');
    if (path.find('.', slash == CString::npos ? 0 : slash + 1) == CString::npos) path += ".q9d";
    // An existing file of that name stays until the new image is complete: the image is written under a
    // temporary name and replaces it only then.
    p.imageNames.assign(size_t(p.trackCount), CString());
    p.imageNames[0] = path;
    p.buildIntoImageNames = true;
    p.description = description;
    p.catalogNumber = settings.m_upcEan;
    for (;;) {
      const int answer = CheckFreeSpace(p, table);
      if (answer == IDRETRY) continue;
      if (answer == IDABORT || answer == IDCANCEL) throw CMyException(CString(), 0);
      break;
    }
    RunWorker(p);
    result = p.result;
  } catch (const CMyException& e) {
    result = 0;
    if (!e.m_strMessage.empty())
      GetMessageService().Show({e.m_strMessage, GetAppName(),
                                MB_OK | (e.m_nShow ? MB_ICONEXCLAMATION : MB_ICONINFORMATION)});
    else if (!e.m_nShow) p.cancel = 1;
  }
  if (result == 1 && p.cancel.load() == 0) AddToHistory(p.imageNames[0].c_str());
  if (p.cancel.load()) result = p.cancel.load();
  SetCurrentWrite(nullptr);
  DiscardJobs();
  return result;
}

void CTessaroDoc::OnMakeDiscImageFile() {
  if (m_jobs.empty()) return;
  IDocumentHost& host = Host();
  host.DeactivateActiveJob();
  host.SaveInfoPanel();
  WriteDisc(kMakeImageFileOptions, 0, 0);
}
