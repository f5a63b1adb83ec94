// Text elements and text packs: records, XML forms, pixel sizes.
#include "shape/EShapeText.h"

#include <cmath>
#include <cstring>

#include "util/HxNumber.h"
#include "util/HxSafeCopy.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "util/HxWideText.h"

namespace {

bool Is(const std::u16string& name, const char16_t* want) { return HxEqualsNoCase(name, want); }

// Two or three numbers into the sizes (the third 0 when absent); fewer leave them.
void ReadSizes(const COXAttribute* a, float size[3]) {
  double v[3] = {0, 0, 0};
  if (!HxXmlAttrDouble3(a, v)) return;
  for (int i = 0; i < 3; ++i) size[i] = static_cast<float>(v[i]);
}

// A pack attribute; 1 when it was one.
int ReadPackAttr(const std::u16string& n, const COXAttribute* a, EShapeTextPack& p) {
  if (Is(n, u"size")) ReadSizes(a, p.size);
  else if (Is(n, u"fix")) p.fix = static_cast<uint8_t>(HxXmlAttrInt(a));
  else if (Is(n, u"frame")) p.frame = static_cast<uint8_t>(HxXmlAttrInt(a));
  else if (Is(n, u"mask")) p.mask = static_cast<uint8_t>(HxXmlAttrInt(a));
  else if (Is(n, u"shadow")) p.shadow = static_cast<uint8_t>(HxXmlAttrInt(a));
  else if (Is(n, u"bylayer")) p.bylayer = static_cast<uint8_t>(HxXmlAttrInt(a));
  else if (Is(n, u"weight")) p.font.lfWeight = HxXmlAttrInt(a);
  else if (Is(n, u"italic")) p.font.lfItalic = static_cast<BYTE>(HxXmlAttrInt(a));
  else if (Is(n, u"underline")) p.font.lfUnderline = static_cast<BYTE>(HxXmlAttrInt(a));
  else if (Is(n, u"strikeout")) p.font.lfStrikeOut = static_cast<BYTE>(HxXmlAttrInt(a));
  else if (Is(n, u"col")) p.col = HxXmlAttrArgb(a);
  else if (Is(n, u"col2")) p.col2 = HxXmlAttrArgb(a);
  else if (Is(n, u"facename")) HxSafeCopy(p.font.lfFaceName, HxXmlAttrText(a).c_str(), LF_FACESIZE);
  else return 0;
  // A known name counts as taken even when its numbers did not parse, so ReadTextPack does not try
  // its own names on it.
  return 1;
}

std::u16string Num(double x, int decimals) { return HxFormatNumber(x, decimals); }

std::u16string FaceName(const LOGFONTW& font) {
  // The count stops at LF_FACESIZE because a font read raw from a record may lack the closing
  // zero.
  size_t n = 0;
  while (n < LF_FACESIZE && font.lfFaceName[n]) ++n;
  return std::u16string(reinterpret_cast<const char16_t*>(font.lfFaceName), n);
}

// "x, y" with an optional z; z 0 when absent.
// 0 for a coordinate that is not finite.
int ReadPos(const COXParserElement* e, _FPOINT& pos) {
  double v[3] = {0, 0, 0};
  if (!HxParseDouble3(HxXmlElementTextRef(e), v)) return 1;
  // All three are tested before pos changes, so a refused position leaves the old one in place.
  if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return 0;
  pos = _FPOINT(v[0], v[1], v[2]);
  return 1;
}

}  // namespace

// Just the font needs a constructor; the other fields take the defaults written beside them.
EShapeTextPack::EShapeTextPack() : font(HxXmlDefaultGuiFont()) {}

// Of the font, the face name, weight, italic, underline and strikeout are written. Its other
// fields, such as the height and character set, are not, so a pack read from XML keeps whatever
// the receiving pack held there. The face name is escaped because it is free text inside an
// attribute.
int EShapeTextPack::WriteXml(HxXmlWriter* writer, int depth, const EShapeTextPack& p) {
  writer->WriteLine(depth,
                    u"<textpack size=\"%s, %s, %s\" fix=\"%d\" frame=\"%d\" mask=\"%d\" shadow=\"%d\" col=\"%s\" "
                    u"col2=\"%s\" facename=\"%s\" weight=\"%d\" italic=\"%d\" underline=\"%d\" strikeout=\"%d\" "
                    u"bylayer=\"%d\"/>",
                    Num(p.size[0], 2).c_str(), Num(p.size[1], 2).c_str(), Num(p.size[2], 2).c_str(),
                    static_cast<int>(p.fix), static_cast<int>(p.frame), static_cast<int>(p.mask),
                    static_cast<int>(p.shadow), HxArgbText(p.col).c_str(), HxArgbText(p.col2).c_str(),
                    HxXmlEscape(FaceName(p.font), 1).c_str(),
                    static_cast<int>(p.font.lfWeight), static_cast<int>(p.font.lfItalic),
                    static_cast<int>(p.font.lfUnderline), static_cast<int>(p.font.lfStrikeOut),
                    static_cast<int>(p.bylayer));
  return 1;
}

// Starts from the values already in p: an absent attribute changes nothing and an unknown one is
// ignored.
int EShapeTextPack::ReadXml(const COXParserElement* element, EShapeTextPack& p) {
  for (int i = 0; i < element->NumAttributes(); ++i)
    if (const COXAttribute* a = element->GetAttribute(i)) ReadPackAttr(a->GetName(), a, p);
  return 1;
}

// ---- element -------------------------------------------------------------------------

KvtEShapeText::KvtEShapeText(int newIdentity) {
  Type = kEShapeText;
  if (newIdentity) NewIdentity();
}

// The base copy handles the identity by keepIdentity. The angles are an array, so they are copied
// one by one here; a field added to the class has to be added to this list as well.
KvtEShapeText::KvtEShapeText(const KvtEShapeText& s, int keepIdentity)
    : EShapeClonable(s, keepIdentity), pos(s.pos), string(s.string), m_Pack(s.m_Pack), angle{s.angle[0], s.angle[1]},
      align(s.align), direction(s.direction) {}

// The order is the record format and has to match Read: root, the 120 raw bytes of the pack,
// position, two angles, one byte of alignment, one of direction, then the string.
int KvtEShapeText::Write(CFile* file) const {
  if (!WriteRoot(file)) return 0;
  WriteEShapeBytes(file, &m_Pack, sizeof m_Pack);
  WriteEShapeBytes(file, &pos, sizeof pos);
  WriteEShapeBytes(file, angle, sizeof angle);
  WriteEShapeBytes(file, &align, 1);
  WriteEShapeBytes(file, &direction, 1);
  WriteEShapeString(file, string);
  return 1;
}

// The chain stops at the first part that falls short, so on 0 the earlier fields are already
// overwritten and the element is not fit for use.
int KvtEShapeText::Read(CFile* file) {
  if (!ReadRoot(file)) return 0;
  if (!ReadEShapeBytes(file, &m_Pack, sizeof m_Pack) || !ReadEShapeBytes(file, &pos, sizeof pos) ||
      !ReadEShapeBytes(file, angle, sizeof angle) || !ReadEShapeBytes(file, &align, 1) ||
      !ReadEShapeBytes(file, &direction, 1))
    return 0;
  return ReadEShapeString(file, string);
}

// The box is the anchor alone. The drawn extent needs a device and a scale, which this call does
// not have; GetTextBox serves that case.
int KvtEShapeText::GetBounds(_FRECT* box) {
  if (Type == 0) return 0;
  if (box) *box = _FRECT(pos.x, pos.y, pos.x, pos.y);
  return 1;
}


// The style goes into textpack and the element's own angles, alignment and direction into textop.
// The z of the position is not written, and the angles are rounded to two decimals.
int KvtEShapeText::WriteXml(HxXmlWriter* writer, int depth) const {
  WriteXmlHeader(writer, depth, u"Text");
  EShapeTextPack::WriteXml(writer, depth + 1, m_Pack);
  writer->WriteLine(depth + 1, u"<pos>%s, %s</pos>", Num(pos.x, 10).c_str(), Num(pos.y, 10).c_str());
  writer->WriteLine(depth + 1, u"<string>%s</string>", HxXmlEscape(string, 1).c_str());
  writer->WriteLine(depth + 1, u"<textop angle=\"%s, %s\" align=\"%d\" direction=\"%d\" />", Num(angle[0], 2).c_str(),
                    Num(angle[1], 2).c_str(), static_cast<int>(align), static_cast<int>(direction));
  writer->WriteLine(depth, u"</Text>");
  return 1;
}

namespace {

// The parser fills up to three numbers; the third is dropped. When it fails, both angles keep
// their values.
void ReadAngles(const COXAttribute* a, float angle[2]) {
  double v[3] = {0, 0, 0};
  if (!HxXmlAttrDouble3(a, v)) return;
  angle[0] = static_cast<float>(v[0]);
  angle[1] = static_cast<float>(v[1]);
}

}  // namespace

int KvtEShapeText::ReadTextPack(const COXParserElement* element) {
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    // The pack gets the first try at a name; what it does not know is then compared with the
    // element's own three attributes.
    if (!a || ReadPackAttr(a->GetName(), a, m_Pack)) continue;
    if (Is(a->GetName(), u"angle")) ReadAngles(a, angle);
    else if (Is(a->GetName(), u"align")) align = static_cast<uint8_t>(HxXmlAttrInt(a));
    else if (Is(a->GetName(), u"direction")) direction = static_cast<uint8_t>(HxXmlAttrInt(a));
  }
  return 1;
}

int KvtEShapeText::ReadXml(const COXParserElement* element) {
  if (!ReadXmlCommon(element, nullptr, nullptr, nullptr) || Type != kEShapeText) return 0;
  // An element needs both a pos and a string child. With either one missing, or an empty string,
  // the result is 0 and KvtEShape::OnXmlElement drops the element.
  bool placed = false, hasText = false;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* o = element->GetObject(i);
    if (!o || !o->IsElement()) continue;
    const COXParserElement* e = static_cast<const COXParserElement*>(o);
    if (EShapeNameIs(e, u"pos")) {
      if (!ReadPos(e, pos)) return 0;
      placed = true;
    } else if (EShapeNameIs(e, u"textpack")) {
      ReadTextPack(e);
    } else if (EShapeNameIs(e, u"textop")) {
      // These three attributes may also stand in textpack, which ReadTextPack handles. When both
      // carry one, the later child in the document wins.
      for (int k = 0; k < e->NumAttributes(); ++k) {
        const COXAttribute* a = e->GetAttribute(k);
        if (!a) continue;
        if (Is(a->GetName(), u"angle")) ReadAngles(a, angle);
        else if (Is(a->GetName(), u"align")) align = static_cast<uint8_t>(HxXmlAttrInt(a));
        else if (Is(a->GetName(), u"direction")) direction = static_cast<uint8_t>(HxXmlAttrInt(a));
      }
    } else if (EShapeNameIs(e, u"string")) {
      string = HxXmlElementText(e);
      hasText = true;
    }
  }
  // Too long a text refuses the element; it is not cut.
  if (string.size() > static_cast<size_t>(kEShapeMaxStringUnits)) return 0;
  return placed && hasText && !string.empty() ? 1 : 0;
}

// ---- sizes ---------------------------------------------------------------------------

int EShapeTextPixelSize(const float size[3], double scale, int dpi, const EShapeTextLimits* limits, double out[3]) {
  // Millimetres to pixels at 25.4 mm to the inch: 2.5 mm at scale 1 and 96 dpi gives 2.5 * 96 /
  // 25.4, about 9.45 pixels.
  const double k = scale * dpi / 25.4;
  double s0 = size[0] * k, s1 = size[1] * k, s2 = size[2] * k;
  if (limits) {
    // The limits are not multiplied by the scale: they bound the size as it appears on the device.
    // A minimum of 2 mm at 96 dpi is about 7.56 pixels at every scale.
    const double minPx = limits->MinTextSize / 25.4 * dpi, maxPx = limits->MaxTextSize / 25.4 * dpi;
    const double o = s0;
    // The limits are compared with the absolute height, so the sign of the original height is put
    // back on the replacement.
    const auto signedAs = [o](double v) { return o > 0 ? v : -v; };
    // With its Fix flag set, a limit pulls the height to itself; without it, a height beyond the
    // limit becomes 0 and the text is not shown. For 2.5 mm at scale 0.5 and 96 dpi, 4.72 pixels,
    // a 2 mm minimum gives 7.56 with MinTextFix and 0 without.
    if (limits->MinTextFix && minPx > std::fabs(s0)) s0 = signedAs(minPx);
    else if (limits->MaxTextFix && maxPx > 0 && std::fabs(s0) > maxPx) s0 = signedAs(maxPx);
    else if (minPx > std::fabs(s0) || (maxPx > 0 && std::fabs(s0) > maxPx)) s0 = 0;
    // A height of 0 leaves nothing to scale the other two by.
    if (o != 0) {
      // The other two sizes follow the height by the same factor, 1.6 in the case of 4.72 raised
      // to 7.56, so the proportions of the text hold.
      s1 *= s0 / o;
      s2 *= s0 / o;
    } else {
      s1 = s2 = 0;
    }
  }
  out[0] = s0;
  out[1] = s1;
  out[2] = s2;
  // A negative height also returns 0, although out has been filled.
  return s0 > 0 ? 1 : 0;
}
