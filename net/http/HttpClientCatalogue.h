// A download catalogue: the tree of folders, data files, links, web pages and
// update entries that a file service offers, stored as XML. Reading is
// lenient (names in any case, unknown elements become empty nodes) but
// bounded: deeper than 64 levels or more than 100,000 nodes stops the read
// with the tree read so far. URLs of entries are resolved against the
// catalogue's own URL.
#pragma once

#include <memory>
#include <string>
#include <vector>

class COXParserObject;
class HxXmlWriter;
class CFile;

class HttpClientCatalogue {
public:
  enum Kind : int { kNone = 0, kFolder = 1, kInfo = 2, kLink = 3, kWww = 4, kUpdate = 5 };
  static constexpr int kMaxDepth = 64;
  static constexpr int kMaxNodes = 100000;

  // 1 when the element had a known name. `nodes` counts the nodes read so far.
  static int ReadElement(HttpClientCatalogue* node, const COXParserObject* element, const std::u16string& base,
                         int depth = 0, int* nodes = nullptr);
  static void WriteXml(const HttpClientCatalogue* node, HxXmlWriter* writer, int depth);
  static int WriteDocument(const HttpClientCatalogue* node, CFile* file);

  int m_nKind = kNone;
  std::u16string m_strTitle;
  std::u16string m_strUrl;
  std::u16string m_strExUrl;
  std::u16string m_strFilePath;
  std::u16string m_strComment;
  int m_nPassword = 0;
  int m_nLocked = 0;
  int m_nVer = 0;
  std::vector<std::unique_ptr<HttpClientCatalogue>> m_children;
};

std::unique_ptr<HttpClientCatalogue> HttpClientCatalogueParse(const void* buffer, size_t length,
                                                              const char16_t* baseUrl);
std::unique_ptr<HttpClientCatalogue> HttpClientCatalogueLoad(const char16_t* path);
// Written to a side file and renamed over path; 1, or 0 with path untouched.
int HttpClientCatalogueSave(const char16_t* path, const HttpClientCatalogue* root);

// A URL's scheme ("http:", "https:", "ftp:", "file:"), authority ("//host:port"),
// folder (up to its last "/"), file and port; 1 when it had a path part.
int HxSplitUrl(const std::u16string& url, std::u16string& scheme, std::u16string& authority, std::u16string& folder,
               std::u16string& file, int& port);
// url resolved against base: what url lacks of scheme, authority and folder
// comes from base; a folder "./x/" is base's folder followed by "x/".
void HxResolveUrl(std::u16string& result, const std::u16string& url, const std::u16string& base);
