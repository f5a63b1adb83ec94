/*
 * Reads triangles and points straight from the network's tables, whose entries are numbered from
 * 1, and caches nothing. StoredCount bounds the IDs, Triangle and NetPoint turn an ID into a
 * record or null, and the box test, the cursor and the row readers build on those two. A cursor
 * and the label rows it hands out refer back to this source, and records point into the tables, so
 * source and network must outlive them.
 */
#include "project/TinFeatureSource.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "elev/KvtTin.h"
#include "elev/TinRecords.h"
#include "geom/Outcode.h"
#include "util/HxFormat.h"

int TinFeatureSource::Display() const {
  // A negative triangle count means no drawing, while zero passes, so a network holding only
  // points can still be shown.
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
  const bool geometry = (fields & kFeatureGeometry) != 0, labels = (fields & kFeatureLabelText) != 0;
  // The lambda keeps its place in id between calls; it starts at 0 because the loop increments
  // before it tests.
  return FeatureCursor([this, kind, box, n, geometry, labels, id = 0](FeatureView& f) mutable {
    _FRECT b;
    while (++id <= n) {
      if (!ElementBox(kind, id, b) || RectOutcode(b, box)) continue;
      f = FeatureView{};
      f.box = b, f.id = f.row = id, f.kind = kind;
      if (kind == kSourceTriangle) {
        // ElementBox has just accepted this ID, so Triangle is not null and its corners are valid
        // indexes into m_pPoint.
        const _TINTRI& t = *Triangle(id);
        // The corners are scattered over the point table; copying them side by side lets points
        // present them as one run of three.
        for (int k = 0; k < 3; ++k) f.held[k] = m_tin->m_pPoint[t.corner[k]];
        f.flags = TriangleFlags(id, t, f.held), f.record = &t;
        if (geometry) f.points = f.held, f.pointCount = 3;
      } else {
        f.record = NetPoint(id);
        if (geometry) f.points = NetPoint(id), f.pointCount = 1;
        if (labels) f.labelRow = FeatureLabelRow{this, kind, id};
      }
      return true;
    }
    return false;
  });
}

int TinFeatureSource::StoredCount(int kind) const {
  if (!m_tin) return 0;
  // Triangles need the point table too, since their corners index it; a negative count reads as 0.
  if (kind == kSourceTriangle) return m_tin->m_pTri && m_tin->m_pPoint ? std::max(m_tin->m_nTri, 0) : 0;
  if (kind == kSourcePoint) return m_tin->m_pPoint ? std::max(m_tin->m_nPoint, 0) : 0;
  return 0;
}

int TinFeatureSource::Count(int kind, FeatureCount what) const {
  const int n = StoredCount(kind);
  // kAny looks only at the stored count, without a scan, so removed triangles count here.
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
  // Index 0 is no point. Features reads m_pPoint by corner without a further check and relies on
  // this one.
  for (int c : t.corner)
    if (c < 1 || c > m_tin->m_nPoint) return nullptr;
  return &t;
}

uint32_t TinFeatureSource::TriangleFlags(int id, const _TINTRI& t, const _FPOINT c[3]) const {
  uint32_t flags = FlatCorners(c[0], c[1], c[2]) ? kTinTriangleFlat : 0u;
  // Triangle 5 with neighbours 0, 9 and 3 draws edges 0 and 1 (2 | 4 = 6) and leaves edge 2 to
  // triangle 3.
  for (int k = 0; k < 3; ++k)
    if (t.nb[k] < 1 || t.nb[k] > id) flags |= static_cast<uint32_t>(kTinTriangleEdge) << k;
  return flags;
}

bool TinFeatureSource::FlatCorners(const _FPOINT& p0, const _FPOINT& p1, const _FPOINT& p2) {
  // 1e-10 as the heights were written: 10.0000000001 is stored a few units
  // of the last place above 1e-10 from 10, and still counts as flat.
  const auto near = [](double a, double b) {
    const double slack = 4 * std::numeric_limits<double>::epsilon() * std::max(std::fabs(a), std::fabs(b));
    return std::fabs(a - b) < 1e-10 + slack;
  };
  // All three pairs are tested because nearness does not carry over: heights 0, 0.9e-10 and
  // 1.8e-10 are near in turn, but the outer two are not.
  return near(p0.z, p1.z) && near(p1.z, p2.z) && near(p2.z, p0.z);
}

const _FPOINT* TinFeatureSource::NetPoint(int id) const {
  if (id < 1 || id > StoredCount(kSourcePoint)) return nullptr;
  return &m_tin->m_pPoint[id];
}

bool TinFeatureSource::LabelText(int kind, int id, const FeatureLabelAsk&, std::u16string& out, int* html) const {
  if (html) *html = 0;
  FeatureFieldValue height;
  // Taking the text from the field keeps label and field alike; on failure out stays untouched,
  // though html is already 0.
  if (!FieldValue(kind, id, 0, FeatureFieldForm::kText, nullptr, height)) return false;
  out = std::move(height.text);
  return true;
}

bool TinFeatureSource::FieldValue(int kind, int id, int field, FeatureFieldForm form, const char16_t*,
                                  FeatureFieldValue& out) const {
  out = FeatureFieldValue{};
  const _FPOINT* p = kind == kSourcePoint && field == 0 ? NetPoint(id) : nullptr;
  if (!p) return false;
  switch (form) {
    case FeatureFieldForm::kStored: out.stored = &p->z, out.size = sizeof p->z; break;
    case FeatureFieldForm::kNumber:
    case FeatureFieldForm::kGivenNumber: out.number = p->z; break;
    case FeatureFieldForm::kRenderKey:
    case FeatureFieldForm::kChartParts: return false;
    case FeatureFieldForm::kShown: out.stored = &p->z, out.size = sizeof p->z; break;
    case FeatureFieldForm::kInteger:
    case FeatureFieldForm::kColour:
      // llround needs a value that fits 64 bits, hence the clamp; NaN would pass through it, so
      // non-finite heights give 0 first. 12.5 gives 13.
      out.integer = std::isfinite(p->z) ? std::llround(std::clamp(p->z, -9e18, 9e18)) : 0;
      break;
    case FeatureFieldForm::kText:
    case FeatureFieldForm::kLabelText: out.text = HxFormat(u"%.2f", p->z); break;
  }
  return true;
}

FeatureFieldInfo TinFeatureSource::FieldInfo(int kind, int field) const {
  FeatureFieldInfo info;
  info.table = kind == kSourcePoint && StoredCount(kSourcePoint) > 0;
  info.given = info.table && field == 0;
  return info;
}

int TinFeatureSource::FieldNamed(int, const char16_t*) const { return -1; }
int TinFeatureSource::TableSetting(int, const char16_t*, int defaultValue) const { return defaultValue; }
std::u16string TinFeatureSource::TableSettingText(int, const char16_t*, const char16_t* defaultValue) const {
  // A null default must not reach the string constructor, so it becomes an empty text.
  return defaultValue ? std::u16string(defaultValue) : std::u16string();
}
