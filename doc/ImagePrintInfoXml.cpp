// The XML file form of ImagePrintInfo: one element per group of settings, the
// frame's own element inside "FrameInfo".

#include "doc/ImagePrintInfo.h"
#include "doc/KvtBaseParser.h"
#include "util/HxFileBase.h"
#include "util/HxWideText.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

struct IntAttribute {
  const char16_t* name;
  int32_t ImagePrintInfo::*field;
};

// The integer attributes of each element, by exact name.
const IntAttribute kPrintInfo[] = {{u"SizeX", &ImagePrintInfo::SizeX},
                                   {u"SizeY", &ImagePrintInfo::SizeY},
                                   {u"Bits", &ImagePrintInfo::Bits},
                                   {u"DPI", &ImagePrintInfo::DPI},
                                   {u"iFileMode", &ImagePrintInfo::iFileMode}};
const IntAttribute kPrintView[] = {{u"ReadyView", &ImagePrintInfo::ReadyView}};
const IntAttribute kMenuInfo[] = {{u"CenterMode", &ImagePrintInfo::CenterMode},
                                  {u"NextMenu", &ImagePrintInfo::NextMenu}};
const IntAttribute kLocalInfo[] = {{u"CheckAspect", &ImagePrintInfo::CheckAspect}};
const IntAttribute kFrameInfo[] = {{u"FrameMode", &ImagePrintInfo::FrameMode},
                                   {u"TempDbRec", &ImagePrintInfo::TempDbRec}};
const IntAttribute kNaiInfo[] = {{u"GeoTiffUDef", &ImagePrintInfo::GeoTiffUDef},
                                 {u"CompressMode", &ImagePrintInfo::CompressMode},
                                 {u"ECWRatio", &ImagePrintInfo::ECWRatio},
                                 {u"JpegQ", &ImagePrintInfo::JpegQ},
                                 {u"NaiCompMode", &ImagePrintInfo::NaiCompMode},
                                 {u"bTpColor", &ImagePrintInfo::bTpColor},
                                 {u"WorldFile", &ImagePrintInfo::WorldFile}};

template <size_t N>
bool ReadIntAttribute(ImagePrintInfo& info, const IntAttribute (&table)[N], const COXAttribute* a) {
  for (const IntAttribute& entry : table)
    if (a->GetName() == entry.name) {
      info.*entry.field = HxXmlAttrInt(a);
      return true;
    }
  return false;
}

std::u16string Escaped(const std::u16string& text) { return HxXmlEscape(text); }

}  // namespace

int ImagePrintInfo::WriteXmlFile(CFile* file) {
  if (!file) return 0;
  HxXmlWriter writer;
  writer.SetFile(file);
  // The frame's pens may carry pictures, which go beside the file.
  writer.SetFileName(file->GetFilePath());
  writer.WriteHeader();
  writer.WriteLine(0, u"<ImagePrintInfo>");
  writer.WriteLine(1,
                   u"<PrintInfo SizeX=\"%d\" SizeY=\"%d\" Bits=\"%d\" DPI=\"%d\" iFileMode=\"%d\" PathName=\"%s\" />",
                   SizeX, SizeY, Bits, DPI, iFileMode, Escaped(PathName).c_str());
  writer.WriteLine(1, u"<PrintView ReadyView=\"%d\" QRect=\"%s\" />", ReadyView, HxRotRectText(PrintView).c_str());
  writer.WriteLine(1, u"<MenuInfo CenterMode=\"%d\" NextMenu=\"%d\" />", CenterMode, NextMenu);
  writer.WriteLine(1, u"<LocalInfo QRect=\"%s\" CheckAspect=\"%d\" />", HxRotRectText(LocalInfo).c_str(), CheckAspect);
  writer.WriteLine(1, u"<FrameInfo FrameMode=\"%d\" FileName=\"%s\" TempDbRec=\"%d\"  TempDbFileName=\"%s\" >",
                   FrameMode, Escaped(FileName).c_str(), TempDbRec, Escaped(TempDbFileName).c_str());
  m_frame->WriteXml(&writer, 2);
  writer.WriteLine(1, u"</FrameInfo>");
  writer.WriteLine(1,
                   u"<NaiInfo GeoTiffUDef=\"%d\" CompressMode=\"%d\" ECWRatio=\"%d\" JpegQ=\"%d\" NaiCompMode=\"%d\" "
                   u"TpColor=\"%s\" bTpColor=\"%d\" WorldFile=\"%d\"/>",
                   GeoTiffUDef, CompressMode, ECWRatio, JpegQ, NaiCompMode, HxColorText(TpColor).c_str(), bTpColor,
                   WorldFile);
  writer.WriteLine(0, u"</ImagePrintInfo>");
  writer.WriteGeneratedOn();
  return 1;
}

int ImagePrintInfo::ReadXmlFile(CFile* file, int length) {
  KvtBaseParser parser(0);  // keeps every element in the tree
  if (!parser.ParseFileBytes(file, length)) return 0;
  // A text that did not parse to its end still gives what was read before
  // the fault.
  ReadXmlElement(&parser, parser.GetRoot());
  return 1;
}

// Element names compare without regard to case, attribute names exactly.
void ImagePrintInfo::ReadXmlElement(KvtBaseParser* parser, const COXParserElement* e) {
  const std::u16string& name = e->GetName();
  const bool container = HxEqualsNoCase(name, u"[Root]") || HxEqualsNoCase(name, u"ImagePrintInfo");
  const bool frameInfo = HxEqualsNoCase(name, u"FrameInfo");
  if (container || frameInfo) {
    for (int i = 0; i < e->NumObjects(); ++i) {
      const COXParserObject* child = e->GetObject(i);
      if (!child->IsElement()) continue;
      const auto* element = static_cast<const COXParserElement*>(child);
      // The frame is written inside "FrameInfo"; it is also taken where it
      // stands beside the other groups.
      if (HxEqualsNoCase(element->GetName(), u"PrintFrameInfo"))
        m_frame->ReadXml(parser, element);
      else if (container)
        ReadXmlElement(parser, element);
    }
    if (container) return;
  }

  for (int i = 0; i < e->NumAttributes(); ++i) {
    const COXAttribute* a = e->GetAttribute(i);
    const std::u16string& attr = a->GetName();
    if (HxEqualsNoCase(name, u"PrintInfo")) {
      if (!ReadIntAttribute(*this, kPrintInfo, a) && attr == u"PathName") PathName = HxXmlAttrText(a);
    } else if (HxEqualsNoCase(name, u"PrintView")) {
      if (!ReadIntAttribute(*this, kPrintView, a) && attr == u"QRect") HxXmlAttrRotRect(PrintView, a);
    } else if (HxEqualsNoCase(name, u"MenuInfo")) {
      ReadIntAttribute(*this, kMenuInfo, a);
    } else if (HxEqualsNoCase(name, u"LocalInfo")) {
      if (!ReadIntAttribute(*this, kLocalInfo, a) && attr == u"QRect") HxXmlAttrRotRect(LocalInfo, a);
    } else if (frameInfo) {
      if (ReadIntAttribute(*this, kFrameInfo, a)) continue;
      if (attr == u"FileName")
        FileName = HxXmlAttrText(a);
      else if (attr == u"TempDbFileName")
        TempDbFileName = HxXmlAttrText(a);
    } else if (HxEqualsNoCase(name, u"NaiInfo")) {
      if (!ReadIntAttribute(*this, kNaiInfo, a) && attr == u"TpColor") TpColor = HxXmlAttrColor(a);
    } else {
      return;  // an element this record does not know
    }
  }
}
