// Polylines, polygons and splines: records, XML forms, extents.
#include "shape/EShapeLine.h"

#include <algorithm>

#include "geom/Bounds.h"
#include "geom/Spline.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// Stores and reloads polylines, polygons and splines, and works out their extents from their
// points. Binary point lists are a count followed by the raw memory of the points, so the 24-byte
// size asserted here is part of the record layout. Each Read takes the blocks in the order Write
// put them, clears m_nStatus and finishes through Reread. The XML readers check Type after the
// common part has been read, so an element of another class is refused.
static_assert(sizeof(_FPOINT) == 24);

int EShapePointsBounds(const std::vector<_FPOINT>& points, size_t least, _FRECT& box) {
  // The second test matters when least is 0: an empty list has no extent whatever the caller
  // allows.
  if (points.size() < least || points.empty()) return 0;
  // A box of no width or height (a straight horizontal line) is an extent too.
  GetPointsBounds(points, box);
  return 1;
}

int ReadEShapePointList(CFile* file, std::vector<_FPOINT>& points) {
  int32_t n = 0;
  // A count is accepted only if positive, within the limit and backed by enough remaining bytes:
  // 100 points need 2400. Testing this before the resize keeps a false count from allocating
  // memory. An empty list is refused although WriteEShapePointList can write one.
  if (!ReadEShapeBytes(file, &n, 4) || n <= 0 || n > kEShapeMaxPoints ||
      EShapeBytesLeft(file) < static_cast<uint64_t>(n) * sizeof(_FPOINT)) {
    points.clear();
    return 0;
  }
  points.resize(static_cast<size_t>(n));
  if (!ReadEShapeBytes(file, points.data(), static_cast<unsigned>(n) * sizeof(_FPOINT))) {
    // A partial read leaves no half-filled list behind; every failure here returns with points
    // empty.
    points.clear();
    return 0;
  }
  return 1;
}

void WriteEShapePointList(CFile* file, const std::vector<_FPOINT>& points) {
  const int32_t n = static_cast<int32_t>(points.size());
  WriteEShapeBytes(file, &n, 4);
  WriteEShapeBytes(file, points.data(), static_cast<unsigned>(points.size() * sizeof(_FPOINT)));
}

// Two points are the least for an extent, the same minimum the polyline and polygon XML readers
// ask for.
int KvtEShapePointsElm::ComputeBounds(_FRECT& box) { return EShapePointsBounds(m_Points, 2, box); }

// ---- polyline ------------------------------------------------------------------------

KvtEShapeElmLine::KvtEShapeElmLine(int newIdentity, int arrows) {
  Type = arrows ? kEShapeArrowLine : kEShapePolyline;
  if (newIdentity) NewIdentity();
}

int KvtEShapeElmLine::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line);
  WriteEShapePointList(file, m_Points);
  return 1;
}

int KvtEShapeElmLine::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  m_nStatus = 0;
  if (!ReadEShapeBlocks(file, m_Line) || !ReadEShapePointList(file, m_Points)) return 0;
  return Reread(1);
}

int KvtEShapeElmLine::WriteXml(HxXmlWriter* writer, int depth) const {
  // Arrow lines are written under the same element name, so on reading Type alone tells the two
  // apart.
  WriteXmlStart(writer, depth, u"Polyline", &m_Line, nullptr, m_Points.data(), static_cast<int>(m_Points.size()));
  WriteXmlEnd(writer, depth, u"Polyline");
  return 1;
}

int KvtEShapeElmLine::ReadXml(const COXParserElement* element) {
  if (!ReadXmlCommon(element, &m_Line, nullptr, &m_Points)) return 0;
  // A polyline takes 1 or 13 from the file; any other code would make the
  // element pass for another class.
  if (Type != kEShapePolyline && Type != kEShapeArrowLine) return 0;
  return m_Points.size() >= 2 ? 1 : 0;
}

// ---- polygon -------------------------------------------------------------------------

KvtEShapeElmArea::KvtEShapeElmArea(int newIdentity) {
  Type = kEShapePolygon;
  if (newIdentity) NewIdentity();
}

int KvtEShapeElmArea::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line, m_Fill);
  WriteEShapePointList(file, m_Points);
  return 1;
}

int KvtEShapeElmArea::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  m_nStatus = 0;
  if (!ReadEShapeBlocks(file, m_Line, m_Fill) || !ReadEShapePointList(file, m_Points)) return 0;
  return Reread(1);
}

int KvtEShapeElmArea::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"Polygon", &m_Line, &m_Fill, m_Points.data(), static_cast<int>(m_Points.size()));
  WriteXmlEnd(writer, depth, u"Polygon");
  return 1;
}

int KvtEShapeElmArea::ReadXml(const COXParserElement* element) {
  if (!ReadXmlCommon(element, &m_Line, &m_Fill, &m_Points) || Type != kEShapePolygon) return 0;
  // The ring need not be closed to be read, but PointListHit gives inside hits only if the last
  // point repeats the first.
  return m_Points.size() >= 2 ? 1 : 0;
}

// ---- spline --------------------------------------------------------------------------

KvtEShapeSpline::KvtEShapeSpline(int newIdentity) {
  Type = kEShapeSpline;
  if (newIdentity) NewIdentity();
}

int KvtEShapeSpline::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  // The options word is stored whole here, while the XML form splits it into sptype and close.
  WriteEShapeBlocks(file, m_Line, m_Fill, m_nOptions);
  WriteEShapePointList(file, m_Points);
  return 1;
}

int KvtEShapeSpline::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  m_nStatus = 0;
  if (!ReadEShapeBlocks(file, m_Line, m_Fill, m_nOptions) || !ReadEShapePointList(file, m_Points)) return 0;
  return Reread(1);
}

int KvtEShapeSpline::Interpolate(std::vector<_FPOINT>& out) const {
  out.clear();
  const size_t n = m_Points.size();
  // Fewer than four points give no curve and leave out empty. Such a spline has no extent either,
  // because ComputeBounds depends on this result.
  if (Type == 0 || n < 4) return 0;
  if (m_nOptions == 1) {
    // The step is capped at 0.5, which holds up to 65 points (32 / 64); beyond that it shrinks, to
    // 0.25 at 129 points.
    const double step = std::min(32.0 / static_cast<double>(n - 1), 0.5);
    SamplePolylineByParam(m_Points, out, step);
  } else if (!ResamplePolyline(m_Points, out, 0.0, 32, 3) || out.size() < 2) {
    // If resampling fails or yields under two points, the defining points themselves serve as the
    // curve.
    out = m_Points;
  }
  return out.size() > 1 ? 1 : 0;
}

int KvtEShapeSpline::ComputeBounds(_FRECT& box) {
  std::vector<_FPOINT> curve;
  // The extent is taken from the curve and not from the defining points, since the curve need not
  // stay within their box.
  return Interpolate(curve) && EShapePointsBounds(curve, 2, box) ? 1 : 0;
}

int KvtEShapeSpline::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"Spline", &m_Line, &m_Fill, m_Points.data(), static_cast<int>(m_Points.size()));
  // The low four bits go out as sptype and the closed state as its own attribute; ReadXml joins
  // them again.
  writer->WriteLine(depth + 1, u"<options sptype=\"%d\" close=\"%d\"/>", static_cast<int>(m_nOptions & 0xF),
                    IsClosed());
  WriteXmlEnd(writer, depth, u"Spline");
  return 1;
}

int KvtEShapeSpline::ReadXml(const COXParserElement* element) {
  if (!ReadXmlCommon(element, &m_Line, &m_Fill, &m_Points) || Type != kEShapeSpline) return 0;
  // Cleared first because the attributes below are combined with OR, which lets sptype and close
  // come in either order. Without an options element the word stays 0.
  m_nOptions = 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement() || !EShapeNameIs(static_cast<const COXParserElement*>(o), u"options")) continue;
    const COXParserElement* e = static_cast<const COXParserElement*>(o);
    for (int a = 0; a < e->NumAttributes(); ++a) {
      const COXAttribute* attr = e->GetAttribute(a);
      if (!attr) continue;
      if (HxEqualsNoCase(attr->GetName(), u"sptype")) m_nOptions |= static_cast<uint32_t>(HxXmlAttrInt(attr));
      else if (HxEqualsNoCase(attr->GetName(), u"close") && HxXmlAttrInt(attr) > 0) m_nOptions |= kEShapeSplineClosed;
    }
  }
  // Four is the minimum Interpolate needs, so a spline that reads successfully has enough points
  // for a curve.
  return m_Points.size() >= 4 ? 1 : 0;
}
