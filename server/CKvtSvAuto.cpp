// CKvtSvAuto: construction and release, page binding, the project, the plain
// properties, the status store, the log prefix and the member dispatch.
#include "server/CKvtSvAuto.h"
#include "server/ServerEntryPoints.h"

#include <algorithm>
#include <ctime>
#include <mutex>

#include "coord/CoordInfo.h"
#include "doc/DocLoadReason.h"
#include "draw/HxGdiContext.h"
#include "layer/KvtLayer.h"
#include "platform/asp/AspObjects.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "render/sym/SymPaintServices.h"
#include "server/MgrCacheServ.h"
#include "server/ServerLineSymbols.h"
#include "server/ServerProjects.h"
#include "server/ServerShared.h"
#include "util/HxRoad.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"

namespace {

std::atomic<int> g_sessionCount{0};

constexpr int kMinPictureSide = 33;
constexpr int kMaxPictureSide = 16000;

}  // namespace

void CKvtSvAuto::Register() { RegisterDispatchClass(kProgId, &CKvtSvAuto::Create); }

IDispatch* CKvtSvAuto::Create() { return new CKvtSvAuto; }

int CKvtSvAuto::SessionCount() { return g_sessionCount.load(); }

CKvtSvAuto::CKvtSvAuto()
    : DispatchObject(KvtSvAutoTable()), m_nSession(ServerNextSessionSerial()),
      m_pDispMode(std::make_unique<KvtDispMode>()) {
  const int count = ++g_sessionCount;
  ServerObjectCreated();
  SysPrint(HxFormat(u"CKvtSvAuto Start...(%d)", count));
  ServerEnsureLineSymbols([this](const std::u16string& line) { SysPrint(line); });
  HxGdiContext::Get()->Startup();
  // Seeded by the time as the run-time generator is; the serial keeps two
  // objects of one second apart.
  m_rand.seed(static_cast<unsigned>(std::time(nullptr)) ^ (m_nSession * 2654435761u));
}

CKvtSvAuto::~CKvtSvAuto() {
  OnEndPage();
  int count = g_sessionCount.load();
  while (count > 0 && !g_sessionCount.compare_exchange_weak(count, count - 1)) {
  }
  SysPrint(HxFormat(u"CKvtSvAuto End...(%d)", count > 0 ? count - 1 : 0));
  ServerObjectDestroyed();
}

void CKvtSvAuto::OnFinalRelease() {
  SysPrint(u"CKvtSvAuto FinalRelease");
  ReleaseCurrentMgr();
  HxGdiContext::Get()->Shutdown();
  delete this;
}

// ---- page binding -------------------------------------------------------------------------

HRESULT CKvtSvAuto::OnStartPage(IUnknown* unknown) {
  OnEndPage();
  auto* context = dynamic_cast<IAspScriptingContext*>(unknown);
  if (!context) return E_NOINTERFACE;
  context->AddRef();
  IAspResponse* response = nullptr;
  HRESULT hr = context->GetResponse(&response);
  if (FAILED(hr) || !response) {
    context->Release();
    return FAILED(hr) ? hr : E_NOINTERFACE;
  }
  m_pContext = context;
  m_pResponse = response;
  return S_OK;
}

HRESULT CKvtSvAuto::OnEndPage() {
  if (m_pResponse) m_pResponse->Release();
  if (m_pContext) m_pContext->Release();
  m_pResponse = nullptr;
  m_pContext = nullptr;
  return S_OK;
}

// ---- the project ----------------------------------------------------------------------------

KvtMgr* CKvtSvAuto::GetCurrentMgr() {
  if (m_pMgr) return m_pMgr;
  std::u16string key = ProjectKey();
  DocClearLoadReason();
  MgrCacheServ::ClearLookupNote();
  m_pMgr = ServerGetProjectSource().Acquire(key, m_nSession);
  if (!m_pMgr) {
    // The page learns why through GetMessage.
    const std::u16string& reason = DocLoadReason();
    m_strMessage = u"no project " + key + u": " + (reason.empty() ? std::u16string(u"not loaded") : reason);
    return nullptr;
  }
  m_strMgrKey = key;
  // A changed file that did not load (the page draws the project loaded
  // before) or a table whose database did not answer: the page learns why
  // through GetMessage.
  m_strReloadNote = MgrCacheServ::LastLookupNote();
  if (!m_strReloadNote.empty()) m_strMessage = m_strReloadNote;
  ServerProjectUse use(m_pMgr);
  if (KvtDispMode* mode = m_pMgr->GetDispModeItem(-1, 0)) m_pDispMode->CopyModeRecord(mode->GetModeRecord());
  StartViewFromExtent();
  return m_pMgr;
}

// The folder and the file joined with "/", the separator of this system:
// the cache resolves it to the file's one key whichever class or separator
// names it, and logs and messages show a name the file system knows. A
// stored form rooted without a drive keeps its backslashes (it is refused).
std::u16string CKvtSvAuto::ProjectKey() const {
  std::u16string folder = m_strDataPath;
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  std::u16string key = m_strDataPath.empty() ? m_strDataFileName : folder + u"/" + m_strDataFileName;
  const bool rootedWithoutDrive = key.size() > 1 && key[0] == u'\\' && key[1] != u'\\';
  if (!rootedWithoutDrive) std::replace(key.begin(), key.end(), u'\\', u'/');
  return key;
}

// A view part the page has not given starts as the project's extent, so that
// the first centre and scale a page sets are measured on the project's own
// ground rather than on the constructor's 2000 x 1500 units.
void CKvtSvAuto::StartViewFromExtent() {
  HxRotRect r;
  if ((m_nViewGiven & kViewGivenAll) == kViewGivenAll || !m_pMgr->GetAllArea(r) || !(r.width > 0) ||
      !(r.height > 0))
    return;
  if (!(m_nViewGiven & kViewGivenCx)) cx = r.cx;
  if (!(m_nViewGiven & kViewGivenCy)) cy = r.cy;
  if (!(m_nViewGiven & kViewGivenDx)) dx = r.width;
  if (!(m_nViewGiven & kViewGivenDy)) dy = r.height;
}

void CKvtSvAuto::ReleaseCurrentMgr() {
  if (!m_pMgr) return;
  ServerGetProjectSource().Release(m_strMgrKey, m_pMgr, m_nSession);
  m_strMgrKey.clear();
  m_strReloadNote.clear();
  m_pMgr = nullptr;
}

double CKvtSvAuto::CalcScaleDenomi() {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0.0;
  ServerProjectUse use(project);
  KvtLayer* base = project->GetBaseLayer();
  if (!base || width <= 0) return 0.0;
  const double widthMm = width / 96.0 * 25.4;
  if (base->Info().CoordType == 2) {
    double mm = 0.0;
    if (!base->WorldLengthToMm(dx, 1, mm)) return 0.0;
    return mm * base->GetScaleDenomi() / widthMm;
  }
  return dx / (widthMm / 1000.0);
}

namespace {

// The view width of a degree frame whose scale over `paperMm` is `scale`: the
// ground of the width is measured along the frame's middle parallel, so it
// grows with the width, also past the whole globe; the width is found by
// bisection below the first power-of-two multiple of 180 degrees that
// reaches the scale (at most 64 times round). 0 when the frame cannot measure.
double DegreeWidthForScale(const KvtLayer& base, double scale, double paperMm) {
  auto scaleOf = [&](double width) {
    double mm = 0.0;
    return base.WorldLengthToMm(width, 1, mm) ? mm * base.GetScaleDenomi() / paperMm : -1.0;
  };
  constexpr double kWidest = 360.0 * 64;
  double lo = 0.0, hi = 180.0;
  if (scaleOf(hi) < 0.0) return 0.0;
  while (scaleOf(hi) < scale && hi < kWidest) {
    lo = hi;
    hi *= 2;
  }
  if (scaleOf(hi) <= scale) return hi;
  for (int i = 0; i < 80 && hi - lo > hi * 1e-15; ++i) {
    const double mid = (lo + hi) / 2;
    (scaleOf(mid) < scale ? lo : hi) = mid;
  }
  return (lo + hi) / 2;
}

}  // namespace

void CKvtSvAuto::ApplyScaleDenomi(double value) {
  if (!(value > 0.0)) return;
  const double current = CalcScaleDenomi();
  KvtMgr* project = GetCurrentMgr();
  if (!project) return;
  ServerProjectUse use(project);
  const KvtLayer* base = project->GetBaseLayer();
  if (!base || width <= 0) return;
  // In a degree frame the ground of a width is not proportional to it: the
  // width is solved for the asked scale, whatever the view started from.
  if (base->Info().CoordType == 2) {
    const double wanted = DegreeWidthForScale(*base, value, width / 96.0 * 25.4);
    if (!(wanted > 0.0) || !(dx > 0.0)) return;
    dy *= wanted / dx;
    dx = wanted;
    return;
  }
  if (!(current > 0.0)) return;
  dx *= value / current;
  dy *= value / current;
}

double CKvtSvAuto::ProjectExtent(int which) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0.0;
  ServerProjectUse use(project);
  HxRotRect r;
  if (!project->GetAllArea(r)) return 0.0;
  switch (which) {
    case 0: return r.cx - r.width / 2;
    case 1: return r.cy - r.height / 2;
    case 2: return r.cx + r.width / 2;
    case 3: return r.cy + r.height / 2;
    case 4: return r.cx;
    case 5: return r.cy;
    case 6: return r.width;
    default: return r.height;
  }
}

int CKvtSvAuto::CoordType() {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 1;
  ServerProjectUse use(project);
  const KvtLayer* base = project->GetBaseLayer();
  return base ? base->Info().CoordType : 1;
}

double CKvtSvAuto::ResoMeter(int alongX) {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 1.0;
  ServerProjectUse use(project);
  const KvtLayer* base = project->GetBaseLayer();
  if (!base || base->Info().CoordType != 2) return 1.0;
  return alongX ? base->Info().MetersPerDegree.x : base->Info().MetersPerDegree.y;
}

int CKvtSvAuto::NumOfLayer() {
  KvtMgr* project = GetCurrentMgr();
  if (!project) return 0;
  ServerProjectUse use(project);
  return project->GetLayerCount();
}

// ---- properties -------------------------------------------------------------------------------

void CKvtSvAuto::SetDataPath(const std::u16string& path) {
  m_strDataPath = path;
  if (!m_strDataPath.empty() && m_strDataPath.back() != u'\\') m_strDataPath += u'\\';
  ReleaseCurrentMgr();
}

void CKvtSvAuto::SetDataFileName(const std::u16string& name) {
  m_strDataFileName = name;
  ReleaseCurrentMgr();
}

void CKvtSvAuto::SetWidth(int value) {
  if (value >= kMinPictureSide && value <= kMaxPictureSide) width = value;
}

void CKvtSvAuto::SetHeight(int value) {
  if (value >= kMinPictureSide && value <= kMaxPictureSide) height = value;
}

void CKvtSvAuto::SetBits(int value) {
  if (value == 8 || value == 24) bits = value;
}

void CKvtSvAuto::SetPngInterlace(int on) { m_nPngOption = on ? (m_nPngOption | 1) : (m_nPngOption & ~1); }

void CKvtSvAuto::SetPngFilterMode(int mode) {
  if (mode >= 0 && mode <= 5) m_nPngOption = (mode << 1) | (m_nPngOption & 1);
}

void CKvtSvAuto::SetTempFolder(const std::u16string& folder) {
  m_strTempFolder = folder;
  SysPrint(u"SetTempFolder-->" + folder);
  // Only a folder the administrator lists takes pictures; the reason goes to the log and GetMessage.
  std::u16string why;
  if (!folder.empty() && HxRoadTempFolder(folder, nullptr, &why).empty()) {
    m_strMessage = why;
    SysPrint(why);
  }
}

void CKvtSvAuto::SetCurrentLayer(int index) {
  KvtMgr* project = GetCurrentMgr();
  if (project && index >= 0 && index < NumOfLayer()) m_nCurrentLayer = index;
}

BOOL CKvtSvAuto::SetViewRect(double rx0, double ry0, double rx1, double ry1) {
  if (!(rx0 < rx1) || !(ry0 < ry1)) return FALSE;
  cx = (rx0 + rx1) / 2;
  cy = (ry0 + ry1) / 2;
  dx = rx1 - rx0;
  dy = ry1 - ry0;
  rot = 0.0;
  NoteViewGiven(kViewGivenAll);
  return TRUE;
}

double CKvtSvAuto::PictToRealX(int x) const {
  if (rot != 0.0) return 0.0;
  return cx + dx * (static_cast<double>(x) / width - 0.5);
}

double CKvtSvAuto::PictToRealY(int y) const {
  if (rot != 0.0) return 0.0;
  return cy - dy * (static_cast<double>(y) / height - 0.5);
}

int CKvtSvAuto::GetStatus(int index) const {
  auto it = m_status.find(index);
  return it == m_status.end() ? 0 : it->second;
}

int CKvtSvAuto::GetRand() {
  const int r1 = static_cast<int>(m_rand() % 32768u);
  const int r2 = static_cast<int>(m_rand() % 32768u);
  return ((r1 << 8) | r2) & 0x7FFFFFFF;
}

void CKvtSvAuto::SysPrint(const std::u16string& text) const {
  std::u16string line;
  if (ID == 0)
    line = text;
  else if (RemoteAddr.empty())
    line = HxFormat(u"Session[%08X] ", ID) + text;
  else if (RemoteAddr == RemoteHost)
    line = HxFormat(u"Session[%08X] Remote[", ID) + RemoteAddr + u"] " + text;
  else
    line = HxFormat(u"Session[%08X] Remote[", ID) + RemoteAddr + u":" + RemoteHost + u"] " + text;
  ServerLogLine(line);
}
