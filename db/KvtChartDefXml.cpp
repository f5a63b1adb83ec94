// The XML form of a chart definition.
#include "db/KvtChartDef.h"

#include "util/HxWideText.h"
#include "util/HxFormat.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

#include <algorithm>

namespace {

// Writes a chart definition as a ChartDef element and reads it back. Two tables pair attribute
// names with members and both directions loop over them, so an entry added there is written and
// read without further code. Value fields travel as ChartField children, each holding a name and
// its colour, in list order. ReadXml fills a separate definition and assigns it at the end, so a
// refused element leaves the object as it was.
const char16_t* Text(const std::u16string& s) { return s.c_str(); }

struct IntSetting {
  const char16_t* name;
  int KvtChartDef::*member;
};
struct DoubleSetting {
  const char16_t* name;
  double KvtChartDef::*member;
};

constexpr IntSetting kIntSettings[] = {
    {u"Kind", &KvtChartDef::ChartKind},     {u"TransMode", &KvtChartDef::TransMode},
    {u"Option1", &KvtChartDef::Option1},    {u"Option2", &KvtChartDef::Option2},
    {u"PieOption", &KvtChartDef::PieOption}, {u"BarOption1", &KvtChartDef::BarOption1},
    {u"BarOption2", &KvtChartDef::BarOption2}, {u"BarOption3", &KvtChartDef::BarOption3},
    {u"BarOption4", &KvtChartDef::BarOption4},
};
constexpr DoubleSetting kDoubleSettings[] = {
    {u"TransOffset", &KvtChartDef::TransOffset}, {u"ValueFactor", &KvtChartDef::ValueFactor},
    {u"Size", &KvtChartDef::Size},               {u"SizeRatio", &KvtChartDef::SizeRatio},
    {u"FrameLength", &KvtChartDef::FrameLength}, {u"StartAngle", &KvtChartDef::StartAngle},
    {u"TiltAngle", &KvtChartDef::TiltAngle},     {u"BarWidth", &KvtChartDef::BarWidth},
    {u"BarSpacing", &KvtChartDef::BarSpacing},
};

const COXAttribute* Attr(const COXParserElement* e, const char16_t* name) { return e->FindAttribute(name); }

}  // namespace

void KvtChartDef::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return;
  std::u16string settings;
  for (const IntSetting& s : kIntSettings) HxAppendFormat(settings, u" %s=\"%d\"", s.name, this->*s.member);
  // Text returns a pointer into its argument, so the converted number is used within the same call
  // and must not be kept beyond it.
  for (const DoubleSetting& s : kDoubleSettings)
    HxAppendFormat(settings, u" %s=\"%s\"", s.name, Text(HxDoubleText(this->*s.member)));
  writer->WriteLine(depth, u"<ChartDef%s>", settings.c_str());
  writer->WriteLine(depth + 1, u"<ScaleDispControl Ctrl=\"%d\" MinDenomi=\"%s\" MaxDenomi=\"%s\" />", ScaleCtrl.Ctrl,
                    Text(HxFloatText(ScaleCtrl.MinDenomi)), Text(HxFloatText(ScaleCtrl.MaxDenomi)));
  // The longer list sets the count, so nothing is dropped: three names and two colours give three
  // ChartField elements, the last with FF000000, opaque black. Read back, both lists have three
  // entries.
  long count = std::max(m_strFieldName.GetSize(), m_Colors.GetSize());
  for (long i = 0; i < count; ++i) {
    std::u16string name = i < m_strFieldName.GetSize() ? HxXmlEscape(m_strFieldName[i]) : u"";
    uint32_t color = i < m_Colors.GetSize() ? m_Colors[i] : 0xFF000000u;
    writer->WriteLine(depth + 1, u"<ChartField Name=\"%s\" Color=\"%08X\" />", name.c_str(), color);
  }
  writer->WriteLine(depth, u"</ChartDef>");
}

int KvtChartDef::ReadXml(const COXParserObject* element) {
  if (!element || !element->IsElement() || !HxEqualsNoCase(element->GetName(), u"ChartDef")) return 0;
  // The cast relies on the IsElement test above.
  const auto* e = static_cast<const COXParserElement*>(element);
  // Starts from the member defaults, so an absent attribute gives the default and not the object's
  // former value: without StartAngle the angle becomes 90. The field indexes come out empty.
  KvtChartDef def;
  for (const IntSetting& s : kIntSettings)
    if (const COXAttribute* a = Attr(e, s.name)) def.*s.member = HxXmlAttrInt(a);
  for (const DoubleSetting& s : kDoubleSettings)
    if (const COXAttribute* a = Attr(e, s.name)) def.*s.member = HxXmlAttrDouble(a);
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* child = e->GetObject(i);
    if (!child || !child->IsElement()) continue;
    const auto* c = static_cast<const COXParserElement*>(child);
    if (HxEqualsNoCase(c->GetName(), u"ScaleDispControl")) {
      def.ScaleCtrl.Ctrl = HxXmlAttrInt(Attr(c, u"Ctrl"));
      def.ScaleCtrl.MinDenomi = static_cast<float>(HxXmlAttrDouble(Attr(c, u"MinDenomi")));
      def.ScaleCtrl.MaxDenomi = static_cast<float>(HxXmlAttrDouble(Attr(c, u"MaxDenomi")));
    } else if (HxEqualsNoCase(c->GetName(), u"ChartField")) {
      def.m_strFieldName.Add(HxXmlAttrText(Attr(c, u"Name")));
      def.m_Colors.Add(static_cast<uint32_t>(HxXmlAttrHex64(Attr(c, u"Color"))));
    }
  }
  *this = def;
  // Also reached by an element without ChartField children; whether the result is usable is for
  // IsValid to tell.
  return 1;
}
