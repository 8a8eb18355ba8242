/*
 * Builds the sorted list of component files in two stages. ComponentSearchRows gathers rows from
 * the built-in table, the adapters' driver modules and the user's report entries;
 * CollectComponentFiles turns each row into a folder, matches its files against the mask and reads
 * their details. A row whose folder is unknown or cannot be opened is skipped without a message,
 * so the list just gets shorter. Nothing removes duplicates: a file that two rows match is listed
 * twice.
 */
#include "ComponentList.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

#include "LocaleDateTime.h"
#include "OleDateTime.h"
#include "OpeningAside.h"
#include "PathStrings.h"
#include "SettingsStore.h"
#include "SystemInfo.h"
#include "aspi.h"
#include "proc.h"

namespace {

// The program's own kinds of files, then the run-time libraries it is built on.
const ComponentSearchRow kBuiltInRows[] = {
    {1, "", "tessaro"},          {1, "", "*.Q9L"},           {1, "", "*.V9U"},
    {1, "", "*.so"},             {1, "", "layerlap"},        {3, "", "libQt6Core.so.6"}, {3, "", "libQt6Gui.so.6"},
    {3, "", "libQt6Widgets.so.6"}, {3, "", "libstdc++.so.6"}, {3, "", "libc.so.6"},
};

CString WithSeparator(CString folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

CString Lower(CString text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool StartsWithNoCase(const CString& text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// A kernel module's name from its file name ("usb-storage.ko.xz" -> "usb_storage").
CString ModuleName(const CString& file) {
  // Without ".ko" in the name, find gives npos and the whole name is kept.
  CString name = file.substr(0, file.find(".ko"));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// The identifiers of the device layer's adapters, in their order.
std::vector<CString> AdapterIdentifiers() {
  std::vector<CString> ids;
  if (aspi::OpeningUnderWay()) return ids;  // asked by a window while the buses are scanned: none known yet
  for (const HOST_ADAPTER* list : {HvlAdapters(), PlainAdapters()}) {
    // The count stops each list after 64 adapters, so even a chain that loops back on itself ends.
    int guard = 0;
    // An identifier that fills its array has no terminator, hence the bounded length.
    for (const HOST_ADAPTER* a = list; a && ++guard <= 64; a = a->next)
      ids.emplace_back(a->identifier, strnlen(a->identifier, sizeof a->identifier));
  }
  return ids;
}

CString RunningKernelModules() {
  struct utsname uts {};
  return ::uname(&uts) == 0 ? CString("/lib/modules/") + uts.release : CString();
}

}  // namespace

std::vector<ComponentSearchRow> AdapterDriverRows(const std::vector<CString>& identifiers,
                                                  const CString& modulesFolder) {
  std::vector<ComponentSearchRow> rows;
  std::vector<CString> files;  // module paths of modules.dep, relative to the folder unless absolute
  bool listRead = false;
  const CString* previous = nullptr;
  for (const CString& id : identifiers) {
    const bool repeated = previous && *previous == id;
    // Moves on for skipped identifiers too, so only neighbours are compared: a, a, b, a asks for
    // a, b and a again.
    previous = &id;
    if (repeated || id.empty()) continue;
    // The module list is read once, at the first usable identifier; if it cannot be opened, files
    // stays empty and no identifier gives a row.
    if (!listRead) {
      listRead = true;
      std::ifstream list(modulesFolder + "/modules.dep");
      std::string line;
      while (std::getline(list, line)) files.push_back(line.substr(0, line.find(':')));
    }
    CString wanted = id;
    std::replace(wanted.begin(), wanted.end(), '-', '_');
    for (const CString& path : files) {
      const size_t slash = path.rfind('/');
      const CString file = slash == CString::npos ? path : path.substr(slash + 1);
      if (ModuleName(file) != wanted) continue;
      const CString folder = slash == CString::npos ? CString() : path.substr(0, slash);
      // For "kernel/drivers/usb/storage/usb-storage.ko.xz" the folder is the part before the last
      // slash, put below modulesFolder, and the mask is the bare file name. A folder that starts
      // with a slash is used unchanged. Location 0 marks the result as a whole path.
      rows.push_back({0, folder.rfind('/', 0) == 0 ? folder : modulesFolder + "/" + folder, file});
      break;
    }
  }
  return rows;
}

CString ComponentBaseFolder(BYTE location) {
  switch (location) {
    case 1: return WithSeparator(proc::ProgramFolder());
    case 2: return "/usr/lib/";
    case 3: {
      // The folder of the C++ run-time library this program runs with.
      Dl_info info{};
      if (dladdr(reinterpret_cast<void*>(&std::terminate), &info) && info.dli_fname) {
        CString folder;
        GetPathFolder(info.dli_fname, folder);
        return WithSeparator(folder);
      }
      // An empty base makes CollectComponentFiles pass over the row.
      return {};
    }
    default: return {};
  }
}

ComponentSearchRow ReportEntryRow(const CString& value) {
  CString path = value;
  std::replace(path.begin(), path.end(), '\\', '/');
  ComponentSearchRow row;
  const size_t slash = path.rfind('/');
  row.mask = slash == CString::npos ? path : path.substr(slash + 1);
  const CString folder = slash == CString::npos ? CString() : path.substr(0, slash + 1);
  const struct {
    const char* placeholder;
    BYTE location;
  } places[] = {{"%WINSYSDIR%", 3}, {"%TESSARODIR%", 1}, {"%WINDIR%", 2}};
  for (const auto& place : places) {
    if (!StartsWithNoCase(folder, place.placeholder)) continue;
    row.location = place.location;
    // The subfolder follows the placeholder and the separator after it.
    const size_t skip = std::char_traits<char>::length(place.placeholder) + 1;
    // "%WINDIR%\sub\a.so" has by now become the folder "%WINDIR%/sub/" and the mask "a.so"; skip
    // is 8 + 1 = 9, which leaves "sub/". A file directly below the placeholder has a folder of
    // exactly 9 characters, so the subfolder is empty.
    row.subfolder = folder.size() > skip ? folder.substr(skip) : CString();
    return row;
  }
  row.location = 0;
  // Drops the trailing slash but keeps a lone "/", so the root folder is not lost. A bare file
  // name leaves the folder empty, and the later opendir then finds nothing.
  row.subfolder = folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
  return row;
}

std::vector<ComponentSearchRow> ComponentSearchRows() {
  std::vector<ComponentSearchRow> rows(std::begin(kBuiltInRows), std::end(kBuiltInRows));
  for (ComponentSearchRow& row : AdapterDriverRows(AdapterIdentifiers(), RunningKernelModules()))
    rows.push_back(std::move(row));
  for (unsigned n = 0; n < 1000; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "EX%03u", n);
    CString value;
    // An empty value ends the list just as a missing one does, so entries after it are not read.
    if (!ReadRegistryString(HKEY_CURRENT_USER, kReportKey, name, value) || value.empty()) break;
    rows.push_back(ReportEntryRow(value));
  }
  return rows;
}

std::vector<ComponentRecord> CollectComponentFiles(const std::vector<ComponentSearchRow>& rows) {
  std::vector<ComponentRecord> records;
  for (const ComponentSearchRow& row : rows) {
    CString folder;
    if (row.location == 0) {
      folder = WithSeparator(row.subfolder);
    } else {
      const CString base = ComponentBaseFolder(row.location);
      // Without this the subfolder would be searched relative to the working directory.
      if (base.empty()) continue;
      folder = WithSeparator(base + row.subfolder);
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) continue;
    std::vector<CString> names;
    while (dirent* entry = readdir(dir)) {
      const CString name = entry->d_name;
      // The mask may hold wildcards, in a report entry as well, so one row can give several files.
      if (name == "." || name == ".." || fnmatch(row.mask.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
      names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const CString& name : names) {
      struct stat st {};
      // stat follows symbolic links, so a library name that links to the real file counts as a
      // regular file.
      if (stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      ComponentRecord record;
      // Only the record gets the lower-case name; the calls on the file keep the original
      // spelling, which a case-sensitive file system needs.
      record.name = Lower(name);
      GetModuleVersionInfo((folder + name).c_str(), &record.version, nullptr, &record.description);
      // rfind from position 0 matches only at the start, and the 8 characters are the word and its
      // blank: "Version 6.5" becomes "6.5".
      if (record.version.rfind("Version ", 0) == 0) record.version.erase(0, 8);
      COleDateTime time = COleDateTime::FromTimeT(st.st_mtime);
      FormatLocaleDateTime(&time, record.date);
      records.push_back(std::move(record));
    }
  }
  // The sort is stable, so files of the same name from different rows stay in row order.
  std::stable_sort(records.begin(), records.end(), [](const ComponentRecord& a, const ComponentRecord& b) {
    return strcasecmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  return records;
}

std::vector<ComponentRecord> CollectComponentFiles() { return CollectComponentFiles(ComponentSearchRows()); }
