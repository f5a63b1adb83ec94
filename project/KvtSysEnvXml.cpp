// The XML form of the project environment block.
#include "project/KvtSysEnv.h"

#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Returns a temporary; the c_str() pointers taken from it below last until the end of the
// WriteLine call, which is long enough for formatting.
std::u16string D(double v) { return HxDoubleText(v); }
// Free text must be escaped, or a quote or ampersand in a separator or unit text would break the
// attribute it stands in.
std::u16string T(const std::u16string& s) { return HxXmlEscape(s); }

const COXAttribute* Attr(const COXParserElement* e, const char16_t* name) {
  // Takes the first attribute whose name matches, ignoring case. Null means absent, and the
  // helpers below then leave their field untouched, so a partial element changes only what it
  // names.
  for (int a = 0; a < e->NumAttributes(); ++a)
    if (HxEqualsNoCase(e->GetAttribute(a)->GetName(), name)) return e->GetAttribute(a);
  return nullptr;
}

void Int(const COXParserElement* e, const char16_t* name, int32_t& v) {
  if (const COXAttribute* a = Attr(e, name)) v = HxXmlAttrInt(a);
}
void Dbl(const COXParserElement* e, const char16_t* name, double& v) {
  if (const COXAttribute* a = Attr(e, name)) v = HxXmlAttrDouble(a);
}
// Stored as an int, written as a number of any form.
void IntFromDouble(const COXParserElement* e, const char16_t* name, int32_t& v) {
  // The fraction is cut off, not rounded: "2.7" gives 2.
  if (const COXAttribute* a = Attr(e, name)) v = static_cast<int32_t>(HxXmlAttrDouble(a));
}
void Text(const COXParserElement* e, const char16_t* name, std::u16string& v) {
  if (const COXAttribute* a = Attr(e, name)) v = HxXmlAttrText(a);
}

}  // namespace

int KvtSysEnv::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return 0;
  HxXmlWriter& w = *writer;
  const int d = depth;
  w.WriteLine(d, u"<SystemEnvParams>");
  // The tag stays open over several WriteLine calls and is closed by the "/>" after Separator. An
  // attribute added to ENV1 must go before that.
  w.WriteLine(d, u"<ENV1 MinViewScaleDenomi=\"%s\" MaxViewScaleDenomi=\"%s\"", D(MinViewScaleDenomi).c_str(),
              D(MaxViewScaleDenomi).c_str());
  w.WriteLine(d,
              u"      CrossHair1=\"%d\" CrossHair2=\"%d\" MinTextSize=\"%s\" MaxTextSize=\"%s\" MinTextFix=\"%d\" "
              u"MaxTextFix=\"%d\"",
              CrossHair1, CrossHair2, D(MinTextSize).c_str(), D(MaxTextSize).c_str(), MinTextFix, MaxTextFix);
  w.WriteLine(d, u"      Separator=\"%s\" />", T(Separator).c_str());
  w.WriteLine(d,
              u"<ENV2 AttrInqMode=\"%d\" MinScaleDenomi=\"%s\" MinScaleRate=\"%s\" ApertureSize=\"%s\" "
              u"ApertureMode=\"%d\" DispAperture=\"%d\"",
              AttrInqMode, D(MinScaleDenomi).c_str(), D(MinScaleRate).c_str(), D(ApertureSize).c_str(), ApertureMode,
              DispAperture);
  w.WriteLine(d,
              u"      RotSymbol=\"%d\" RotText=\"%d\" VertexMetric=\"%s\" ArrowMetric=\"%s\" NodeMetric=\"%s\" "
              u"PntMetric=\"%s\"",
              RotSymbol, RotText, D(SymbolMetric[0]).c_str(), D(SymbolMetric[1]).c_str(), D(SymbolMetric[2]).c_str(),
              D(SymbolMetric[3]).c_str());
  w.WriteLine(d,
              u"      VertexPattern=\"%d\" ArrowPattern=\"%d\" TNodePattern=\"%d\" JNodePattern=\"%d\" "
              u"PntPattern=\"%d\"",
              SymbolPattern[0], SymbolPattern[1], SymbolPattern[2], SymbolPattern[3], SymbolPattern[4]);
  // The factor is written beside its text because a unit text outside the tables has no other
  // source for it when read back.
  w.WriteLine(d, u"     LengthDecimal=\"%d\" LengthUnit=\"%s\" LengthUnitText=\"%s\" LengthRound=\"%d\"",
              LengthDecimal, D(LengthUnit).c_str(), T(LengthUnitText).c_str(), LengthRound);
  w.WriteLine(d, u"     AreaDecimal=\"%d\" AreaUnit=\"%s\" AreaUnitText=\"%s\" AreaRound=\"%d\"", AreaDecimal,
              D(AreaUnit).c_str(), T(AreaUnitText).c_str(), AreaRound);
  w.WriteLine(d,
              u"     StatusBar1=\"%d\" StatusBar2=\"%d\" StatusBar3=\"%d\" StatusBar1_Decimal=\"%d\" "
              u"StatusBar2_Decimal=\"%d\" StatusBar3_Decimal=\"%d\"",
              StatusBar1, StatusBar2, StatusBar3, StatusBar1_Decimal, StatusBar2_Decimal, StatusBar3_Decimal);
  // SnapFlag is the one value written in hexadecimal, eight digits wide, so 255 becomes 000000FF;
  // ReadXml has to parse it as hex to match. The cast gives %X the unsigned argument it expects.
  w.WriteLine(d, u"     ImageDrawMode=\"%d\" DrawAttrWnd=\"%d\" LupeWnd=\"%d\" SnapFlag=\"%08X\" />", ImageDrawMode,
              DrawAttrWnd, LupeWnd, static_cast<unsigned>(SnapFlag));
  w.WriteLine(d, u"<ENV3 AttrTip=\"%d\" AttrTipBk=\"%d\" AttrTipQShape=\"%d\"", AttrTip, AttrTipBk, AttrTipQShape);
  // Ends with ">" rather than "/>" because the font follows as a child element, one level deeper.
  w.WriteLine(d, u"     Tip1=\"%d\" Tip2=\"%d\" Tip3=\"%d\" Tip4=\"%d\">", Tip[0], Tip[1], Tip[2], Tip[3]);
  // The tip colour has no attribute of its own; it travels with the font and comes back through
  // HxXmlReadFont.
  w.WriteFont(d + 1, TipFont, static_cast<COLORREF>(TipFontColor));
  w.WriteLine(d, u"</ENV3>");
  w.WriteLine(d, u"</SystemEnvParams>");
  return 1;
}

// Unlike the binary Read, this changes the object directly, value by value, with no copy to fall
// back on. Children may come in any order, unknown ones are skipped, and if one is repeated the
// later values win. An empty element still answers 1.
int KvtSysEnv::ReadXml(const COXParserElement* element) {
  if (!element || !HxEqualsNoCase(element->GetName(), u"SystemEnvParams")) return 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* object = element->GetObject(i);
    // Must precede the cast below, which is valid only for objects that are elements.
    if (!object || !object->IsElement()) continue;
    const auto* e = static_cast<const COXParserElement*>(object);
    const std::u16string& name = e->GetName();
    if (HxEqualsNoCase(name, u"ENV1")) {
      Dbl(e, u"MinViewScaleDenomi", MinViewScaleDenomi);
      Dbl(e, u"MaxViewScaleDenomi", MaxViewScaleDenomi);
      Dbl(e, u"MinTextSize", MinTextSize);
      Dbl(e, u"MaxTextSize", MaxTextSize);
      Int(e, u"CrossHair1", CrossHair1);
      Int(e, u"CrossHair2", CrossHair2);
      Int(e, u"MinTextFix", MinTextFix);
      Int(e, u"MaxTextFix", MaxTextFix);
      Text(e, u"Separator", Separator);
    } else if (HxEqualsNoCase(name, u"ENV2")) {
      Int(e, u"AttrInqMode", AttrInqMode);
      Int(e, u"ApertureMode", ApertureMode);
      Int(e, u"DispAperture", DispAperture);
      Int(e, u"RotSymbol", RotSymbol);
      Int(e, u"RotText", RotText);
      const char16_t* patterns[] = {u"VertexPattern", u"ArrowPattern", u"TNodePattern", u"JNodePattern",
                                    u"PntPattern"};
      // The position of a name in the list is its index in SymbolPattern, so the order must agree
      // with the one WriteXml uses; the same holds for the metrics and tips.
      for (int k = 0; k < 5; ++k) Int(e, patterns[k], SymbolPattern[k]);
      const char16_t* metrics[] = {u"VertexMetric", u"ArrowMetric", u"NodeMetric", u"PntMetric"};
      // Only four sizes are read; SymbolMetric[4] and everything above it stay as they are.
      for (int k = 0; k < 4; ++k) Dbl(e, metrics[k], SymbolMetric[k]);
      Int(e, u"LengthDecimal", LengthDecimal);
      Int(e, u"LengthRound", LengthRound);
      Int(e, u"AreaDecimal", AreaDecimal);
      Int(e, u"AreaRound", AreaRound);
      Dbl(e, u"MinScaleDenomi", MinScaleDenomi);
      Dbl(e, u"MinScaleRate", MinScaleRate);
      Dbl(e, u"ApertureSize", ApertureSize);
      Dbl(e, u"LengthUnit", LengthUnit);
      Dbl(e, u"AreaUnit", AreaUnit);
      Text(e, u"LengthUnitText", LengthUnitText);
      Text(e, u"AreaUnitText", AreaUnitText);
      // From here on the view settings accept a decimal number too, whereas the decimals and
      // rounding above go through the integer parser.
      IntFromDouble(e, u"StatusBar1", StatusBar1);
      IntFromDouble(e, u"StatusBar2", StatusBar2);
      IntFromDouble(e, u"StatusBar3", StatusBar3);
      IntFromDouble(e, u"StatusBar1_Decimal", StatusBar1_Decimal);
      IntFromDouble(e, u"StatusBar2_Decimal", StatusBar2_Decimal);
      IntFromDouble(e, u"StatusBar3_Decimal", StatusBar3_Decimal);
      IntFromDouble(e, u"ImageDrawMode", ImageDrawMode);
      IntFromDouble(e, u"DrawAttrWnd", DrawAttrWnd);
      IntFromDouble(e, u"LupeWnd", LupeWnd);
      if (const COXAttribute* a = Attr(e, u"SnapFlag")) SnapFlag = HxXmlAttrHex(a);
    } else if (HxEqualsNoCase(name, u"ENV3")) {
      Int(e, u"AttrTip", AttrTip);
      Int(e, u"AttrTipBk", AttrTipBk);
      Int(e, u"AttrTipQShape", AttrTipQShape);
      const char16_t* tips[] = {u"Tip1", u"Tip2", u"Tip3", u"Tip4"};
      for (int k = 0; k < 4; ++k) Int(e, tips[k], Tip[k]);
      // The first Font child that can be read is used and ends the search; one that cannot be read
      // is passed over and the next is tried.
      for (int k = 0; k < e->NumObjects(); ++k) {
        const COXParserObject* child = e->GetObject(k);
        if (!child || !child->IsElement()) continue;
        const auto* font = static_cast<const COXParserElement*>(child);
        if (!HxEqualsNoCase(font->GetName(), u"Font")) continue;
        // A local is needed because the colour is stored as a signed integer while the font reader
        // works on a COLORREF. It starts from the current colour, and the field is set only if the
        // font was read.
        COLORREF colour = static_cast<COLORREF>(TipFontColor);
        if (HxXmlReadFont(font, TipFont, colour)) {
          TipFontColor = static_cast<int32_t>(colour);
          break;
        }
      }
    }
  }
  // Runs after all children, when texts and factors are both final. A known text overrides the
  // factor in the file: LengthUnitText "(feet)" with LengthUnit "1" ends up as 3.28084. The height
  // factor is refreshed as well, from the text the object already had.
  UpdateUnitFactors();
  return 1;
}
