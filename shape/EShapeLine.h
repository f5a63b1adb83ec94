// Editing-shape elements whose geometry is a list of points: the polyline
// (Type 1, and Type 13 drawn with its arrowheads), the polygon (Type 12) and
// the spline through or guided by its control points (Type 11).
#pragma once

#include "shape/EShapeElm.h"

class KvtEShapeElmLine : public KvtEShapeElm {
public:
  KvtEShapeElmLine(int newIdentity, int arrows);
  KvtEShapeElmLine(const KvtEShapeElmLine& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  std::unique_ptr<KvtEShapeElm> Clone() const override;
  std::unique_ptr<KvtEShapeElm> CloneNew() const override;
  int Recalculate() override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;

  int ReadXml(const COXParserElement* element);
  int EnsureBounds();

  EShapeLinePack m_Line;
  std::vector<_FPOINT> m_Points;

protected:
  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

class KvtEShapeElmArea : public KvtEShapeElm {
public:
  explicit KvtEShapeElmArea(int newIdentity);
  KvtEShapeElmArea(const KvtEShapeElmArea& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  std::unique_ptr<KvtEShapeElm> Clone() const override;
  std::unique_ptr<KvtEShapeElm> CloneNew() const override;
  int Recalculate() override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;

  int ReadXml(const COXParserElement* element);
  int EnsureBounds();

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  std::vector<_FPOINT> m_Points;

protected:
  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

// Options word: bits 0-3 the kind, bit 15 closed. The whole word equal to 1
// is the B-spline guided by the points; every other word the cubic spline
// through them.
constexpr uint32_t kEShapeSplineClosed = 0x8000;

class KvtEShapeSpline : public KvtEShapeElm {
public:
  explicit KvtEShapeSpline(int newIdentity);
  KvtEShapeSpline(const KvtEShapeSpline& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  std::unique_ptr<KvtEShapeElm> Clone() const override;
  std::unique_ptr<KvtEShapeElm> CloneNew() const override;
  int Recalculate() override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;

  int ReadXml(const COXParserElement* element);
  int EnsureBounds();
  // The drawn curve; 1 when it holds more than one point.
  int Interpolate(std::vector<_FPOINT>& out) const;
  int IsClosed() const { return (m_nOptions & kEShapeSplineClosed) ? 1 : 0; }

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  uint32_t m_nOptions = 0;
  std::vector<_FPOINT> m_Points;

protected:
  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

// The box of the points (0 with fewer than `least`).
int EShapePointsBounds(const std::vector<_FPOINT>& points, size_t least, _FRECT& box);
// The record's point list: count then the points; 0 (list emptied) for a
// count outside 1..kEShapeMaxPoints or one that runs past the bytes present.
int ReadEShapePointList(CFile* file, std::vector<_FPOINT>& points);
void WriteEShapePointList(CFile* file, const std::vector<_FPOINT>& points);
