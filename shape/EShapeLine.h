// Editing-shape elements whose geometry is a list of points: the polyline
// (Type 1, and Type 13 drawn with its arrowheads), the polygon (Type 12) and
// the spline through or guided by its control points (Type 11).
#pragma once

#include "shape/EShapeElm.h"

// The line pack and points the three classes share; the extent is the box
// of the points (at least two).
class KvtEShapePointsElm : public KvtEShapeExtentElm {
public:
  EShapeLinePack m_Line;
  std::vector<_FPOINT> m_Points;

protected:
  KvtEShapePointsElm() = default;
  KvtEShapePointsElm(const KvtEShapePointsElm& source, int keepIdentity)
      : KvtEShapeExtentElm(source, keepIdentity), m_Line(source.m_Line), m_Points(source.m_Points) {}
  int ComputeBounds(_FRECT& box) override;
  int HasPoints() const override { return m_Points.size() >= 2 ? 1 : 0; }
};

class KvtEShapeElmLine : public EShapeClonable<KvtEShapeElmLine, KvtEShapePointsElm> {
public:
  KvtEShapeElmLine(int newIdentity, int arrows);
  KvtEShapeElmLine(const KvtEShapeElmLine& source, int keepIdentity) : EShapeClonable(source, keepIdentity) {}

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);
};

class KvtEShapeElmArea : public EShapeClonable<KvtEShapeElmArea, KvtEShapePointsElm> {
public:
  explicit KvtEShapeElmArea(int newIdentity);
  KvtEShapeElmArea(const KvtEShapeElmArea& source, int keepIdentity)
      : EShapeClonable(source, keepIdentity), m_Fill(source.m_Fill) {}

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);

  EShapeFillPack m_Fill;
};

// Options word: bits 0-3 the kind, bit 15 closed. The whole word equal to 1
// is the B-spline guided by the points; every other word the cubic spline
// through them.
constexpr uint32_t kEShapeSplineClosed = 0x8000;

class KvtEShapeSpline : public EShapeClonable<KvtEShapeSpline, KvtEShapePointsElm> {
public:
  explicit KvtEShapeSpline(int newIdentity);
  KvtEShapeSpline(const KvtEShapeSpline& source, int keepIdentity)
      : EShapeClonable(source, keepIdentity), m_Fill(source.m_Fill), m_nOptions(source.m_nOptions) {}

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;
  int ReadXml(const COXParserElement* element);
  // The drawn curve (not kept); 1 when it holds more than one point.
  int Interpolate(std::vector<_FPOINT>& out) const;
  int IsClosed() const { return (m_nOptions & kEShapeSplineClosed) ? 1 : 0; }

  EShapeFillPack m_Fill;
  uint32_t m_nOptions = 0;

protected:
  // The box of the curve, not of its control points.
  int ComputeBounds(_FRECT& box) override;
};

// The box of the points (0 with fewer than `least`).
int EShapePointsBounds(const std::vector<_FPOINT>& points, size_t least, _FRECT& box);
// The record's point list: count then the points; 0 (list emptied) for a
// count outside 1..kEShapeMaxPoints or one that runs past the bytes present.
int ReadEShapePointList(CFile* file, std::vector<_FPOINT>& points);
void WriteEShapePointList(CFile* file, const std::vector<_FPOINT>& points);
