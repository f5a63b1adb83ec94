// The stored form of a WMS client: the written text, a round trip of every
// stored field with the password, and the reading rules.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "util/HxMemFile.h"
#include "web/WebTestKit.h"
#include "web/wms/KvtWMSclient.h"

namespace wms_client_test {
using webtest::N;

std::string Written(const KvtWMSclient& c) {
  CMemFile memory(1024);
  EXPECT_EQ(c.Write(&memory), 1);
  const auto n = static_cast<size_t>(memory.GetLength());
  memory.SeekToBegin();
  std::string bytes(n, '\0');
  memory.Read(bytes.data(), static_cast<unsigned>(n));
  return bytes;
}

int ReadText(KvtWMSclient& c, const std::string& text) {
  std::string bytes = text;
  HxMemFile file(reinterpret_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return c.Read(&file, bytes.size());
}

TEST(KvtWMSclient, DefaultsAndTheWrittenText) {
  webtest::SettingsScope settings;
  KvtWMSclient c;
  EXPECT_EQ(c.Version, u"1.1.1");
  EXPECT_EQ(c.SRS, u"EPSG:4326");
  EXPECT_EQ(c.Format, u"image/png");
  EXPECT_EQ(c.display, 1);
  EXPECT_EQ(c.alphalevel, 255);
  EXPECT_EQ(c.TpCol, 0xFFFFFFu);
  c.Title = u"A & B";
  c.m_aLayerNames = {u"one", u"<two>"};
  const std::string text = Written(c);
  const std::string want =
      "\t<Title>A &amp; B</Title>\r\n\t<BaseUrl></BaseUrl>\r\n\t<Version>1.1.1</Version>\r\n\t<SRS>EPSG:4326</SRS>\r\n"
      "\t<Format>image/png</Format>\r\n"
      "\t<Options display=\"1\" alpha=\"0\" alphalevel=\"255\" Tp=\"0\" TpCol=\"255,255,255\" Aspect=\"0\"/>\r\n"
      "\t<ScaleDispControl Ctrl=\"0\" MinDenomi=\"0\" MaxDenomi=\"0\"/>\r\n"
      "\t<LayerName>one</LayerName>\r\n\t<LayerName>&lt;two&gt;</LayerName>\r\n</KvtWMSclient>\r\n";
  ASSERT_NE(text.find("<KvtWMSclient>"), std::string::npos) << text;
  EXPECT_EQ(text.substr(text.find("<KvtWMSclient>") + 16), want) << text;
  // Empty User, Pass and Proxy write no element.
  EXPECT_EQ(text.find("<User>"), std::string::npos);
  EXPECT_EQ(text.find("<Pass>"), std::string::npos);
  EXPECT_EQ(text.find("<Proxy>"), std::string::npos);
}

TEST(KvtWMSclient, EveryStoredFieldComesBack) {
  webtest::SettingsScope settings;
  KvtWMSclient c;
  c.Title = u"地図";
  c.BaseUrl = u"https://maps.example/wms?map=a&x=1";
  c.Version = u"1.3.0";
  c.SRS = u"EPSG:6668";
  c.Format = u"image/jpeg";
  c.m_aLayerNames = {u"roads", u"地図 quad"};
  c.display = 0;
  c.Aspect = 1;
  c.m_scaleCtrl = {1, 1000.5f, 250000.0f};
  c.alpha = 1;
  c.alphalevel = 128;
  c.Tp = 1;
  c.TpCol = 0x80112233;
  c.User = u"me";
  c.Pass = u"p@ss wörd 秘密";
  c.Proxy = u"proxy.example:8080";
  const std::string text = Written(c);
  // The password is not stored in clear, in either form.
  EXPECT_EQ(text.find("p@ss"), std::string::npos);
  const std::string wide(reinterpret_cast<const char*>(c.Pass.data()), c.Pass.size() * 2);
  EXPECT_EQ(text.find(wide.substr(0, 6)), std::string::npos);
  const size_t pass = text.find("<Pass>"), end = text.find("</Pass>");
  ASSERT_NE(pass, std::string::npos);
  for (size_t i = pass + 6; i < end; ++i) EXPECT_TRUE((text[i] >= 'A' && text[i] <= 'P') || text[i] == '\r' || text[i] == '\n');

  KvtWMSclient back;
  ASSERT_EQ(ReadText(back, text), 1);
  EXPECT_EQ(back.Title, c.Title);
  EXPECT_EQ(back.BaseUrl, c.BaseUrl);
  EXPECT_EQ(back.Version, c.Version);
  EXPECT_EQ(back.SRS, c.SRS);
  EXPECT_EQ(back.Format, c.Format);
  EXPECT_EQ(back.m_aLayerNames, c.m_aLayerNames);
  EXPECT_EQ(back.display, 0);
  EXPECT_EQ(back.Aspect, 1);
  EXPECT_EQ(back.m_scaleCtrl.Ctrl, 1);
  EXPECT_FLOAT_EQ(back.m_scaleCtrl.MinDenomi, 1000.5f);
  EXPECT_FLOAT_EQ(back.m_scaleCtrl.MaxDenomi, 250000.0f);
  EXPECT_EQ(back.alpha, 1);
  EXPECT_EQ(back.alphalevel, 128);
  EXPECT_EQ(back.Tp, 1);
  EXPECT_EQ(back.TpCol, 0x80112233u);
  EXPECT_EQ(back.User, c.User);
  EXPECT_EQ(back.Pass, c.Pass);
  EXPECT_EQ(back.Proxy, c.Proxy);
  // Written again: the same text.
  EXPECT_EQ(Written(back), text);
  // Clone goes the same way.
  std::unique_ptr<KvtWMSclient> copy = c.Clone();
  EXPECT_EQ(copy->Pass, c.Pass);
  EXPECT_EQ(Written(*copy), text);
}

TEST(KvtWMSclient, ReadingRules) {
  webtest::SettingsScope settings;
  struct Case {
    const char* xml;
    int result;
    int display;
    int ctrl;
  };
  const Case cases[] = {
      // An Options element without display reads 0 (its empty text).
      {"<KvtWMSclient><Options alpha=\"1\"/></KvtWMSclient>", 1, 0, 7},
      {"<KvtWMSclient><Options display=\"1\"/><ScaleDispControl/></KvtWMSclient>", 1, 1, 0},
      // Names without regard to case; other elements ignored.
      {"<kvtwmsclient><OPTIONS DISPLAY=\"1\"/><Other>x</Other></kvtwmsclient>", 1, 1, 7},
      {"<KvtWMSclient><Options display=\"1\"", 0, 1, 7},
      {"<!DOCTYPE x [<!ENTITY a \"b\">]><KvtWMSclient/>", 0, 1, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.xml);
    KvtWMSclient c;
    c.Version = u"1.3.0";
    c.Format = u"image/jpeg";
    c.m_aLayerNames = {u"old"};
    c.m_scaleCtrl.Ctrl = 7;
    EXPECT_EQ(ReadText(c, k.xml), k.result);
    EXPECT_EQ(c.display, k.display);
    EXPECT_EQ(c.m_scaleCtrl.Ctrl, k.ctrl);
    // Reset whatever the text holds.
    EXPECT_EQ(c.Version, u"1.1.1");
    EXPECT_EQ(c.Format, u"image/png");
    EXPECT_TRUE(c.m_aLayerNames.empty());
  }
  KvtWMSclient c;
  ASSERT_EQ(ReadText(c, "<KvtWMSclient><Options alphalevel=\"300\" TpCol=\"1,2,3\"/></KvtWMSclient>"), 1);
  EXPECT_EQ(c.alphalevel, 300 & 0xFF);
  EXPECT_EQ(c.TpCol, 0x030201u);
  // A password text scrambled under another key word gives another password.
  KvtWMSclient w;
  w.Pass = u"secret";
  std::string text = Written(w);
  HxConfWriteString(u"Wms", u"PassKey", u"AnotherWordX");
  KvtWMSclient other;
  ASSERT_EQ(ReadText(other, text), 1);
  EXPECT_NE(other.Pass, u"secret");
}

}  // namespace wms_client_test

namespace wms_client_test {

// What the reader takes, the writer gives back so that it reads the same.
// A stored client of at most 4 MiB is read; a larger one is refused unread.
TEST(KvtWMSclient, StoredClientsAboveFourMiBAreRefused) {
  webtest::SettingsScope settings;
  const std::string head = "<KvtWMSclient><Title>t</Title><!--", tail = "--></KvtWMSclient>";
  for (const size_t total : {size_t{4} << 20, (size_t{4} << 20) - 1, (size_t{4} << 20) + 1}) {
    KvtWMSclient c;
    const std::string text = head + std::string(total - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(text.size(), total);
    EXPECT_EQ(ReadText(c, text), total <= (size_t{4} << 20) ? 1 : 0) << total;
    EXPECT_EQ(c.Title, total <= (size_t{4} << 20) ? u"t" : u"") << total;
  }
}

TEST(KvtWMSclient, ReadTextWritesBackTheSame) {
  webtest::SettingsScope settings;
  const char* cases[] = {
      "<KvtWMSclient><Title>a&#13;b&#9;c</Title><LayerName> x </LayerName></KvtWMSclient>",
      "<KvtWMSclient><Title>&lt;&amp;&gt;&quot;&apos;</Title><Options TpCol=\"1,2,3,4\"/></KvtWMSclient>",
      "<KvtWMSclient><ScaleDispControl Ctrl=\"1\" MinDenomi=\"0.1\" MaxDenomi=\"1e30\"/></KvtWMSclient>",
      "<KvtWMSclient><Pass>AB</Pass><User>&#x10000;</User></KvtWMSclient>",
  };
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    KvtWMSclient c;
    ASSERT_EQ(ReadText(c, xml), 1);
    const std::string text = Written(c);
    KvtWMSclient back;
    ASSERT_EQ(ReadText(back, text), 1);
    EXPECT_EQ(Written(back), text);
    EXPECT_EQ(back.Title, c.Title);
    EXPECT_EQ(back.Pass, c.Pass);
  }
}

}  // namespace wms_client_test

namespace wms_client_test {

// Values the element reader would change if written as they stand (a CR it
// turns into LF, the blanks and line ends that open a text and a leading "="
// it skips), in every text field: each comes
// back as it was, and the text written again is the same.
TEST(KvtWMSclient, EveryTextFieldComesBackWhateverItHolds) {
  webtest::SettingsScope settings;
  const std::u16string values[] = {u"=",     u"==",         u"=a",   u"===me", u"a=b",   u"\r",    u"a\rb",
                                   u"a\r\nb", u"=\r=",      u"\r=",  u"\n=",   u"\uFFFD=", u"&#61;", u"x y ", u" a", u"\t\n=b", u"\n", u" = "};
  std::u16string KvtWMSclient::*fields[] = {&KvtWMSclient::Title, &KvtWMSclient::BaseUrl, &KvtWMSclient::Version,
                                            &KvtWMSclient::SRS,   &KvtWMSclient::Format,  &KvtWMSclient::User,
                                            &KvtWMSclient::Proxy};
  for (const std::u16string& v : values)
    for (size_t f = 0; f <= std::size(fields); ++f) {
      SCOPED_TRACE(N(v) + " in field " + std::to_string(f));
      KvtWMSclient c;
      if (f < std::size(fields)) c.*fields[f] = v;
      else c.m_aLayerNames = {v, u"b"};
      const std::string text = Written(c);
      KvtWMSclient back;
      ASSERT_EQ(ReadText(back, text), 1);
      if (f < std::size(fields)) {
        EXPECT_EQ(N(back.*fields[f]), N(v));
      } else {
        EXPECT_EQ(back.m_aLayerNames, c.m_aLayerNames);
      }
      EXPECT_EQ(Written(back), text);
    }
}

// A stored form with bytes that are not UTF-8, a CR in a name, a leading "="
// and a bad encoding declaration: what is read is written so that it reads
// back the same.
TEST(KvtWMSclient, AFormReadWithOddTextWritesBackReadably) {
  webtest::SettingsScope settings;
  const std::string xml =
      "<?xml version=\"1.0\" encoding=*utf-8\"?>\r\n<KvtWMSclient>\r\n\t<Title>\xE5\x9C\xB0 &amp; r</Title>\r\n"
      "\t<SRS>EP\xB5\xB8\xC5\xC9" "668</SRS>\r\n\t<LayerName>\xE5oa\rds</LayerName>\r\n"
      "\t<User>=========me</User>\r\n</KvtWMSclient>\r\n";
  KvtWMSclient c;
  ASSERT_EQ(ReadText(c, xml), 1);
  std::string text = Written(c);
  for (int round = 0; round < 3; ++round) {
    KvtWMSclient back;
    ASSERT_EQ(ReadText(back, text), 1);
    EXPECT_EQ(N(back.User), N(c.User));
    EXPECT_EQ(N(back.SRS), N(c.SRS));
    EXPECT_EQ(back.m_aLayerNames, c.m_aLayerNames);
    EXPECT_EQ(Written(back), text);
    text = Written(back);
  }
  EXPECT_EQ(N(c.User), "========me");  // the reader skips one "=" that opens a text
}

}  // namespace wms_client_test
