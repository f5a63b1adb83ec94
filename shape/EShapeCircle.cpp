// Circles and the three-point arc: records, XML forms, extents.
#include "shape/EShapeCircle.h"

#include <cmath>

#include "geom/ArcPolyline.h"
#include "shape/EShapeLine.h"

// Implements two circles and an arc that are stored by their defining points. Write and WriteXml
// put out only the style packs and those points; centre and radius, where not given, are worked
// out in ComputeBounds, so they are current only after it has run. Each Read names its blocks in
// the order its Write uses, and the two must change together.
int EShapeCircleThrough(const _FPOINT p[3], _FPOINT& centre, double& radius) {
  if (!CircleCentre3P(p[0], p[1], p[2], centre, radius)) return 0;
  centre.z = 0.0;
  // Measures the radius again from the centre to the first point, in x and y only, replacing the
  // value CircleCentre3P gave.
  radius = std::hypot(p[0].x - centre.x, p[0].y - centre.y);
  return 1;
}

namespace {
// Centre (5, 5) with radius 2 gives the box from (3, 3) to (7, 7).
_FRECT Around(const _FPOINT& c, double r) { return _FRECT(c.x - r, c.y - r, c.x + r, c.y + r); }
}  // namespace

// ---- centre and point ----------------------------------------------------------------

KvtEShapeCirCR::KvtEShapeCirCR(int newIdentity) {
  Type = kEShapeCirCR;
  if (newIdentity) NewIdentity();
}

KvtEShapeCirCR::KvtEShapeCirCR(const KvtEShapeCirCR& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill), m_Centre(s.m_Centre),
      m_OnCircle(s.m_OnCircle), m_dRadius(s.m_dRadius) {}

int KvtEShapeCirCR::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line, m_Fill, m_Centre, m_OnCircle);
  return 1;
}

int KvtEShapeCirCR::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return Reread(ReadEShapeBlocks(file, m_Line, m_Fill, m_Centre, m_OnCircle));
}

int KvtEShapeCirCR::ComputeBounds(_FRECT& box) {
  // The radius is neither in the record nor in the XML, so it is derived here: centre (0, 0) and
  // point (3, 4) give 5.
  m_dRadius = std::hypot(m_OnCircle.x - m_Centre.x, m_OnCircle.y - m_Centre.y);
  box = Around(m_Centre, m_dRadius);
  return 1;
}

int KvtEShapeCirCR::WriteXml(HxXmlWriter* writer, int depth) const {
  // Centre first, then the point on the circle; ReadXml assigns them by this order.
  const _FPOINT p[2] = {m_Centre, m_OnCircle};
  WriteXmlStart(writer, depth, u"CirCR", &m_Line, &m_Fill, p, 2);
  WriteXmlEnd(writer, depth, u"CirCR");
  return 1;
}

int KvtEShapeCirCR::ReadXml(const COXParserElement* element) {
  // Points go to a local array first, so a failed read leaves both old points in place. The line
  // and fill are handed over directly.
  _FPOINT p[2];
  if (!ReadXmlDefiningPoints(element, kEShapeCirCR, &m_Line, &m_Fill, p, 2)) return 0;
  m_Centre = p[0];
  m_OnCircle = p[1];
  return 1;
}

// ---- three points --------------------------------------------------------------------

KvtEShapeCirP3::KvtEShapeCirP3(int newIdentity) {
  Type = kEShapeCirP3;
  if (newIdentity) NewIdentity();
}

// The derived values are computed anew on first use.
KvtEShapeCirP3::KvtEShapeCirP3(const KvtEShapeCirP3& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill), m_P{s.m_P[0], s.m_P[1], s.m_P[2]} {
  m_nStatus = 0;
}

int KvtEShapeCirP3::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBlocks(file, m_Line, m_Fill, m_P);
  return 1;
}

int KvtEShapeCirP3::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return Reread(ReadEShapeBlocks(file, m_Line, m_Fill, m_P));
}

int KvtEShapeCirP3::ComputeBounds(_FRECT& box) {
  // Collinear points define no circle, so the call fails and box is left untouched.
  if (!EShapeCircleThrough(m_P, m_Centre, m_dRadius)) return 0;
  box = Around(m_Centre, m_dRadius);
  return 1;
}

int KvtEShapeCirP3::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"CirP3", &m_Line, &m_Fill, m_P, 3);
  WriteXmlEnd(writer, depth, u"CirP3");
  return 1;
}

int KvtEShapeCirP3::ReadXml(const COXParserElement* element) {
  return ReadXmlDefiningPoints(element, kEShapeCirP3, &m_Line, &m_Fill, m_P, 3);
}

// ---- arc -----------------------------------------------------------------------------

KvtEShapeArcP3::KvtEShapeArcP3(int newIdentity) {
  Type = kEShapeArcP3;
  if (newIdentity) NewIdentity();
}

KvtEShapeArcP3::KvtEShapeArcP3(const KvtEShapeArcP3& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), m_Line(s.m_Line), m_P{s.m_P[0], s.m_P[1], s.m_P[2]}, m_Centre(s.m_Centre),
      m_dRadius(s.m_dRadius) {}

int KvtEShapeArcP3::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  // An arc has no fill, so the record holds the line and points only, and the XML calls pass null
  // in the place of the fill.
  WriteEShapeBlocks(file, m_Line, m_P);
  return 1;
}

int KvtEShapeArcP3::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return Reread(ReadEShapeBlocks(file, m_Line, m_P));
}

int KvtEShapeArcP3::ComputeBounds(_FRECT& box) {
  // Runs ahead of the polyline to turn collinear points away and to set the centre and radius.
  if (!EShapeCircleThrough(m_P, m_Centre, m_dRadius)) return 0;
  std::vector<_FPOINT> arc;
  int direction = 0;
  ArcPolyline3P(m_P[0], m_P[1], m_P[2], 32, arc, direction);
  // The box follows the arc and not its whole circle: a quarter of the unit circle from (1, 0) to
  // (0, 1) gives about 0 to 1 on both axes, not -1 to 1.
  return EShapePointsBounds(arc, 1, box);
}

int KvtEShapeArcP3::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlStart(writer, depth, u"ArcP3", &m_Line, nullptr, m_P, 3);
  WriteXmlEnd(writer, depth, u"ArcP3");
  return 1;
}

int KvtEShapeArcP3::ReadXml(const COXParserElement* element) {
  return ReadXmlDefiningPoints(element, kEShapeArcP3, &m_Line, nullptr, m_P, 3);
}
