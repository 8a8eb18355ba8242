#include "WriteThread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "AppMessages.h"
#include "AppSettings.h"
#include "RecorderList.h"
#include "CDJobRAW.h"
#include "CdLog.h"
#include "DiscCommands.h"
#include "DiscInRecorder.h"
#include "DiscSnapshot.h"
#include "EngineErrorText.h"
#include "RecordRoad.h"
#include "RecorderJobHooks.h"
#include "RecorderJob.h"
#include "RecorderSummary.h"
#include "SettingsStore.h"
#include "ImageFile.h"
#include "ImageFileFormat.h"
#include "ImageServices.h"
#include "MessageService.h"
#include "MyException.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "TrackFileWriter.h"

namespace {

constexpr DWORD kCopyBufferBytes = 16 * 2448;
constexpr DWORD kDirectChunkBytes = 512 * 2448;  // about 1 MiB between progress steps and cancel checks

// Progress of one write: the unit range of the current step and the cancel flag to report.
struct WriteProgress {
  WRITE_JOB_PARAM* param = nullptr;
  CCdLog* log = nullptr;  // takes the notes of the jobs' builds
  int units = 0, start = 0, end = 0, pos = 0;
  void Range(int count) {
    start = pos;
    end = std::min(pos + count, units);
    pos = end;
  }
};
WriteProgress* g_progress = nullptr;  // the running write's progress; only one write runs at a time
WriteReportDialog g_reportDialog;
constexpr char kSummaryLogName[] = "ZARIVIDE.LOG";

int Say(const CString& text, UINT type) {
  return GetMessageService().Show({text, GetAppName(), type});
}

CString WithNumber(UINT id, int n) { return FormatWriteText(LoadResString(id), {std::to_string(n)}); }

// The build progress callback handed to the jobs.
int BuildProgress(int upper, const char* text, int jobPercent, int second) {
  WriteProgress* p = g_progress;
  if (!p) return 1;
  p->param->gate.Wait();
  if (upper == kBuildProgressNote || upper == kBuildProgressFileNote) {
    if (text && p->log && upper == kBuildProgressNote) p->log->WriteNote(text);
    if (text && p->log && upper == kBuildProgressFileNote) p->log->WriteFileNote(text, text + std::strlen(text) + 1);
    return p->param->cancel.load() ? 0 : 1;
  }
  IProgressWindow* w = GetProgressWindow();
  if (w && p->units > 0) {
    int overall = -1;
    if (jobPercent != -1)
      overall = p->start * 100 / p->units + jobPercent * ((p->end - p->start) * 100 / p->units) / 100;
    w->SetPos(upper, overall);
    if (text) w->SetText(text, second ? CString() : CString());
  }
  return p->param->cancel.load() ? 0 : 1;
}

bool WriteCancelled(WRITE_JOB_PARAM& p) {
  p.gate.Wait();
  return p.cancel.load() != 0;
}

// Creates the image, asking to retry while it cannot.
void CreateImage(CImageFile& image, const WRITE_JOB_PARAM& p) {
  const CString& path = p.imageNames.empty() ? CString() : p.imageNames[0];
  // The new image replaces an existing file of that name only once it is complete.
  while (!image.CreateReplacing(path.c_str(), p.catalogNumber.c_str())) {
    if (Say(LoadResString(IDS_WR_ERROR_WRITING_TO) + "\r\n" + path, MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
      throw CMyException::FromId(IDS_WR_FILE_ERROR);
  }
  if (!p.description.empty()) image.SetTitle(p.description.c_str());
}

int TrackUnits(const ZEB_TRACKINFO& t, const WRITE_JOB_PARAM& p, int index) {
  int units = (t.dwFlags & TF_EXTRA_UNIT) ? 1 : 0;
  if (!(t.dwFlags & TF_OTF) || (p.discOptions & DISCOPT_IMGFILE) || !p.BuildName(index).empty()) ++units;
  return units;
}

// The data source the copies of one job read from: initialised once, released when another takes over
// and after the job's tracks.
struct CopySource {
  CCDJob* job = nullptr;
  DWORD handle = 0;
  void Release() {
    if (job) job->FillBuffer(handle, nullptr, 0);
    job = nullptr;
  }
  ~CopySource() { Release(); }
};

// Places bytes of the job's track from block on into the image or the track file, straight from the source;
// a failed write is asked about and, on Retry, written again from the same place of the source. False when
// the source delivered less or the user gave up.
bool FillFileDirect(CCDJob* job, DWORD handle, CImageFile* image, CTrackFileWriter& file, int number, DWORD block,
                    DWORD bytes, DWORD blockBytes) {
  job->MarkFill(handle);
  for (;;) {
    int fd = file.Descriptor();
    uint64_t at = uint64_t(block) * blockBytes;
    bool outputFailed = !image ? fd < 0 : !image->PlaceSectors(number, block, bytes, &fd, &at);
    DWORD placed = 0;
    if (!outputFailed) placed = job->FillFile(handle, fd, at, bytes, &outputFailed);
    if (!outputFailed) {
      if (placed != bytes) return false;  // as with FillBuffer: the image would hold zeros for the data
      if (image) image->SectorsPlaced(number, block, bytes);
      return true;
    }
    if (Say(LoadResString(IDS_WR_WRITE_FAILURE), MB_RETRYCANCEL | MB_ICONQUESTION) != IDRETRY ||
        !job->RewindFill(handle))
      return false;
  }
}

// Copies one on-the-fly track from its data source, in whole blocks, into the image or into its track file.
void CopyTrack(CImageFile& image, WRITE_JOB_PARAM& p, CCDJob* owner, ZEB_TRACKINFO& t, int index,
               CopySource& source) {
  CCDJob* job = TrackDataSource(owner, t);
  const bool intoImage = (p.discOptions & DISCOPT_IMGFILE) != 0;
  CTrackFileWriter file;
  if (!intoImage) {
    while (!file.Open(p.BuildName(index))) {
      if (Say(LoadResString(IDS_WR_ERROR_WRITING_TO) + "\r\n" + p.BuildName(index),
              MB_RETRYCANCEL | MB_ICONEXCLAMATION) != IDRETRY)
        throw CMyException::FromId(IDS_WR_FILE_ERROR);
    }
  }
  const int number = index + p.trackNumberBase;
  const bool leadIn = (t.dwFlags & TF_LEADIN) != 0;
  if (leadIn && intoImage) {
    int blocks = int(t.dwLength);
    image.BeginLeadIn(t.wDataMode, t.bSubMode, &blocks, TRUE);
  }
  g_progress->Range(1);
  if (IProgressWindow* w = GetProgressWindow()) w->SetText(WithNumber(IDS_WR_COPYING, number), CString());
  const DWORD blockBytes = TrackFileBlockBytes(t.wDataMode, t.bSubMode);
  if (blockBytes == 0) throw CMyException::FromId(IDS_WR_FILE_ERROR);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kCopyBufferBytes]);
  if (!buffer) throw CMyException(WithNumber(IDS_WR_NO_MEMORY, number));
  const DWORD handle = t.dwPrivate;
  if (source.job != job) {
    source.Release();
    if (job->FillBuffer(handle, nullptr, kCopyBufferBytes) != kCopyBufferBytes)
      throw CMyException(WithNumber(IDS_WR_BUFFER_INIT, number));
    source.job = job;
  }
  source.handle = handle;
  // Sources that place their data straight into the file do so in large pieces.
  const bool direct = !leadIn && job->CanFillFile(handle);
  const DWORD perChunk = (direct ? kDirectChunkBytes : kCopyBufferBytes) / blockBytes;
  const DWORD total = t.dwLength == kUnknownLength ? 0 : t.dwLength;
  DWORD remaining = total;
  bool failed = false;
  while (remaining > 0 && !WriteCancelled(p) && !failed) {
    const DWORD chunk = std::min(perChunk, remaining);
    const DWORD bytes = chunk * blockBytes;
    const DWORD block = total - remaining;
    if (direct) {
      failed = !FillFileDirect(job, handle, intoImage ? &image : nullptr, file, number, block, bytes, blockBytes);
    } else {
      // A source that delivers less than asked fails the copy: the image would hold zeros for its data.
      if (job->FillBuffer(handle, buffer.get(), bytes) != bytes) {
        failed = true;
        break;
      }
      for (;;) {
        const BOOL ok = !intoImage ? file.WriteAt(uint64_t(block) * blockBytes, buffer.get(), bytes)
                        : leadIn   ? image.LeadInIO(block, buffer.get(), bytes, TRUE)
                                   : image.WriteSectors(number, block, buffer.get(), bytes);
        if (ok) break;
        if (Say(LoadResString(IDS_WR_WRITE_FAILURE), MB_RETRYCANCEL | MB_ICONQUESTION) != IDRETRY) {
          failed = true;
          break;
        }
      }
    }
    remaining -= chunk;
    BuildProgress(int(uint64_t(total - remaining) * 100 / total), nullptr,
                  int(uint64_t(total - remaining) * 100 / total), 0);
  }
  if (leadIn && intoImage) image.EndLeadIn();
  if (failed) throw CMyException::FromId(IDS_WR_FILE_ERROR);
  // A cancelled copy leaves no part of the track under its name.
  if (!intoImage && remaining == 0 && !file.Commit()) throw CMyException::FromId(IDS_WR_FILE_ERROR);
}

// Re-reads a job's track records after its build; the host's own fields stay.
void RereadTracks(CCDJob* job, ZEB_TRACKINFO* records, int count) {
  std::vector<ZEB_TRACKINFO> fresh(size_t(std::max(count, 1)));
  for (size_t k = 0; k < fresh.size(); ++k) {
    fresh[k].wSize = sizeof(ZEB_TRACKINFO);
    fresh[k].dwRequest = records[0].dwRequest;
  }
  if (job->GetTracks(fresh.data(), records[0].dwTableIndex + 1) != count) return;
  for (int k = 0; k < count; ++k) {
    records[k].dwLength = fresh[size_t(k)].dwLength;
    records[k].dwPrivate = fresh[size_t(k)].dwPrivate;
    records[k].wDataMode = fresh[size_t(k)].wDataMode;
    records[k].bSubMode = fresh[size_t(k)].bSubMode;
  }
}

void BuildAndCopy(CImageFile& image, WRITE_JOB_PARAM& p, ZEB_TRACKINFO* table, CCdLog& log) {
  const bool imgFile = (p.discOptions & DISCOPT_IMGFILE) != 0;
  int pos = 0;
  for (CCDJob* job : p.document->Jobs()) {
    if (!p.success.load() || WriteCancelled(p)) break;
    const int count = std::min(job->m_nTrackCount, p.trackCount - pos);
    const int first = pos;
    pos += std::max(count, 0);
    if (count <= 0 || first + count <= p.firstTrack) continue;
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<char*> namePtrs(static_cast<size_t>(count));
    int units = 0;
    for (int k = 0; k < count; ++k) {
      names[size_t(k)] = p.BuildName(first + k);
      namePtrs[size_t(k)] = names[size_t(k)].empty() ? nullptr : names[size_t(k)].data();
      const ZEB_TRACKINFO& t = table[first + k];
      if (first + k < p.firstTrack) continue;
      if (!(t.dwFlags & TF_OTF) || (t.dwFlags & TF_EXTRA_UNIT)) ++units;
      // The data-disc job reads the file system this job owns: it gets ready before the build.
      if (CarriesOwnedFileSystem(job, t)) GetDataDiscJob()->BeginOnTheFlyWrite(p.buildFlags);
    }
    g_progress->Range(units);
    const CString tempFolder = PrivateTempFolder(GetAppSettings().m_tempFolder);
    const int built = job->Build(namePtrs.data(), count, tempFolder.c_str(),
                                 reinterpret_cast<void*>(&BuildProgress), p.buildFlags);
    // A build that stopped because the user cancelled is a cancel, whatever the job answered.
    if ((built & 0xFFFF) == kBuildCancelled || ((built & 0xFFFF) != count && WriteCancelled(p))) {
      p.cancel = 1;
      break;
    }
    if ((built & 0xFFFF) != count) {
      p.success = false;
      throw CMyException::FromId(IDS_WR_BUILD_ERROR);
    }
    log.WriteBuilt(first + count);
    table[first].dwRequest = p.buildFlags;
    RereadTracks(job, table + first, count);
    CopySource source;
    for (int k = std::max(0, p.firstTrack - first); k < count; ++k) {
      ZEB_TRACKINFO& t = table[first + k];
      if (imgFile ? (t.dwFlags & TF_NOT_IN_IMAGE) != 0 : p.BuildName(first + k).empty()) continue;
      if (WriteCancelled(p)) break;
      if (t.dwFlags & TF_OTF) CopyTrack(image, p, job, t, first + k, source);
      if (image.IsOpen()) image.UpdateTrack(&t, first + k + p.trackNumberBase);
      log.WriteCopied(first + k + p.trackNumberBase);
    }
    if (image.IsOpen()) image.WriteHeader();
    if (IProgressWindow* w = GetProgressWindow()) w->SetPos(100, 100);
  }
}

// After a recording: every chosen recorder's tray is unlocked, and its disc ejected when the engine wrote
// and "No Eject" is off.
void ReleaseTray(bool engineStarted) {
  const CAppSettings& s = GetAppSettings();
  const bool eject = engineStarted && !ReadSettingBool("Recorder", "No Eject", FALSE);
  for (DWORD id : s.m_recorderIds) {
    if (!Q9RE_SelectRecorder(id)) continue;
    DWORD out = 0;
    Q9RE_OpenCloseTray(8, &out);
    if (eject) Q9RE_OpenCloseTray(0, &out);
  }
  Q9RE_SelectRecorder(DWORD(-1));
}

// The job whose sources could not all be read in this write (it hands its report log to the closing box).
CCDJob* SourceReadErrors(const WRITE_JOB_PARAM& p) {
  std::vector<CCDJob*> jobs;
  if (p.document) jobs = p.document->Jobs();
  if (CCDJob* dataDisc = GetDataDiscJob(); dataDisc && std::find(jobs.begin(), jobs.end(), dataDisc) == jobs.end())
    jobs.push_back(dataDisc);
  CCDJob* found = nullptr;
  for (CCDJob* job : jobs)
    if (job->TakeSourceReadErrors() && !found) found = job;
  return found;
}

CdLogRecord LogRecord(const WRITE_JOB_PARAM& p) {
  CdLogRecord r;
  r.discOptions = p.discOptions;
  r.sizeRequired = p.sizeRequired;
  r.writePosition = p.writePosition;
  r.trackCount = p.trackCount;
  r.speed = p.speed;
  r.copies = p.copies;
  r.buildFlags = p.buildFlags;
  r.tempFolder = TempFolderShownName(GetAppSettings().m_tempFolder);
  r.imageFolder = GetAppSettings().m_imageFolder;
  return r;
}

}  // namespace

UINT WriteThreadProc(WRITE_JOB_PARAM* param, WriteStartEvent* start) {
  WRITE_JOB_PARAM& p = *param;
  WriteProgress progress;
  progress.param = param;
  g_progress = &progress;
  p.success = true;
  bool engineStarted = false;
  DWORD engineCode = 0;
  p.result = 0;
  CString error;
  CImageFile image;
  const bool imgFile = (p.discOptions & DISCOPT_IMGFILE) != 0;
  CCdLog log(GetAppSettings().m_cdLogFile);
  log.Open(LogRecord(p));
  progress.log = &log;
  p.logSection = log.Section();
  try {
    if (!start->Wait()) throw CMyException::FromId(IDS_WR_INTERNAL);
    if (IProgressWindow* w = GetProgressWindow()) {
      w->SetTitle(LoadResString((p.discOptions & DISCOPT_IMGONLY) ? IDS_WR_MAKE_IMAGE : IDS_WR_MAKE_CD));
      w->SetText(LoadResString(IDS_WR_INVOKING), LoadResString(IDS_WR_PREPARING));
    }
    ZEB_TRACKINFO* table = p.table ? p.table : GetTrackTable();  // the write's own table
    if (!table && p.trackCount > 0) throw CMyException::FromId(IDS_WR_INTERNAL);
    for (int i = p.firstTrack; i < p.trackCount; ++i) {
      if (imgFile && !(table[i].dwFlags & TF_NOT_IN_IMAGE)) {
        if (!image.IsOpen()) CreateImage(image, p);
        if (!image.AddTrack(&table[i], i + p.trackNumberBase)) throw CMyException::FromId(IDS_WR_FILE_ERROR);
      }
      progress.units += TrackUnits(table[i], p, i);
    }
    if (imgFile) SetHostImageFile(&image);
    // A test write counts as one more pass; the job tree takes it off again.
    if ((p.discOptions & DISCOPT_TSTWR) && !(p.discOptions & DISCOPT_IMGONLY)) ++p.copies;
    log.WriteTracks(table, p.trackCount);
    BuildAndCopy(image, p, table, log);
    log.WriteTracks(table, p.trackCount);
    if (!WriteCancelled(p)) {
      if (p.success.load()) p.resultBits |= 1;
      if (p.success.load() && !(p.discOptions & DISCOPT_IMGONLY)) {
        engineStarted = true;
        // The recording clears the run's success itself, on a failure and on every error question.
        if (!RunRecorderJob(&p, table, p.trackCount) && p.cancel.load() == 0) engineCode = LastRecorderJobCode();
      }
    }
  } catch (const CMyException& e) {
    p.success = false;
    if (e.m_nShow) error = e.m_strMessage;
  } catch (const std::bad_alloc&) {
    p.success = false;
    error = LoadResString(IDS_WR_INTERNAL);
  }
  SetHostImageFile(nullptr);
  p.gate.Close();  // a cancel answered after this would contradict the closing box
  // The recorders let their discs go while the progress window still shows, before the closing box: once
  // the user read it the write is over, and no drive slow to answer keeps the project after it.
  IDocumentHost& host = CTessaroDoc::Host();
  if (!(p.discOptions & DISCOPT_IMGONLY)) {
    if (IProgressWindow* w = GetProgressWindow()) w->SetText(CString(), LoadResString(IDS_WR_RELEASING_DISC));
    host.EnableMainWindow(false);  // the main window takes nothing while the trays are unlocked and ejected
    ReleaseTray(engineStarted);
    host.EnableMainWindow(true);
  }
  if (IProgressWindow* w = GetProgressWindow()) w->Show(false);
  const bool cancelled = p.cancel.load() != 0;
  const int recorders = std::max(GetAppSettings().m_recorderCount, 1);
  if (imgFile && image.IsOpen()) {
    if (p.success.load() && !cancelled && (p.resultBits & 1)) {
      // The booklet, label and inlay card go into the image when asked for ("Save Artwork in Q9D").
      if (GetAppSettings().m_saveArtworkInQ9d && p.document && p.document->m_pLayerJob)
        CallImagePlugin(kLayerLibraryName, &image, TRUE);
      uint8_t zebd[8] = {};
      q9d::Put32(zebd, 8);
      const ZEB_PLUGINFO* type = p.document ? p.document->m_pProjectType : nullptr;
      q9d::Put16(zebd + 4, type ? type->wTypeCode : 0);
      const bool done = image.WriteChunk(q9d::kZebdFourCC, 0, zebd, sizeof zebd) &&
                        image.CloseChunk(q9d::kZebdFourCC) && image.Finish();
      if (!done) {
        p.success = false;
        error = LoadResString(IDS_WR_FILE_ERROR);
      }
    }
    image.Close();  // without Finish nothing stays behind under any name
  }
  if (!p.success.load() && !engineStarted) p.resultBits &= ~1u;
  // Sources that could not be read left blanks in their place: what was made stays, but it is not what was
  // asked for.
  CCDJob* sourceErrors = SourceReadErrors(p);
  if (sourceErrors) p.success = false;
  const bool success = p.success.load();
  const bool done = success && !p.cancel.load();
  CString text = error;
  if (text.empty() && !p.cancel.load() && recorders > 1 && engineStarted)
    text = ComposeRecorderSummary(RecorderJobResults());
  if (!text.empty() && error.empty() && g_reportDialog) {
    g_reportDialog(text, kSummaryLogName);  // the summary gets the report window, not a message box
  } else {
    if (text.empty()) {
      text = LoadResString(p.cancel.load() ? IDS_WR_ABORTED : success ? IDS_WR_SUCCESS : IDS_WR_FINISHED);
      // A recording that ended in an engine error says which.
      if (engineCode != 0 && !p.cancel.load()) text += "\n" + EngineErrorText(engineCode);
    }
    if (!sourceErrors) {
      Say(text, MB_OK | (done ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
    } else if (Say(text + "\n\n" + LoadResString(IDS_WR_VIEW_SOURCE_LOG), MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
      sourceErrors->ShowSourceReadErrors();
    }
    sourceErrors = nullptr;
  }
  // After the summary's report window the log is offered on its own.
  if (sourceErrors && Say(LoadResString(IDS_WR_VIEW_SOURCE_LOG), MB_YESNO | MB_ICONQUESTION) == IDYES)
    sourceErrors->ShowSourceReadErrors();
  p.result = success ? 1 : 0;
  g_progress = nullptr;
  if (IProgressWindow* w = GetProgressWindow()) w->End(0);
  return p.result == 1 ? 0 : 1;
}

void SetWriteReportDialog(WriteReportDialog dialog) { g_reportDialog = std::move(dialog); }

void RegisterWriteWorker() {
  SetWriteWorker(&WriteThreadProc);
  RegisterRecordRoad();
  RegisterDiscCommandServices();
  // The recording job reaches the progress window's recording parts and the disc step.
  RecorderJobHooks hooks = GetRecorderJobHooks();
  const auto window = [](const std::function<void(IProgressWindow&)>& call) {
    if (IProgressWindow* w = GetProgressWindow()) call(*w);
  };
  hooks.timeLeft = [window](int seconds) { window([&](IProgressWindow& w) { w.SetTimeLeft(seconds); }); };
  hooks.bufferPercent = [window](int percent) { window([&](IProgressWindow& w) { w.SetBuffer(percent); }); };
  hooks.bufferEnable = [window](bool on) { window([&](IProgressWindow& w) { w.EnableBuffer(on); }); };
  hooks.cancelEnable = [window](bool on) { window([&](IProgressWindow& w) { w.EnableCancel(on); }); };
  hooks.targetNames = [window](const std::vector<std::string>& names) {
    window([&](IProgressWindow& w) { w.SetTargetNames(names); });
  };
  hooks.targetResults = [window](const std::vector<DWORD>& codes) {
    window([&](IProgressWindow& w) { w.SetTargetCodes(codes); });
  };
  hooks.askForDisc = [](const NewDiscAsk& a) {
    _DISC_EX* disc = nullptr;
    DiscInRecorderArgs args;
    args.timeoutSeconds = a.timeoutSeconds;
    args.requiredAddress = a.writePosition;
    args.requiredSize = LONG(a.sizeRequired);
    args.requiredTracks = a.trackCount;
    args.oversizeAllowed = a.oversizeAllowed;
    args.requirements = a.requirementFlags;
    args.testRunPossible = FALSE;  // the recording runs already: no simulation can come first
    args.recorderId = a.recorderId;
    const CAppSettings& s = GetAppSettings();
    const bool first = a.recorderId == 0xFFFFFFFFu || s.m_recorderIds.empty() || a.recorderId == s.m_recorderIds.front();
    const BOOL ready = DoDiscInRecorderDlg(args, &disc);
    // The write's view of the disc is the first recorder's; the selection goes back to it.
    if (!first) SelectCurrentRecorder();
    else if (ready && disc) RememberDiscSnapshot(disc);
    return ready;
  };
  // The write from here on judges the disc now in the recorder, not the one before it.
  hooks.discChanged = [] {
    _DISC_EX* disc = nullptr;
    DWORD status = 0;
    if (Q9RE_GetDiscInfo(1, &disc, &status) == 0 && disc) RememberDiscSnapshot(disc);
  };
  SetRecorderJobHooks(std::move(hooks));
  SetRawSectionWriter([](DWORD section, const char* projectFile, const char* trackFile, DWORD startBlock,
                         DWORD blocks, const ZEB_TRACKINFO* track, DWORD writePosition) {
    // The track file just written is the one its project takes when it is read again.
    const NotedFile noted = NoteFile(trackFile ? trackFile : "");
    return WriteRawSection(section, projectFile, trackFile, startBlock, blocks, track, TRUE, writePosition, &noted);
  });
}
