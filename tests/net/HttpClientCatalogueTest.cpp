#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "net/NetServers.h"
#include "net/NetTestKit.h"
#include "net/http/HttpClientCatalogue.h"
#include "net/http/HxHttpClient.h"

namespace {

std::unique_ptr<HttpClientCatalogue> Parse(const std::string& xml, const char16_t* base = nullptr) {
  return HttpClientCatalogueParse(xml.data(), xml.size(), base);
}

// Two trees equal in what the written form keeps.
void ExpectSame(const HttpClientCatalogue& a, const HttpClientCatalogue& b) {
  EXPECT_EQ(a.m_nKind, b.m_nKind);
  EXPECT_EQ(a.m_strTitle, b.m_strTitle);
  EXPECT_EQ(a.m_strExUrl, b.m_strExUrl);
  EXPECT_EQ(a.m_strComment, b.m_strComment);
  if (a.m_nKind == HttpClientCatalogue::kFolder) {
    ASSERT_EQ(a.m_children.size(), b.m_children.size());
    for (size_t i = 0; i < a.m_children.size(); ++i) ExpectSame(*a.m_children[i], *b.m_children[i]);
  } else {
    EXPECT_EQ(a.m_strUrl, b.m_strUrl);
    EXPECT_EQ(a.m_strFilePath, b.m_strFilePath);
    EXPECT_EQ(a.m_nPassword, b.m_nPassword);
    EXPECT_EQ(a.m_nLocked, b.m_nLocked);
  }
}

TEST(Catalogue, FolderNamesInAnyCase) {
  const struct {
    const char* xml;
    int kind;
  } cases[] = {{"<FOLDER/>", 1}, {"<folder/>", 1}, {"<FOLDER1/>", 1}, {"<FOLDE/>", 0}, {"<Info/>", 2},
               {"<link/>", 3},   {"<WWW/>", 4},    {"<update/>", 5}};
  for (const auto& c : cases) {
    auto root = Parse(c.xml);
    ASSERT_NE(root, nullptr) << c.xml;
    EXPECT_EQ(root->m_nKind, c.kind) << c.xml;
  }
}

TEST(Catalogue, UrlsResolveAgainstTheCatalogue) {
  auto root = Parse(
      "<FOLDER TITLE=\"t\"><INFO URL=\"./data/a.kvt\"/><INFO URL=\"b.kvt\"/><LINK URL=\"http://other/x.html\"/>"
      "</FOLDER>",
      u"https://svc.example:8443/cat/list.xml");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_children.size(), 3u);
  EXPECT_EQ(root->m_children[0]->m_strUrl, u"https://svc.example:8443/cat/data/a.kvt");
  EXPECT_EQ(root->m_children[1]->m_strUrl, u"https://svc.example:8443/cat/b.kvt");
  EXPECT_EQ(root->m_children[2]->m_strUrl, u"http://other/x.html");
  std::u16string scheme, authority, folder, file;
  int port = 0;
  EXPECT_EQ(HxSplitUrl(u"http://host:81/a/b/c.kvt", scheme, authority, folder, file, port), 1);
  EXPECT_EQ(scheme, u"http:");
  EXPECT_EQ(authority, u"//host:81");
  EXPECT_EQ(folder, u"/a/b/");
  EXPECT_EQ(file, u"c.kvt");
  EXPECT_EQ(HxSplitUrl(u"", scheme, authority, folder, file, port), 0);
}

TEST(Catalogue, WrittenDocumentIsXmlAndReadsBackEqual) {
  auto root = Parse(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<FOLDER TITLE=\"地図 &amp; data\" EXURL=\"http://h/e\" COMMENT=\"&lt;c&gt;\">"
      "<INFO TITLE=\"i\" URL=\"http://h/i.kvt\" FILEPATH=\"\\maps\\i.kvt\" PASSWORD=\"1\" LOCKED=\"2\" VER=\"7\">"
      "<LINK TITLE=\"inside info\"/></INFO>"
      "<UPDATE TITLE=\"u\"><INFO TITLE=\"under update\"/></UPDATE>"
      "<folder TITLE=\"sub\"><WWW TITLE=\"w\" URL=\"http://h/w\"/></folder>"
      "</FOLDER>");
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->m_children.size(), 3u);
  EXPECT_EQ(root->m_children[0]->m_nVer, 7);
  EXPECT_EQ(root->m_children[0]->m_children.size(), 1u);  // read, not written
  nettest::SettingsScope settings;
  const std::string path = settings.Dir().Path("cat.xml");
  ASSERT_EQ(HttpClientCatalogueSave(HxU16FromUtf8(path).c_str(), root.get()), 1);
  EXPECT_FALSE(settings.Dir().Exists("cat-.xml"));
  ASSERT_EQ(testproc::Run({"/usr/bin/xmllint", "--noout", path}, settings.Dir().Path("lint.out")), 0)
      << nettest::ReadText(settings.Dir().Path("lint.out"));
  const std::string written = settings.Dir().Read("cat.xml");
  EXPECT_EQ(written.find("VER"), std::string::npos);
  EXPECT_EQ(written.find("UPDATE"), std::string::npos);
  EXPECT_EQ(written.find("under update"), std::string::npos);
  EXPECT_EQ(written.find("inside info"), std::string::npos);
  EXPECT_NE(written.find("PASSWORD=\"1\" LOCKED=\"2\""), std::string::npos);
  auto back = HttpClientCatalogueLoad(HxU16FromUtf8(path).c_str());
  ASSERT_NE(back, nullptr);
  root->m_children.erase(root->m_children.begin() + 1);  // the update entry is not written
  root->m_children[0]->m_children.clear();
  ExpectSame(*root, *back);
}

TEST(Catalogue, DocumentTypesAreRefused) {
  EXPECT_EQ(Parse("<!DOCTYPE F [<!ENTITY e \"xxxxxxxx\">]><FOLDER TITLE=\"&e;&e;\"/>"), nullptr);
  const std::u16string wide = u"\uFEFF<!DocType F><FOLDER/>";
  EXPECT_EQ(HttpClientCatalogueParse(wide.data(), wide.size() * 2, nullptr), nullptr);
  EXPECT_NE(Parse("<FOLDER TITLE=\"<!-- not a doctype -->\"/>"), nullptr);
}

TEST(Catalogue, DeepChainsStopAtTheDepthLimit) {
  std::string xml;
  for (int i = 0; i < 100; ++i) xml += "<FOLDER>";
  for (int i = 0; i < 100; ++i) xml += "</FOLDER>";
  auto root = Parse(xml);
  ASSERT_NE(root, nullptr);
  int depth = 0;
  for (const HttpClientCatalogue* n = root.get(); !n->m_children.empty(); n = n->m_children[0].get()) ++depth;
  EXPECT_EQ(depth, HttpClientCatalogue::kMaxDepth);
}

// A catalogue reads its first kMaxNodes entries, counted through the whole
// tree; the entries past them are left out.
TEST(Catalogue, EntriesPastTheCapAreLeftOut) {
  constexpr int kCap = HttpClientCatalogue::kMaxNodes;
  for (const int n : {kCap - 1, kCap, kCap + 1}) {
    std::string xml = "<FOLDER><FOLDER>";
    for (int i = 0; i < n - 1; ++i) xml += "<link/>";
    xml += "</FOLDER></FOLDER>";
    auto root = Parse(xml);
    ASSERT_NE(root, nullptr) << n;
    ASSERT_EQ(root->m_children.size(), 1u) << n;
    EXPECT_EQ(root->m_children[0]->m_children.size(), static_cast<size_t>(std::min(n, kCap) - 1)) << n;
  }
}

TEST(Catalogue, ServerPagesArePostedAndFilesFetched) {
  nettest::SettingsScope settings;
  theHttpClient.LoadSettings();
  nettest::RecordingService service([](const InetTestRequest&) {
    InetTestReply r;
    r.body = "<FOLDER TITLE=\"c\"><INFO URL=\"x.kvt\"/></FOLDER>";
    return r;
  });
  int result = -1;
  auto page = theHttpClient.ReadCatalogue(service.WUrl("/svc/cat.aspx").c_str(), u"", u"", &result);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(page->m_children[0]->m_strUrl, service.WUrl("/svc/x.kvt"));
  auto file = theHttpClient.ReadCatalogue(service.WUrl("/svc/cat.xml").c_str(), u"", u"", &result);
  ASSERT_NE(file, nullptr);
  const auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body.rfind("TT=", 0), 0u) << requests[0].body;
  EXPECT_EQ(requests[1].method, "GET");
  const struct {
    const char16_t* url;
    int result;
  } failures[] = {{u"", -1}, {u"not a url", -2}, {u"ftp://h/c.xml", -3}};
  for (const auto& f : failures) {
    EXPECT_EQ(theHttpClient.ReadCatalogue(f.url, nullptr, nullptr, &result), nullptr);
    EXPECT_EQ(result, f.result);
  }
}

}  // namespace
