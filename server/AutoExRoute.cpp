// CKvtSvAutoEx shortest routes and tours over the road network of the held
// project, through the project's route searcher and tour search.
#include <cmath>
#include <memory>
#include <vector>

#include "project/KvtMgr.h"
#include "project/NetRoute.h"
#include "project/TspGaOptions.h"
#include "server/CKvtSvAutoEx.h"
#include "util/HxFormat.h"
#include "util/HxNumber.h"

namespace {

// One centimetre at 96 dots per inch: the snap tolerance of route points.
constexpr double kRouteSnapPixels = 37.795275590551185;

}  // namespace

// Map size of a square of `pixels` device pixels around p: p goes to device space, half the size
// is stepped each way, and both corners come back. At 0.5 map units per pixel in an unrotated
// view, 40 pixels give (20, 20). The absolute values are needed because device y can run against
// map y.
_FPOINT CKvtSvAutoEx::PixelSizeAtPoint(const _FPOINT& p, double pixels) const {
  _FPOINT device, a, b;
  m_pAffine->Forward(p, device);
  m_pAffine->Inverse(_FPOINT(device.x - pixels / 2, device.y - pixels / 2), a);
  m_pAffine->Inverse(_FPOINT(device.x + pixels / 2, device.y + pixels / 2), b);
  return _FPOINT(std::fabs(b.x - a.x), std::fabs(b.y - a.y));
}

// Runs before each route call, since the snap tolerance follows the current view and goes stale
// after a zoom. It takes the change lock and releases it on return, so callers take their read
// lock only afterwards. Returns 0 without a project or when the network does not open.
int CKvtSvAutoEx::PrepareNetRoute() {
  if (!m_pRoute) m_pRoute = std::make_unique<NetRoute>();
  UpdateTransform();
  // The network opens from the project's slots, loading them: alone.
  AutoExLock lock = LockMgr(MgrUse::kChange);
  if (!m_pMgr) return 0;
  const std::u16string network = m_pMgr->GetKeyString(u"NetRouteWvec");
  const int opened = m_pRoute->Open(m_pMgr, network, u"", 0);
  if (!opened) return 0;
  m_pRoute->SetPoint(PixelSizeAtPoint(_FPOINT(m_View.cx, m_View.cy), kRouteSnapPixels));
  return opened;
}

// Drops just the points; the NetRoute object stays for the next search.
void CKvtSvAutoEx::ClearNetRoute() {
  if (m_pRoute) m_pRoute->ClearRoutePoints();
}

int CKvtSvAutoEx::CheckNetRoutePos(double x, double y) {
  if (!PrepareNetRoute()) return 0;
  AutoExLock lock = LockMgr();
  return m_pRoute->CheckPos(_FPOINT(x, y, 0), nullptr);
}

int CKvtSvAutoEx::SearchNetRoute(double x0, double y0, double x1, double y1, double* length) {
  if (!PrepareNetRoute()) return 0;
  AutoExLock lock = LockMgr();
  double found = 0;
  // Points of an earlier route go first, so they cannot mix with the new one.
  m_pRoute->ClearRoutePoints();
  const int rc = m_pRoute->Search(_FPOINT(x0, y0), _FPOINT(x1, y1), &found, nullptr, nullptr);
  if (length) *length = found;
  return rc;
}

// Needs at least four marks, counting an old start mark. Returns an empty text when it cannot
// begin, the bare result code when the solver gives 0 or less, and otherwise the leg count
// followed by a mark number and a length for each leg.
std::u16string CKvtSvAutoEx::TspNet(double x, double y) {
  if (m_FlagMarks.size() < 4 || !PrepareNetRoute()) return {};
  // The stops from the last mark to the first; the start mark of an earlier
  // tour (number 0) goes.
  HxArray<_FPOINT> stops;
  std::vector<int> stopMarks;
  // Walks backwards so that erasing a mark does not shift those still to be visited.
  for (size_t i = m_FlagMarks.size(); i-- > 0;) {
    if (m_FlagMarks[i].number != 0) {
      stops.Add(m_FlagMarks[i].pt);
      stopMarks.push_back(m_FlagMarks[i].number);
    } else {
      m_FlagMarks.erase(m_FlagMarks.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  _FLAGMARK start;
  start.pt = _FPOINT(x, y, 0);
  m_FlagMarks.insert(m_FlagMarks.begin(), start);
  TspGaOptions options(nullptr);
  HxArray<int> order;
  HxArray<_FPOINT> route;
  HxArray<double> legs;
  int rc = 0;
  {
    AutoExLock lock = LockMgr();
    rc = options.SolveTour(m_pMgr, _FPOINT(x, y), _FPOINT(x, y), stops, order, route, legs, nullptr);
  }
  if (rc <= 0) return HxFormat(u"%d", rc);
  m_ArrayPos.assign(route.GetData(), route.GetData() + route.GetSize());
  m_nAreaScan = 1;
  std::u16string text = HxFormat(u"%d", static_cast<int>(legs.GetSize()));
  for (int i = 0; i < legs.GetSize(); ++i) {
    int mark = 0;
    const int stop = i < order.GetSize() ? order.GetData()[i] : 0;
    // Stop numbers in `order` count from 1: with marks 1, 2, 3 in the list, stopMarks is {3, 2, 1}
    // and stop 1 is mark 3. The first leg and numbers out of range get mark 0.
    if (i > 0 && stop >= 1 && stop <= static_cast<int>(stopMarks.size())) mark = stopMarks[static_cast<size_t>(stop - 1)];
    text += u"," + HxFormatNumber(mark, 0) + u"," + HxFormatNumber(legs.GetData()[i], 0);
  }
  return text;
}
