#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doc/KvtBase.h"
#include "net/FakeFileService.h"
#include "net/filesvc/NetConnectParams.h"
#include "util/HxFileBase.h"

namespace {

// A document whose binary image is its payload.
class SentDoc : public KvtBase {
public:
  SentDoc(const char16_t* title, const char16_t* path, bool modified) {
    SetTitle(title);
    if (path) SetPathName(path);
    SetModified(modified ? TRUE : FALSE);
  }
  BOOL WriteBinary(CFile* file, int*, HxProgress*) override {
    file->Write("DOC!", 4);
    return TRUE;
  }
};

class MessageLog : public HxProgress {
public:
  void SetMessage(const std::u16string& text) override { messages.push_back(text); }
  std::vector<std::u16string> messages;
};

class WriteBack : public ::testing::Test {
protected:
  void SetUp() override { HxConfWriteInt(u"HxHttpRequest", u"AllowHttp", 1); }
  NetConnectParams Record(uint32_t requestFlags) {
    NetConnectParams p;
    p.SetRequestParams(m_service.WUrl().c_str(), u"user", u"pass", u"/maps/org.kvt", nullptr, requestFlags);
    p.GetHttp();
    return p;
  }
  nettest::SettingsScope m_settings;
  nettest::FakeFileService m_service;
};

TEST_F(WriteBack, RequestFlagsOfOneSendNothing) {
  NetConnectParams p = Record(1);
  SentDoc layer(u"roads", u"/maps/roads.lyr", true);
  NetProjectDocuments docs{{{NetProjectDocuments::kLayer, &layer}}, nullptr};
  EXPECT_EQ(p.SendDataByHttp(docs, nullptr), 0);
  EXPECT_EQ(p.UnlockAll(docs), 0);
  EXPECT_TRUE(m_service.Requests().empty());
}

TEST_F(WriteBack, ModifiedDocumentsWithPathsAndTheProjectAreSent) {
  NetConnectParams p = Record(2);
  SentDoc roads(u"roads", u"/maps/roads.lyr", true), unnamed(u"new", nullptr, true), kept(u"kept", u"/k.lyr", false);
  SentDoc project(u"city", u"/maps/org.kvt", false);
  NetProjectDocuments docs{{{NetProjectDocuments::kLayer, &roads},
                            {NetProjectDocuments::kLayer, &unnamed},
                            {NetProjectDocuments::kDb, &kept}},
                           &project};
  MessageLog log;
  EXPECT_EQ(p.SendDataByHttp(docs, &log), 2);
  EXPECT_FALSE(roads.IsModified());
  EXPECT_TRUE(unnamed.IsModified());
  EXPECT_EQ(m_service.Count("uploadFile=1"), 2);
  ASSERT_EQ(log.messages.size(), 2u);
  EXPECT_EQ(log.messages[0], u"レイヤー(roads)[/maps/roads.lyr] 更新されました");
  EXPECT_EQ(log.messages[1], u"プロジェクト(city)[/maps/org.kvt] 更新されました");

  m_service.SetUploadStatus("500 Internal Server Error");
  roads.SetModified(TRUE);
  log.messages.clear();
  EXPECT_EQ(p.SendDataByHttp(docs, &log), 2 << 16);
  std::u16string property;
  ASSERT_TRUE(roads.GetStringProperty(u"SendDataByHttp", property));
  EXPECT_EQ(property, u"500");
  EXPECT_TRUE(roads.IsModified());
  ASSERT_FALSE(log.messages.empty());
  EXPECT_EQ(log.messages[0], u"レイヤー(roads)[/maps/roads.lyr] 更新できません コード[500]");
}

TEST_F(WriteBack, UnlockAllSendsOneRequestPerDocumentAndTheProject) {
  NetConnectParams p = Record(2);
  SentDoc a(u"a", u"/a.lyr", false), b(u"b", u"/b.dbf", false), c(u"c", u"/c.rnd", false), none(u"n", nullptr, false);
  NetProjectDocuments docs{{{NetProjectDocuments::kLayer, &a},
                            {NetProjectDocuments::kDb, &b},
                            {NetProjectDocuments::kRender, &c},
                            {NetProjectDocuments::kLayer, &none}},
                           nullptr};
  EXPECT_EQ(p.UnlockAll(docs), 4);
  EXPECT_EQ(m_service.Count("unlockFile=1"), 4);
  EXPECT_EQ(p.Logout(0), 1);
  EXPECT_EQ(m_service.Count("logout=1"), 1);
  m_service.SetStatus("logout=1", "500 Internal Server Error");
  EXPECT_EQ(p.Logout(0), 1);  // no longer logged in
}

}  // namespace
