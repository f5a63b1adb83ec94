// CKvtSvAutoRv: construction and release, the project, the view, the layer
// states and the member table.
#include "server/CKvtSvAutoRv.h"

#include <atomic>
#include <cmath>
#include <numbers>

#include "coord/CoordInfo.h"
#include "draw/HxGdiContext.h"
#include "layer/KvtLayer.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "server/AutoResults.h"
#include "server/BaseLayerSwitch.h"
#include "server/ServerEntryPoints.h"
#include "server/ServerLineSymbols.h"
#include "server/ServerShared.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

// Counts the live objects of this class. The constructor adds one and the destructor takes one
// off; the counter is atomic because objects may come and go on different threads.
std::atomic<int> g_autoRvSessions{0};
constexpr char16_t kEsc = u'\x1b';

}  // namespace

void CKvtSvAutoRv::Register() { RegisterDispatchClass(kProgId, &CKvtSvAutoRv::Create); }
IDispatch* CKvtSvAutoRv::Create() { return new CKvtSvAutoRv; }
int CKvtSvAutoRv::SessionCount() { return g_autoRvSessions.load(); }

// InitServ runs before Started, whose result is kept in m_pCache; the other methods test that
// pointer for null before use. The serial taken here identifies this object to the cache when a
// project is fetched and released, and heads its log lines, so it must be set before the first
// ObjectLog.
CKvtSvAutoRv::CKvtSvAutoRv()
    : DispatchObject(KvtSvAutoRvTable()), m_pAffine(std::make_unique<HxAffine>()),
      m_pDispMode(std::make_unique<KvtDispMode>()) {
  MgrCacheServ::InitServ();
  m_pCache = MgrCacheServ::Started();
  m_nSerial = ServerNextSessionSerial();
  const int count = ++g_autoRvSessions;
  ServerObjectCreated();
  ObjectLog(1, HxFormat(u"CKvtSvAutoRv Start...<Sessions:%u>", static_cast<unsigned>(count)));
  ServerEnsureLineSymbols([this](const std::u16string& line) { ObjectLog(1, line); });
  // exchange returns the previous value, so the first object alone starts GDI, even when two are
  // constructed at once. The flag is not cleared when objects are destroyed.
  static std::atomic<bool> gdiTaken{false};
  if (!gdiTaken.exchange(true)) HxGdiContext::Get()->Startup();
}

// The project goes back to the cache first, while the serial and m_pCache it was fetched with
// still stand.
CKvtSvAutoRv::~CKvtSvAutoRv() {
  ReleaseMgr();
  const int count = --g_autoRvSessions;
  ObjectLog(1, HxFormat(u"CKvtSvAutoRv End...<Sessions:%u>", static_cast<unsigned>(count < 0 ? 0 : count)));
  ServerObjectDestroyed();
}

// A line is written when its level is no higher than the server's debug level. Text is cut to 4095
// characters before formatting.
void CKvtSvAutoRv::ObjectLog(int level, const std::u16string& text) const {
  if (level > ServerDebugLevel()) return;
  ServerLogLine(HxFormat(u"ID:%05u %s", m_nSerial, text.substr(0, 4095).c_str()));
}

// Without a project or a cache this returns an empty lock, which guards nothing. Callers therefore
// still test m_pMgr after taking it.
MgrProjectLock CKvtSvAutoRv::Lock() const {
  // The viewer only reads the project: its pictures and answers share it.
  return m_pMgr && m_pCache ? m_pCache->LockProject(m_pMgr, MgrUse::kRead) : MgrProjectLock();
}

// A second call finds m_pMgr null and does not reach the cache again, so each fetched project is
// returned once. The pointer is cleared at once because the project may not be used after its
// release.
void CKvtSvAutoRv::ReleaseMgr() {
  if (m_pMgr && m_pCache) m_pCache->ReleaseMgr(m_pMgr, m_nSerial);
  m_pMgr = nullptr;
  m_strMgrPath.clear();
  m_nMgrId = 0;
}

// The old project is released before the new one is asked for, so a failed load leaves the object
// with no project rather than with the former one. A project that opens gives TRUE whatever
// ViewFix answers.
BOOL CKvtSvAutoRv::LoadKvtMgr(const std::u16string& path) {
  ReleaseMgr();
  KvtMgr* project = m_pCache ? m_pCache->GetMgrCache(path.c_str(), m_nSerial) : nullptr;
  if (!project) return FALSE;
  m_pMgr = project;
  m_strMgrPath = path;
  {
    // The inner block ends this lock before ViewFix takes its own.
    MgrProjectLock lock = Lock();
    project->GetAllArea(m_AllArea);
    m_View = m_AllArea;
    m_fRot = 0;
    // The mode record is copied into the object's own KvtDispMode. When the project has no such
    // item, the record already held stays.
    if (KvtDispMode* mode = project->GetDispModeItem(-1, 0)) m_pDispMode->CopyModeRecord(mode->GetModeRecord());
    m_nMgrId = project->GetId();
  }
  ViewFix();
  return TRUE;
}

// Widens the view to the shape of the output rectangle without cutting any of it off. The
// comparison is made in millimetres because a world unit may differ in length along x and y. With
// a 500 by 500 output and a view of 200 by 100 mm, k is min(2.5, 5) = 2.5, so the view becomes 200
// by 200 mm.
bool CKvtSvAutoRv::ViewFix() {
  MgrProjectLock lock = Lock();
  const KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (!base) return false;
  m_View.width = std::fabs(m_View.width);
  m_View.height = std::fabs(m_View.height);
  // The negated tests reject NaN as well as zero, which a plain "<= 0" would let through.
  if (!(m_View.width > 0) || !(m_View.height > 0) || m_rcOut.x1 >= m_rcOut.x2 || m_rcOut.y1 >= m_rcOut.y2) return false;
  double mmW = 0, mmH = 0;
  if (!base->WorldLengthToMm(m_View.width, 1, mmW) || !base->WorldLengthToMm(m_View.height, 0, mmH)) return false;
  if (!(mmW > 0) || !(mmH > 0)) return false;
  const double W = m_rcOut.x2 - m_rcOut.x1, H = m_rcOut.y2 - m_rcOut.y1;
  const double k = std::min(W / mmW, H / mmH);
  double w = 0, h = 0;
  if (!base->MmToWorldLength(W / k, 1, w) || !base->MmToWorldLength(H / k, 0, h)) return false;
  m_View.width = w;
  m_View.height = h;
  // Assigning an empty lock gives this one up before UpdateTransformAndScale locks the project for
  // itself.
  lock = MgrProjectLock();
  return UpdateTransformAndScale();
}

// Rebuilds the world-to-output transform and its inverse from m_View, m_rcOut and m_fRot, then the
// scale denominator. It has to run again after a change to one of these three.
bool CKvtSvAutoRv::UpdateTransformAndScale() {
  MgrProjectLock lock = Lock();
  const KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (!base) return false;
  const double angle = m_fRot / 180.0 * std::numbers::pi;
  const bool degrees = base->GetType() == 2;
  const _COORDINFO info = base->GetCoordInfo();
  if (degrees) m_pAffine->SetViewRectXY(m_View, m_rcOut, angle, info.MetersPerDegree.x, info.MetersPerDegree.y, 1);
  else m_pAffine->SetViewRect(m_View, m_rcOut, angle, 1);
  m_pAffine->UpdateInverse();
  // Output width in millimetres at 96 pixels per inch: 500 pixels give about 132.29 mm.
  const double a = (m_rcOut.x2 - m_rcOut.x1) / 96.0 * 25.4;
  if (!(a > 0)) return false;
  if (degrees) {
    double mm = 0;
    if (!base->WorldLengthToMm(m_View.width, 1, mm)) return false;
    // The millimetres are measured at the base layer's own scale, so multiplying by its
    // denominator gives ground millimetres. In the other branch the width counts as metres: 1000
    // over 0.13229 gives about 7559.
    m_fScaleDenomi = mm * base->GetScaleDenomi() / a;
  } else {
    m_fScaleDenomi = m_View.width / (a / 1000.0);
  }
  return true;
}

int CKvtSvAutoRv::GetNumOfLayer() {
  MgrProjectLock lock = Lock();
  return m_pMgr ? m_pMgr->GetLayerCount() : 0;
}

std::u16string CKvtSvAutoRv::GetLayerInfo(int index) {
  MgrProjectLock lock = Lock();
  KvtLayer* layer = m_pMgr ? m_pMgr->GetLayerAt(index) : nullptr;
  if (!layer) return {};
  _FRECT r;
  layer->GetBounds(r);
  const std::u16string esc(1, kEsc);
  // Eight fields parted by the escape character: title, coordinate system, x1, y1, x2, y2, an
  // empty one and "1". The doubled separator makes the empty field and must stay, or a reader that
  // splits by position is thrown off.
  return layer->GetTitle() + esc + u"JGD2000/(B,L)" + esc + HxFormat(u"%.15f", r.x1) + esc +
         HxFormat(u"%.15f", r.y1) + esc + HxFormat(u"%.15f", r.x2) + esc + HxFormat(u"%.15f", r.y2) + esc + esc + u"1";
}

double CKvtSvAutoRv::GetAllArea(int which) const {
  const HxRotRect& a = m_AllArea;
  // Only the low two bits count, so 4 answers as 0 and -1 as 3.
  switch (which & 3) {
    case 0: return a.cx - a.width / 2;
    case 1: return a.cy - a.height / 2;
    case 2: return a.cx + a.width / 2;
    default: return a.cy + a.height / 2;
  }
}

// Uses the arithmetic of UpdateTransformAndScale on the caller's x range and pixel width, and
// leaves m_fScaleDenomi alone. A width of zero or less gives 0.
double CKvtSvAutoRv::CalcScaleDenomi(double x1, double x2, int width) {
  MgrProjectLock lock = Lock();
  const KvtLayer* base = m_pMgr ? m_pMgr->GetBaseLayer() : nullptr;
  if (!base) return 0;
  const double a = width / 96.0 * 25.4;
  if (!(a > 0)) return 0;
  if (base->GetType() == 2) {
    double mm = 0;
    if (!base->WorldLengthToMm(x2 - x1, 1, mm)) return 0;
    return mm * base->GetScaleDenomi() / a;
  }
  return (x2 - x1) / (a / 1000.0);
}

std::u16string CKvtSvAutoRv::GetLayerState() {
  MgrProjectLock lock = Lock();
  std::u16string out;
  if (!m_pMgr) return out;
  for (int i = 0; i < m_pMgr->GetLayerCount(); ++i) {
    const KvtLayer* layer = m_pMgr->GetLayerAt(i);
    if (!layer) continue;
    auto it = m_LayerState.find(layer->GetId());
    // A state set through SetLayerState wins over the layer's own visibility.
    const int state = it != m_LayerState.end() ? it->second : (layer->IsVisible() ? 1 : 0);
    if (!out.empty()) out += kEsc;
    out += layer->GetTitle() + std::u16string(1, kEsc) + (state > 0 ? u"1" : u"0");
  }
  return out;
}

// Reads pairs of layer index and state, unlike GetLayerState, which names layers by title. The
// answer repeats just the accepted pairs, so a caller can tell which were dropped. An unpaired
// last field is ignored.
std::u16string CKvtSvAutoRv::SetLayerState(const std::u16string& text) {
  MgrProjectLock lock = Lock();
  std::u16string out;
  if (!m_pMgr) return out;
  const std::u16string copy = text.substr(0, 4095);
  std::vector<std::u16string> fields;
  size_t at = 0;
  // The "<=" lets a text ending in a separator yield an empty last field.
  while (at <= copy.size() && !copy.empty()) {
    const size_t cut = copy.find(kEsc, at);
    fields.push_back(copy.substr(at, cut == std::u16string::npos ? std::u16string::npos : cut - at));
    if (cut == std::u16string::npos) break;
    at = cut + 1;
  }
  for (size_t i = 0; i + 1 < fields.size(); i += 2) {
    const int index = HxParseIntW(fields[i].c_str(), static_cast<int>(fields[i].size()));
    const int state = HxParseIntW(fields[i + 1].c_str(), static_cast<int>(fields[i + 1].size()));
    const KvtLayer* layer = m_pMgr->GetLayerAt(index);
    if (!layer || BaseLayerHideRefused(*m_pMgr, *layer, state <= 0)) continue;
    // Stored under the layer's id, the key GetLayerState looks up. The project is shared, so the
    // layer itself is not changed.
    m_LayerState[layer->GetId()] = state;
    if (!out.empty()) out += kEsc;
    out += fields[i] + std::u16string(1, kEsc) + fields[i + 1];
  }
  return out;
}

// ---- the member table ---------------------------------------------------------------------

namespace {

constexpr DispKind RvM = DispKind::Method, RvP = DispKind::Property;

// CallMember reads its arguments by these positions and switches on these ids, so the two must
// change together. Some declared arguments are accepted but not read, such as the second of
// LoadKvtMgr.
const DispMember kAutoRvMembers[] = {
    {1, u"LoadKvtMgr", RvM, VT_BOOL, {VT_BSTR, VT_I4}},
    {2, u"TempFolder", RvP, VT_BSTR, {}},
    {3, u"GetNumOfLayer", RvM, VT_I4, {VT_I4}},
    {4, u"GetLayerInfo", RvM, VT_BSTR, {VT_I4, VT_I4}},
    {5, u"maxScaleDenomi", RvP, VT_R8, {}},
    {6, u"minScaleDenomi", RvP, VT_R8, {}},
    {7, u"GetMap", RvM, VT_I4,
     {VT_I8, VT_R8, VT_R8, VT_R8, VT_R8, VT_R8, VT_I4, VT_I4, VT_BOOL, VT_BSTR, VT_R8, VT_BSTR, VT_I4}},
    {8, u"getAllArea", RvM, VT_R8, {VT_I4}},
    {9, u"logPrint", RvM, VT_VOID, {VT_BSTR}},
    {10, u"getScaleDenomi", RvM, VT_R8, {}},
    {11, u"CalcScaleDenomi", RvM, VT_R8, {VT_R8, VT_R8, VT_R8, VT_R8, VT_I4, VT_I4}},
    {12, u"GetLayerState", RvM, VT_BSTR, {VT_I4}},
    {13, u"SetLayerState", RvM, VT_BSTR, {VT_BSTR, VT_I4}},
    {14, u"getLegendImage", RvM, VT_I4, {VT_I8, VT_BSTR, VT_I4, VT_I4, VT_VARIANT, VT_VARIANT, VT_I4}},
};
static_assert(sizeof kAutoRvMembers / sizeof kAutoRvMembers[0] == 14);
const DispTable kAutoRvTable{u"IKvtSvAutoRv", kAutoRvMembers, 14};

}  // namespace

const DispTable& KvtSvAutoRvTable() { return kAutoRvTable; }

HRESULT CKvtSvAutoRv::CallMember(const DispMember& m, bool put, std::vector<VARIANT>& a, VARIANT* r) {
  // In a property put the new value is the last argument; the lambda is called on the put side
  // only.
  auto value = [&]() -> VARIANT& { return a.back(); };
  switch (m.id) {
    case 1: ResultBool(r, LoadKvtMgr(a[0].bstrVal)); break;
    case 2: put ? void(m_strTempFolder = value().bstrVal) : ResultText(r, m_strTempFolder); break;
    case 3: ResultI4(r, GetNumOfLayer()); break;
    case 4: ResultText(r, GetLayerInfo(a[0].lVal)); break;
    case 5: put ? void(m_fMaxScaleDenomi = value().dblVal) : ResultR8(r, m_fMaxScaleDenomi); break;
    case 6: put ? void(m_fMinScaleDenomi = value().dblVal) : ResultR8(r, m_fMinScaleDenomi); break;
    case 7:
      ResultI4(r, static_cast<int>(GetMap(a[0].llVal, a[1].dblVal, a[2].dblVal, a[3].dblVal, a[4].dblVal,
                                          a[5].dblVal, a[6].lVal, a[7].lVal, a[8].boolVal ? TRUE : FALSE,
                                          a[9].bstrVal, a[10].dblVal, a[11].bstrVal)));
      break;
    case 8: ResultR8(r, GetAllArea(a[0].lVal)); break;
    case 9: ObjectLog(0, a[0].bstrVal); break;
    case 10: ResultR8(r, m_fScaleDenomi); break;
    case 11: ResultR8(r, CalcScaleDenomi(a[0].dblVal, a[2].dblVal, a[4].lVal)); break;
    case 12: ResultText(r, GetLayerState()); break;
    case 13: ResultText(r, SetLayerState(a[0].bstrVal)); break;
    // Id 14 arrives here, and so would a new table row without a case of its own.
    default: {
      int w = 0, h = 0;
      ResultI4(r, static_cast<int>(GetLegendImage(a[0].llVal, a[1].bstrVal, a[2].lVal, a[3].lVal, &w, &h)));
      // Width and height go back only through arguments passed as references to a 32-bit integer;
      // other types are left untouched.
      for (size_t i : {size_t{4}, size_t{5}})
        if (a[i].vt == (VT_BYREF | VT_I4) && a[i].byref) *static_cast<LONG*>(a[i].byref) = i == 4 ? w : h;
      break;
    }
  }
  return S_OK;
}
