// Editing-shape elements of circular geometry: the circle by centre and one
// point on it (Type 2), the circle through three points (Type 3) and the arc
// from a first point through a second to a third (Type 6).
#pragma once

#include "shape/EShapeElm.h"

class KvtEShapeCirCR : public KvtEShapeElm {
public:
  explicit KvtEShapeCirCR(int newIdentity);
  KvtEShapeCirCR(const KvtEShapeCirCR& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  std::unique_ptr<KvtEShapeElm> Clone() const override;
  std::unique_ptr<KvtEShapeElm> CloneNew() const override;
  int Recalculate() override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;

  int ReadXml(const COXParserElement* element);
  int EnsureBounds();
  double GetRadius() const { return m_dRadius; }

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  _FPOINT m_Centre;
  _FPOINT m_OnCircle;

protected:
  double m_dRadius = 0.0;
  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

class KvtEShapeCirP3 : public KvtEShapeElm {
public:
  explicit KvtEShapeCirP3(int newIdentity);
  KvtEShapeCirP3(const KvtEShapeCirP3& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  std::unique_ptr<KvtEShapeElm> Clone() const override;
  std::unique_ptr<KvtEShapeElm> CloneNew() const override;
  int Recalculate() override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;

  int ReadXml(const COXParserElement* element);
  int EnsureBounds();
  const _FPOINT& GetCentre() const { return m_Centre; }
  double GetRadius() const { return m_dRadius; }

  EShapeLinePack m_Line;
  EShapeFillPack m_Fill;
  _FPOINT m_P[3];

protected:
  _FPOINT m_Centre;
  double m_dRadius = 0.0;
  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

class KvtEShapeArcP3 : public KvtEShapeElm {
public:
  explicit KvtEShapeArcP3(int newIdentity);
  KvtEShapeArcP3(const KvtEShapeArcP3& source, int keepIdentity);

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
  _FPOINT m_P[3];

protected:
  _FPOINT m_Centre;
  double m_dRadius = 0.0;
  _FRECT m_Bounds;
  uint32_t m_nStatus = 0;
};

// Copies the first `count` points of an XML point list; 0 when it holds fewer.
int TakeEShapePoints(const std::vector<_FPOINT>& read, _FPOINT* out, int count);
