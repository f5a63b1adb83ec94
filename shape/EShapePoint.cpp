// Point elements and point packs: records and XML forms.
#include "shape/EShapePoint.h"

#include <cmath>

#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

// Size and angle go out with two decimals, so finer differences do not survive the XML form, while
// the raw record written by Write keeps every bit. The reserved bytes are not written.
int EShapePointPack::WriteXml(HxXmlWriter* writer, int depth, const EShapePointPack& p) {
  writer->WriteLine(depth, u"<pointpack size=\"%s\" angle=\"%s\" fix=\"%d\" type=\"%d\" symbol=\"%d\" col=\"%s\" bylayer=\"%d\"/>",
                    HxFormatNumber(p.size, 2).c_str(), HxFormatNumber(p.angle, 2).c_str(), static_cast<int>(p.fix),
                    p.type, p.symbol, HxArgbText(p.col).c_str(), static_cast<int>(p.bylayer));
  return 1;
}

// Attributes may come in any order and in any letter case. One that is absent leaves its field as
// the caller had it, and an unknown name is passed over, so the result is 1 in every case.
int EShapePointPack::ReadXml(const COXParserElement* element, EShapePointPack& p) {
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    if (HxEqualsNoCase(n, u"size")) p.size = static_cast<float>(HxXmlAttrDouble(a));
    else if (HxEqualsNoCase(n, u"angle")) p.angle = static_cast<float>(HxXmlAttrDouble(a));
    else if (HxEqualsNoCase(n, u"fix")) p.fix = static_cast<uint8_t>(HxXmlAttrInt(a));
    else if (HxEqualsNoCase(n, u"type")) p.type = HxXmlAttrInt(a);
    else if (HxEqualsNoCase(n, u"symbol")) p.symbol = HxXmlAttrInt(a);
    else if (HxEqualsNoCase(n, u"bylayer")) p.bylayer = static_cast<uint8_t>(HxXmlAttrInt(a));
    else if (HxEqualsNoCase(n, u"col")) p.col = HxXmlAttrArgb(a);
  }
  return 1;
}

// Zero leaves out the NewIdentity call; a reader can then fill in the stored identity.
KvtEShapePoint::KvtEShapePoint(int newIdentity) {
  Type = kEShapePoint;
  if (newIdentity) NewIdentity();
}

KvtEShapePoint::KvtEShapePoint(const KvtEShapePoint& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), pos(s.pos), m_Pack(s.m_Pack) {}

// Read takes the parts back in this same order: root, pack, position. The pack goes out as its raw
// 24 bytes, so a change to its layout changes the stored record.
int KvtEShapePoint::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Pack, sizeof m_Pack);
  WriteEShapeBytes(file, &pos, sizeof pos);
  return 1;
}

// A short record gives 0 and may leave the element partly filled, so the caller has to drop it.
int KvtEShapePoint::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  return ReadEShapeBytes(file, &m_Pack, sizeof m_Pack) && ReadEShapeBytes(file, &pos, sizeof pos) ? 1 : 0;
}

// The box has no size: it is the position itself, without the symbol, whose extent depends on the
// device. A null box just asks whether the element is live.
int KvtEShapePoint::GetBounds(_FRECT* box) {
  if (Type == 0) return 0;
  if (box) *box = _FRECT(pos.x, pos.y, pos.x, pos.y);
  return 1;
}


// The position has ten decimals and no z, so a point read back from XML has z 0.
int KvtEShapePoint::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"Point");
  EShapePointPack::WriteXml(writer, depth + 1, m_Pack);
  writer->WriteLine(depth + 1, u"<pos>%s, %s</pos>", HxFormatNumber(pos.x, 10).c_str(),
                    HxFormatNumber(pos.y, 10).c_str());
  writer->WriteLine(depth, u"</Point>");
  return 1;
}

int KvtEShapePoint::ReadXml(const COXParserElement* element) {
  if (!ReadXmlCommon(element, nullptr, nullptr, nullptr) || Type != kEShapePoint) return 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement()) continue;
    const COXParserElement* e = static_cast<const COXParserElement*>(o);
    if (EShapeNameIs(e, u"pos")) {
      double v[3] = {0, 0, 0};
      if (HxParseDouble3(HxXmlElementTextRef(e), v)) {
        // Tested before the assignment, so a NaN or infinity never reaches pos; the whole element
        // is refused instead.
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return 0;
        pos = _FPOINT(v[0], v[1], v[2]);
      }
    } else if (EShapeNameIs(e, u"pointpack")) {
      EShapePointPack::ReadXml(e, m_Pack);
    }
  }
  return 1;
}
