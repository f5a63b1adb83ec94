// The <HColorMap> element of a colour map and its legend bars.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "doc/BlockFile.h"
#include "elev/HColorMap.h"
#include "image/KvtImage.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// The name must match exactly, letter case included, whereas IsName ignores case for element
// names. The first match wins, and null lets the caller keep its default.
const COXAttribute* ExactAttribute(const COXParserElement* e, const char16_t* name) {
  for (int a = 0; a < e->NumAttributes(); ++a)
    if (const COXAttribute* attr = e->GetAttribute(a); attr && attr->GetName() == name) return attr;
  return nullptr;
}

// A colour byte scaled by the shade (truncated); a shade level read from a
// document may be anything, so the product is kept to 0..255.
uint8_t ShadeByte(BYTE value, double f) {
  // The test is written as a negation so that a NaN product also gives 0; it would fail a plain v
  // <= 0 test and reach the cast to int, which is undefined for NaN.
  const double v = value * f;
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : static_cast<uint8_t>(static_cast<int>(v));
}

bool IsName(const std::u16string& name, const char16_t* wanted) { return HxEqualsNoCase(name, wanted); }

}  // namespace

// The top byte travels apart from the r,g,b text because it is not part of the colour:
// DrawBirdsEye, for one, tests bit 31 of ColorSea as a flag. 0x80FFFF80 is written with Attr 128
// and the text of 0xFFFF80, which is red 128, green 255, blue 255.
void WriteColorElement(HxXmlWriter* writer, int depth, const char16_t* name, COLORREF colour) {
  writer->WriteLine(depth, u"<%s Attr=\"%d\">%s</%s>", name, static_cast<int>((colour >> 24) & 0xFF),
                    HxColorText(colour & 0xFFFFFF).c_str(), name);
}

COLORREF ReadColorElement(const COXParserElement* element) {
  COLORREF colour = HxXmlElementColor(element);
  // Without an Attr the colour stays as the element text gave it. The mask keeps a larger number
  // from spilling out of the top byte.
  if (const COXAttribute* attr = ExactAttribute(element, u"Attr"))
    colour |= static_cast<COLORREF>(HxXmlAttrInt(attr) & 0xFF) << 24;
  return colour;
}

// The band colours and the user data have no element here, so they do not survive a trip through
// XML.
int HColorMap::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return 0;
  const int d = depth + 1;
  writer->WriteLine(depth, u"<HColorMap>");
  writer->WriteLine(d, u"<ExMode>%d</ExMode>", m_nExMode);
  WriteColorElement(writer, d, u"ColorSea", ColorSea);
  WriteColorElement(writer, d, u"ColorNone", ColorNone);
  WriteColorElement(writer, d, u"ColorTop", ColorTop);
  WriteColorElement(writer, d, u"ColorBottom", ColorBottom);
  WriteColorElement(writer, d, u"ColorLight", ColorLight);
  WriteColorElement(writer, d, u"ColorShadow", ColorShadow);
  WriteColorElement(writer, d, u"ColorStep0", ColorStep0);
  WriteColorElement(writer, d, u"ColorStep1", ColorStep1);
  writer->WriteLine(d, u"<LightAzimuth>%s</LightAzimuth>", HxDoubleText(LightAzimuth).c_str());
  writer->WriteLine(d, u"<LightElevation>%s</LightElevation>", HxDoubleText(LightElevation).c_str());
  writer->WriteLine(d, u"<ViewAzimuth>%s</ViewAzimuth>", HxDoubleText(ViewAzimuth).c_str());
  writer->WriteLine(d, u"<ViewElevation>%s</ViewElevation>", HxDoubleText(ViewElevation).c_str());
  writer->WriteLine(d, u"<HeightFactor>%s</HeightFactor>", HxDoubleText(HeightFactor).c_str());
  writer->WriteLine(d, u"<ScatterLevel>%s</ScatterLevel>", HxDoubleText(ScatterLevel).c_str());
  writer->WriteLine(d, u"<ShadowLevel>%s</ShadowLevel>", HxDoubleText(ShadowLevel).c_str());
  writer->WriteLine(d, u"<ShadowCutHeight>%s</ShadowCutHeight>", HxDoubleText(ShadowCutHeight).c_str());
  // The stops go out in list order, which matters because SetColorMap does not sort them when they
  // are loaded. Hue, saturation and value are left out, as SetColorMap works them out again from
  // the colour.
  for (const __HCOLORMAP& e : m_Entries)
    writer->WriteLine(d, u"<ColorMap Color=\"%s\" Height=\"%s\" Mode=\"%d\" Revers=\"%d\" />",
                      HxColorText(e.Color).c_str(), HxDoubleText(e.Height).c_str(), static_cast<int>(e.Mode),
                      static_cast<int>(e.Revers));
  writer->WriteLine(depth, u"</HColorMap>\r\n");
  return 1;
}

// Settings are stored in the map as soon as they are met, while stops only go into the list,
// because SetColorMap replaces all stops at once. An unknown element is ignored and still returns
// 1; 0 means a null, nameless or non-element argument.
int HColorMap::ReadXml(const COXParserElement* element, std::vector<__HCOLORMAP>& list) {
  if (!element || !element->IsElement() || element->GetName().empty()) return 0;
  const std::u16string& name = element->GetName();
  if (IsName(name, u"[Root]") || IsName(name, u"HColorMap")) {
    for (int i = 0; i < element->NumObjects(); ++i) {
      const COXParserObject* child = element->GetObject(i);
      // The results of the children are dropped, so one that cannot be read does not stop the
      // others.
      if (child && child->IsElement()) ReadXml(static_cast<const COXParserElement*>(child), list);
    }
    return 1;
  }
  struct Colour {
    const char16_t* name;
    COLORREF HColorMap::*member;
  };
  static constexpr Colour kColours[] = {
      {u"ColorSea", &HColorMap::ColorSea},       {u"ColorNone", &HColorMap::ColorNone},
      {u"ColorTop", &HColorMap::ColorTop},       {u"ColorBottom", &HColorMap::ColorBottom},
      {u"ColorStep0", &HColorMap::ColorStep0},   {u"ColorStep1", &HColorMap::ColorStep1},
      {u"ColorLight", &HColorMap::ColorLight},   {u"ColorShadow", &HColorMap::ColorShadow}};
  struct Number {
    const char16_t* name;
    double HColorMap::*member;
  };
  // Azimuth and Elevation are second spellings of the light angles; WriteXml uses the longer
  // names. If a document holds both, the later element wins.
  static constexpr Number kNumbers[] = {
      {u"Azimuth", &HColorMap::LightAzimuth},          {u"LightAzimuth", &HColorMap::LightAzimuth},
      {u"Elevation", &HColorMap::LightElevation},      {u"LightElevation", &HColorMap::LightElevation},
      {u"ViewAzimuth", &HColorMap::ViewAzimuth},       {u"ViewElevation", &HColorMap::ViewElevation},
      {u"HeightFactor", &HColorMap::HeightFactor},     {u"ShadowCutHeight", &HColorMap::ShadowCutHeight},
      {u"ScatterLevel", &HColorMap::ScatterLevel},     {u"ShadowLevel", &HColorMap::ShadowLevel}};
  if (IsName(name, u"ExMode")) {
    m_nExMode = HxXmlElementInt(element);
    return 1;
  }
  for (const Colour& c : kColours)
    if (IsName(name, c.name)) {
      this->*c.member = ReadColorElement(element);
      return 1;
    }
  for (const Number& n : kNumbers)
    if (IsName(name, n.name)) {
      this->*n.member = HxXmlElementDouble(element);
      return 1;
    }
  if (IsName(name, u"ColorMap")) {
    // Attributes that are absent leave zeros: black, height 0, and mode 0, which under ExMode 2
    // paints a plain band instead of interpolating.
    __HCOLORMAP e{};
    if (const COXAttribute* a = ExactAttribute(element, u"Color")) e.Color = HxParseColor(HxXmlAttrText(a));
    if (const COXAttribute* a = ExactAttribute(element, u"Height")) e.Height = HxXmlAttrDouble(a);
    if (const COXAttribute* a = ExactAttribute(element, u"Mode")) e.Mode = static_cast<uint8_t>(HxXmlAttrInt(a));
    if (const COXAttribute* a = ExactAttribute(element, u"Revers")) e.Revers = static_cast<uint8_t>(HxXmlAttrInt(a));
    // No more stops than a stored map may hold.
    if (list.size() < static_cast<size_t>(kHColorMapMaxEntries)) list.push_back(e);
  }
  return 1;
}

// Settings change in place during the walk, but the stops are replaced only at the end.
int HColorMap::LoadXml(CFile* file, int length) {
  if (!file || length < 0) return 0;
  // The text is held whole: no more than the file holds or a document may be.
  if (static_cast<uint64_t>(length) > DocRemaining(file) || static_cast<uint64_t>(length) > HxXmlMaxBufferBytes())
    return 0;
  // The extra 16 bytes are zeros after the text and are not counted in the length given to the
  // parser. They also keep the buffer from being empty when the length is 0.
  std::vector<uint8_t> buffer(static_cast<size_t>(length) + 16, 0);
  if (!DocReadExact(file, buffer.data(), static_cast<uint64_t>(length))) return 0;
  HxXmlParser parser;
  if (!HxXmlLoadBuffer(&parser, buffer.data(), static_cast<size_t>(length))) return 0;
  std::vector<__HCOLORMAP> list;
  const int result = ReadXml(parser.GetRoot(), list);
  // A document without stops keeps the present ones and their table, though its settings have
  // already taken effect.
  if (result && !list.empty()) SetColorMap(list.data(), static_cast<int>(list.size()));
  return result;
}

// ---- legend bars ------------------------------------------------------------------

BITMAPINFOHEADER* HColorMap::MakeLegend(int width, int height, const double* minimum, const double* maximum,
                                        bool horizontal) const {
  if (!m_bReady || width <= 0 || height <= 0 || m_Entries.empty()) return nullptr;
  // A bar one pixel along its ramp spans no heights to show.
  if ((horizontal ? width : height) < 2) return nullptr;
  // Without explicit limits the ramp runs from the first stop to the last as they stand in the
  // list, so the stops are expected in height order.
  const double lo = minimum ? *minimum : m_Entries.front().Height;
  const double hi = maximum ? *maximum : m_Entries.back().Height;
  auto image = std::make_unique<KvtImage>();
  if (!KvtImage::Create(image.get(), width, height, 24, 0, nullptr, 0)) return nullptr;
  BITMAPINFOHEADER* dib = KvtImage::GetDib(image.get());
  if (!dib) return nullptr;
  uint8_t* bits = reinterpret_cast<uint8_t*>(dib) + dib->biSize;
  // DIB rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and gets 16.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3);
  const int ramp = horizontal ? width : height;
  std::vector<BYTE> rgb(static_cast<size_t>(ramp) * 3, 0);
  // Each colour along the ramp is computed once and reused across the bar. Dividing by ramp - 1
  // makes both ends exact: 5 pixels from 0 to 100 give 0, 25, 50, 75 and 100.
  for (int i = 0; i < ramp; ++i)
    CalcColor(i / static_cast<double>(ramp - 1) * (hi - lo) + lo, &rgb[i * 3u], &rgb[i * 3u + 1], &rgb[i * 3u + 2]);
  for (int r = 0; r < height; ++r) {
    uint8_t* row = bits + stride * static_cast<size_t>(r);
    for (int c = 0; c < width; ++c) {
      // The shade runs across the ramp from 1 to ShadowLevel. With a level of 0.7 and a height of
      // 11, row 10 gets 1, row 5 gets 0.85 and row 0 gets 0.7. A bar one pixel thick stays at 1,
      // which also avoids a division by zero.
      double f = 1;
      if (horizontal && height > 1) f = 1 - (1 - ShadowLevel) * (height - 1 - r) / (height - 1);
      if (!horizontal && width > 1) f = 1 - (1 - ShadowLevel) * c / (width - 1);
      const BYTE* px = &rgb[static_cast<size_t>(horizontal ? c : r) * 3];
      // A 24-bit DIB stores blue first, while rgb holds red first.
      row[c * 3] = ShadeByte(px[2], f);
      row[c * 3 + 1] = ShadeByte(px[1], f);
      row[c * 3 + 2] = ShadeByte(px[0], f);
    }
  }
  // Detaching lets the DIB outlive the image object, which is destroyed on return.
  return KvtImage::DetachDib(image.get());
}

BITMAPINFOHEADER* HColorMap::MakeLegendH(int width, int height, const double* minimum, const double* maximum) const {
  return MakeLegend(width, height, minimum, maximum, true);
}

// Row 0 of the bits holds the minimum and the last row the maximum; the shade falls from the left
// column to the right.
BITMAPINFOHEADER* HColorMap::MakeLegendV(int width, int height, const double* minimum, const double* maximum) const {
  return MakeLegend(width, height, minimum, maximum, false);
}
