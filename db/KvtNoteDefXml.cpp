// The XML form of a note definition.
#include "db/KvtNoteDef.h"

#include "db/KvtDbColorSyntax.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "util/HxNumber.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// The canonical value text of a record of a field type, escaped for XML.
std::u16string ValueText(int type, const void* record) {
  char16_t buffer[2048] = {};
  KvtDbField(type).ValueToText(record, buffer, 2048);
  return HxXmlEscape(buffer);
}

// "RGB(r,g,b)": the letters R, G and B, brackets, commas and colons separate
// the three numbers; fewer than three give 0.
int32_t ParseRgb(const std::u16string& text) {
  KvtTokenList tokens(text.c_str(), u"RGBrgb(),: \t\r\n", 256, 3);
  if (tokens.size() < 3) return 0;
  return static_cast<int32_t>((tokens.Int(0) & 0xFF) | (tokens.Int(1) & 0xFF) << 8 | (tokens.Int(2) & 0xFF) << 16);
}

void ReadNoteField(const COXParserElement* e, KvtNoteDef& def) {
  int role = 0;
  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    if (HxEqualsNoCase(a->GetName(), u"id")) {
      role = HxXmlAttrInt(a);
      if (role < 0 || role >= KvtNoteDef::kRoleCount) return;
    } else if (HxEqualsNoCase(a->GetName(), u"Index")) {
      def.m_nFieldIndex[role] = HxXmlAttrInt(a);
    } else if (HxEqualsNoCase(a->GetName(), u"Name")) {
      def.m_strFieldName[role] = HxXmlAttrText(a);
    }
  }
}

}  // namespace

void KvtNoteDef::WriteXml(HxXmlWriter* writer, int depth) const {
  if (!writer) return;
  writer->WriteLine(depth, u"<NoteDef  N=\"%d\">", static_cast<int>(kRoleCount));
  for (int role = 0; role < kRoleCount; ++role)
    writer->WriteLine(depth + 1, u"<NoteField  id=\"%d\" Index=\"%d\" Name=\"%s\" />", role, m_nFieldIndex[role],
                      HxXmlEscape(m_strFieldName[role]).c_str());
  const int d = depth + 1;
  writer->WriteLine(d, u"<NoteFontFace>%s</NoteFontFace>", ValueText(kFtFontFace, NoteFontFace).c_str());
  writer->WriteLine(d, u"<NoteTextColor>RGB(%d,%d,%d)</NoteTextColor>", NoteTextColor & 0xFF,
                    (NoteTextColor >> 8) & 0xFF, (NoteTextColor >> 16) & 0xFF);
  writer->WriteLine(d, u"<NoteFontSize>%s</NoteFontSize>", ValueText(kFtTextSize, NoteFontSize).c_str());
  writer->WriteLine(d, u"<NoteRot>%s</NoteRot>", HxFormatNumber(NoteRot, 1).c_str());
  writer->WriteLine(d, u"<NoteTextAlign>%d</NoteTextAlign>", NoteTextAlign);
  writer->WriteLine(d, u"<NoteTextMask>%d</NoteTextMask>", NoteTextMask);
  writer->WriteLine(d, u"<NoteScaleCtrl>%s</NoteScaleCtrl>", ValueText(kFtScaleCtrl, &NoteScaleCtrl).c_str());
  writer->WriteLine(d, u"<NoteTextBox>%s</NoteTextBox>", ValueText(kFtTextBox, NoteTextBox).c_str());
  writer->WriteLine(d, u"<NoteDispHide>%d</NoteDispHide>", NoteDispHide);
  writer->WriteLine(depth, u"</NoteDef>");
}

int KvtNoteDef::ReadXml(const COXParserObject* element) {
  if (!element || !element->IsElement() || !HxEqualsNoCase(element->GetName(), u"NoteDef")) return 0;
  const auto* e = static_cast<const COXParserElement*>(element);
  for (int i = 0; i < e->NumObjects(); ++i) {
    const COXParserObject* child = e->GetObject(i);
    if (!child || !child->IsElement()) continue;
    const auto* c = static_cast<const COXParserElement*>(child);
    const std::u16string& name = c->GetName();
    std::u16string text = HxXmlElementText(c);
    if (HxEqualsNoCase(name, u"NoteField"))
      ReadNoteField(c, *this);
    else if (HxEqualsNoCase(name, u"NoteFontFace"))
      TextToFont(text.c_str(), NoteFontFace);
    else if (HxEqualsNoCase(name, u"NoteFontSize"))
      TextToTextSize(text.c_str(), NoteFontSize);
    else if (HxEqualsNoCase(name, u"NoteScaleCtrl"))
      TextToScaleCtrl(text.c_str(), &NoteScaleCtrl);
    else if (HxEqualsNoCase(name, u"NoteTextBox"))
      TextToTextBox(text.c_str(), NoteTextBox);
    else if (HxEqualsNoCase(name, u"NoteTextColor"))
      NoteTextColor = ParseRgb(text);
    else if (HxEqualsNoCase(name, u"NoteRot"))
      NoteRot = HxXmlToDouble(text);
    else if (HxEqualsNoCase(name, u"NoteTextAlign"))
      NoteTextAlign = HxXmlToInt(text);
    else if (HxEqualsNoCase(name, u"NoteTextMask"))
      NoteTextMask = HxXmlToInt(text);
    else if (HxEqualsNoCase(name, u"NoteDispHide"))
      NoteDispHide = HxXmlToInt(text);
  }
  return 1;
}
