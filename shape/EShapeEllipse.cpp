// Fans, ellipses and elliptic arcs: records, XML forms, extents.
#include "shape/EShapeEllipse.h"

#include <algorithm>
#include <cmath>

#include "geom/ArcPolyline.h"
#include "shape/EShapeCircle.h"
#include "shape/EShapeLine.h"
#include "util/HxXmlWriter.h"

namespace {

// An ellipse whose first semi-axis is 0 has no direction and so no geometry.
bool HasAxis(const _FPOINT& c, const _FPOINT& a) { return std::hypot(a.x - c.x, a.y - c.y) > 0.0; }

template <class T>
int CommonGetBounds(T& elm, _FRECT* box, const _FRECT& bounds) {
  if (elm.Type == 0) return 0;
  if (!box) return 2;
  if (!elm.EnsureBounds()) return 0;
  *box = bounds;
  return 2;
}

}  // namespace

// ---- fan -----------------------------------------------------------------------------

KvtEShapeFan::KvtEShapeFan(int newIdentity) {
  Type = kEShapeFan;
  if (newIdentity) NewIdentity();
}

KvtEShapeFan::KvtEShapeFan(const KvtEShapeFan& s, int keepIdentity)
    : KvtEShapeElm(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill), m_P{s.m_P[0], s.m_P[1], s.m_P[2]},
      m_Centre(s.m_Centre), m_dRadius(s.m_dRadius), m_Bounds(s.m_Bounds), m_nStatus(s.m_nStatus) {}

int KvtEShapeFan::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Line, sizeof m_Line);
  WriteEShapeBytes(file, &m_Fill, sizeof m_Fill);
  WriteEShapeBytes(file, m_P, sizeof m_P);
  return 1;
}

int KvtEShapeFan::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  const int ok = ReadEShapeBytes(file, &m_Line, sizeof m_Line) && ReadEShapeBytes(file, &m_Fill, sizeof m_Fill) &&
                 ReadEShapeBytes(file, m_P, sizeof m_P);
  m_nStatus = 0;
  Recalculate();
  return ok ? 1 : 0;
}

int KvtEShapeFan::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  if (Type == 0 || !CircleCentre3P(m_P[0], m_P[1], m_P[2], m_Centre, m_dRadius)) return 0;
  std::vector<_FPOINT> outline;
  int direction = 0;
  ArcPolyline3P(m_P[0], m_P[1], m_P[2], 32, outline, direction);
  if (outline.empty()) return 0;
  outline.push_back(m_Centre);
  if (!EShapePointsBounds(outline, 1, m_Bounds)) return 0;
  m_nStatus |= 1;
  return 1;
}

int KvtEShapeFan::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeFan::GetBounds(_FRECT* box) { return CommonGetBounds(*this, box, m_Bounds); }

std::unique_ptr<KvtEShapeElm> KvtEShapeFan::Clone() const { return std::make_unique<KvtEShapeFan>(*this, 1); }
std::unique_ptr<KvtEShapeElm> KvtEShapeFan::CloneNew() const { return std::make_unique<KvtEShapeFan>(*this, 0); }

int KvtEShapeFan::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"FanP3");
  EShapeLinePack::WriteXml(writer, depth + 1, m_Line);
  EShapeFillPack::WriteXml(writer, depth + 1, m_Fill);
  WriteEShapePoints(writer, depth + 1, m_P, 3);
  writer->WriteLine(depth, u"</FanP3>");
  return 1;
}

int KvtEShapeFan::ReadXml(const COXParserElement* element) {
  std::vector<_FPOINT> read;
  if (!ReadXmlCommon(element, &m_Line, &m_Fill, &read) || Type != kEShapeFan) return 0;
  return TakeEShapePoints(read, m_P, 3);
}

// ---- ellipse -------------------------------------------------------------------------

KvtEShapeEllipse::KvtEShapeEllipse(int newIdentity) {
  Type = kEShapeEllipse;
  if (newIdentity) NewIdentity();
}

KvtEShapeEllipse::KvtEShapeEllipse(const KvtEShapeEllipse& s, int keepIdentity)
    : KvtEShapeElm(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill),
      m_P{s.m_P[0], s.m_P[1], s.m_P[2], s.m_P[3]},
      m_Corner{s.m_Corner[0], s.m_Corner[1], s.m_Corner[2], s.m_Corner[3]}, m_nStatus(s.m_nStatus) {}

int KvtEShapeEllipse::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Line, sizeof m_Line);
  WriteEShapeBytes(file, &m_Fill, sizeof m_Fill);
  WriteEShapeBytes(file, m_P, sizeof m_P);
  return 1;
}

int KvtEShapeEllipse::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  const int ok = ReadEShapeBytes(file, &m_Line, sizeof m_Line) && ReadEShapeBytes(file, &m_Fill, sizeof m_Fill) &&
                 ReadEShapeBytes(file, m_P, sizeof m_P);
  m_nStatus = 0;
  Recalculate();
  return ok ? 1 : 0;
}

int KvtEShapeEllipse::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  if (Type == 0 || !HasAxis(m_P[0], m_P[1])) return 0;
  const _FPOINT& c = m_P[0];
  const double a = std::hypot(m_P[1].x - c.x, m_P[1].y - c.y);
  const double b = std::hypot(m_P[2].x - c.x, m_P[2].y - c.y);
  const double ux = (m_P[1].x - c.x) / a, uy = (m_P[1].y - c.y) / a;
  const double vx = -uy, vy = ux;
  const double sa[4] = {1, -1, -1, 1}, sb[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i)
    m_Corner[i] = _FPOINT(c.x + sa[i] * a * ux + sb[i] * b * vx, c.y + sa[i] * a * uy + sb[i] * b * vy, 0.0);
  m_nStatus |= 1;
  return 1;
}

int KvtEShapeEllipse::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeEllipse::GetBounds(_FRECT* box) {
  if (Type == 0) return 0;
  if (!box) return 2;
  if (!EnsureBounds()) return 0;
  *box = _FRECT(m_Corner[0].x, m_Corner[0].y, m_Corner[0].x, m_Corner[0].y);
  for (int i = 1; i < 4; ++i) {
    box->x1 = std::min(box->x1, m_Corner[i].x);
    box->y1 = std::min(box->y1, m_Corner[i].y);
    box->x2 = std::max(box->x2, m_Corner[i].x);
    box->y2 = std::max(box->y2, m_Corner[i].y);
  }
  return 2;
}

int KvtEShapeEllipse::GetCorners(_FPOINT out[4]) {
  if (Type == 0 || !EnsureBounds()) return 0;
  for (int i = 0; i < 4; ++i) out[i] = m_Corner[i];
  return 1;
}

std::unique_ptr<KvtEShapeElm> KvtEShapeEllipse::Clone() const { return std::make_unique<KvtEShapeEllipse>(*this, 1); }
std::unique_ptr<KvtEShapeElm> KvtEShapeEllipse::CloneNew() const {
  return std::make_unique<KvtEShapeEllipse>(*this, 0);
}

int KvtEShapeEllipse::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"Ellipse");
  EShapeLinePack::WriteXml(writer, depth + 1, m_Line);
  EShapeFillPack::WriteXml(writer, depth + 1, m_Fill);
  WriteEShapePoints(writer, depth + 1, m_P, 4);
  writer->WriteLine(depth, u"</Ellipse>");
  return 1;
}

int KvtEShapeEllipse::ReadXml(const COXParserElement* element) {
  std::vector<_FPOINT> read;
  if (!ReadXmlCommon(element, &m_Line, &m_Fill, &read) || Type != kEShapeEllipse) return 0;
  return TakeEShapePoints(read, m_P, 4);
}

// ---- elliptic arc --------------------------------------------------------------------

KvtEShapeEllipseArc::KvtEShapeEllipseArc(int newIdentity) {
  Type = kEShapeEllipseArc;
  if (newIdentity) NewIdentity();
}

KvtEShapeEllipseArc::KvtEShapeEllipseArc(const KvtEShapeEllipseArc& s, int keepIdentity)
    : KvtEShapeElm(s, keepIdentity), m_Line(s.m_Line),
      m_P{s.m_P[0], s.m_P[1], s.m_P[2], s.m_P[3], s.m_P[4], s.m_P[5]}, m_Bounds(s.m_Bounds),
      m_nStatus(s.m_nStatus) {}

int KvtEShapeEllipseArc::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Line, sizeof m_Line);
  WriteEShapeBytes(file, m_P, sizeof m_P);
  return 1;
}

int KvtEShapeEllipseArc::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  const int ok = ReadEShapeBytes(file, &m_Line, sizeof m_Line) && ReadEShapeBytes(file, m_P, sizeof m_P);
  m_nStatus = 0;
  Recalculate();
  return ok ? 1 : 0;
}

int KvtEShapeEllipseArc::GetArc(std::vector<_FPOINT>& out) const {
  out.clear();
  if (Type == 0 || !HasAxis(m_P[0], m_P[1])) return 0;
  int direction = 0;
  EllipseArcPolyline(m_P[0], m_P[1], m_P[2], m_P[3], m_P[4], m_P[5], 64, out, direction);
  return out.empty() ? 0 : 1;
}

int KvtEShapeEllipseArc::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  std::vector<_FPOINT> arc;
  if (!GetArc(arc) || !EShapePointsBounds(arc, 1, m_Bounds)) return 0;
  m_nStatus |= 1;
  return 1;
}

int KvtEShapeEllipseArc::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeEllipseArc::GetBounds(_FRECT* box) { return CommonGetBounds(*this, box, m_Bounds); }

std::unique_ptr<KvtEShapeElm> KvtEShapeEllipseArc::Clone() const {
  return std::make_unique<KvtEShapeEllipseArc>(*this, 1);
}
std::unique_ptr<KvtEShapeElm> KvtEShapeEllipseArc::CloneNew() const {
  return std::make_unique<KvtEShapeEllipseArc>(*this, 0);
}

int KvtEShapeEllipseArc::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"EllipseArc");
  EShapeLinePack::WriteXml(writer, depth + 1, m_Line);
  WriteEShapePoints(writer, depth + 1, m_P, 6);
  writer->WriteLine(depth, u"</EllipseArc>");
  return 1;
}

int KvtEShapeEllipseArc::ReadXml(const COXParserElement* element) {
  std::vector<_FPOINT> read;
  if (!ReadXmlCommon(element, &m_Line, nullptr, &read) || Type != kEShapeEllipseArc) return 0;
  return TakeEShapePoints(read, m_P, 6);
}
