// The "-add" folder beside a project file: layers, tables, style tables,
// display modes, quick shapes and projects dropped there are merged into the
// project when it is loaded into the cache.
#include <algorithm>
#include <memory>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "server/MgrCacheServ.h"
#include "server/ServerLog.h"
#include "style/RenderParams.h"
#include "util/HxFileOps.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

// Loads a new document of type T from the file and hands it to `add`; the
// document is deleted again when it does not load or is not taken.
template <typename T, typename Add>
bool LoadAndAdd(const std::u16string& file, Add add) {
  auto doc = std::make_unique<T>();
  if (!doc->LoadFile(file, nullptr, nullptr)) return false;
  if (!add(doc.get())) return false;
  doc.release();
  return true;
}

bool AddOneFile(KvtMgr& project, const std::u16string& file) {
  const HxPathParts parts(file.c_str());
  std::u16string ext = parts.Extension();
  HxMakeLowerAscii(ext);
  if (ext == u".nav") return LoadAndAdd<KvtLayer>(file, [&](KvtLayer* d) { return project.AddLayer(d) != 0; });
  if (ext == u".ndv") return LoadAndAdd<KvtDb>(file, [&](KvtDb* d) { return project.AddDb(d) != 0; });
  if (ext == u".kvp")
    return LoadAndAdd<RenderParams>(file, [&](RenderParams* d) {
      // A style table whose ID the project already holds is not taken.
      return project.AddRenderParams(d) != 0 && project.GetRenderParamsById(d->GetId()) == d;
    });
  if (ext == u".pdp")
    return LoadAndAdd<KvtDispMode>(file, [&](KvtDispMode* d) { return project.AddDispMode(d, 1) != 0; });
  if (ext == u".qshp") {
    KvtQShape* shapes = project.GetQShape();
    return shapes && shapes->LoadFile(file, nullptr, nullptr);
  }
  if (ext == u".kvt") {
    auto sub = std::make_unique<KvtMgr>(nullptr, 1);
    if (!sub->LoadFile(file, nullptr, nullptr) || !project.AddSubProject(sub.get())) return false;
    sub.release();
    return true;
  }
  return false;
}

}  // namespace

void MgrCacheServ::MergeAddFolder(KvtMgr& project, const std::u16string& path) {
  const HxPathParts parts(path.c_str());
  std::u16string folder = parts.GetFolder() + parts.Name() + u"-add";
  const char16_t sep = folder.find(u'/') != std::u16string::npos && folder.find(u'\\') == std::u16string::npos ? u'/' : u'\\';
  folder += sep;

  // In name order: the order a folder lists its entries in is not fixed.
  std::vector<std::u16string> names;
  for (const HxFindData& found : HxFindEntries(folder + u"*.*"))
    if (!(found.dwFileAttributes & HxAttrDirectory)) names.push_back(found.cFileName);
  std::sort(names.begin(), names.end());

  for (const std::u16string& name : names) {
    const std::u16string file = folder + name;
    WriteLog(u"GetMgrCache: AddFile : %s", file.c_str());
    const bool ok = AddOneFile(project, file);
    WriteLog(u"GetMgrCache: AddFile %s%s", file.c_str(), ok ? u" OK" : u" NG");
  }
}
