// The editing-shape point element (Type 10) and the point pack that points
// and shape layers carry.
#pragma once

#include "shape/EShapeElm.h"

#pragma pack(push, 1)
// Symbol style, stored raw (24 bytes). bylayer: the layer's pack is used.
struct EShapePointPack {
  float size = 2.5f;
  float angle = 0.0f;
  int32_t type = 0;
  int32_t symbol = 0;
  uint32_t col = 0xFFFF0000u;
  uint8_t bylayer = 1;
  uint8_t fix = 0;
  uint8_t reserved[2] = {0, 0};

  static int WriteXml(HxXmlWriter* writer, int depth, const EShapePointPack& pack);
  static int ReadXml(const COXParserElement* element, EShapePointPack& pack);
};
#pragma pack(pop)
static_assert(sizeof(EShapePointPack) == 24);

class KvtEShapePoint : public EShapeClonable<KvtEShapePoint, KvtEShapeElm> {
public:
  explicit KvtEShapePoint(int newIdentity);
  KvtEShapePoint(const KvtEShapePoint& source, int keepIdentity);

  int Write(CFile* file) const override;
  int Read(CFile* file) override;
  int GetBounds(_FRECT* box) override;
  int WriteXml(HxXmlWriter* writer, int depth) const override;
  int HitTest(ESFindByPos& search) override;

  int ReadXml(const COXParserElement* element);
  // The symbol's box on the search's device, not turned by the angle; 0 when
  // the symbol has no box (no such pattern, an extended one, below 3 pixels).
  int GetSymbolBox(const ESFindByPos& search, _FPOINT out[4]) const;

  _FPOINT pos;
  EShapePointPack m_Pack;
};
