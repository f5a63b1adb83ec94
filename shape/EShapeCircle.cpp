// Circles and the three-point arc: records, XML forms, extents.
#include "shape/EShapeCircle.h"

#include <cmath>

#include "geom/ArcPolyline.h"
#include "shape/EShapeLine.h"
#include "util/HxXmlWriter.h"

int TakeEShapePoints(const std::vector<_FPOINT>& read, _FPOINT* out, int count) {
  if (read.size() < static_cast<size_t>(count)) return 0;
  for (int i = 0; i < count; ++i) out[i] = read[static_cast<size_t>(i)];
  return 1;
}

namespace {

// Centre and radius of the circle through three points; 0 when collinear.
int Circle3(const _FPOINT p[3], _FPOINT& centre, double& radius) {
  if (!CircleCentre3P(p[0], p[1], p[2], centre, radius)) return 0;
  centre.z = 0.0;
  radius = std::hypot(p[0].x - centre.x, p[0].y - centre.y);
  return 1;
}

_FRECT Around(const _FPOINT& c, double r) { return _FRECT(c.x - r, c.y - r, c.x + r, c.y + r); }

}  // namespace

// ---- centre and point ----------------------------------------------------------------

KvtEShapeCirCR::KvtEShapeCirCR(int newIdentity) {
  Type = kEShapeCirCR;
  if (newIdentity) NewIdentity();
}

KvtEShapeCirCR::KvtEShapeCirCR(const KvtEShapeCirCR& s, int keepIdentity)
    : KvtEShapeElm(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill), m_Centre(s.m_Centre),
      m_OnCircle(s.m_OnCircle), m_dRadius(s.m_dRadius), m_Bounds(s.m_Bounds), m_nStatus(s.m_nStatus) {}

int KvtEShapeCirCR::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Line, sizeof m_Line);
  WriteEShapeBytes(file, &m_Fill, sizeof m_Fill);
  WriteEShapeBytes(file, &m_Centre, sizeof m_Centre);
  WriteEShapeBytes(file, &m_OnCircle, sizeof m_OnCircle);
  return 1;
}

int KvtEShapeCirCR::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  const int ok = ReadEShapeBytes(file, &m_Line, sizeof m_Line) && ReadEShapeBytes(file, &m_Fill, sizeof m_Fill) &&
                 ReadEShapeBytes(file, &m_Centre, sizeof m_Centre) &&
                 ReadEShapeBytes(file, &m_OnCircle, sizeof m_OnCircle);
  m_nStatus = 0;
  Recalculate();
  return ok ? 1 : 0;
}

int KvtEShapeCirCR::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  if (Type == 0) return 0;
  m_dRadius = std::hypot(m_OnCircle.x - m_Centre.x, m_OnCircle.y - m_Centre.y);
  m_Bounds = Around(m_Centre, m_dRadius);
  m_nStatus |= 1;
  return 1;
}

int KvtEShapeCirCR::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeCirCR::GetBounds(_FRECT* box) {
  if (Type == 0) return 0;
  if (!box) return 2;
  if (!EnsureBounds()) return 0;
  *box = m_Bounds;
  return 2;
}

std::unique_ptr<KvtEShapeElm> KvtEShapeCirCR::Clone() const { return std::make_unique<KvtEShapeCirCR>(*this, 1); }
std::unique_ptr<KvtEShapeElm> KvtEShapeCirCR::CloneNew() const { return std::make_unique<KvtEShapeCirCR>(*this, 0); }

int KvtEShapeCirCR::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"CirCR");
  EShapeLinePack::WriteXml(writer, depth + 1, m_Line);
  EShapeFillPack::WriteXml(writer, depth + 1, m_Fill);
  const _FPOINT p[2] = {m_Centre, m_OnCircle};
  WriteEShapePoints(writer, depth + 1, p, 2);
  writer->WriteLine(depth, u"</CirCR>");
  return 1;
}

int KvtEShapeCirCR::ReadXml(const COXParserElement* element) {
  std::vector<_FPOINT> read;
  if (!ReadXmlCommon(element, &m_Line, &m_Fill, &read) || Type != kEShapeCirCR) return 0;
  _FPOINT p[2];
  if (!TakeEShapePoints(read, p, 2)) return 0;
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
    : KvtEShapeElm(s, keepIdentity), m_Line(s.m_Line), m_Fill(s.m_Fill), m_P{s.m_P[0], s.m_P[1], s.m_P[2]} {}

int KvtEShapeCirP3::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Line, sizeof m_Line);
  WriteEShapeBytes(file, &m_Fill, sizeof m_Fill);
  WriteEShapeBytes(file, m_P, sizeof m_P);
  return 1;
}

int KvtEShapeCirP3::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  const int ok = ReadEShapeBytes(file, &m_Line, sizeof m_Line) && ReadEShapeBytes(file, &m_Fill, sizeof m_Fill) &&
                 ReadEShapeBytes(file, m_P, sizeof m_P);
  m_nStatus = 0;
  Recalculate();
  return ok ? 1 : 0;
}

int KvtEShapeCirP3::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  if (Type == 0 || !Circle3(m_P, m_Centre, m_dRadius)) return 0;
  m_Bounds = Around(m_Centre, m_dRadius);
  m_nStatus |= 1;
  return 1;
}

int KvtEShapeCirP3::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeCirP3::GetBounds(_FRECT* box) {
  if (Type == 0) return 0;
  if (!box) return 2;
  if (!EnsureBounds()) return 0;
  *box = m_Bounds;
  return 2;
}

std::unique_ptr<KvtEShapeElm> KvtEShapeCirP3::Clone() const { return std::make_unique<KvtEShapeCirP3>(*this, 1); }
std::unique_ptr<KvtEShapeElm> KvtEShapeCirP3::CloneNew() const { return std::make_unique<KvtEShapeCirP3>(*this, 0); }

int KvtEShapeCirP3::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"CirP3");
  EShapeLinePack::WriteXml(writer, depth + 1, m_Line);
  EShapeFillPack::WriteXml(writer, depth + 1, m_Fill);
  WriteEShapePoints(writer, depth + 1, m_P, 3);
  writer->WriteLine(depth, u"</CirP3>");
  return 1;
}

int KvtEShapeCirP3::ReadXml(const COXParserElement* element) {
  std::vector<_FPOINT> read;
  if (!ReadXmlCommon(element, &m_Line, &m_Fill, &read) || Type != kEShapeCirP3) return 0;
  return TakeEShapePoints(read, m_P, 3);
}

// ---- arc -----------------------------------------------------------------------------

KvtEShapeArcP3::KvtEShapeArcP3(int newIdentity) {
  Type = kEShapeArcP3;
  if (newIdentity) NewIdentity();
}

KvtEShapeArcP3::KvtEShapeArcP3(const KvtEShapeArcP3& s, int keepIdentity)
    : KvtEShapeElm(s, keepIdentity), m_Line(s.m_Line), m_P{s.m_P[0], s.m_P[1], s.m_P[2]}, m_Centre(s.m_Centre),
      m_dRadius(s.m_dRadius), m_Bounds(s.m_Bounds), m_nStatus(s.m_nStatus) {}

int KvtEShapeArcP3::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Line, sizeof m_Line);
  WriteEShapeBytes(file, m_P, sizeof m_P);
  return 1;
}

int KvtEShapeArcP3::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  const int ok = ReadEShapeBytes(file, &m_Line, sizeof m_Line) && ReadEShapeBytes(file, m_P, sizeof m_P);
  m_nStatus = 0;
  Recalculate();
  return ok ? 1 : 0;
}

int KvtEShapeArcP3::EnsureBounds() {
  if (m_nStatus & 1) return 1;
  if (Type == 0 || !Circle3(m_P, m_Centre, m_dRadius)) return 0;
  std::vector<_FPOINT> arc;
  int direction = 0;
  ArcPolyline3P(m_P[0], m_P[1], m_P[2], 32, arc, direction);
  if (!EShapePointsBounds(arc, 1, m_Bounds)) return 0;
  m_nStatus |= 1;
  return 1;
}

int KvtEShapeArcP3::Recalculate() {
  m_nStatus &= ~1u;
  return EnsureBounds();
}

int KvtEShapeArcP3::GetBounds(_FRECT* box) {
  if (Type == 0) return 0;
  if (!box) return 2;
  if (!EnsureBounds()) return 0;
  *box = m_Bounds;
  return 2;
}

std::unique_ptr<KvtEShapeElm> KvtEShapeArcP3::Clone() const { return std::make_unique<KvtEShapeArcP3>(*this, 1); }
std::unique_ptr<KvtEShapeElm> KvtEShapeArcP3::CloneNew() const { return std::make_unique<KvtEShapeArcP3>(*this, 0); }

int KvtEShapeArcP3::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"ArcP3");
  EShapeLinePack::WriteXml(writer, depth + 1, m_Line);
  WriteEShapePoints(writer, depth + 1, m_P, 3);
  writer->WriteLine(depth, u"</ArcP3>");
  return 1;
}

int KvtEShapeArcP3::ReadXml(const COXParserElement* element) {
  std::vector<_FPOINT> read;
  if (!ReadXmlCommon(element, &m_Line, nullptr, &read) || Type != kEShapeArcP3) return 0;
  return TakeEShapePoints(read, m_P, 3);
}
