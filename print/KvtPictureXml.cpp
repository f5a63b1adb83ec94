// The XML form of a picture: the element "KvtPicture" of a project's XML
// description. It carries the settings that the XML form has always carried
// and the content in the content's own XML form; the draw order, the angle,
// the references and the content path are not part of it, so a picture read
// from XML has a new picture's values for them.
#include <cmath>

#include "db/KvtDb.h"
#include "doc/KvtBaseParser.h"
#include "doc/KvtMetafile.h"
#include "image/KvtImage.h"
#include "print/KvtPicture.h"
#include "print/KvtPictureServices.h"
#include "style/RenderParams.h"
#include "util/HxWideText.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

struct KindNameEntry {
  int type;
  const char16_t* name;
};

constexpr KindNameEntry kKindNames[] = {
    {kPicImage, u"Image"},  {kPicMetafile, u"Metafile"}, {kPicPalette, u"Palette"}, {kPicScaleBar, u"ScaleBar"},
    {kPicCompass, u"Compass"}, {kPicProject, u"Project"}, {kPicDb, u"DB"}, {kPicDb2, u"DB2"},
};

int Red(uint32_t c) { return static_cast<int>(c & 0xFF); }
int Green(uint32_t c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); }

// A hexadecimal number: digits 0-9, A-F, a-f after an optional minus; the
// digits up to the first other character count.
int ParseHex(const std::u16string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
  bool negative = false;
  if (i < text.size() && text[i] == u'-') {
    negative = true;
    ++i;
  }
  uint32_t value = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i];
    int digit = -1;
    if (c >= u'0' && c <= u'9') digit = c - u'0';
    else if (c >= u'A' && c <= u'F') digit = c - u'A' + 10;
    else if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
    if (digit < 0) break;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

bool Is(const COXParserObject* object, const char16_t* name) { return HxEqualsNoCase(object->GetName(), name); }

}  // namespace

std::u16string KvtPicture::KindName(int type) {
  for (const KindNameEntry& entry : kKindNames)
    if (entry.type == type) return entry.name;
  return {};
}

int KvtPicture::KindFromName(const std::u16string& name) {
  for (const KindNameEntry& entry : kKindNames)
    if (HxEqualsNoCase(name, entry.name)) return entry.type;
  if (HxEqualsNoCase(name, u"PaletteSlave")) return kPicPaletteSlave;
  return kPicNone;
}

BOOL KvtPicture::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) {
  if (!writer || m_nType == kPicNone) return FALSE;
  const bool noData = writer->GetMappedId(u"NoData") != 0;
  const int d = depth + 1;
  writer->WriteLine(depth, u"<KvtPicture>");
  writer->WriteLine(d, u"<Title>%s</Title>", HxXmlEscape(m_strTitle, 1).c_str());
  writer->WriteLine(d, u"<Type>%s</Type>", HxXmlEscape(KindName(m_nType), 1).c_str());
  writer->WriteLine(d, u"<Status>%d</Status>", m_nStatus);
  writer->WriteLine(d, u"<Level>%d</Level>", m_nLevel);
  CoordInfo::WriteXml(*writer, d);
  const bool held = m_pContent && !noData;
  switch (m_nType) {
    case kPicImage:
      writer->WriteLine(d, u"<SuspendRotation>%d</SuspendRotation>", IsRotationSuspended());
      writer->WriteLine(d,
                        u"<Options ImageColor=\"%d,%d,%d\" Transparent=\"%d\" TransparentEx=\"%u\" "
                        u"TpColor=\"%d,%d,%d\" BitMask=\"%02X\" Alpha=\"%d\" />",
                        Red(m_ImageColor), Green(m_ImageColor), Blue(m_ImageColor), m_bTransparent,
                        m_nTransparentEx, Red(m_TpColor), Green(m_TpColor), Blue(m_TpColor),
                        static_cast<unsigned>(m_BitMaskRecord.BitMask), m_bAlphaFlag ? m_nAlpha : 255);
      break;
    case kPicMetafile:
      writer->WriteLine(d, u"<SuspendRotation>%d</SuspendRotation>", IsRotationSuspended());
      writer->WriteLine(d, u"<ClearBackground>%d</ClearBackground>", m_bClearBackground);
      break;
    case kPicProject:
      writer->WriteLine(d, u"<SuspendRotation>%d</SuspendRotation>", IsRotationSuspended());
      break;
    case kPicDb: {
      writer->WriteLine(d, u"<SuspendRotation>%d</SuspendRotation>", IsRotationSuspended());
      const double points = std::fabs(static_cast<double>(m_Font.lfHeight)) * 72.0 / 96.0;
      std::u16string face(m_Font.lfFaceName, std::char_traits<char16_t>::length(m_Font.lfFaceName));
      writer->WriteLine(d,
                        u"<Options FontName=\"%s\" FontHeight=\"%.1f\" SizeFix=\"%d\" TextColor=\"%d,%d,%d\" "
                        u"FieldName=\"%d\" SelectedRec=\"%d\"",
                        HxXmlEscape(face, 1).c_str(), points, m_bSizeFix, Red(m_TextColor), Green(m_TextColor),
                        Blue(m_TextColor), m_bFieldName, m_bSelectedRec);
      writer->WriteLine(d, u"         Frame=\"%d\" FrameColor=\"%d,%d,%d\" FrameWidth=\"%.2f\"", m_bFrame,
                        Red(m_FrameColor), Green(m_FrameColor), Blue(m_FrameColor),
                        static_cast<double>(m_fFrameWidth));
      writer->WriteLine(d, u"         Line=\"%d\" LineColor=\"%d,%d,%d\" LineWidth=\"%.2f\"", m_bLine,
                        Red(m_LineColor), Green(m_LineColor), Blue(m_LineColor), static_cast<double>(m_fLineWidth));
      writer->WriteLine(d, u"         Fill=\"%d\" FillColor=\"%d,%d,%d\" MemFixMode=\"%u\"/>", m_bFill,
                        Red(m_FillColor), Green(m_FillColor), Blue(m_FillColor),
                        static_cast<unsigned>(m_nMemFixMode));
      break;
    }
    default: break;
  }
  if (held && IsContentKind(m_nType)) m_pContent->WriteXmlBody(writer, d, progress);
  writer->WriteLine(depth, u"</KvtPicture>\r\n");
  return TRUE;
}

void KvtPicture::OnXmlStart(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || !parser || !parser->IsInElement(u"KvtPicture", 1)) return;
  const std::u16string& name = element->GetName();
  std::unique_ptr<KvtBase> content;
  int type = kPicNone;
  if (name == u"RenderParams") {
    content = std::make_unique<RenderParams>();
    type = kPicPalette;
  } else if (name == u"KvtProject") {
    if (KvtPictureServices* services = KvtGetPictureServices()) content = services->NewProject();
    type = kPicProject;
  } else if (name == u"KvtDb") {
    content = std::make_unique<KvtDb>();
    type = kPicDb;
  }
  if (!content) return;
  parser->PushTarget(content.get());
  m_pContent = std::move(content);
  m_nType = type;
}

void KvtPicture::ReadOptionsAttributes(const COXParserElement* element) {
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    if (!a) continue;
    const std::u16string& n = a->GetName();
    auto named = [&](const char16_t* key) { return HxEqualsNoCase(n, key); };
    if (named(u"ImageColor")) m_ImageColor = HxXmlAttrColor(a);
    else if (named(u"Transparent")) m_bTransparent = HxXmlAttrInt(a);
    else if (named(u"TransparentEx")) m_nTransparentEx = static_cast<unsigned>(HxXmlAttrInt(a));
    else if (named(u"TpColor")) m_TpColor = HxXmlAttrColor(a);
    else if (named(u"BitMask")) m_BitMaskRecord.BitMask = static_cast<BYTE>(ParseHex(HxXmlAttrText(a)) & 0xFF);
    else if (named(u"Alpha")) {
      m_nAlpha = HxXmlAttrInt(a);
      m_bAlphaFlag = (m_nAlpha >= 1 && m_nAlpha <= 254) ? 1 : 0;
    } else if (named(u"FontName")) {
      const std::u16string face = HxXmlAttrText(a).substr(0, LF_FACESIZE - 1);
      std::fill(std::begin(m_Font.lfFaceName), std::end(m_Font.lfFaceName), u'\0');
      std::copy(face.begin(), face.end(), m_Font.lfFaceName);
    } else if (named(u"FontHeight")) {
      double pixels = std::fabs(HxXmlAttrDouble(a) * 96.0 / 72.0);
      if (!(pixels < 1e6)) pixels = 0;  // also a value that is not a number
      m_Font.lfHeight = -static_cast<LONG>(pixels);
    } else if (named(u"SizeFix")) m_bSizeFix = HxXmlAttrInt(a);
    else if (named(u"TextColor")) m_TextColor = HxXmlAttrColor(a);
    else if (named(u"FieldName")) m_bFieldName = HxXmlAttrInt(a);
    else if (named(u"SelectedRec")) m_bSelectedRec = HxXmlAttrInt(a);
    else if (named(u"Frame")) m_bFrame = HxXmlAttrInt(a);
    else if (named(u"FrameColor")) m_FrameColor = HxXmlAttrColor(a);
    else if (named(u"FrameWidth")) m_fFrameWidth = static_cast<float>(HxXmlAttrDouble(a));
    else if (named(u"Line")) m_bLine = HxXmlAttrInt(a);
    else if (named(u"LineColor")) m_LineColor = HxXmlAttrColor(a);
    else if (named(u"LineWidth")) m_fLineWidth = static_cast<float>(HxXmlAttrDouble(a));
    else if (named(u"Fill")) m_bFill = HxXmlAttrInt(a);
    else if (named(u"FillColor")) m_FillColor = HxXmlAttrColor(a);
    else if (named(u"MemFixMode")) m_nMemFixMode = HxXmlAttrInt(a);
  }
}

int KvtPicture::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName().empty()) return 0;
  const std::u16string& name = element->GetName();
  if (name == u"KvtPicture") {
    OnXmlClose(parser);
    return 1;
  }
  if (!parser || !parser->IsInElement(u"KvtPicture", 1)) return 0;
  if (name == u"KvtImage") {
    auto image = std::make_unique<KvtImage>();
    image->OnXmlElement(element, parser);
    m_pContent = std::move(image);
    m_nType = kPicImage;
    return 1;
  }
  if (name == u"KvtMetafile") {
    auto metafile = std::make_unique<KvtMetafile>();
    metafile->OnXmlElement(element, parser);
    m_pContent = std::move(metafile);
    m_nType = kPicMetafile;
    return 1;
  }
  if (Is(element, u"Title")) m_strTitle = HxXmlElementText(element);
  else if (Is(element, u"Status")) m_nStatus = HxXmlElementInt(element);
  else if (Is(element, u"Level")) m_nLevel = HxXmlElementInt(element);
  else if (Is(element, u"Type")) m_nType = KindFromName(HxXmlElementText(element));
  else if (Is(element, u"CoordInfo")) {
    CoordInfo::ReadXml(element);
    Update();
  } else if (Is(element, u"SuspendRotation")) m_bSuspendRotation = HxXmlElementInt(element);
  else if (Is(element, u"ClearBackground")) m_bClearBackground = HxXmlElementInt(element);
  else if (Is(element, u"Options")) ReadOptionsAttributes(element);
  else return 0;
  return 1;
}

void KvtPicture::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}

void KvtPicture::OnXmlClose(KvtBaseParser*) { SetModified(FALSE); }
