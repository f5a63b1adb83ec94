// CKvtSvAutoEx fertiliser planning: the calculation over the selected soil
// meshes, its summary with the dated history copies, and saving the project.
#include <array>
#include <ctime>
#include <vector>

#include "db/KvtDb.h"
#include "layer/KvtLayer.h"
#include "doc/DocError.h"
#include "doc/KvtFileReplace.h"
#include "project/KvtMgr.h"
#include "project/io/ProjectFile.h"
#include "server/MgrCacheServ.h"
#include "util/HxRoad.h"
#include "server/CKvtSvAutoEx.h"
#include "server/Fertiliser.h"
#include "util/HxFileFailure.h"
#include "util/HxFileOps.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"

namespace {

constexpr char16_t kSoilMap[] = u"土壌マップ";
constexpr char16_t kParamTable[] = u"M_初期パラメータ";
constexpr char16_t kStandardTable[] = u"T_標準施肥量";
constexpr char16_t kNitrogenTable[] = u"M_窒素施肥対応";

// The first valid record, in ascending order, whose field a is u and field b is v; 0 when none.
int SehiFindRecord(KvtDb& table, int a, int u, int b, int v) {
  for (int r = 1; r <= table.GetRecordCount(); ++r)
    if (table.IsRecordValid(r) && table.GetInt(a, r) == u && table.GetInt(b, r) == v) return r;
  return 0;
}

struct SehiData {
  KvtLayer* soil = nullptr;
  KvtDb* meshes = nullptr;
  KvtDb* params = nullptr;
  KvtDb* standard = nullptr;
  KvtDb* nitrogen = nullptr;
};

SehiData SehiFind(KvtMgr* project) {
  SehiData d;
  if (!project) return d;
  d.soil = project->FindLayer(kSoilMap);
  d.meshes = d.soil ? d.soil->GetDb(KIND_POL) : nullptr;
  d.params = project->FindDb(kParamTable);
  d.standard = project->FindDb(kStandardTable);
  d.nitrogen = project->FindDb(kNitrogenTable);
  return d;
}

}  // namespace

int CKvtSvAutoEx::SehiCalc() {
  ObjectLog(20, HxFormat(u"可変施肥量計算  対象（選択）メッシュ:%d", static_cast<int>(m_FindResults.size())));
  AutoExLock lock = LockMgr(MgrUse::kChange);
  const SehiData d = SehiFind(m_pMgr);
  if (m_FindResults.empty() || !d.meshes || !d.params || !d.standard || !d.nitrogen) return -1;
  SehiParams params;
  for (int n = 0; n < 19; ++n) {
    const bool number = (n >= 4 && n <= 6) || (n >= 11 && n <= 13);
    params.p[static_cast<size_t>(n)] = number ? d.params->GetDouble(n, 1) : d.params->GetInt(n, 1);
  }
  params.p[17] = params.p[18] = 0;
  SehiTables tables;
  tables.standard = [&d](int crop, int soil, int& amount) {
    const int r = SehiFindRecord(*d.standard, 0, crop, 1, soil);
    if (r) amount = d.standard->GetInt(2, r);
    return r != 0;
  };
  tables.nitrogen = [&d](int crop, int standardAmount, int level, int& amount) {
    const std::u16string column =
        crop == 6 ? HxFormat(u"標準施肥量%d", standardAmount) : std::u16string(u"標準施肥量てんさい");
    const int field = d.nitrogen->FindField(column.c_str());
    const int r = field >= 0 ? SehiFindRecord(*d.nitrogen, 0, crop, 1, level) : 0;
    if (r) amount = d.nitrogen->GetInt(field, r);
    return r != 0;
  };
  int errors = 0;
  for (size_t k = m_FindResults.size(); k-- > 0;) {
    const int id = m_FindResults[k].ID;
    SehiMesh mesh;
    mesh.soil = d.meshes->GetInt(4, id);
    mesh.level = d.meshes->GetDouble(5, id);
    for (int n = 8; n <= 15; ++n) mesh.f[static_cast<size_t>(n)] = d.meshes->GetInt(n, id);
    errors += SehiCalcMesh(params, mesh, tables);
    for (int n = 8; n <= 15; ++n)
      if (mesh.written[static_cast<size_t>(n)]) d.meshes->SetInt(n, id, mesh.f[static_cast<size_t>(n)]);
  }
  d.params->SetInt(17, 1, params.I(17));
  d.params->SetInt(18, 1, params.I(18));
  ObjectLog(20, HxFormat(u"可変施肥量計算完了  対象（選択）メッシュ:%d  エラーレコード:%d",
                         static_cast<int>(m_FindResults.size()), errors));
  return errors;
}

std::u16string CKvtSvAutoEx::SehiCalcPost() {
  AutoExLock lock = LockMgr();
  const SehiData d = SehiFind(m_pMgr);
  if (m_FindResults.empty() || !d.meshes) return {};
  std::vector<std::array<int, 8>> keys;
  for (size_t k = m_FindResults.size(); k-- > 0;) {
    std::array<int, 8> key{};
    for (int n = 0; n < 8; ++n) key[static_cast<size_t>(n)] = d.meshes->GetInt(8 + n, m_FindResults[k].ID);
    keys.push_back(key);
  }
  ObjectLog(20, HxFormat(u"可変施肥量Post1計算完了  対象（選択）メッシュ:%d", static_cast<int>(m_FindResults.size())));
  const std::u16string summary = SehiSummary(keys);
  if (summary.empty() || !d.params) return summary;
  // The history: the soil map with the run's parameters as keys, and the
  // parameter table, saved under the time of the run.
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &t);
  d.soil->SetKey(u"施肥量算出年月日", std::u16string(stamp, stamp + std::char_traits<char>::length(stamp)).c_str());
  for (int n = 0; n < d.params->GetFieldCount(); ++n) {
    const char16_t* name = d.params->GetFieldName(n);
    if (name) d.soil->SetKey(name, d.params->GetTextString(n, 1).substr(0, 1024).c_str());
  }
  const HxPathParts parts(m_pMgr->GetPathName().c_str());
  const std::u16string folder = HxFormat(u"%s%sHistory", parts.Drive(), parts.Folder());
  HxCreateFolderTree(folder.c_str());
  const std::u16string when = HxFormat(u"%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                                       t.tm_min, t.tm_sec);
  const std::u16string sep = folder.find(u'/') != std::u16string::npos ? u"/" : u"\\";
  const std::u16string soilPath = folder + sep + u"土壌マップ-" + when + u".nav";
  int error = 0;
  const BOOL saved = d.soil->Save(soilPath, &error);
  d.soil->SetPathName(u"");
  if (!saved) {
    ObjectLog(20, HxFormat(u"可変施肥量Post2 [%s]保存失敗(%u)", soilPath.c_str(), static_cast<unsigned>(error)));
    return summary;
  }
  d.params->Save(folder + sep + u"初期パラメータ-" + when + u".ndv", &error);
  d.params->SetPathName(u"");
  return summary;
}

int CKvtSvAutoEx::SaveFile(const std::u16string& path) {
  // Alone on the cached project: saves of one file from several pages take
  // their turns, and no paint reads the project half written.
  AutoExLock lock = LockMgr(MgrUse::kChange);
  if (!m_pMgr) return 0;
  const std::u16string own = m_pMgr->GetPathName();
  const std::u16string target = path.empty() ? own : path;
  int error = 0;
  BOOL result = FALSE;
  // Another name only inside the project's own folder tree (the road's project-writing purpose).
  const HxRoadFile file = target == own ? HxRoadFile() : HxRoadOpen(target, HxRoadPurpose::kWriteProject, {own, {}}, &error);
  const std::u16string os = file ? HxU16FromUtf8(file.SystemPath()) : std::u16string();
  const bool over = target == own || (file && MgrCacheCanonicalPath(os) == MgrCacheCanonicalPath(own));
  HxClearFileFailure();
  // A save whose last step fails leaves no new file under a temporary name:
  // the project still holds that content. The save removes it beneath the
  // folder it held, the own save's being the folder the project was read from.
  if (over) {
    result = m_pMgr->SaveFile(own, nullptr, kKvtSaveDropUnplaced, &error);
    if (result && m_pCache) m_pCache->RenewStamp(m_pMgr);
  } else if (file) {
    // A copy, saved beneath the folder the road checked and holds open: the
    // project every other session shares stays the project of its own file.
    result = KvtPrjSaveCopy(*m_pMgr, file.WidePath(), &error, nullptr, kKvtSaveDropUnplaced);
  } else {
    ObjectLog(1, HxFormat(u"SaveFile:%s refused: %s", target.c_str(), HxRoadRefusalText(error)));
    error = -1;
  }
  // A failed write says why (a full disk, a file size limit), not only its code.
  const std::u16string reason = result ? std::u16string() : HxFileFailureText();
  ObjectLog(1, HxFormat(u"SaveFile:%s=>%s Result:%d(%d)%s%s", path.c_str(), target.c_str(), result ? 1 : 0, error,
                        reason.empty() ? u"" : u" ", reason.c_str()));
  return result ? 1 : 0;
}
