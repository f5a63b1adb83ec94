// The project's display-mode copies between the stored display modes and the
// default one.
#include "project/dispmode/ProjectDispModes.h"

#include <string>

#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "util/HxMemFile.h"

void KvtPrjSetDispMode(KvtMgr& project, KvtDispMode* mode) {
  if (!mode) return;
  HxMemFile image;
  KvtDispMode* current = project.GetDispMode();
  if (mode != current) {
    mode->WriteImageKeepingState(&image, kDispModeDrawOrder);
    image.SeekToBegin();
    current->ReadBinary(&image, nullptr, nullptr);
  }
  project.SetModified(TRUE);
}

int KvtPrjSelectDispMode(KvtMgr& project, int value, int byIndex) {
  KvtDispMode* mode = project.GetDispModeFolder()->Get(value, byIndex);
  if (!mode) return 0;
  KvtPrjSetDispMode(project, mode);
  return 1;
}

int KvtPrjSelectDispModeByName(KvtMgr& project, const char16_t* title) {
  KvtDispMode* mode = project.FindDispMode(title);
  if (!mode) return 0;
  project.GetDispMode()->CopyFrom(mode);
  project.SetModified(TRUE);
  return 1;
}

void KvtPrjCaptureDefaultDispMode(KvtMgr& project) { project.GetDispMode()->Capture(&project, 0); }

KvtLayer* KvtPrjFindLayerByTrimmedPath(const KvtMgr& project, const char16_t* path) {
  if (!path) return nullptr;
  std::u16string rest(path);
  for (size_t cut = rest.find(u'\\'); cut != std::u16string::npos; cut = rest.find(u'\\')) {
    rest.erase(0, cut + 1);
    if (KvtLayer* layer = project.FindLayer(rest.c_str())) return layer;
  }
  return nullptr;
}
