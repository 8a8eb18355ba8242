/*
 * Decides which tracks of a write go through files, names those files, and afterwards deletes them
 * or describes the kept ones in a project and an ini entry. The state travels in WRITE_JOB_PARAM:
 * AssignTrackFileNames rebuilds both name lists, AskWriteImageFiles lets the asker edit them, and
 * the delete functions and WriteKeptImagesProject read them. Naming therefore has to come before
 * the question, and KeepTrackLists before the project, whose sections otherwise get no options or
 * index points.
 */
#include "WriteTrackFiles.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "AppSettings.h"
#include "MyException.h"
#include "PathStrings.h"
#include "PrivateDraft.h"
#include "ProjectFrame.h"
#include "TempFiles.h"
#include "TessaroDoc.h"
#include "inifile.h"

namespace {

// TF_RAW is tested first, so no option can force a file on such a track. Any other track goes
// without a file only when it has TF_OTF, lacks TF_DEFER and none of the three options is set.
bool NeedsFile(const ZEB_TRACKINFO& t, DWORD options) {
  if (t.dwFlags & TF_RAW) return false;  // read from its own file
  if (options & (DISCOPT_NOOTF | DISCOPT_KEEP | DISCOPT_IMGONLY)) return true;
  if (!(t.dwFlags & TF_OTF)) return true;
  return (t.dwFlags & TF_DEFER) != 0;
}

void RemoveFile(const std::string& path) {
  if (!path.empty()) ::unlink(path.c_str());
}

}  // namespace

// Tracks before firstTrack and tracks that need no file keep empty names, which the delete
// functions skip. The file number is the index plus trackNumberBase: index 2 with base 1 gives
// TRACK03.
void AssignTrackFileNames(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table) {
  const CAppSettings& settings = GetAppSettings();
  p.imageNames.assign(size_t(p.trackCount), CString());
  p.tempNames.assign(size_t(p.trackCount), CString());
  const CString tempFolder = PrivateTempFolder(settings.m_tempFolder);
  for (int i = p.firstTrack; i < p.trackCount; ++i) {
    const ZEB_TRACKINFO& t = table[i];
    if (!NeedsFile(t, p.discOptions)) continue;
    p.imageNames[size_t(i)] =
        TrackImageFileName(settings.m_imageFolder, unsigned(i + p.trackNumberBase), t.wDataMode);
    CString temp;
    // Names made for earlier tracks are already in tempNames when this throws, so
    // DeleteTrackTempFiles can still remove them.
    if (!RegisterTempFile(tempFolder.c_str(), "Q9", 0, temp, 0)) throw CMyException::FromId(IDS_WR_TEMP_FILE);
    p.tempNames[size_t(i)] = temp;
    p.anyTrackFile = true;
    p.askImageFiles = (p.discOptions & (DISCOPT_NOOTF | DISCOPT_IMGONLY)) != 0;
  }
}

// Both throws come before the settings and options are changed, so a cancelled or failed question
// leaves those as they were. The name lists differ: the request points at the write's own vectors,
// so an asker's edits there take effect at once.
void AskWriteImageFiles(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table) {
  CAppSettings& settings = GetAppSettings();
  WriteImagesRequest r;
  r.folder = settings.m_imageFolder;
  r.makeProject = settings.m_generateProject != 0;
  r.projectFile = TrackImageFileName(settings.m_imageFolder, 0, 0);
  // Borrows the folder joining of TrackImageFileName: "/img/TRACK00.ISO" loses its last 11
  // characters and becomes "/img/RAW.CPJ".
  r.projectFile.resize(r.projectFile.size() - std::string("TRACK00.ISO").size());
  r.projectFile += "RAW.CPJ";
  r.imagesOnly = (p.discOptions & DISCOPT_IMGONLY) != 0;
  r.keep = r.imagesOnly || settings.m_keepRawFiles;
  r.trackNumberBase = p.trackNumberBase;
  r.trackCount = p.trackCount;
  r.table = table;
  r.imageNames = &p.imageNames;
  r.tempNames = &p.tempNames;
  r.title = LoadResString(r.imagesOnly ? IDS_WR_MAKE_CD_IMAGE : IDS_WR_MAKE_CD_TITLE);
  const CString folderBefore = r.folder;
  const WriteImagesAsker asker = GetWriteImagesAsker();
  const int answer = asker ? asker(r) : IDOK;
  if (answer == 0) throw CMyException::FromId(IDS_WR_INTERNAL);
  if (answer != IDOK) throw CMyException(CString(), 0);
  // Forced again after the answer, since the asker can change the request and a write of images
  // only must keep them.
  if (r.imagesOnly) r.keep = true;
  settings.m_keepRawFiles = r.keep ? TRUE : FALSE;
  if (r.keep) {
    p.discOptions |= DISCOPT_KEEP;
    p.buildFlags |= BUILD_FILES;
    p.buildIntoImageNames = true;
  }
  // An unchanged folder leaves m_imageBase alone, even where the two settings differ.
  if (r.folder != folderBefore) {
    settings.m_imageFolder = r.folder;
    settings.m_imageBase = r.folder;
  }
  settings.m_generateProject = r.makeProject ? TRUE : FALSE;
  settings.m_projectFileName = r.projectFile;
}

void DeleteTrackImageFiles(const WRITE_JOB_PARAM& p) {
  for (int i = p.firstTrack; i < int(p.imageNames.size()); ++i) RemoveFile(p.imageNames[size_t(i)]);
}

void DeleteTrackTempFiles(const WRITE_JOB_PARAM& p) {
  for (int i = p.firstTrack; i < int(p.tempNames.size()); ++i) {
    const std::string& name = p.tempNames[size_t(i)];
    if (name.empty()) continue;
    RemoveFile(name);
    ForgetTempFile(name.c_str());
  }
}

void KeepTrackLists(WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table) {
  p.trackOptions.assign(size_t(std::max(p.trackCount, 0)), {});
  p.trackIndices.assign(size_t(std::max(p.trackCount, 0)), {});
  for (int i = 0; table && i < p.trackCount; ++i) {
    const ZEB_TRACKINFO& t = table[i];
    std::vector<ZEB_TRACKOPTION>& options = p.trackOptions[size_t(i)];
    for (const ZEB_TRACKOPTION* o = t.pOptions; o && options.size() < 64; o = o->pNext) {
      if (o->dwKind != TOK_WRITE_SETTINGS && o->dwKind != TOK_WRITE_POSITION) continue;  // names run past a node
      ZEB_TRACKOPTION copy = *o;
      // The copied pointer would still refer to text outside this copy, so it is cleared.
      if (copy.dwKind == TOK_WRITE_SETTINGS) copy.write.pszUpcEan = nullptr;
      options.push_back(copy);
    }
    // Linked only after the last push_back, because a growing vector moves its nodes and would
    // leave earlier links dangling.
    for (size_t k = 0; k + 1 < options.size(); ++k) options[k].pNext = &options[k + 1];
    if (!options.empty()) options.back().pNext = nullptr;
    if (t.pIndices && t.wIndexCount) p.trackIndices[size_t(i)].assign(t.pIndices, t.pIndices + t.wIndexCount);
  }
}

BOOL WriteKeptImagesProject(const WRITE_JOB_PARAM& p, const ZEB_TRACKINFO* table, const CString& projectFile) {
  const RawSectionWriter writeSection = GetRawSectionWriter();
  CTessaroDoc* doc = p.document;
  if (!writeSection || !doc || projectFile.empty()) return FALSE;
  // The sections are written by name into a private draft, which then replaces the project file.
  CPrivateDraft draft("SAV");
  const CString& tempName = draft.Path();
  if (tempName.empty()) return FALSE;
  std::FILE* f = std::fopen(tempName.c_str(), "wb");
  if (!f) return FALSE;
  // A description of several lines must not break the project's lines.
  CString text = ProjectFileHead() + "Description=" + OneLineText(doc->m_strDescription) + "\r\nPlugin=RAW\r\n";
  if (doc->m_pProjectType) {
    text += "Original Plugin=" + OneLineText(doc->m_pProjectType->szTypeId) + "\r\n";
    text += CString("Write Mode=") + ((p.discOptions & DISCOPT_DAO) ? "DAO" : "TAO") + "\r\n";
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  doc->WriteTrackList(f, TRUE);
  text.clear();
  // Job lines and section numbers both use index plus 1, not trackNumberBase, so each line names
  // the section written for it below. With firstTrack 2 the first line is "Job3=RAW 3".
  for (int i = p.firstTrack; i < p.trackCount; ++i)
    text += "Job" + std::to_string(i + 1) + "=RAW " + std::to_string(i + 1) + "\r\n";
  // The call stands before "&& ok" here and below, so an earlier failure cannot skip the fclose.
  ok = std::fwrite(text.data(), 1, text.size(), f) == text.size() && ok;
  ok = !std::ferror(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  // The sections are added by file name, so the stream had to be closed first to have the head and
  // job lines on disk.
  for (int i = p.firstTrack; ok && i < p.trackCount; ++i) {
    // The record's own lists belong to its job, which may have read its records again since.
    ZEB_TRACKINFO t = table[i];
    const bool kept = size_t(i) < p.trackOptions.size() && size_t(i) < p.trackIndices.size();
    // Only the local record is pointed at the copies; the table keeps its own lists. Without
    // copies the pointers are null and the index count is 0.
    t.pOptions = kept && !p.trackOptions[size_t(i)].empty() ? const_cast<ZEB_TRACKOPTION*>(p.trackOptions[size_t(i)].data()) : nullptr;
    t.pIndices = kept && !p.trackIndices[size_t(i)].empty() ? const_cast<DWORD*>(p.trackIndices[size_t(i)].data()) : nullptr;
    t.wIndexCount = t.pIndices ? WORD(p.trackIndices[size_t(i)].size()) : 0;
    const CString& image = size_t(i) < p.imageNames.size() ? p.imageNames[size_t(i)] : CString();
    // A track that got no image name is represented by its source file.
    const CString file = image.empty() ? CString(t.szSourceFile) : image;
    const DWORD position = (i == p.firstTrack && (p.discOptions & DISCOPT_IMGONLY)) ? DWORD(-1) : DWORD(p.writePosition);
    // A pre-gap held in the file is stepped over: with dwPregap 150 the data starts at block 150,
    // otherwise at 0.
    ok = writeSection(DWORD(i + 1), tempName.c_str(), file.c_str(), (t.dwFlags & TF_PREGAPINFILE) ? t.dwPregap : 0,
                      t.dwLength, &t, position) != 0;
  }
  return ok && draft.PutInPlace(projectFile);
}

// Type "Data", number 1 and an empty description give "Data,1,-".
CString CdImagesValue(const CString& typeName, int discType, const CString& description) {
  return OneLineText(typeName) + "," + std::to_string(discType) + "," +
         (description.empty() ? CString("-") : OneLineText(description));
}

CString ProgramIniFile() {
  CString folder;
  GetPathFolder(GetAppSettings().m_cdLogFile, folder);
  if (folder.empty()) return "TESSARO.INI";
  return folder.back() == '/' ? folder + "TESSARO.INI" : folder + "/TESSARO.INI";
}

void RecordDiscImage(const CString& imagePath, const CString& value) {
  WritePrivateProfileString("CD_Images", OneLineText(imagePath).c_str(), value.c_str(), ProgramIniFile().c_str());
}

// Each record that is not a lead-in overwrites the type, so the last one decides: TM_CDROM
// followed by TM_CDDA gives 1, then 0. TF_PREEMP wins over TF_NEWDISC, and both win over the track
// mode. A table that is empty or holds only lead-ins gives -1.
int TrackTableDiscType(const ZEB_TRACKINFO* table, int count) {
  int type = -1, counted = 0;
  for (int i = 0; i < count; ++i) {
    const ZEB_TRACKINFO& r = table[i];
    if (r.dwFlags & TF_LEADIN) continue;
    if (r.dwFlags & TF_PREEMP)
      type = 9;
    else if (r.dwFlags & TF_NEWDISC)
      type = 7;
    else if (counted == 0)
      type = r.wTrackMode == TM_CDDA ? 0 : r.wTrackMode == TM_CDROM ? 1 : r.wTrackMode == TM_CDI ? 7 : 3;
    else
      type = r.wTrackMode == TM_CDROM ? 1 : r.wTrackMode == TM_CDDA ? 0 : 3;
    ++counted;
  }
  return type;
}
