// Fans, ellipses and elliptic arcs: records, XML forms, extents.
#include "shape/EShapeEllipse.h"

#include <cmath>

#include "geom/ArcPolyline.h"
#include "shape/EShapeLine.h"

namespace {
// Implements a fan, an ellipse and an elliptic arc on the same plan: defining points are stored,
// and ComputeBounds derives the outline or corners from which the box is taken. The fan and the
// elliptic arc go through a polyline, while the ellipse uses the four corners of its enclosing
// rectangle, which GetCorners also hands out. The ellipse and its arc first need a first axis of
// non-zero length. Read and Write must keep the same block order.
bool HasAxis(const _FPOINT& c, const _FPOINT& a) { return std::hypot(a.x - c.x, a.y - c.y) > 0.0; }
}  // namespace

// ---- fan -----------------------------------------------------------------------------

KvtEShapeFan::KvtEShapeFan(int newIdentity) {
  Type = kEShapeFan;
  if (newIdentity) NewIdentity();
}

KvtEShapeFan::KvtEShapeFan(const KvtEShapeFan& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill), m_P{s.m_P[0], s.m_P[1], s.m_P[2]},
      m_Centre(s.m_Centre), m_dRadius(s.m_dRadius) {}

int KvtEShapeFan::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line, m_Fill, m_P);
  return 1;
}

int KvtEShapeFan::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return Reread(ReadEShapeBlocks(file, m_Line, m_Fill, m_P));
}

int KvtEShapeFan::ComputeBounds(_FRECT& box) {
  // Sets m_Centre, which the outline needs below, and fails before any polyline is made if there
  // is no circle.
  if (!CircleCentre3P(m_P[0], m_P[1], m_P[2], m_Centre, m_dRadius)) return 0;
  std::vector<_FPOINT> outline;
  int direction = 0;
  ArcPolyline3P(m_P[0], m_P[1], m_P[2], 32, outline, direction);
  // Tested before the centre is added; afterwards the outline could never be empty, and the box
  // would shrink to the centre alone.
  if (outline.empty()) return 0;
  // A fan reaches to its centre, so that point must count. For a unit arc from 60 to 120 degrees
  // about the origin, y runs from about 0.87 to 1 on the arc alone, but from 0 to 1 with the
  // centre.
  outline.push_back(m_Centre);
  return EShapePointsBounds(outline, 1, box);
}

int KvtEShapeFan::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"FanP3", &m_Line, &m_Fill, m_P, 3);
  WriteXmlEnd(writer, depth, u"FanP3");
  return 1;
}

int KvtEShapeFan::ReadXml(const COXParserElement* element) {
  return ReadXmlDefiningPoints(element, kEShapeFan, &m_Line, &m_Fill, m_P, 3);
}

// ---- ellipse -------------------------------------------------------------------------

KvtEShapeEllipse::KvtEShapeEllipse(int newIdentity) {
  Type = kEShapeEllipse;
  if (newIdentity) NewIdentity();
}

KvtEShapeEllipse::KvtEShapeEllipse(const KvtEShapeEllipse& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill),
      m_P{s.m_P[0], s.m_P[1], s.m_P[2], s.m_P[3]},
      m_Corner{s.m_Corner[0], s.m_Corner[1], s.m_Corner[2], s.m_Corner[3]} {}

int KvtEShapeEllipse::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line, m_Fill, m_P);
  return 1;
}

int KvtEShapeEllipse::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return Reread(ReadEShapeBlocks(file, m_Line, m_Fill, m_P));
}

int KvtEShapeEllipse::ComputeBounds(_FRECT& box) {
  // Without this test a zero first axis would divide by zero when the unit vector is formed.
  if (!HasAxis(m_P[0], m_P[1])) return 0;
  const _FPOINT& c = m_P[0];
  const double a = std::hypot(m_P[1].x - c.x, m_P[1].y - c.y);
  // Only the distance of the third point is used; the second axis is always set at a right angle
  // to the first, wherever that point lies.
  const double b = std::hypot(m_P[2].x - c.x, m_P[2].y - c.y);
  const double ux = (m_P[1].x - c.x) / a, uy = (m_P[1].y - c.y) / a;
  const double vx = -uy, vy = ux;
  // The signs go round the rectangle, so neighbouring entries share a side. Centre (0, 0), a = 3
  // along x and b = 2 give (3, 2), (-3, 2), (-3, -2), (3, -2).
  const double sa[4] = {1, -1, -1, 1}, sb[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i)
    m_Corner[i] = _FPOINT(c.x + sa[i] * a * ux + sb[i] * b * vx, c.y + sa[i] * a * uy + sb[i] * b * vy, 0.0);
  // This bounds the turned rectangle, so for a tilted ellipse the box is larger than the curve
  // needs.
  return EShapePointsBounds(std::vector<_FPOINT>(m_Corner, m_Corner + 4), 1, box);
}

int KvtEShapeEllipse::GetCorners(_FPOINT out[4]) {
  // The corners are a by-product of ComputeBounds, so the bounds must be ensured before they are
  // copied. On failure out is not written.
  if (Type == 0 || !EnsureBounds()) return 0;
  for (int i = 0; i < 4; ++i) out[i] = m_Corner[i];
  return 1;
}

int KvtEShapeEllipse::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"Ellipse", &m_Line, &m_Fill, m_P, 4);
  WriteXmlEnd(writer, depth, u"Ellipse");
  return 1;
}

int KvtEShapeEllipse::ReadXml(const COXParserElement* element) {
  return ReadXmlDefiningPoints(element, kEShapeEllipse, &m_Line, &m_Fill, m_P, 4);
}

// ---- elliptic arc --------------------------------------------------------------------

KvtEShapeEllipseArc::KvtEShapeEllipseArc(int newIdentity) {
  Type = kEShapeEllipseArc;
  if (newIdentity) NewIdentity();
}

KvtEShapeEllipseArc::KvtEShapeEllipseArc(const KvtEShapeEllipseArc& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), m_Line(s.m_Line),
      m_P{s.m_P[0], s.m_P[1], s.m_P[2], s.m_P[3], s.m_P[4], s.m_P[5]} {}

int KvtEShapeEllipseArc::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line, m_P);
  return 1;
}

int KvtEShapeEllipseArc::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return Reread(ReadEShapeBlocks(file, m_Line, m_P));
}

// Builds the arc anew on each call and keeps nothing in the object. The output is cleared first,
// so old points do not survive a failed call.
int KvtEShapeEllipseArc::GetArc(std::vector<_FPOINT>& out) const {
  out.clear();
  if (Type == 0 || !HasAxis(m_P[0], m_P[1])) return 0;
  int direction = 0;
  EllipseArcPolyline(m_P[0], m_P[1], m_P[2], m_P[3], m_P[4], m_P[5], 64, out, direction);
  return out.empty() ? 0 : 1;
}

int KvtEShapeEllipseArc::ComputeBounds(_FRECT& box) {
  std::vector<_FPOINT> arc;
  // The box is computed only when GetArc succeeds, so an element with Type 0 or no first axis has
  // no extent.
  return GetArc(arc) && EShapePointsBounds(arc, 1, box) ? 1 : 0;
}

int KvtEShapeEllipseArc::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"EllipseArc", &m_Line, nullptr, m_P, 6);
  WriteXmlEnd(writer, depth, u"EllipseArc");
  return 1;
}

int KvtEShapeEllipseArc::ReadXml(const COXParserElement* element) {
  // Null stands in the place of the fill, as in WriteXml, and the six points keep the order in
  // which GetArc passes them on.
  return ReadXmlDefiningPoints(element, kEShapeEllipseArc, &m_Line, nullptr, m_P, 6);
}
