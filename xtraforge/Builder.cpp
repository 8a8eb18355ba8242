// The builder's exports: reading the project, then the build steps in their fixed order.
#include <atomic>

#include "CdExtraProject.h"
#include "DataSession.h"
#include "FormatterLink.h"
#include "ResStrings.h"
#include "StillPictures.h"
#include "SubInfo.h"
#include "XtraMessages.h"
#include "XtraStrings.h"
#include "xtraforge.h"

namespace {

ZEB_CALLBACKS* g_callbacks = nullptr;
std::atomic<bool> g_building{false};

int Build(const std::string& projectFile, const std::string& imageFile, DWORD flags) {
  using namespace xtra;
  if (!Formatter()) {
    // Loaded into a program without the formatter: there is no volume to build the session in.
    ShowMessage(LoadResString(IDS_NO_FORMATTER));
    return 0;
  }
  CCdExtraProject project(projectFile, imageFile.empty() ? std::string() : imageFile,
                          imageFile.empty() ? flags | CDP_TO_HOST : flags);
  auto fail = [&] {
    if (!project.errorText.empty()) ShowMessage(project.errorText);
    return 0;
  };
  if (!project.ReadGlobal()) return fail();
  if (project.trackCount < 1) {
    project.errorText = LoadResString(IDS_NO_TRACKS);
    return fail();
  }
  if (project.trackCount > kMaxTracks) {
    // Nothing is built, so the caller must not go on as if the data session were there.
    ShowMessage(LoadResString(IDS_TOO_MANY_TRACKS));
    return 0;
  }
  for (int i = 1; i <= project.trackCount; ++i) {
    const int r = project.ReadTrack(i);
    if (r == 1) break;
    if (r == 2 || r == 3) return fail();
  }
  if (project.CollectPictures() != 0 || project.CollectLanguages() != 0) return fail();
  CPictureFolder folder;
  if (!project.pictures.empty() && !folder.Create()) {
    project.errorText = LoadResString(IDS_ENCODE_IMAGE);
    return fail();
  }
  if (ConvertPictures(project, folder) != 0) return fail();
  if (WriteSubInfoFiles(project) != 0) {
    project.errorText = LoadResString(IDS_SUB_INFO);
    return fail();
  }
  CDataSession session(project, g_callbacks);
  if (!session.Prepare()) {
    project.errorText = LoadResString(IDS_ISO_STRUCTURE);
    return fail();
  }
  if (WriteSubInfoFiles(project) != 0) {
    project.errorText = LoadResString(IDS_SUB_INFO);
    return fail();
  }
  if (!session.WriteDataTrack()) {
    project.errorText = LoadResString(IDS_DATA_TRACK_IMAGE);
    return fail();
  }
  return 1;
}

}  // namespace

extern "C" int CDPSetCallbacks(ZEB_CALLBACKS* callbacks) {
  g_callbacks = callbacks;
  return 1;
}

extern "C" int CDPlusBuilder(void*, const CString* projectFile, const CString* imageFile, void*, DWORD flags) {
  if (!projectFile) return 0;
  bool expected = false;
  if (!g_building.compare_exchange_strong(expected, true)) return 0;  // builds must not overlap
  const int r = Build(*projectFile, imageFile ? *imageFile : std::string(), flags);
  g_building = false;
  return r;
}
