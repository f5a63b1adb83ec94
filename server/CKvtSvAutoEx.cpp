// CKvtSvAutoEx: construction and release, the log line, loading and giving
// back the project and its quick-shape set, and the view computations.
#include "server/CKvtSvAutoEx.h"

#include <algorithm>

#include <atomic>
#include <cassert>
#include <cmath>
#include <mutex>
#include <numbers>
#include <shared_mutex>

#include "coord/CoordInfo.h"
#include "draw/HxGdiContext.h"
#include "image/KvtImage.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "project/NetRoute.h"
#include "platform/asp/AspHandles.h"
#include "util/HxRoad.h"
#include "server/QSCache.h"
#include "server/ServerEntryPoints.h"
#include "server/ServerLineSymbols.h"
#include "server/ServerShared.h"
#include "shape/QShape.h"
#include "util/HxFileOps.h"
#include "util/HxFileSearch.h"
#include "util/HxFormat.h"
#include "util/HxOsPath.h"
#include "util/HxPath.h"

namespace {

// Raised in the constructor and lowered in the destructor, so SessionCount covers objects that
// exist, with or without a project loaded.
std::atomic<int> g_autoExSessions{0};

}  // namespace

void CKvtSvAutoEx::Register() { RegisterDispatchClass(kProgId, &CKvtSvAutoEx::Create); }

IDispatch* CKvtSvAutoEx::Create() { return new CKvtSvAutoEx; }

int CKvtSvAutoEx::SessionCount() { return g_autoExSessions.load(); }

// The serial taken here marks what this object holds in the cache: LoadKvtMgrEx takes the project
// and the shape set under it, and ReleaseAll gives both back under it.
CKvtSvAutoEx::CKvtSvAutoEx()
    : DispatchObject(KvtSvAutoExTable()), m_pAffine(std::make_unique<HxAffine>()),
      m_pDispMode(std::make_unique<KvtDispMode>()) {
  MgrCacheServ::InitServ();
  m_pCache = MgrCacheServ::Started();
  m_nSerial = ServerNextSessionSerial();
  m_QShape.cache = m_pCache;
  m_QShape.serial = m_nSerial;
  m_QShape.writeHandle = [](int64_t handle, const void* bytes, size_t count) {
    return AspHandleWrite(handle, bytes, count);
  };
  // The callback keeps this, so m_QShape must not be used beyond the object's life.
  m_QShape.log = [this](int level, const std::u16string& text) { ObjectLog(level, text); };
  // The line logs the value this increment returned, since a second read could already include
  // another object.
  const int count = ++g_autoExSessions;
  ServerObjectCreated();
  ObjectLog(1, HxFormat(u"CKvtSvAutoEx Start...<Sessions:%u>", static_cast<unsigned>(count)));
  ServerEnsureLineSymbols([this](const std::u16string& line) { ObjectLog(1, line); });
}

CKvtSvAutoEx::~CKvtSvAutoEx() {
  for (const std::u16string& file : m_TempFiles) HxDeleteFile(file.c_str(), 0);
  // Needs m_pCache and m_nSerial, so it runs in the destructor body while the members still exist.
  ReleaseAll();
  const int count = --g_autoExSessions;
  ObjectLog(1, HxFormat(u"CKvtSvAutoEx End...<Sessions:%u>", static_cast<unsigned>(count < 0 ? 0 : count)));
  ServerObjectDestroyed();
}

void CKvtSvAutoEx::OnFinalRelease() {
  ObjectLog(10, u"CKvtSvAutoEx OnFinalRelease...");
  // Each successful Startup in LoadKvtMgrEx is matched by one Shutdown: an object that loaded
  // three projects shuts down three times here.
  for (; m_nGdiRefs > 0; --m_nGdiRefs) HxGdiContext::Get()->Shutdown();
  DispatchObject::OnFinalRelease();
}

// Lines above the server's debug level are dropped. The text is passed as an argument and never as
// the format, so a percent sign in a path is harmless; it is cut to 4095 characters. Serial 42 is
// written as "ID:00042".
void CKvtSvAutoEx::ObjectLog(int level, const std::u16string& text) const {
  if (level > ServerDebugLevel()) return;
  ServerLogLine(HxFormat(u"ID:%05u %s", m_nSerial, text.substr(0, 4095).c_str()));
}

// ---- the project --------------------------------------------------------------------------

namespace {

// The quick-shape file a page names for a project. A name with no drive and
// no root lies below the project's folder, folders and all, and is looked at
// once as written: a file not there yet is a new set, never searched for
// under another spelling (that would read the whole folder for each new
// session). Other names are searched for as stored names are, and a name
// found nowhere is taken beside the project.
std::u16string QShapeFileFor(const std::u16string& projectPath, const std::u16string& name, HxOsPathScope& known) {
  const HxPathParts p(projectPath.c_str());
  const HxPathParts q(name.c_str());
  const bool relative = !*q.Drive() && *q.Folder() != u'/' && *q.Folder() != u'\\';
  std::u16string below = relative ? q.Folder() : u"";
  std::replace(below.begin(), below.end(), u'\\', u'/');
  const std::u16string beside = HxFormat(u"%s%s%s%s%s", p.Drive(), p.Folder(), below.c_str(), q.Name(), q.Extension());
  if (relative) {
    if (std::string os = HxOsPathAsWritten(beside); !os.empty()) known.Know(beside, std::move(os));
    return beside;
  }
  const std::u16string found = HxSearchFile(name.c_str(), projectPath.c_str());
  // The fallback drops the name's own drive and folder, because `below` is empty for such names:
  // E:\sets\a.q with a project in D:\maps becomes D:\maps\a.q.
  return HxFileExists(found.c_str()) ? found : beside;
}

}  // namespace

// Calls may nest: only the outermost takes the project's lock, and inner ones get an empty lock
// that releases nothing. An inner call cannot turn a read into a change, so kChange may be asked
// for only at depth 0 or beneath another kChange. Without a project the lock is empty too, so
// callers still have to test for null afterwards.
AutoExLock CKvtSvAutoEx::LockMgr(MgrUse use) const {
  if (!m_pMgr || !m_pCache) return AutoExLock();
  if (m_nLockDepth > 0) {
    assert(use == MgrUse::kRead || m_bLockChange);
    return AutoExLock();
  }
  m_bLockChange = use == MgrUse::kChange;
  return AutoExLock(m_pCache->LockProject(m_pMgr, use), &m_nLockDepth);
}

KvtLayer* CKvtSvAutoEx::GetBaseLayer() const { return m_pMgr ? m_pMgr->GetBaseLayer() : nullptr; }

KvtLayer* CKvtSvAutoEx::FindLayer(const std::u16string& pathOrTitle) const {
  return m_pMgr ? m_pMgr->FindLayer(pathOrTitle.c_str()) : nullptr;
}

// May be called repeatedly. The return value tells only whether a project was held; the shape set
// is let go either way, and before the project.
BOOL CKvtSvAutoEx::ReleaseAll() {
  if (m_QShape.set) {
    // A stand-alone set is destroyed with its owner, while a cached one goes back under the same
    // resolved path it was taken by.
    if (m_QShape.own) m_QShape.own.reset();
    else if (!m_QShape.cachedPath.empty() && m_pCache) m_pCache->ReleaseQShape(m_QShape.cachedPath.c_str(), m_nSerial);
    m_QShape.set = nullptr;
    m_QShape.cachedPath.clear();
  }
  m_QShape.project = nullptr;
  m_QShape.quickShapeSwitch = nullptr;
  if (!m_pMgr) return FALSE;
  m_pCache->ReleaseMgr(m_pMgr, m_nSerial);
  m_pMgr = nullptr;
  m_strMgrPath.clear();
  m_nMgrId = 0;
  return TRUE;
}

// Returns the project's id, or 0 when the cache gives none. The previous project is released
// first, so a failed load leaves the object with no project at all.
int CKvtSvAutoEx::LoadKvtMgrEx(const std::u16string& path, const std::u16string& qshapeFile) {
  ReleaseAll();
  if (HxGdiContext::Get()->Startup()) ++m_nGdiRefs;
  KvtMgr* project = m_pCache ? m_pCache->GetMgrCache(path.c_str(), m_nSerial) : nullptr;
  if (!project) {
    ObjectLog(0, u"LoadKvtMgrEx: " + path + u" NG");
    return 0;
  }
  m_pMgr = project;
  m_strMgrPath = path;
  AutoExLock lock = LockMgr();
  HxRotRect all;
  project->GetAllArea(all);
  m_View = HxRotRect(all.cx, all.cy, all.width, all.height);
  m_View.angle = all.angle;
  m_fRot = 0.0;
  // The mode is copied into the object's own record; a project without one leaves the earlier
  // settings standing.
  if (KvtDispMode* mode = project->GetDispModeItem(-1, 0)) m_pDispMode->CopyFrom(mode);
  m_nMgrId = project->GetId();
  ApplyLayerStatus();
  m_QShape.project = project;
  // Points into the record of m_pDispMode, so that object must stay in place while m_QShape refers
  // to it.
  m_QShape.quickShapeSwitch = &m_pDispMode->GetModeRecord()->QuickShape;
  if (!qshapeFile.empty()) {
    const std::u16string projectPath = project->GetPathName();
    // The file's system path, once known, answers every later lookup of it here.
    HxOsPathScope known(false);
    const std::u16string resolved = QShapeFileFor(projectPath, qshapeFile, known);
    KvtQShape* set = nullptr;
    // The cache may write the set back: only inside the project's folder tree.
    // A set it has not loaded yet is read from the file the road opens
    // beneath the folder it checked (a new set when there is none).
    if (HxRoadInsideTree(resolved, projectPath)) {
      const HxRoadFile checked = HxRoadOpen(resolved, HxRoadPurpose::kReadMember, {projectPath, {}});
      set = m_pCache->GetQShapeCache(resolved.c_str(), m_nSerial, &checked);
    }
    ObjectLog(20, HxFormat(u"QShapeEX:%s=>%s %s", qshapeFile.c_str(), resolved.c_str(), set ? u"OK" : u"NG"));
    if (set) {
      m_QShape.set = set;
      m_QShape.cachedPath = resolved;
      // A cached set can be in use by other sessions, so its title is changed under the entry's
      // exclusive lock, which is held to the end of this block.
      QSCache* entry = QShapeEntry(m_QShape);
      std::unique_lock<std::shared_mutex> change;
      if (entry) change = std::unique_lock<std::shared_mutex>(entry->UseLock());
      set->SetTitle(u"クイックシェイプ");
    }
  }
  // Reached when no file was named, when the path lies outside the project's tree, or when the
  // cache gave no set.
  if (!m_QShape.set) QShapeNewStandAlone(m_QShape);
  // The read lock has to go before the change lock is asked for: while it is held, LockMgr would
  // treat the request as nested, trip its assert and lock nothing.
  lock.Reset();
  {
    // The set's drawing parameters join the project the first time: alone.
    AutoExLock change = LockMgr(MgrUse::kChange);
    QShapeSetupRender(m_QShape);
  }
  // The result is ignored, so the id is returned even when the view could not be fitted.
  ViewFix();
  return m_nMgrId;
}

// ---- the view -------------------------------------------------------------------------------

int CKvtSvAutoEx::GetWidth() const { return static_cast<int>(m_rcOut.x2); }
// Uses y2 alone, cut to a whole number, which equals the height only while y1 is 0.
int CKvtSvAutoEx::GetHeight() const { return static_cast<int>(m_rcOut.y2); }

// Gives the metres per map unit along each axis. Type 2 layers are measured in degrees, so their
// factors depend on the view's centre and must be computed again once it moves; other types use 1.
bool CKvtSvAutoEx::UnitMeters(const KvtLayer& base, double& mx, double& my) const {
  mx = my = 1.0;
  if (base.GetType() != 2) return true;
  const _FPOINT centre(m_View.cx, m_View.cy);
  return base.DegLengthToMeters(1.0, &mx, &my, &centre) != 0 && mx > 0 && my > 0;
}

// Widens the view to the output's proportions around an unchanged centre. A 1000 by 1000 view on a
// 400 by 300 output gives k = min(0.4, 0.3) = 0.3, hence about 1333 by 1000.
BOOL CKvtSvAutoEx::ViewFix() {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  if (!base) return FALSE;
  m_View.width = std::fabs(m_View.width);
  m_View.height = std::fabs(m_View.height);
  // Written as a negated test so that NaN is refused along with zero.
  if (!(m_View.width > 0) || !(m_View.height > 0)) return FALSE;
  if (m_rcOut.x1 >= m_rcOut.x2 || m_rcOut.y1 >= m_rcOut.y2) return FALSE;
  double mx = 1, my = 1;
  if (!UnitMeters(*base, mx, my)) return FALSE;
  const double W = m_rcOut.x2 - m_rcOut.x1, H = m_rcOut.y2 - m_rcOut.y1;
  // The smaller scale wins, so the area asked for stays wholly visible and only the other side
  // grows.
  const double k = std::min(W / (m_View.width * mx), H / (m_View.height * my));
  m_View.width = W / k / mx;
  m_View.height = H / k / my;
  lock.Reset();
  UpdateTransform();
  UpdateScaleDenomi();
  return TRUE;
}

BOOL CKvtSvAutoEx::ViewFit() {
  {
    // The block ends this lock before ViewFix takes its own.
    AutoExLock lock = LockMgr();
    if (!m_pMgr) return FALSE;
    HxRotRect all;
    m_pMgr->GetAllArea(all);
    m_View = HxRotRect(all.cx, all.cy, all.width, all.height);
    m_fRot = 0.0;
  }
  return ViewFix();
}

BOOL CKvtSvAutoEx::UpdateTransform() {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  if (!base) return FALSE;
  // Degrees to radians: 90 becomes about 1.5708.
  const double angle = m_fRot / 180.0 * std::numbers::pi;
  if (base->GetType() == 2) {
    double mx = 1, my = 1;
    UnitMeters(*base, mx, my);
    m_pAffine->SetViewRectXY(m_View, m_rcOut, angle, mx, my, 1);
  } else {
    m_pAffine->SetViewRect(m_View, m_rcOut, angle, 1);
  }
  // The inverse derives from the matrix just set, so it has to follow every change of view.
  m_pAffine->UpdateInverse();
  return TRUE;
}

// Takes the output as 96 pixels to the inch: 960 pixels are 254 mm, and a view 2540 m wide then
// gives 2540 / 0.254 = 10000. On FALSE the earlier denominator stays.
BOOL CKvtSvAutoEx::UpdateScaleDenomi() {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  if (!base) return FALSE;
  double mx = 1, my = 1;
  if (!UnitMeters(*base, mx, my)) return FALSE;
  const double a = (m_rcOut.x2 - m_rcOut.x1) / 96.0 * 25.4;
  if (!(a > 0)) return FALSE;
  m_fScaleDenomi = m_View.width * mx / (a / 1000.0);
  return TRUE;
}

double CKvtSvAutoEx::GetViewScaleDenomi() {
  UpdateScaleDenomi();
  return m_fScaleDenomi;
}

// Scales both sides by s / d, keeping centre and proportions: going from 10000 to 5000 halves the
// view's width and height.
void CKvtSvAutoEx::PutViewScaleDenomi(double s) {
  const double cx = std::round(m_rcOut.x2), cy = std::round(m_rcOut.y2);
  if (!UpdateScaleDenomi()) return;
  double d = 0;
  {
    AutoExLock lock = LockMgr();
    const KvtLayer* base = GetBaseLayer();
    double mx = 1, my = 1;
    if (!base || !UnitMeters(*base, mx, my)) return;
    const double a = cx / 96.0 * 25.4;
    if (!(a > 0)) return;
    // Computed again from the rounded width, because the stored denominator came from the
    // unrounded output rectangle.
    d = m_View.width * mx / (a / 1000.0);
  }
  // Nothing has been altered up to here, so a refused value leaves view and output as they were.
  if (!(d > 0) || !std::isfinite(s)) return;
  m_View.width *= s / d;
  m_View.height *= s / d;
  m_rcOut.x2 = cx;
  m_rcOut.y2 = cy;
  m_fScaleDenomi = s;
  UpdateTransform();
}
