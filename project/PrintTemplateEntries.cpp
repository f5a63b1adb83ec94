// Template entries beside the print job's own road: templates and key tables
// of a network-linked project, the template's paper size, the sums of its
// page margins, and the same measures of a template file named by its caller.
#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "print/KvtPictureFiles.h"
#include "print/PrintTemplate.h"
#include "project/KvtMgr.h"
#include "project/PrintTemplateFill.h"
#include "util/HxFileBase.h"
#include "util/HxPath.h"

namespace {

// A name the network source may be asked for: the rules of files named by
// template data (no web address, no ".." step) hold there too.
bool IsRemoteNameAllowed(const std::u16string& path) {
  return HxUrlScheme(path.c_str()) == 1 && !KvtPathHasParentStep(path);
}

// A template is a project whose base layer is in paper mode.
std::unique_ptr<KvtMgr> KeepIfTemplate(std::unique_ptr<KvtMgr> templ) {
  KvtLayer* base = templ ? templ->GetBaseLayer() : nullptr;
  if (!base || !base->IsType(3)) return nullptr;
  return templ;
}

// The template file a caller names, taken as it stands: local, without ".." steps.
std::unique_ptr<KvtMgr> LoadTemplateOfFile(const std::u16string& path) {
  if (path.empty()) return nullptr;
  return LoadTemplateProject(path, HxLongPath(path.c_str()));
}

}  // namespace

std::unique_ptr<KvtMgr> LoadTemplateProjectFrom(const std::u16string& path, KvtMgr& project) {
  if (!project.IsNetLinked()) return LoadTemplateProject(path, project.GetPathName());
  if (!IsRemoteNameAllowed(path)) return nullptr;
  std::unique_ptr<CFile> remote(project.OpenNetFile(path.c_str(), 0, nullptr));
  if (!remote) return nullptr;
  auto templ = std::make_unique<KvtMgr>(1);
  int error = 0;
  if (!templ->ReadBinary(remote.get(), &error, nullptr)) return nullptr;
  return KeepIfTemplate(std::move(templ));
}

std::unique_ptr<KvtDb> LoadKeyDbFrom(const std::u16string& path, KvtMgr& project) {
  if (project.IsNetLinked() && IsRemoteNameAllowed(path)) {
    if (std::unique_ptr<CFile> remote{project.OpenNetFile(path.c_str(), 0, nullptr)}) {
      auto table = std::make_unique<KvtDb>();
      int error = 0;
      if (table->ReadBinary(remote.get(), &error, nullptr)) return table;
    }
  }
  return LoadKeyTableBeside(path, project.GetPathName());
}

std::unique_ptr<KvtDb> LoadTemplateKeyDbFrom(const std::u16string& path, int record, KvtMgr& first, KvtMgr& second) {
  std::unique_ptr<KvtDb> table = LoadKeyDbFrom(path, first);
  if (!table) table = LoadKeyDbFrom(path, second);
  if (table && record >= 0 && table->GetInfo(0) >= record) table->CopyRecordEx(0, record, 0);
  return table;
}

int GetTemplatePaperSize(KvtMgr& templ, _FRECT& out) {
  KvtLayer* base = templ.GetBaseLayer();
  if (!base || !base->IsType(3)) return 0;
  out.x2 = base->Info().PaperSize.x;
  out.y2 = base->Info().PaperSize.y;
  return 1;
}

void GetPageMarginSums(KvtMgr& templ, double& width, double& height) {
  double m[4] = {};
  if (!ReadPageMargins(templ, m)) {
    width = height = 0;
    return;
  }
  width = m[0] + m[2];
  height = m[1] + m[3];
}

int GetTemplatePaperSizeOfFile(const std::u16string& path, _FRECT& out) {
  std::unique_ptr<KvtMgr> templ = LoadTemplateOfFile(path);
  return templ ? GetTemplatePaperSize(*templ, out) : 0;
}

void GetPageMarginSumsOfFile(const std::u16string& path, double& width, double& height) {
  width = height = 0;
  if (std::unique_ptr<KvtMgr> templ = LoadTemplateOfFile(path)) GetPageMarginSums(*templ, width, height);
}

int ReadPageMarginsOfFile(const std::u16string& path, double margins[4]) {
  std::unique_ptr<KvtMgr> templ = LoadTemplateOfFile(path);
  if (!templ) {
    for (int i = 0; i < 4; ++i) margins[i] = 0;
    return 0;
  }
  return ReadPageMargins(*templ, margins);
}
