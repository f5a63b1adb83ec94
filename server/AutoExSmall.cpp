// CKvtSvAutoEx small members: the coordinate frame and extent of the
// project, bookmarks, the page's key/value store.
#include <algorithm>
#include <cfloat>

#include "coord/CoordInfo.h"
#include "coord/Geodesic.h"
#include "layer/KvtLayer.h"
#include "project/KvtBookmark.h"
#include "project/KvtDispMode.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAutoEx.h"

namespace {

// Reports the held project's coordinate frame, extent and bookmarks, and keeps texts under keys.
// The frame methods ask the base layer under the project lock and fall back to a neutral value
// when there is none. GotoBookMark is the one that changes the object's view and display mode; the
// key store uses neither the project nor its lock.
constexpr double kArcSecond = 1.0 / 3600.0;
constexpr int kEllipsoidBessel = 3;
constexpr int kEllipsoidGrs80 = 0;

}  // namespace

int CKvtSvAutoEx::CoordType() const {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  return base ? base->GetType() : 0;
}

// 0 is also a real datum, the one ResoMeter pairs with the Bessel ellipsoid, so it does not by
// itself mean that there is no base layer.
int CKvtSvAutoEx::CoordStd() const {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  return base ? base->GetDatum() : 0;
}

int CKvtSvAutoEx::GetCoordKei() const {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  return base ? base->GetRectKei() : 0;
}

// Metres per degree at the view centre, found by measuring one arc second and scaling up: about 31
// m along y gives some 111,000. Along x the value falls with latitude, to about half at 60
// degrees. Other layer types, or no base layer, give 1.
double CKvtSvAutoEx::ResoMeter(bool alongX) const {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  if (!base || base->GetType() != 2) return 1.0;
  const int ellipsoid = base->GetDatum() == 0 ? kEllipsoidBessel : kEllipsoidGrs80;
  const double cx = m_View.cx, cy = m_View.cy;
  const double d = alongX ? GeodesicDistance(cy, cx, cy, cx + kArcSecond, ellipsoid)
                          : GeodesicDistance(cy, cx, cy + kArcSecond, cx, ellipsoid);
  return d / kArcSecond;
}

// Returns the EPSG code of the base layer; without one it returns 0 and leaves the outputs unset.
int CKvtSvAutoEx::GetAllArea(double* x1, double* y1, double* x2, double* y2, int mode) {
  AutoExLock lock = LockMgr();
  const KvtLayer* base = GetBaseLayer();
  if (!base) return 0;
  HxRotRect all;
  m_pMgr->GetAllArea(all);
  double l = all.cx - all.width / 2, b = all.cy - all.height / 2, r = all.cx + all.width / 2,
         t = all.cy + all.height / 2;
  // A rectangle in plane coordinates is not one in degrees, so all four corners are converted and
  // the box is drawn around them. If one corner fails, the plane box is kept whole rather than
  // mixed.
  if ((mode & 3) == 2 && base->GetType() == 1) {
    const _FPOINT corners[4] = {{l, b}, {l, t}, {r, t}, {r, b}};
    double minX = DBL_MAX, minY = DBL_MAX, maxX = -DBL_MAX, maxY = -DBL_MAX;
    bool all4 = true;
    for (const _FPOINT& c : corners) {
      _FPOINT g;
      if (!base->RectToLonLat(c, g, nullptr)) {
        all4 = false;
        break;
      }
      minX = std::min(minX, g.x), maxX = std::max(maxX, g.x);
      minY = std::min(minY, g.y), maxY = std::max(maxY, g.y);
    }
    if (all4) l = minX, b = minY, r = maxX, t = maxY;
  }
  *x1 = l, *y1 = b, *x2 = r, *y2 = t;
  return CoordInfo::GetEpsgCode(base->GetCoordInfo());
}

std::u16string CKvtSvAutoEx::GetBookMarkList() {
  AutoExLock lock = LockMgr();
  const KvtBookMarkList* list = m_pMgr ? m_pMgr->GetBookMarkList() : nullptr;
  std::u16string out;
  if (!list) return out;
  for (int i = 0; i < list->GetCount(1); ++i) {
    // The tab is added even when an entry is null, so places in the list match the index
    // GotoBookMark takes.
    if (i > 0) out += u"\t";
    if (const KvtBookMark* mark = list->GetAt(i, 1)) out += mark->GetName();
  }
  return out;
}

BOOL CKvtSvAutoEx::GotoBookMark(int index) {
  {
    AutoExLock lock = LockMgr();
    const KvtBookMarkList* list = m_pMgr ? m_pMgr->GetBookMarkList() : nullptr;
    const KvtBookMark* mark = list ? list->GetAt(index, 1) : nullptr;
    if (!mark) return FALSE;
    HxRotRect view;
    int epsg = 0;
    mark->GetView(&view, &epsg);
    m_fRot = view.angle;
    m_View = HxRotRect(view.cx, view.cy, view.width, view.height);
    if (KvtDispMode* mode = mark->GetDispMode()) {
      // Copies into the object's own display mode, so the bookmark's mode is not altered by later
      // changes. A bookmark without one keeps the current mode.
      m_pDispMode->CopyFrom(mode);
      ApplyLayerStatus();
    }
  }
  // Runs after the block has released the lock, on the view just set.
  ViewFix();
  return TRUE;
}

std::u16string CKvtSvAutoEx::GetKeyStr(const std::u16string& key) const {
  if (key.empty()) return {};
  auto it = m_KeyStr.find(key);
  return it == m_KeyStr.end() ? std::u16string() : it->second;
}

// An empty value removes the key, which GetKeyStr then reports as an empty text, so absent and
// empty look the same to the page.
void CKvtSvAutoEx::PutKeyStr(const std::u16string& key, const std::u16string& value) {
  if (key.empty()) return;
  if (value.empty()) m_KeyStr.erase(key);
  else m_KeyStr[key] = value;
}
