// Editing-shape elements of the fan (a circular sector through three points
// of its arc, Type 4), the full, possibly turned ellipse (Type 7) and the
// part of such an ellipse between two points (Type 8).
#pragma once

#include "shape/EShapeElm.h"

class KvtEShapeFan : public EShapeClonable<KvtEShapeFan, KvtEShapeExtentElm> {
public:
  explicit KvtEShapeFan(int newIdentity);
  KvtEShapeFan(const KvtEShapeFan& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  // Start of the arc, a point on it, its end.
  _FPOINT m_P[3];

protected:
  // The box of the arc and the centre.
  int ComputeBounds(_FRECT& box) override;
  _FPOINT m_Centre;
  double m_dRadius = 0.0;
};

class KvtEShapeEllipse : public EShapeClonable<KvtEShapeEllipse, KvtEShapeExtentElm> {
public:
  explicit KvtEShapeEllipse(int newIdentity);
  KvtEShapeEllipse(const KvtEShapeEllipse& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);
  // The corners of the turned axis rectangle; 0 without a geometry.
  int GetCorners(_FPOINT out[4]);

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  // Centre, end of the first semi-axis, a point at the second semi-axis's
  // distance, the point where the outline starts.
  _FPOINT m_P[4];

protected:
  // An ellipse whose first semi-axis is 0 has no direction and no geometry.
  int ComputeBounds(_FRECT& box) override;
  _FPOINT m_Corner[4];
};

class KvtEShapeEllipseArc : public EShapeClonable<KvtEShapeEllipseArc, KvtEShapeExtentElm> {
public:
  explicit KvtEShapeEllipseArc(int newIdentity);
  KvtEShapeEllipseArc(const KvtEShapeEllipseArc& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);
  // The arc as a polyline of 64 segments; 0 without a geometry.
  int GetArc(std::vector<_FPOINT>& out) const;

  EShapeLinePack m_Line;
  // The ellipse's three points, then the start, the end and a point between.
  _FPOINT m_P[6];

protected:
  int ComputeBounds(_FRECT& box) override;
};
