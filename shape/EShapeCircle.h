// Editing-shape elements of circular geometry: the circle by centre and one
// point on it (Type 2), the circle through three points (Type 3) and the arc
// from a first point through a second to a third (Type 6).
#pragma once

#include "shape/EShapeElm.h"

class KvtEShapeCirCR : public EShapeClonable<KvtEShapeCirCR, KvtEShapeExtentElm> {
public:
  explicit KvtEShapeCirCR(int newIdentity);
  KvtEShapeCirCR(const KvtEShapeCirCR& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);
  double GetRadius() const { return m_dRadius; }

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  _FPOINT m_Centre;
  _FPOINT m_OnCircle;

protected:
  int ComputeBounds(_FRECT& box) override;
  double m_dRadius = 0.0;
};

class KvtEShapeCirP3 : public EShapeClonable<KvtEShapeCirP3, KvtEShapeExtentElm> {
public:
  explicit KvtEShapeCirP3(int newIdentity);
  KvtEShapeCirP3(const KvtEShapeCirP3& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);
  const _FPOINT& GetCentre() const { return m_Centre; }
  double GetRadius() const { return m_dRadius; }

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  _FPOINT m_P[3];

protected:
  int ComputeBounds(_FRECT& box) override;
  _FPOINT m_Centre;
  double m_dRadius = 0.0;
};

class KvtEShapeArcP3 : public EShapeClonable<KvtEShapeArcP3, KvtEShapeExtentElm> {
public:
  explicit KvtEShapeArcP3(int newIdentity);
  KvtEShapeArcP3(const KvtEShapeArcP3& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);

  EShapeLinePack m_Line;
  _FPOINT m_P[3];

protected:
  // The box of the arc's polyline, so it covers the arc only.
  int ComputeBounds(_FRECT& box) override;
  _FPOINT m_Centre;
  double m_dRadius = 0.0;
};

// Centre (z 0) and radius of the circle through three points; 0 when collinear.
int EShapeCircleThrough(const _FPOINT p[3], _FPOINT& centre, double& radius);
