/*
 * Exercises projects whose data comes from a remote source: the connection record itself, the form
 * and session values derived from it, the stub file saved in place of a full project, and
 * downloads of single files. Tests that need remote data fill g_remote with bytes and install
 * RemoteProject as the opener, which hands those bytes back as an in-memory file. The opener has
 * to be installed before the load or download that uses it, and the fixture removes it after each
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "project/KvtPrjStore.h"
#include "project/KvtPrjTestKit.h"
#include "project/NetConnectParams.h"

using namespace prjtest;

namespace {

class PrjNet : public PinnedTest {
protected:
  // The opener is a global hook. Clearing it keeps one test's RemoteProject from answering a later
  // test that expects no fetcher, such as the check for error 102.
  void TearDown() override {
    PinnedTest::TearDown();
    KvtPrjSetNetFileOpener(nullptr);
  }
};

// Fills in a source that GetForm reports as form 1: the address is set and m_nRequestFlags keeps
// its default.
void ClientForm(NetConnectParams& p) {
  p.m_strUrl = u"http://127.0.0.1:8080/kvt";
  p.m_strOrgPath = u"maps/remote project.kvt";
  p.m_strUserName = u"hanako";
  p.m_strPasswd = u"s3cret";
  p.m_nConnectionFlags = 0x1003;
}

TEST_F(PrjNet, RecordRoundTripScramblesItsStrings) {
  NetConnectParams p;
  ClientForm(p);
  p.m_strDirectServer = u"files.example";
  p.m_nDirectPort = 7000;
  HxMemFile file;
  p.Write(&file);
  const ImageBytes bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
  const std::u16string secret = u"s3cret";
  const auto* unit = reinterpret_cast<const uint8_t*>(secret.data());
  // Searches the raw UTF-16 bytes: six characters of two bytes each make the 12 bytes compared,
  // and a match at any byte offset fails the test.
  EXPECT_EQ(std::search(bytes.begin(), bytes.end(), unit, unit + 12), bytes.end());
  file.SeekToBegin();
  NetConnectParams back;
  ASSERT_EQ(back.Read(&file, static_cast<int>(bytes.size())), 1);
  EXPECT_EQ(back.m_strUrl, p.m_strUrl);
  EXPECT_EQ(back.m_strPasswd, u"s3cret");
  EXPECT_EQ(back.m_strDirectServer, u"files.example");
  EXPECT_EQ(back.m_nConnectionFlags, 0x1003u);
  EXPECT_EQ(back.GetForm(), 1);

  ImageBytes bad = bytes;
  const int32_t size = 303;
  // Replaces the leading 32-bit size with 303. Read must answer 0 and leave m_strUrl of the fresh
  // object empty.
  std::memcpy(bad.data(), &size, 4);
  HxMemFile badFile(bad.data(), static_cast<unsigned>(bad.size()), 0, FALSE);
  NetConnectParams refused;
  EXPECT_EQ(refused.Read(&badFile, static_cast<int>(bad.size())), 0);
  EXPECT_EQ(refused.m_strUrl, u"");
}

TEST_F(PrjNet, FormsAndSessions) {
  struct Case {
    const char16_t* url;
    uint32_t request, connection;
    int form, session;
  };
  // Without an address the form is 0. With one, request flags of 0 give form 1, while 1 and 2 give
  // form 2. The session follows connection bit 0x10000 in form 1 and request value 2 in form 2.
  const Case cases[] = {
      {u"", 0, 0, 0, 0},
      {u"http://h/", 0, 0, 1, 0},
      {u"http://h/", 0, 0x10000, 1, 1},
      {u"http://h/", 1, 0, 2, 0},
      {u"http://h/", 2, 0, 2, 1},
  };
  for (const Case& c : cases) {
    KvtMgr project(nullptr, 1);
    NetConnectParams* p = project.GetNetConnectParams(1);
    p->m_strUrl = c.url;
    p->m_nRequestFlags = c.request;
    p->m_nConnectionFlags = c.connection;
    EXPECT_EQ(p->GetForm(), c.form);
    EXPECT_EQ(project.IsNetLinked(), c.form != 0);
    EXPECT_EQ(project.IsNetSession(), c.session);
    EXPECT_EQ(project.IsNetDataComplete(), c.session);
    EXPECT_EQ(project.KeepNetAlive(), 0);
  }
}

ImageBytes g_remote;
std::u16string g_asked;
// Notes the path asked for, taking the record's m_strOrgPath when the caller passes null. The file
// is rewound because writing leaves its position at the end, where a reader would find nothing. No
// pointer to it is kept here, so releasing it falls to the receiver.
CFile* RemoteProject(const NetConnectParams& params, const char16_t* path, int, HxProgress*) {
  g_asked = path ? path : params.m_strOrgPath;
  auto* file = new HxMemFile;
  file->Write(g_remote.data(), static_cast<unsigned>(g_remote.size()));
  file->SeekToBegin();
  return file;
}

TEST_F(PrjNet, StubCarriesTitleAndSourceAndLoadsTheRemoteProject) {
  const std::string dir = TempDir("stub");
  KvtMgr project(nullptr, 1);
  project.SetTitle(u"Linked");
  // This layer must not come back: after the load only the two remote layers are present.
  project.GetLayerFolder()->Add(NewLayer(u"Local"));
  ClientForm(*project.GetNetConnectParams(1));
  const std::string stub = dir + "/p.KVTL";
  Save(project, stub);
  std::ifstream in(stub, std::ios::binary);
  const ImageBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const _MGRHEADER head = Header(bytes);
  EXPECT_EQ(head.nMode, 1);
  EXPECT_EQ(head.nLockMode, 0);
  // Compares presence with expectation for each of the 64 sections, so a missing one and an extra
  // one both fail, with the index printed.
  for (int e = 0; e < 64; ++e) EXPECT_EQ(!FilePtrIsEmpty(head.fp[e]), e == 0 || e == 31) << e;

  // Without a fetcher the remote data cannot be obtained: 102.
  {
    KvtMgr back(nullptr, 1);
    int error = 0;
    EXPECT_FALSE(back.LoadFile(U16(stub), &error, nullptr));
    EXPECT_EQ(error, 102);
  }
  // With one, the remote project is read into the stub's project.
  KvtMgr remote(nullptr, 1);
  remote.SetTitle(u"Remote");
  remote.GetLayerFolder()->Add(NewLayer(u"R1"));
  remote.GetLayerFolder()->Add(NewLayer(u"R2"));
  g_remote = Write(remote);
  KvtPrjSetNetFileOpener(&RemoteProject);
  KvtMgr back(nullptr, 1);
  int error = 0;
  ASSERT_TRUE(back.LoadFile(U16(stub), &error, nullptr)) << error;
  // The path could only come from the stub, which shows that the connection record was saved and
  // read before the fetch.
  EXPECT_EQ(g_asked, u"maps/remote project.kvt");
  EXPECT_EQ(back.GetLayerCount(), 2);
  EXPECT_EQ(back.GetLayerAt(0)->GetTitle(), u"R1");
  ASSERT_NE(back.GetNetConnectParams(0), nullptr);

  // A project without a network source saved as ".kvtl" is a full project.
  KvtMgr plain(nullptr, 1);
  plain.GetLayerFolder()->Add(NewLayer(u"L"));
  Save(plain, dir + "/q.kvtl");
  std::ifstream in2(dir + "/q.kvtl", std::ios::binary);
  const ImageBytes full((std::istreambuf_iterator<char>(in2)), std::istreambuf_iterator<char>());
  EXPECT_EQ(Header(full).nMode, 0);
  EXPECT_EQ(Header(full).fp[kPrjLayers].count, 1);
}

}  // namespace

namespace {

TEST_F(PrjNet, DownloadsGoToNamesOfTheirOwn) {
  g_remote = ImageBytes{'k', 'v', 't', 0, 1, 2};
  KvtPrjSetNetFileOpener(&RemoteProject);
  KvtMgr project(nullptr, 1);
  std::u16string out;
  EXPECT_EQ(project.DownloadNetFile(u"a/b/roads.nav", out, 0, nullptr), 0);  // not network-linked
  ClientForm(*project.GetNetConnectParams(1));
  std::u16string first, second;
  // The result is the byte count, and g_remote holds six bytes.
  ASSERT_EQ(project.DownloadNetFile(u"a/b/roads.nav", first, 0, nullptr), 6);
  ASSERT_EQ(project.DownloadNetFile(u"c/roads.nav", second, 0, nullptr), 6);
  // Both remote names end in roads.nav, so a local name built from the base name alone would let
  // the second download overwrite the first.
  EXPECT_NE(first, second);
  for (const std::u16string& path : {first, second}) {
    const std::string p(path.begin(), path.end());
    EXPECT_NE(p.find("roads"), std::string::npos);
    EXPECT_EQ(p.substr(p.size() - 4), ".nav");
    std::ifstream in(p, std::ios::binary);
    EXPECT_EQ(ImageBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), g_remote);
    std::remove(p.c_str());
  }
}

}  // namespace
