// The XML form of KvtMetafile: title, frame and the path of an ".emf" file
// saved beside the XML document.
#include "doc/KvtBaseParser.h"
#include "doc/KvtMetafile.h"
#include "doc/XmlPictures.h"
#include "doc/XmlPictureNames.h"
#include "util/HxFileOps.h"
#include "util/HxXmlKit.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"

namespace {

// Saves the metafile as "<name>.emf" in the folder of pictures beside the
// XML file; the file's path, or an empty text when there is nothing to save
// or no file is written.
std::u16string SaveMetafileBesideXml(HxXmlWriter* writer, const KvtMetafile& metafile) {
  if (!metafile.GetHandle() || writer->GetTargetPath().empty()) return {};
  const std::u16string folder = writer->GetImagesFolder();
  if (folder.empty()) return {};
  const std::u16string path = folder + DocumentPictureName(writer, metafile, kMaxMetafileTitle) + u".emf";
  HxDeleteFile(path.c_str(), 0);
  return metafile.SaveAs(path) ? path : std::u16string();
}

}  // namespace

void KvtMetafile::OnXmlStart(COXParserElement*, KvtBaseParser*) {}
void KvtMetafile::OnXmlEnd(COXParserElement*, KvtBaseParser*) {}
void KvtMetafile::OnXmlClose(KvtBaseParser*) { SetModified(FALSE); }

int KvtMetafile::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  if (!element || element->GetName() != u"KvtMetafile") return 0;
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* object = element->GetObject(i);
    if (!object || !object->IsElement()) continue;
    const auto* e = static_cast<const COXParserElement*>(object);
    if (e->GetName() == u"Title") {
      m_strTitle = HxXmlElementText(e);
    } else if (e->GetName() == u"CoordInfo") {
      CoordInfo::ReadXml(e);
    } else if (e->GetName() == u"MetafilePath") {
      // Beside the XML document only; a file that does not load leaves the
      // object without a metafile.
      const std::u16string path = parser ? parser->ResolvePath(HxXmlElementText(e)) : HxXmlElementText(e);
      if (path.empty() || !LoadFromFile(path)) Replace(nullptr);
    }
  }
  SetModified(FALSE);
  return 1;
}

BOOL KvtMetafile::WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress*) {
  if (!writer) return FALSE;
  writer->WriteLine(depth, u"<KvtMetafile>");
  writer->WriteLine(depth + 1, u"<Title>%s</Title>", HxXmlEscape(m_strTitle, 1).c_str());
  CoordInfo::WriteXml(*writer, depth + 1);
  const std::u16string path = SaveMetafileBesideXml(writer, *this);
  if (!path.empty()) writer->WriteLine(depth + 1, u"<MetafilePath>%s</MetafilePath>", HxXmlEscape(path, 1).c_str());
  writer->WriteLine(depth, u"</KvtMetafile>");
  return TRUE;
}
