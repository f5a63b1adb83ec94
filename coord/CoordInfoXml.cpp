// CoordInfo: the <CoordInfo> XML element.
#include "coord/CoordInfo.h"

#include "util/HxAngle.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

#include <string>
#include <vector>

namespace {

// Any character of separators ends a token and empty tokens are dropped, so "1, 2,,3" cut at space
// and comma gives 1, 2, 3. A value left blank therefore moves the later ones forward.
std::vector<std::u16string> Split(const std::u16string& text, std::u16string_view separators) {
  std::vector<std::u16string> tokens;
  std::u16string current;
  for (char16_t c : text) {
    if (separators.find(c) != std::u16string_view::npos) {
      if (!current.empty()) tokens.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) tokens.push_back(current);
  return tokens;
}

double Number(const std::u16string& s) { return HxXmlToDouble(s); }

// The pointer belongs to the string passed in. Used on a temporary inside a WriteLine() call it
// lasts until that call has returned; it must not be stored.
const char16_t* D(const std::u16string& s) { return s.c_str(); }

}  // namespace

// Writes the fields of the current mode plus the z values, so the other modes are not in the
// element. Of the four corners only 0 and 2 are written. ReadXml() must keep the same names and
// value order.
int CoordInfo::WriteXml(HxXmlWriter& w, int depth) const {
  const _COORDINFO& c = Info();
  const int d = depth + 1;
  w.WriteLine(depth, u"<CoordInfo>");
  w.WriteLine(d, u"<CoordType Type=\"%d\" JGD=\"%d\"/>", c.CoordType, c.JGD);
  switch (c.CoordType) {
    case 1:
      // Plane points are written y before x, as is PaperOrigin below, whereas PaperSize is x
      // before y.
      w.WriteLine(d, u"<RectQP>%s,%s,%s,%s</RectQP>", D(HxDoubleText(c.RectQP[0].y)), D(HxDoubleText(c.RectQP[0].x)),
                  D(HxDoubleText(c.RectQP[2].y)), D(HxDoubleText(c.RectQP[2].x)));
      // One number stands for both axes: the reader puts it into x and y alike, so a differing y
      // value is not kept.
      w.WriteLine(d, u"<RectResolution>%s</RectResolution>", D(HxDoubleText(c.RectResolution.x)));
      // At most one zone is written, and RectKei goes first, the same precedence as in
      // ConvertToDeg().
      if (c.RectKei != 0) w.WriteLine(d, u"<RectKei>%d</RectKei>", static_cast<int>(c.RectKei));
      else if (c.UtmZone != 0) w.WriteLine(d, u"<UtmZone>%d</UtmZone>", static_cast<int>(c.UtmZone));
      w.WriteLine(d, u"<RectScaleDenomi>%s</RectScaleDenomi>", D(HxDoubleText(c.RectScaleDenomi)));
      break;
    case 2: {
      const std::u16string p0 = HxFormatLonLat(c.DegQP[0], 5), p2 = HxFormatLonLat(c.DegQP[2], 5);
      w.WriteLine(d, u"<DegQP>%s,%s</DegQP>", p0.c_str(), p2.c_str());
      w.WriteLine(d, u"<DegResolution HorizontalPixel=\"%s\"  VerticalPixel=\"%s\" HorizontalUnit=\"%s\" VerticalUnit=\"%s\"/>",
                  D(HxDoubleText(c.HorizontalPixel)), D(HxDoubleText(c.VerticalPixel)),
                  D(HxDmsText(c.HorizontalUnit, 5)), D(HxDmsText(c.VerticalUnit, 5)));
      w.WriteLine(d, u"<DegScaleDenomi>%s</DegScaleDenomi>", D(HxDoubleText(c.DegScaleDenomi)));
      break;
    }
    case 3:
      w.WriteLine(d, u"<PaperSize>%s,%s</PaperSize>", D(HxDoubleText(c.PaperSize.x)), D(HxDoubleText(c.PaperSize.y)));
      w.WriteLine(d, u"<PaperResolution>%s</PaperResolution>", D(HxDoubleText(c.PaperResolution.x)));
      w.WriteLine(d, u"<PaperScaleDenomi>%s</PaperScaleDenomi>", D(HxDoubleText(c.PaperScaleDenomi)));
      w.WriteLine(d, u"<PaperOrigin>%s,%s</PaperOrigin>", D(HxDoubleText(c.PaperOrigin.y)),
                  D(HxDoubleText(c.PaperOrigin.x)));
      break;
    default: break;
  }
  w.WriteLine(d, u"<CoordZ Offset=\"%s\" Factor=\"%s\"/>", D(HxDoubleText(c.Offset)), D(HxDoubleText(c.Factor)));
  w.WriteLine(depth, u"</CoordInfo>");
  return 1;
}

int CoordInfo::ReadXml(const COXParserElement* element) {
  if (!element || element->GetName() != u"CoordInfo") return 0;
  // Reading starts from a copy of the current values, so an element or attribute that is absent
  // keeps what the frame had. The frame itself is untouched until the whole element has been read
  // and checked.
  _COORDINFO c = Info();
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* object = element->GetObject(i);
    // The cast below is valid for elements alone; other children, such as text between the tags,
    // are passed over.
    if (!object || !object->IsElement()) continue;
    const auto* e = static_cast<const COXParserElement*>(object);
    const std::u16string& name = e->GetName();
    const std::u16string text = HxXmlElementText(e);
    if (name == u"CoordType") {
      if (const COXAttribute* a = e->FindAttribute(u"Type")) c.CoordType = static_cast<uint8_t>(HxXmlAttrInt(a));
      if (const COXAttribute* a = e->FindAttribute(u"JGD")) c.JGD = static_cast<uint8_t>(HxXmlAttrInt(a));
    } else if (name == u"CoordZ") {
      if (const COXAttribute* a = e->FindAttribute(u"Offset")) c.Offset = HxXmlAttrDouble(a);
      if (const COXAttribute* a = e->FindAttribute(u"Factor")) c.Factor = HxXmlAttrDouble(a);
    } else if (name == u"RectQP") {
      const auto t = Split(text, u" ,");
      // The order mirrors WriteXml(): "100,200,300,400" gives corner 0 y = 100, x = 200 and corner
      // 2 y = 300, x = 400. With fewer values the leading targets are filled and the rest keep
      // theirs.
      double* targets[4] = {&c.RectQP[0].y, &c.RectQP[0].x, &c.RectQP[2].y, &c.RectQP[2].x};
      for (size_t k = 0; k < 4 && k < t.size(); ++k) *targets[k] = Number(t[k]);
    } else if (name == u"RectKei") {
      c.RectKei = static_cast<uint32_t>(HxXmlToInt(text));
    } else if (name == u"UtmZone") {
      c.UtmZone = static_cast<uint32_t>(HxXmlToInt(text));
    } else if (name == u"RectResolution") {
      c.RectResolution.x = c.RectResolution.y = Number(text);
    } else if (name == u"RectScaleDenomi") {
      c.RectScaleDenomi = Number(text);
    } else if (name == u"DegScaleDenomi") {
      c.DegScaleDenomi = Number(text);
    } else if (name == u"PaperScaleDenomi") {
      c.PaperScaleDenomi = Number(text);
    } else if (name == u"DegQP") {
      // Splits at commas alone, since each token holds a whole point, longitude and latitude
      // together, and a space inside it must survive. With fewer than two points neither corner
      // changes.
      const auto t = Split(text, u",");
      if (t.size() >= 2) {
        const _FPOINT a = HxParseLonLat(t[0].c_str()), b = HxParseLonLat(t[1].c_str());
        c.DegQP[0].x = a.x;
        c.DegQP[0].y = a.y;
        c.DegQP[2].x = b.x;
        c.DegQP[2].y = b.y;
      }
    } else if (name == u"DegResolution") {
      if (const COXAttribute* a = e->FindAttribute(u"HorizontalPixel")) c.HorizontalPixel = HxXmlAttrDouble(a);
      if (const COXAttribute* a = e->FindAttribute(u"VerticalPixel")) c.VerticalPixel = HxXmlAttrDouble(a);
      // The units are degree texts, as WriteXml() formats them, so they need the angle parser
      // rather than the plain number one used for the pixel counts.
      if (const COXAttribute* a = e->FindAttribute(u"HorizontalUnit"))
        c.HorizontalUnit = HxParseDegrees(HxXmlAttrText(a).c_str());
      if (const COXAttribute* a = e->FindAttribute(u"VerticalUnit"))
        c.VerticalUnit = HxParseDegrees(HxXmlAttrText(a).c_str());
    } else if (name == u"PaperSize") {
      const auto t = Split(text, u" ,");
      if (t.size() >= 1) c.PaperSize.x = Number(t[0]);
      if (t.size() >= 2) c.PaperSize.y = Number(t[1]);
    } else if (name == u"PaperResolution") {
      c.PaperResolution.x = c.PaperResolution.y = Number(text);
    } else if (name == u"PaperOrigin") {
      const auto t = Split(text, u" ,");
      // The first value is y, unlike in PaperSize just above; a single value changes y alone.
      if (t.size() >= 1) c.PaperOrigin.y = Number(t[0]);
      if (t.size() >= 2) c.PaperOrigin.x = Number(t[1]);
    }
  }
  // The combined block is judged as a whole, including values kept from before; a refusal returns
  // 0 and leaves the frame as it was.
  if (!IsSaneBlock(c)) return 0;
  SetData(c);
  // Frames read one after another are often the same (a project's layers).
  ShareIfEqual();
  return 1;
}
