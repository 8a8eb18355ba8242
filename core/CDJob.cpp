#include "CDJob.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "AppMessages.h"
#include "ProjectTypes.h"
#include "ResStrings.h"
#include "TessaroDoc.h"

namespace {

std::map<JobClass, JobMaker>& Makers() {
  static std::map<JobClass, JobMaker> makers;
  return makers;
}

CCDJob* g_dataDiscJob = nullptr;
ZEB_CALLBACKS* g_hostCallbacks = nullptr;

JobMessagePoster& Poster() {
  static JobMessagePoster poster;
  return poster;
}

CCDJob* MakeJob(JobClass jobClass) {
  auto it = Makers().find(jobClass);
  return it != Makers().end() && it->second ? it->second() : nullptr;
}

DWORD ReadU32(const void* record, size_t offset) {
  DWORD value;
  std::memcpy(&value, static_cast<const BYTE*>(record) + offset, sizeof(value));
  return value;
}

void Message(BOOL show, UINT id) {
  if (show) AppMessageBoxId(id, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace

namespace {
std::function<void(CCDJob*)>& GoneHook() {
  static std::function<void(CCDJob*)> hook;
  return hook;
}
}  // namespace

void SetJobGoneHook(std::function<void(CCDJob* job)> hook) { GoneHook() = std::move(hook); }

CCDJob::~CCDJob() {
  if (g_dataDiscJob == this) g_dataDiscJob = nullptr;
  if (GoneHook()) GoneHook()(this);
}

BOOL CCDJob::PostMessage(const void* messageRecord) {
  if (!messageRecord || !Poster()) return FALSE;
  return Poster()(m_pWnd, ReadU32(messageRecord, 4), ReadU32(messageRecord, 8), ReadU32(messageRecord, 12));
}

CString CCDJob::GetTypeId() const { return m_pTypeInfo ? CString(m_pTypeInfo->szTypeId) : CString(); }

CString CCDJob::GetTypeDisplayName() const {
  return m_pTypeInfo ? CString(m_pTypeInfo->szDisplayName) : CString();
}

JobClass JobClassForCode(WORD typeCode) {
  switch (typeCode) {
    case 1: case 8: case 12: case 17: case 21: case 22: return JobClass::FSys;
    case 6: return JobClass::Raw;
    case 23: return JobClass::FullImage;
    default: return JobClass::Dll;
  }
}

void SetJobMaker(JobClass jobClass, JobMaker maker) { Makers()[jobClass] = std::move(maker); }

CCDJob* GetDataDiscJob() { return g_dataDiscJob; }
void SetDataDiscJob(CCDJob* job) { g_dataDiscJob = job; }
ZEB_CALLBACKS* GetHostCallbacks() { return g_hostCallbacks; }
void SetHostCallbacks(ZEB_CALLBACKS* callbacks) { g_hostCallbacks = callbacks; }
void SetJobMessagePoster(JobMessagePoster poster) { Poster() = std::move(poster); }

CCDJob* CreateJob(ZEB_PLUGINFO* type, CWnd* mainWindow, CWnd* parent, int jobListPosition, int trackPosition,
                  BOOL showMessages, int creationMode) {
  CTessaroDoc* doc = CTessaroDoc::GetDoc();
  if (!type || !doc) return nullptr;
  // The write under way calls the project's jobs in their order until it is over.
  if (!doc->MayChangeTrackList(showMessages != FALSE)) return nullptr;

  // Everything the creation may change, so that a refusal puts it back.
  CCDJob* const oldDataDisc = GetDataDiscJob();
  CCDJob* const oldFirst = doc->m_pFirstJob;
  CCDJob* const oldLast = doc->m_pLastJob;
  std::unique_ptr<CCDJob> fsysJob;  // a data-disc job made for this job's file system
  auto fail = [&](std::unique_ptr<CCDJob>& job) -> CCDJob* {
    job.reset();
    fsysJob.reset();
    doc->m_pFirstJob = oldFirst;
    doc->m_pLastJob = oldLast;
    SetDataDiscJob(oldDataDisc);
    return nullptr;
  };

  const JobClass jobClass = JobClassForCode(type->wTypeCode);
  // A project has one data-disc job. A second is refused before it is made: making one takes over the
  // data disc's shared state (its tree, volume and callbacks) from the first.
  if (jobClass == JobClass::FSys && GetDataDiscJob()) {
    Message(showMessages, IDS_JOB_SECOND_FILESYS);
    return nullptr;
  }
  std::unique_ptr<CCDJob> job(MakeJob(jobClass));
  if (!job) return fail(job);
  if (jobClass == JobClass::FSys) SetDataDiscJob(job.get());
  job->m_wTypeCode = type->wTypeCode;
  job->m_pTypeInfo = type;  // its data disc, made below, takes settings by the type
  if (!job->CreateFromType(type, LoadResString(IDS_DOC_UNTITLED), TRUE)) return fail(job);
  if (type->wTypeCode == 17) job->SetAppendSession(TRUE);
  job->SetCallbacks(GetHostCallbacks());
  CWnd* window = job->Init(mainWindow, parent, type, creationMode);
  if (!window) return fail(job);
  job->m_pWnd = window == NoJobWindow() ? nullptr : window;
  job->New();

  // The job's tracks decide what else it needs.
  int count = job->GetTracks(nullptr, trackPosition + 1);
  if (count <= 0) count = 1;
  std::vector<ZEB_TRACKINFO> records(static_cast<size_t>(count));
  for (ZEB_TRACKINFO& r : records) InitTrackRecord(&r);
  job->GetTracks(records.data(), trackPosition + 1);
  BOOL mustBeFirst = FALSE;
  BOOL mustBeLast = FALSE;
  for (const ZEB_TRACKINFO& r : records) {
    if ((r.dwFlags & TF_FILESYS) && jobClass != JobClass::FSys) {
      if (GetDataDiscJob() || fsysJob) {
        Message(showMessages, IDS_JOB_SECOND_FILESYS);
        return fail(job);
      }
      fsysJob.reset(MakeJob(JobClass::FSys));
      ZEB_PLUGINFO* fsysType = FindProjectType("ISO9660");
      if (fsysJob) {
        SetDataDiscJob(fsysJob.get());
        fsysJob->m_wTypeCode = fsysType ? fsysType->wTypeCode : 1;
        fsysJob->m_pTypeInfo = fsysType;
      }
      CWnd* fsysWindow = nullptr;
      if (fsysJob && fsysJob->CreateFromType(fsysType, LoadResString(IDS_DOC_UNTITLED), showMessages))
        fsysWindow = fsysJob->Init(mainWindow, parent, fsysType, creationMode);
      if (!fsysWindow) {
        Message(showMessages, IDS_JOB_NO_FILESYS_JOB);
        return fail(job);
      }
      fsysJob->m_pWnd = fsysWindow == NoJobWindow() ? nullptr : fsysWindow;
      fsysJob->SetCallbacks(GetHostCallbacks());
      fsysJob->New();
      fsysJob->SetFSOwner(job.get());
    }
    if (r.dwFlags & TF_FIRSTJOB) {
      if (doc->m_pFirstJob) {
        Message(showMessages, IDS_JOB_SECOND_FIRST);
        return fail(job);
      }
      doc->m_pFirstJob = job.get();
      mustBeFirst = TRUE;
    }
    if (r.dwFlags & TF_LASTJOB) {
      if (doc->m_pLastJob) {
        Message(showMessages, IDS_JOB_SECOND_LAST);
        return fail(job);
      }
      doc->m_pLastJob = job.get();
      mustBeLast = TRUE;
    }
  }
  records.clear();

  // Placement in the job list.
  std::vector<CCDJob*>& jobs = doc->Jobs();
  size_t at = jobs.size();
  bool placed = false;
  if (mustBeFirst && mustBeLast) {
    if (!jobs.empty()) {
      Message(showMessages, IDS_JOB_MUST_BE_ONLY);
      return fail(job);
    }
    placed = true;
  } else if (!mustBeLast && jobListPosition >= 0 && size_t(jobListPosition) < jobs.size()) {
    size_t pos = size_t(jobListPosition);
    if (jobs[pos] == doc->m_pFirstJob) ++pos;
    if (pos < jobs.size()) {
      at = pos;
      placed = true;
    }
  }
  if (!placed) {
    if (mustBeFirst)
      at = 0;
    else if (!jobs.empty() && jobs.back() == doc->m_pLastJob && doc->m_pLastJob != job.get())
      at = jobs.size() - 1;
  }

  CCDJob* made = job.release();
  jobs.insert(jobs.begin() + static_cast<std::ptrdiff_t>(at), made);
  fsysJob.release();  // owned by the document now (it names its owner job)
  made->m_nImageIndex = int(type->dwImageIndex);
  made->m_pTypeInfo = type;
  doc->TrackListChanged();
  if (creationMode & JOBMODE_NOTIFY_BIT) made->Notify(JOBNOTIFY_PROJECT, JOBNOTIFY_CREATED);
  return made;
}

CCDJob* CreateJobFromText(const char* text, CWnd* mainWindow, CWnd* parent, int jobListPosition,
                          int trackPosition, int creationMode) {
  if (!text) return nullptr;
  CString id = text;
  int number = 0;
  size_t blank = id.find(' ');
  if (blank != CString::npos && blank > 0) {
    number = int(std::strtol(id.c_str() + blank + 1, nullptr, 10));
    id.resize(blank);
  } else if (blank == 0) {
    id.clear();  // a line that begins with a blank names no type
  }
  ZEB_PLUGINFO* type = FindProjectType(id.c_str());
  if (!type) return nullptr;
  CCDJob* job = CreateJob(type, mainWindow, parent, jobListPosition, trackPosition, TRUE, creationMode);
  if (job) job->m_nSavedNumber = number;
  return job;
}
