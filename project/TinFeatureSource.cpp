#include "project/TinFeatureSource.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "elev/KvtTin.h"
#include "elev/TinRecords.h"
#include "geom/Outcode.h"

int TinFeatureSource::Display() const {
  if (!m_tin || m_tin->m_nTri < 0 || !m_tin->m_pPoint) return 0;
  return m_tin->GetDisp();
}

SourceInfo TinFeatureSource::Describe() const {
  SourceInfo info = FeatureSource::Describe();
  info.frame = m_tin;
  info.shown = Display() != 0;
  return info;
}

FeatureCursor TinFeatureSource::Features(int kind, const _FRECT& box, unsigned fields) const {
  if (kind != kSourceTriangle && kind != kSourcePoint) return {};
  const int n = StoredCount(kind);
  const bool geometry = (fields & kFeatureGeometry) != 0;
  return FeatureCursor([this, kind, box, n, geometry, id = 0](FeatureView& f) mutable {
    _FRECT b;
    while (++id <= n) {
      if (!ElementBox(kind, id, b) || RectOutcode(b, box)) continue;
      f = FeatureView{};
      f.box = b, f.id = f.row = id;
      if (geometry && kind == kSourceTriangle && Corners(id, f.held)) f.points = f.held, f.pointCount = 3;
      if (geometry && kind == kSourcePoint) f.points = NetPoint(id), f.pointCount = 1;
      return true;
    }
    return false;
  });
}

int TinFeatureSource::StoredCount(int kind) const {
  if (!m_tin) return 0;
  if (kind == kSourceTriangle) return m_tin->m_pTri && m_tin->m_pPoint ? std::max(m_tin->m_nTri, 0) : 0;
  if (kind == kSourcePoint) return m_tin->m_pPoint ? std::max(m_tin->m_nPoint, 0) : 0;
  return 0;
}

int TinFeatureSource::Count(int kind, FeatureCount what) const {
  const int n = StoredCount(kind);
  if (what == FeatureCount::kAny) return n > 0;
  if (what != FeatureCount::kLive || kind != kSourceTriangle) return n;
  int live = 0;
  for (int id = 1; id <= n; ++id) live += Triangle(id) != nullptr;
  return live;
}

int TinFeatureSource::ElementBox(int kind, int id, _FRECT& box) const {
  if (kind == kSourceTriangle) {
    const _TINTRI* t = Triangle(id);
    if (!t) return 0;
    box = _FRECT(t->x1, t->y1, t->x2, t->y2);
    return 1;
  }
  if (kind == kSourcePoint) {
    const _FPOINT* p = NetPoint(id);
    if (!p) return 0;
    box = _FRECT(p->x, p->y, p->x, p->y);
    return 1;
  }
  return 0;
}

const _TINTRI* TinFeatureSource::Triangle(int id) const {
  if (id < 1 || id > StoredCount(kSourceTriangle)) return nullptr;
  const _TINTRI& t = m_tin->m_pTri[id];
  if (t.key < 0) return nullptr;
  for (int c : t.corner)
    if (c < 1 || c > m_tin->m_nPoint) return nullptr;
  return &t;
}

bool TinFeatureSource::Corners(int id, _FPOINT out[3]) const {
  const _TINTRI* t = Triangle(id);
  if (!t) return false;
  for (int k = 0; k < 3; ++k) out[k] = m_tin->m_pPoint[t->corner[k]];
  return true;
}

bool TinFeatureSource::IsFlat(int id) const {
  _FPOINT c[3];
  return Corners(id, c) && FlatCorners(c[0], c[1], c[2]);
}

bool TinFeatureSource::FlatCorners(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2) {
  // 1e-10 as the heights were written: 10.0000000001 is stored a few units
  // of the last place above 1e-10 from 10, and still counts as flat.
  const auto near = [](double a, double b) {
    const double slack = 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < 1e-10 + slack;
  };
  return near(p0.z, p1.z) && near(p1.z, p2.z) && near(p2.z, p0.z);
}

const _FPOINT* TinFeatureSource::NetPoint(int id) const {
  if (id < 1 || id > StoredCount(kSourcePoint)) return nullptr;
  return &m_tin->m_pPoint[id];
}
