#include "net/http/HttpClientCatalogue.h"

#include <cstdio>

#include "net/http/HxServiceXml.h"

#include "util/HxFile.h"
#include "util/HxFileBase.h"
#include "util/HxFileOps.h"
#include "util/HxOpenFile.h"
#include "util/HxPath.h"
#include "util/HxWideText.h"
#include "util/HxXmlObject.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlValues.h"
#include "util/HxXmlWriter.h"
#include "util/HxOsPath.h"
#include "util/HxRoad.h"

namespace {

int KindOf(const std::u16string& name) {
  const struct {
    const char16_t* name;
    int kind;
  } kinds[] = {{u"FOLDER", HttpClientCatalogue::kFolder}, {u"INFO", HttpClientCatalogue::kInfo},
               {u"LINK", HttpClientCatalogue::kLink},     {u"WWW", HttpClientCatalogue::kWww},
               {u"UPDATE", HttpClientCatalogue::kUpdate}};
  for (const auto& k : kinds)
    if (HxEqualsNoCase(name, k.name)) return k.kind;
  if (name.size() >= 7 && HxEqualsNoCase(name.substr(0, 6), u"FOLDER")) return HttpClientCatalogue::kFolder;
  return HttpClientCatalogue::kNone;
}

std::u16string Esc(const std::u16string& text) { return HxXmlEscape(text); }

bool StartsWith(const std::u16string& text, const char16_t* prefix) {
  return text.compare(0, std::char_traits<char16_t>::length(prefix), prefix) == 0;
}

}  // namespace

int HttpClientCatalogue::ReadElement(HttpClientCatalogue* node, const COXParserObject* object,
                                     const std::u16string& base, int depth, int* nodes) {
  if (!node || !object || !object->IsElement()) return 0;
  const auto* element = static_cast<const COXParserElement*>(object);
  const int kind = KindOf(element->GetName());
  if (kind == kNone) return 0;
  node->m_nKind = kind;
  for (int i = 0; i < element->NumAttributes(); ++i) {
    const COXAttribute* a = element->GetAttribute(i);
    const std::u16string& name = a->GetName();
    if (HxEqualsNoCase(name, u"TITLE")) node->m_strTitle = HxXmlAttrText(a);
    else if (HxEqualsNoCase(name, u"FILEPATH")) node->m_strFilePath = HxXmlAttrText(a);
    else if (HxEqualsNoCase(name, u"COMMENT")) node->m_strComment = HxXmlAttrText(a);
    else if (HxEqualsNoCase(name, u"URL")) HxResolveUrl(node->m_strUrl, HxXmlAttrText(a), base);
    else if (HxEqualsNoCase(name, u"EXURL")) HxResolveUrl(node->m_strExUrl, HxXmlAttrText(a), base);
    else if (HxEqualsNoCase(name, u"PASSWORD")) node->m_nPassword = HxXmlAttrInt(a);
    else if (HxEqualsNoCase(name, u"LOCKED")) node->m_nLocked = HxXmlAttrInt(a);
    else if (HxEqualsNoCase(name, u"VER")) node->m_nVer = HxXmlAttrInt(a);
  }
  int own = 0;
  if (!nodes) nodes = &own;
  if (depth >= kMaxDepth) return 1;  // deeper levels are not read
  for (int i = 0; i < element->NumObjects(); ++i) {
    const COXParserObject* child = element->GetObject(i);
    if (!child || !child->IsElement()) continue;
    if (++*nodes > kMaxNodes) return 1;
    auto node_ = std::make_unique<HttpClientCatalogue>();
    ReadElement(node_.get(), child, base, depth + 1, nodes);
    node->m_children.push_back(std::move(node_));
  }
  return 1;
}

void HttpClientCatalogue::WriteXml(const HttpClientCatalogue* node, HxXmlWriter* writer, int depth) {
  if (!node || !writer) return;
  switch (node->m_nKind) {
    case kFolder:
      writer->WriteLine(depth, u"<FOLDER TITLE=\"%s\" EXURL=\"%s\" COMMENT=\"%s\">", Esc(node->m_strTitle).c_str(),
                        Esc(node->m_strExUrl).c_str(), Esc(node->m_strComment).c_str());
      for (const auto& child : node->m_children) WriteXml(child.get(), writer, depth + 1);
      writer->WriteLine(depth, u"</FOLDER>");
      break;
    case kInfo:
      writer->WriteLine(depth,
                        u"<INFO TITLE=\"%s\" URL=\"%s\" FILEPATH=\"%s\" EXURL=\"%s\" PASSWORD=\"%d\" LOCKED=\"%d\" "
                        u"COMMENT=\"%s\" />",
                        Esc(node->m_strTitle).c_str(), Esc(node->m_strUrl).c_str(), Esc(node->m_strFilePath).c_str(),
                        Esc(node->m_strExUrl).c_str(), node->m_nPassword, node->m_nLocked,
                        Esc(node->m_strComment).c_str());
      break;
    case kLink:
      writer->WriteLine(depth, u"<LINK TITLE=\"%s\" URL=\"%s\" COMMENT=\"%s\" />", Esc(node->m_strTitle).c_str(),
                        Esc(node->m_strUrl).c_str(), Esc(node->m_strComment).c_str());
      break;
    case kWww:
      writer->WriteLine(depth, u"<WWW TITLE=\"%s\" URL=\"%s\" COMMENT=\"%s\" />", Esc(node->m_strTitle).c_str(),
                        Esc(node->m_strUrl).c_str(), Esc(node->m_strComment).c_str());
      break;
    default: break;  // none and UPDATE: nothing, children included
  }
}

int HttpClientCatalogue::WriteDocument(const HttpClientCatalogue* node, CFile* file) {
  HxXmlWriter writer;
  writer.SetFile(file);
  writer.SetEncoding(2);
  writer.WriteHeader();
  WriteXml(node, &writer, 0);
  writer.WriteGeneratedOn();
  return 1;
}

std::unique_ptr<HttpClientCatalogue> HttpClientCatalogueParse(const void* buffer, size_t length,
                                                              const char16_t* baseUrl) {
  if (!buffer || length == 0 || HxXmlHasDoctype(buffer, length)) return nullptr;
  HxXmlParser parser;
  HxXmlLoadBuffer(&parser, buffer, length);
  const COXParserElement* root = parser.GetRoot();
  if (!root || root->GetName() != u"[Root]") return nullptr;
  auto node = std::make_unique<HttpClientCatalogue>();
  const std::u16string base = baseUrl ? baseUrl : u"";
  int nodes = 0;
  for (int i = 0; i < root->NumObjects(); ++i)
    HttpClientCatalogue::ReadElement(node.get(), root->GetObject(i), base, 0, &nodes);
  return node;
}

std::unique_ptr<HttpClientCatalogue> HttpClientCatalogueLoad(const char16_t* path) {
  std::unique_ptr<CFile> file(HxOpenReadFile(path));
  if (!file) return nullptr;
  const uint64_t length = file->GetLength();
  if (length > (256u << 20)) return nullptr;
  std::string bytes(static_cast<size_t>(length), '\0');
  file->SeekToBegin();
  bytes.resize(file->Read(bytes.data(), static_cast<unsigned>(bytes.size())));
  file.reset();
  return HttpClientCatalogueParse(bytes.data(), bytes.size(), nullptr);
}

int HttpClientCatalogueSave(const char16_t* path, const HttpClientCatalogue* root) {
  if (!path || !*path || !root) return 0;
  HxPathParts parts(path);
  const std::u16string side =
      std::u16string(parts.Drive()) + parts.Folder() + parts.Name() + u"-" + parts.Extension();
  {
    std::unique_ptr<CFile> file(HxOpenWriteFile(side.c_str()));
    if (!file) return 0;
    try {
      HttpClientCatalogue::WriteDocument(root, file.get());
      file->Close();
    } catch (const CFileException&) {
      file.reset();
      HxDeleteFile(side.c_str(), 0);
      return 0;
    }
  }
  // The rename replaces path in one step.
  return HxRoadRenameName(HxOsPath(side), HxOsPath(path)) == 0 ? 1 : 0;
}

int HxSplitUrl(const std::u16string& url, std::u16string& scheme, std::u16string& authority, std::u16string& folder,
               std::u16string& file, int& port) {
  scheme.clear();
  authority.clear();
  folder.clear();
  file.clear();
  port = 0;
  if (url.empty()) return 0;
  std::u16string rest = url;
  if (rest.size() > 4) {
    // https is a scheme too: without it an https base would lose its host.
    for (const char16_t* s : {u"http:", u"https:", u"ftp:", u"file:"}) {
      if (StartsWith(rest, s)) {
        scheme = s;
        rest.erase(0, scheme.size());
        break;
      }
    }
  }
  if (rest.empty()) return 0;
  if (StartsWith(rest, u"//")) {
    const size_t slash = rest.find(u'/', 2);
    authority = rest.substr(0, slash);
    rest.erase(0, slash == std::u16string::npos ? rest.size() : slash);
  }
  if (rest.empty()) return 0;
  const size_t colon = rest.find(u':');
  const std::u16string path = rest.substr(0, colon);
  const size_t last = path.rfind(u'/');
  if (last == std::u16string::npos) {
    file = path;
  } else {
    folder = path.substr(0, last + 1);
    file = path.substr(last + 1);
  }
  if (colon != std::u16string::npos) {
    int value = 0;
    for (size_t i = colon + 1; i < rest.size() && rest[i] >= u'0' && rest[i] <= u'9' && value < 100000; ++i)
      value = value * 10 + (rest[i] - u'0');
    port = value;
  }
  return 1;
}

void HxResolveUrl(std::u16string& result, const std::u16string& url, const std::u16string& base) {
  if (base.empty()) {
    result = url;
    return;
  }
  if (url.empty()) {
    result.clear();
    return;
  }
  std::u16string us, ua, uf, un, bs, ba, bf, bn;
  int port = 0;
  HxSplitUrl(url, us, ua, uf, un, port);
  HxSplitUrl(base, bs, ba, bf, bn, port);
  const std::u16string scheme = us.empty() ? bs : us;
  const std::u16string authority = ua.empty() ? ba : ua;
  std::u16string folder;
  if (uf.empty()) folder = bf;
  else if (uf[0] != u'.') folder = uf;
  else folder = bf + uf.substr(std::min<size_t>(2, uf.size()));
  result = scheme + authority + folder + un;
}
