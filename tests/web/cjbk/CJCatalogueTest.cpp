// The tile-set catalogue. It is filled once per process, so the cases that
// need "CJBKDef.txt" at the first fill run in a fresh copy of this program.
#include <gtest/gtest.h>

#include <thread>

#include "support/ChildProcess.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"
#include "util/HxMemFile.h"
#include "web/cjbk/CJCatalogue.h"
#include "web/cjbk/KvtCJBK.h"
#include "web/WebTestKit.h"

using webtest::W;

namespace {

std::vector<std::u16string> Sids(const std::vector<CJCatalogue>& list) {
  std::vector<std::u16string> out;
  for (const CJCatalogue& e : list) out.push_back(e.sid);
  return out;
}

}  // namespace

TEST(CJCatalogue, BuiltInTableByZoom) {
  KvtCJBK first;
  KvtCJBK second;
  std::vector<CJCatalogue> all = GetCatalogueEntries();
  EXPECT_EQ(all.size(), 28u);
  std::vector<CJCatalogue> out;
  EXPECT_EQ(GetCatalogueForZoom(18, out), 8);
  EXPECT_EQ(Sids(out), (std::vector<std::u16string>{u"std-1", u"pale-1", u"ort-1", u"airphoto", u"toho2-1",
                                                     u"toho3-1", u"toho4-1", u"fukkokizu"}));
  for (int bad : {20, -1}) {
    out.resize(3);
    EXPECT_EQ(GetCatalogueForZoom(bad, out), 0);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_EQ(all.front().url.substr(all.front().url.size() - 8), u"xyz/std/");
  EXPECT_EQ(all[23].title, all[23].src);  // toho1-1: title as src
}

TEST(CJCatalogue, XmlOfOneEntry) {
  BuildDefaultCatalogue();
  std::vector<CJCatalogue> all = GetCatalogueEntries();
  const CJCatalogue* std6 = nullptr;
  for (const CJCatalogue& e : all)
    if (e.sid == u"std-6") std6 = &e;
  ASSERT_TRUE(std6);
  CMemFile file;
  HxXmlWriter writer;
  writer.SetFile(&file);
  writer.SetEncoding(2);
  std6->WriteXml(&writer, 0);
  const std::string text(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  EXPECT_NE(text.find("<zoom>0,0,1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0</zoom>"), std::string::npos) << text;

  HxXmlParser parser;
  ASSERT_TRUE(parser.ParseText(u"<CJCatalogue><SID>a</SID><Zoom>1 1,0\t1 1</Zoom><other/></CJCatalogue>"));
  CJCatalogue e;
  e.zoom.fill(7);
  const auto* element = parser.GetRoot()->FindElement(u"CJCatalogue");
  EXPECT_EQ(e.ReadXml(element), 1 | 32);
  EXPECT_EQ(e.sid, u"a");
  EXPECT_EQ(std::vector<int>(e.zoom.begin(), e.zoom.begin() + 6), (std::vector<int>{1, 1, 0, 1, 1, 7}));
}

// Runs in the fresh copy only (see below).
TEST(CJCatalogueChild, DISABLED_DefinitionFileAndFirstFill) {
  const char* target = std::getenv("KVT_CJBK_SETTINGS");
  ASSERT_TRUE(target);
  HxConfSetTarget(W(target).c_str());
  // Two threads constructing the first documents at once fill the table once.
  std::thread a([] { KvtCJBK doc; });
  std::thread b([] { KvtCJBK doc; });
  a.join();
  b.join();
  KvtCJBK third;
  std::vector<CJCatalogue> all = GetCatalogueEntries();
  std::string sids;
  for (const CJCatalogue& e : all) sids += webtest::N(e.sid) + " ";
  ASSERT_EQ(all.size(), 30u) << sids;  // 28 (std-1 replaced, now last of them), two new lines
  EXPECT_EQ(all[27].sid, u"std-1");
  EXPECT_EQ(all[27].src, u"X");
  EXPECT_EQ(std::vector<int>(all[27].zoom.begin(), all[27].zoom.begin() + 7), (std::vector<int>{0, 0, 0, 1, 1, 1, 0}));
  EXPECT_EQ(all[27].blend, 0);
  EXPECT_EQ(all[28].sid, u"q1");
  EXPECT_EQ(all[28].title, u"a,b");  // the quoted comma stays
  EXPECT_EQ(all[28].blend, 1);
  EXPECT_EQ(all[28].alpha, 128);
  EXPECT_EQ(all[29].sid, u"long");  // a line beyond 4,096 characters is cut there
  EXPECT_EQ(all[29].ext.size(), 4096u - 23);  // the line up to the ext field is 23 characters
  for (const CJCatalogue& e : all) EXPECT_NE(e.sid, u"six");
}

TEST(CJCatalogue, DefinitionFileAtTheFirstFill) {
  HxTestDir dir;
  const std::string long_ext(4096 - 24 + 50, 'e');
  dir.Write("CJBKDef.txt",
            "sid,src,min,max,title,url,ext,blend,alpha\r\n"
            "std-1,X,3,5,T,U,png\r\n"
            "six,a,1,2,t,u\r\n"
            "q1,s,1,2,\"a,b\",u,jpg,1,128\r\n"
            "long,s,1,2,t,http://u/," + long_ext + "\r\n");
  dir.Write("settings.ini", "[CJBK]\r\n");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  setenv("KVT_CJBK_SETTINGS", dir.Path("settings.ini").c_str(), 1);
  const int rc = testproc::Run({self, "--gtest_also_run_disabled_tests",
                                "--gtest_filter=CJCatalogueChild.DISABLED_DefinitionFileAndFirstFill"},
                               dir.Path("child.out"));
  unsetenv("KVT_CJBK_SETTINGS");
  EXPECT_EQ(rc, 0) << webtest::ReadText(dir.Path("child.out"));
}

// Texts the element reader would change if written as they stand (a CR it
// turns into LF, the blanks and line ends that open a text and a leading "="
// it skips) come back as they were.
TEST(CJCatalogue, TextsComeBackWhateverTheyHold) {
  const std::u16string values[] = {u"=", u"==", u"=a", u"a=b", u"\r", u"a\rb", u"a\r\nb", u"=\r=", u"\n=", u" a", u"\t\n=b"};
  std::u16string CJCatalogue::*fields[] = {&CJCatalogue::sid, &CJCatalogue::src, &CJCatalogue::title,
                                           &CJCatalogue::url, &CJCatalogue::ext};
  for (const std::u16string& v : values)
    for (auto field : fields) {
      SCOPED_TRACE(webtest::N(v));
      CJCatalogue e(u"s", u"r", 2, 4, u"t", u"u", u".png", 0, 0);
      e.*field = v;
      CMemFile file;
      HxXmlWriter writer;
      writer.SetFile(&file);
      writer.SetEncoding(2);
      e.WriteXml(&writer, 0);
      const std::string text(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
      HxXmlParser parser;
      ASSERT_TRUE(HxXmlLoadBuffer(&parser, text.data(), text.size()));
      CJCatalogue back;
      ASSERT_NE(back.ReadXml(parser.GetRoot()->FindElement(u"CJCatalogue")), 0);
      EXPECT_EQ(webtest::N(back.*field), webtest::N(v));
      EXPECT_EQ(back.zoom, e.zoom);
    }
}
