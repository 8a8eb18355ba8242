// The writer of the ISO project script.
#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <vector>

#include "AppMessages.h"
#include "FilterRule.h"
#include "HostCallbacks.h"
#include "DirRefMap.h"
#include "IsoScript.h"
#include "hfsvol.h"
#include "IsoScriptTextIds.h"
#include "MessageService.h"
#include "NameRules.h"
#include "RegularFile.h"
#include "ResStrings.h"
#include "ScriptEscapedLine.h"
#include "TextFormat.h"

int CIsoScriptJob::ComputeLayout() { return IsoFmtLayout(); }

void CIsoScriptJob::SetStatusText(const CString& text) {
  if (GetHostServices().setStatusText) GetHostServices().setStatusText(1, text.c_str());
}

namespace {

CString Quoted(const CString& text) {
  CString out;
  QuoteString(text, out);
  return "\"" + out + "\"";
}

// Files and folders the writer leaves out: plug-in and program-supplied entries, previous-session files.
bool SkipFile(const CFsFileEntry* f) { return f->TestFlags(FSE_EXTERNAL | FSE_SPECIAL | FSE_PREVSESSION); }
bool SkipFolder(const CFsDirEntry* d) { return d->TestFlags(FSE_EXTERNAL); }

// A file written as ABSFILE: a fixed extent of the user's, not of a previous session.
bool IsAbsFile(const CFsFileEntry* f) {
  return (f->GetIsoNode()->flags & FTE_FIXED) && !f->TestFlags(FSE_PREVSESSION) && !f->GetSourceFolder();
}

// Depth first: the folder, its files, then its subfolders. Subfolders are visited from the last to the first
// of their chain, because the reader puts each new folder at the head of its parent's chain; so the loaded
// tree keeps the order of the saved one.
template <class F>
void WalkFolders(CFsDirEntry* root, F&& visit) {
  std::vector<CFsDirEntry*> stack{root};
  while (!stack.empty()) {
    CFsDirEntry* d = stack.back();
    stack.pop_back();
    if (!visit(d)) return;
    for (CFsDirEntry* s = d->GetFirstSubdir(); s; s = s->GetNextSibling())
      if (!SkipFolder(s)) stack.push_back(s);
  }
}

class Writer {
 public:
  Writer(std::FILE* file, CIsoScriptJob& job, const CString& fileName) : file_(file), job_(job), name_(fileName) {}

  bool Line(const CString& text) {
    if (!ok_) return false;
    CString line = text;
    if (escapeLine_) {
      // A name with a tab or a line break goes on an escaped line (ScriptEscapedLine.h).
      const bool ends = !line.empty() && line.back() == '\n';
      line = EscapeScriptLine(ends ? line.substr(0, line.size() - 1) : line) + (ends ? "\n" : "");
      escapeLine_ = false;
    }
    if (!WriteFileLine(file_, line, name_)) ok_ = false;
    return ok_;
  }
  // A line written as it stands (the next line keeps its escaping).
  bool RawLine(const CString& text) {
    if (ok_ && !WriteFileLine(file_, text, name_)) ok_ = false;
    return ok_;
  }
  // Notes a text of the next line: one with control characters makes that line an escaped one.
  bool Clean(const CString& text) {
    if (HasControlCharacter(text)) escapeLine_ = true;
    return ok_;
  }

  // An autorun line is text: tabs and other control characters are written as they stand. A zero byte is
  // refused, because the reading side ends the line's text there.
  bool AutorunLineFits(const CString& text, unsigned lineNumber) {
    if (!ok_) return false;
    if (text.find('\0') != CString::npos) {
      CString shown = text;
      for (char& c : shown)
        if (c == '\0') c = '?';
      GetMessageService().Show({FormatMessageText(LoadResString(IDS_SCRIPT_UNWRITABLE_AUTORUN),
                                                  {std::to_string(lineNumber), shown}),
                                GetAppName(), MB_OK | MB_ICONEXCLAMATION});
      ok_ = false;
    }
    return ok_;
  }

  bool Descriptors() {
    VOLREC* v = nullptr;
    VIOLATION* viol = nullptr;
    IsoFmtGetVolume(&v, &viol);
    if (!v) return ok_;
    const char* iso[8] = {v->volumeId,     v->volumeSetId,  v->systemId,     v->applicationId,
                          v->copyrightFile, v->publisherId, v->abstractFile, v->bibliographyFile};
    const char16_t* jol[8] = {v->jVolumeId,      v->jVolumeSetId,  v->jSystemId,     v->jApplicationId,
                              v->jCopyrightFile, v->jPublisherId, v->jAbstractFile, v->jBibliographyFile};
    static const char* const kKeys[8] = {"VOLUME",    "VOLUMESET", "SYSTEMID",    "APPLICATION",
                                         "COPYRIGHT", "PUBLISHER", "DESCRIPTION", "BIBLIOGRAPHY"};
    for (int i = 0; i < 8; ++i) {
      CString text = OemToAnsi(iso[i]);
      if (!Clean(text) || !Line(CString(kKeys[i]) + " " + Quoted(text) + "\n")) return false;
    }
    if (!Line("JOLIET VD\n")) return false;
    for (int i = 0; i < 8; ++i) {
      CString text = WideToAnsi(jol[i]);
      if (!Clean(text) || !Line(CString(kKeys[i]) + " " + Quoted(text) + "\n")) return false;
    }
    return ok_;
  }

  bool Autorun() {
    if (!job_.m_autorunContent || job_.m_autorunFile.empty()) return ok_;
    std::FILE* in = std::fopen(job_.m_autorunFile.c_str(), "r");
    if (!in) return ok_;
    std::vector<CString> lines;
    CString line;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else if (c != '\r') {
        line += char(c);
      }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(in);
    if (!Line(CString("AUTORUN ") + (job_.m_autorun ? "ON" : "OFF") + "\n")) return false;
    unsigned n = 0;
    for (const CString& l : lines) {
      char number[16];
      std::snprintf(number, sizeof number, "%x=", ++n);
      if (!AutorunLineFits(l, n) || !Line(number + l + "\n")) return false;
    }
    return Line("/AUTORUN\n");
  }

  bool Torito() {
    const IsoBootSettings* b = job_.m_boot;
    if (!b || b->sourceKind == 0) return ok_;
    char buf[64];
    if (!Line("TORITO\n")) return false;
    if (b->sourceKind == 1) {
      // What the image file was goes before its line, as for every file source.
      if (b->imageNoted.inode != 0 && !RawLine(FormatSavedSourceLine(b->imageNoted) + "\n")) return false;
      if (!Clean(b->imagePath) || !Line("FILE=" + b->imagePath + "\n")) return false;
    } else if (b->sourceKind == 2) {
      if (!Clean(b->drive) || !Line("PARTITION=" + b->drive + "\n")) return false;
    }
    std::snprintf(buf, sizeof buf, "LOADADDRESS=%x\n", unsigned(b->loadSegment));
    if (!Line(buf)) return false;
    std::snprintf(buf, sizeof buf, "SECTORCOUNT=%x\n", unsigned(b->sectorCount));
    if (!Line(buf)) return false;
    std::snprintf(buf, sizeof buf, "EMULATION=%x\n", unsigned(b->emulation));
    if (!Line(buf)) return false;
    std::snprintf(buf, sizeof buf, "OS=%x\n", unsigned(b->platform - 1) & 0xFF);
    if (!Line(buf)) return false;
    return Line("/TORITO\n");
  }

  static CString DateText(const CFsEntry* e, BOOL joliet) {
    BYTE d[6];
    e->GetRawDate(d, joliet);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%d-%d-%d-%d-%d", d[0], d[1], d[2], d[3], d[4], d[5]);
    return buf;
  }

  static CString Number(const char* option, long long value) { return CString(option) + " " + std::to_string(value); }

  static CString HiddenText(const CFsEntry* e) {
    CString out = e->IsHidden(FALSE) ? " /HdI" : " /NoHdI";
    out += e->IsHidden(TRUE) ? " /HdJ" : " /NoHdJ";
    return out;
  }

  static CString PlacementOptions(const CFsDirEntry* d) {
    CString out;
    if (d->GetPlacementIndex(FALSE) != -1) out += Number(" /PI", d->GetPlacementIndex(FALSE));
    if (d->GetPlacementIndex(TRUE) != -1) out += Number(" /PJ", d->GetPlacementIndex(TRUE));
    if (d->GetPriority() != kDefaultPriority) out += Number(" /Pr", d->GetPriority());
    return out;
  }

  bool Filters(const CFsDirEntry* d) {
    for (const CFilterRule* r = d->GetFilterRules(); r; r = r->m_next) {
      CString text;
      r->GetText(text, TRUE);
      if (!text.empty() && text.back() == '\n') text.pop_back();
      if (!Clean(text) || !Line(text + "\n")) return false;
    }
    return ok_;
  }

  bool Folder(CFsDirEntry* d, CFsDirEntry* root) {
    if (d == root) {
      if (!Line("\nROOT" + PlacementOptions(d) + "\n")) return false;
      return Filters(d);
    }
    CString jPath, iPath;
    d->GetJolietPathFrom(jPath, root);
    d->GetIsoPathFrom(iPath, root);
    if (!Clean(jPath) || !Clean(iPath)) return false;
    CString line = "START " + Quoted(jPath) + " /ISO " + Quoted(iPath);
    if (d->TestFlags(FSE_NOISO)) line += " /NoI";
    if (d->TestFlags(FSE_NOJOLIET)) line += " /NoJ";
    if (d->TestFlags(FSE_ISODATESET)) line += " /T " + DateText(d, FALSE);
    if (d->TestFlags(FSE_JOLIETDATESET)) line += " /TJ " + DateText(d, TRUE);
    if (d->TestFlags(FSE_HIDDENSET)) line += HiddenText(d);
    line += PlacementOptions(d);
    if (!Line(line + "\n")) return false;
    return Filters(d);
  }

  // 'HFSFILE "joliet" /ISO "iso" /OD <parent id, hex> /ON "mac name"'.
  bool HfsFile(const CFsFileEntry* f) {
    const auto* info = reinterpret_cast<const HfsCatalogInfo*>(f->GetHfsInfo());
    if (!info) return ok_;
    const CString jName = f->GetJolietName();
    const CString iName = f->GetIsoName();
    // Written as UTF-8, as every name of the project is; the reader takes Mac Roman bytes of older files too.
    CString macName(reinterpret_cast<const char*>(info->name + 1), std::min<size_t>(info->name[0], 31));
    MacRomanToAnsi(macName);
    if (!Clean(jName) || !Clean(iName) || !Clean(macName)) return false;
    char dirId[16];
    std::snprintf(dirId, sizeof dirId, "%lx", static_cast<unsigned long>(info->parentId));
    return Line("HFSFILE " + Quoted(jName) + " /ISO " + Quoted(iName) + " /OD " + dirId + " /ON " + Quoted(macName) +
                "\n");
  }

  bool HfsVolume() {
    CString line;
    if (!job_.GetHfsVolumeLine(line)) return true;
    // What the volume's file is goes before its line, as for every file source.
    struct stat st {};
    int64_t notedAt = 0;
    if (job_.GetHfsVolumeFile(st, notedAt) &&
        !RawLine(FormatSavedSourceLine({ULONGLONG(st.st_dev), ULONGLONG(st.st_ino), notedAt}) + "\n"))
      return false;
    return Clean(line) && Line(line + "\n");  // a path or name may hold a line break
  }

  static CString SavedSourceLine(const CFsFileEntry* f) {
    SavedSource saved;
    saved.device = f->GetSourceDevice();
    saved.inode = f->GetSourceInode();
    saved.notedAt = f->GetSourceFolder() ? f->GetSourceFolder()->m_notedAt : 0;
    return FormatSavedSourceLine(saved) + "\n";
  }

  bool File(const CFsFileEntry* f, const CIsoPathTable& table) {
    if (f == job_.m_autorunEntry || f->TestFlags(FSE_NOSCRIPT)) return ok_;
    if (f->TestFlags(FSE_XFILE)) {
      const CString source = f->GetSourcePath();
      if (!Clean(source)) return false;
      return Line("XFILE " + Quoted(source + "\\*.*") + "\n");
    }
    if (f->TestFlags(FSE_HFSFILE)) return HfsFile(f);
    const CString jName = f->GetJolietName();
    const CString iName = f->GetIsoName();
    if (!Clean(jName) || !Clean(iName)) return false;
    CString line;
    if (IsAbsFile(f)) {
      line = "ABSFILE " + Quoted(jName) + " " + std::to_string(f->GetIsoLocation()) + " " +
             std::to_string(FteLength(f->GetIsoNode()));
    } else {
      CString source;
      const long id = table.GetId(f->GetSourceFolder());
      if (id != -1) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "*%lx\\", id);
        source = buf;
      } else {
        source = f->GetOriginText();
        if (source.empty() || source.back() != '/') source += '/';
      }
      source += f->GetSourceName(FALSE);
      if (!Clean(source)) return false;
      // What the source was when it was added goes before its line, where every reader of the project skips
      // it: a file found in its place at the next opening is told from it.
      if (f->GetSourceInode() != 0 && !RawLine(SavedSourceLine(f))) return false;
      line = "FILE " + Quoted(jName) + " " + Quoted(source);
    }
    line += " /ISO " + Quoted(iName);
    if (f->TestFlags(FSE_NOISO)) line += " /NoI";
    if (f->TestFlags(FSE_NOJOLIET)) line += " /NoJ";
    if (f->TestFlags(FSE_ISODATESET | FSE_PREVSESSION)) line += " /T " + DateText(f, FALSE);
    if (f->TestFlags(FSE_JOLIETDATESET | FSE_PREVSESSION)) line += " /TJ " + DateText(f, TRUE);
    if (f->TestFlags(FSE_HIDDENSET)) line += HiddenText(f);
    if (f->GetPlacementIndex(FALSE) != -1) line += Number(" /P", f->GetPlacementIndex(FALSE));
    if (f->GetPriority() != kDefaultPriority) line += Number(" /Pr", f->GetPriority());
    return Line(line + "\n");
  }

  bool ok_ = true;

 private:
  bool escapeLine_ = false;
  std::FILE* file_;
  CIsoScriptJob& job_;
  CString name_;
};

}  // namespace

void CIsoPathTable::Build(CFsDirEntry* root) {
  ids_.clear();
  order_.clear();
  if (!root) return;
  std::unordered_map<const CDirRefEntry*, int> uses;
  std::vector<const CDirRefEntry*> seen;
  WalkFolders(root, [&](CFsDirEntry* d) {
    for (const CFsFileEntry* f : d->GetFiles()) {
      if (SkipFile(f) || f->TestFlags(FSE_NOSCRIPT | FSE_XFILE | FSE_HFSFILE) || IsAbsFile(f)) continue;
      const CDirRefEntry* ref = f->GetSourceFolder();
      if (!ref || !f->TestFlags(FSE_DISKSOURCE)) continue;
      if (uses[ref]++ == 0) seen.push_back(ref);
    }
    return true;
  });
  long next = 1;
  for (const CDirRefEntry* ref : seen) {
    if (uses[ref] < 2 || ref->m_path.size() < 3 || HasControlCharacter(ref->m_path)) continue;
    ids_[ref] = next++;
    order_.push_back(ref);
  }
}

long CIsoPathTable::GetId(const CDirRefEntry* ref) const {
  auto found = ids_.find(ref);
  return found == ids_.end() ? -1 : found->second;
}

BOOL CIsoPathTable::Write(std::FILE* file, const char* prefix, const CString& fileName) const {
  if (order_.empty()) return 1;
  const CString pre = prefix ? prefix : "";
  if (!WriteFileLine(file, pre + "PATHTABLE\n", fileName)) return 0;
  for (const CDirRefEntry* ref : order_) {
    char id[32];
    std::snprintf(id, sizeof id, "%lx=", GetId(ref));
    if (!WriteFileLine(file, id + ref->m_path + "\n", fileName)) return 0;
  }
  return WriteFileLine(file, pre + "/PATHTABLE\n", fileName);
}

BOOL WriteIsoScript(std::FILE* file, CIsoScriptJob& job, const CString& fileName) {
  CFsDirEntry* root = job.m_root;
  if (!root) return 0;
  job.StorePlacementIndexes();
  CIsoPathTable table;
  table.Build(root);
  if (!table.Write(file, nullptr, fileName)) return 0;
  Writer w(file, job, fileName);
  if (!w.Torito()) return 0;
  if (!w.HfsVolume()) return 0;
  WalkFolders(root, [&](CFsDirEntry* d) {
    if (!w.Folder(d, root)) return false;
    for (const CFsFileEntry* f : d->GetFiles())
      if (!SkipFile(f) && !w.File(f, table)) return false;
    return true;
  });
  return w.ok_ ? 1 : 0;
}

BOOL WriteIsoScriptSection(std::FILE* file, CIsoScriptJob& job, const CString& fileName) {
  Writer w(file, job, fileName);
  if (!w.Line("\n[ISO9660]\n") || !w.Descriptors()) return 0;
  const char* level = GetNameLevelText();
  if (!w.Line(CString("NAMES ") + (level ? level : "") + "\n")) return 0;
  if (!w.Autorun()) return 0;
  return WriteIsoScript(file, job, fileName);
}

BOOL SaveIsoScript(const char* projectFile, CIsoScriptJob& job) {
  if (!projectFile) return 0;
  // The section goes onto the file just made for it, or onto a new one made here: a link or anything but a
  // regular file is refused.
  OpenRefusal why = OpenRefusal::None;
  int fd = OpenRegularFile(projectFile, O_WRONLY | O_APPEND | O_NOFOLLOW, FileKind::Regular, &why);
  if (fd < 0 && why == OpenRefusal::Missing)
    fd = ::open(projectFile, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "ab");
  if (!file) {
    if (fd >= 0) close(fd);
    return 0;
  }
  BOOL ok = WriteIsoScriptSection(file, job, projectFile);
  if (std::fclose(file) != 0) ok = 0;
  return ok;
}
