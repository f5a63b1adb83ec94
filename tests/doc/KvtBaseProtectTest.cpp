// Protected containers and access records through the document base: the
// path load and save road with the container's hooks installed.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "KvtTestDoc.h"
#include "ProtectFixture.h"
#include "doc/DocError.h"
#include "doc/KvtAccess.h"
#include "doc/KvtProtect.h"
#include "doc/KvtProtectHook.h"
#include "doc/KvtSignList.h"
#include "util/EngineServices.h"
#include "util/HxOsPath.h"
#include "util/HxTestDir.h"

namespace {

// Maps drive C: to the test folder and installs the container's protect hooks before each test, so
// that stored paths such as C:\map.kvt land in a private folder.
class KvtBaseProtect : public ::testing::Test {
protected:
  void SetUp() override {
    HxOsSetDriveMap(u"C", dir.WPath());
    services.Set(&EngineServices::Protect, &KvtContainerProtectHooks());
  }
  void TearDown() override { HxOsClearDriveMap(); }
  EngineServicesScope services;

  // Counts every entry of the folder, which also reveals a temporary file that a save left behind.
  size_t FileCount() const {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++n;
    return n;
  }

  HxTestDir dir;
};

TEST_F(KvtBaseProtect, ProtectedSaveLoadsBackWithTheRightPasswordOnly) {
  KvtTestDoc doc;
  doc.payload = std::string(100000, 'p');
  doc.SetPassword(u"pw", 1);
  int error = 0;
  ASSERT_TRUE(doc.SaveFile(u"C:\\map.kvt", nullptr, 1, &error)) << error;
  EXPECT_EQ(FileCount(), 1u);  // no temporary file left beside it
  const std::string bytes = dir.Read("map.kvt");
  // The marker is the last eight bytes of the container, not a header.
  EXPECT_EQ(bytes.substr(bytes.size() - 8), std::string(kKvtProtectMarker, 8));
  EXPECT_EQ(bytes.find("TDOC"), std::string::npos);  // the image is enciphered
  // No test line adds a sign: the protected save itself has entered one in the list.
  ASSERT_EQ(SignListCount(doc.GetSignList()), 1);

  KvtTestDoc reader;
  EXPECT_FALSE(reader.LoadFile(u"C:\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrPassword);
  // Passwords are compared with their case, so "PW" fails exactly as the missing password did.
  reader.SetPassword(u"PW", 1);
  EXPECT_FALSE(reader.LoadFile(u"C:\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrPassword);
  // A refused load leaves the document as it was, with neither content nor a sign list taken from
  // the file.
  EXPECT_TRUE(reader.payload.empty());
  EXPECT_EQ(reader.GetSignList(), nullptr);

  reader.SetPassword(u"pw", 1);
  error = 0;
  ASSERT_TRUE(reader.LoadFile(u"C:\\map.kvt", &error)) << error;
  EXPECT_EQ(reader.payload, doc.payload);
  EXPECT_EQ(reader.GetPathName(), u"C:\\map.kvt");
  ASSERT_EQ(SignListCount(reader.GetSignList()), 1);
  // The sign's time and the 20 digest bytes must come back from the file equal to those the saving
  // document holds.
  EXPECT_EQ(SignListGet(reader.GetSignList(), 0)->m_nTime, SignListGet(doc.GetSignList(), 0)->m_nTime);
  EXPECT_EQ(std::memcmp(reader.GetSignList()->m_digest, doc.GetSignList()->m_digest, 20), 0);
}

TEST_F(KvtBaseProtect, DamagedPayloadGives1015) {
  KvtTestDoc doc;
  doc.payload = "payload";
  doc.SetPassword(u"pw", 1);
  int error = 0;
  ASSERT_TRUE(doc.SaveFile(u"C:\\map.kvt", nullptr, 1, &error));
  std::string bytes = dir.Read("map.kvt");
  // A single flipped bit near the start of the file. The password is still right, so the load must
  // report the digest error and not the password error.
  bytes[3] ^= 0x20;
  dir.Write("map.kvt", bytes);
  KvtTestDoc reader;
  reader.SetPassword(u"pw", 1);
  EXPECT_FALSE(reader.LoadFile(u"C:\\map.kvt", &error));
  EXPECT_EQ(error, KvtErrDigest);
  EXPECT_TRUE(reader.payload.empty());
}

TEST_F(KvtBaseProtect, PlainFilesStillLoadAndEmptyPasswordSavesNothing) {
  KvtTestDoc doc;
  doc.payload = "plain";
  int error = 0;
  ASSERT_TRUE(doc.SaveFile(u"C:\\plain.kvt", nullptr, 0, &error));
  // The third argument chooses the container: 0 writes a plain file, 1 a protected one. Without a
  // password the protected save is refused before it leaves any file, so the count stays at 1.
  EXPECT_FALSE(doc.SaveFile(u"C:\\prot.kvt", nullptr, 1, &error));
  EXPECT_EQ(error, KvtErrPassword);
  EXPECT_EQ(FileCount(), 1u);

  KvtTestDoc reader;
  // A password set on the reader does not get in the way of a file that is not protected.
  reader.SetPassword(u"any", 1);
  ASSERT_TRUE(reader.LoadFile(u"C:\\plain.kvt", &error));
  EXPECT_EQ(reader.payload, "plain");
}

TEST_F(KvtBaseProtect, AddSignMakesTheListOnFirstUse) {
  KvtTestDoc doc;
  EXPECT_EQ(doc.GetSignList(), nullptr);
  EXPECT_TRUE(doc.AddSign(100, FALSE));
  // With FALSE the existing entry is updated: after times 100 and 200 there is one sign with time
  // 200. TRUE appends, so time 300 makes a second one.
  EXPECT_TRUE(doc.AddSign(200, FALSE));
  ASSERT_EQ(SignListCount(doc.GetSignList()), 1);
  EXPECT_EQ(SignListGet(doc.GetSignList(), 0)->m_nTime, 200);
  EXPECT_TRUE(doc.AddSign(300, TRUE));
  EXPECT_EQ(SignListCount(doc.GetSignList()), 2);
}

TEST_F(KvtBaseProtect, AccessSectionCarriesTheDocumentsLevels) {
  KvtTestDoc doc;
  ASSERT_TRUE(doc.SetViewLevel(0, 10));
  ASSERT_TRUE(doc.SetEditLevel(0, 20));
  ASSERT_TRUE(doc.SetEditLevel2(0, 30));
  ASSERT_TRUE(doc.SetAccessFlags(0, 1));
  // The administrator level has to be set last. Once it is 40, the calls above, made with user
  // level 0, would be refused.
  ASSERT_TRUE(doc.SetAdminLevel(0, 40));
  HxMemFile f;
  _FILEPTR entry = {};
  ASSERT_EQ(KvtWriteAccessSection(doc, &f, &entry, 0), 1);
  // The written bytes are compared whole with a stored sample, so any change of the layout or the
  // enciphering shows here.
  EXPECT_EQ(MemFileBytes(f), ProtectFixture("access_enciphered.bin"));

  // A fresh document starts with other levels, so the values below can only come from the section.
  KvtTestDoc reader;
  ASSERT_EQ(KvtReadAccessSection(reader, &f, &entry, 0), 1);
  EXPECT_EQ(reader.GetViewLevel(), 10);
  EXPECT_EQ(reader.GetEditLevel(), 20);
  EXPECT_EQ(reader.GetEditLevel2(), 30);
  EXPECT_EQ(reader.GetAdminLevel(), 40);
  EXPECT_EQ(reader.GetAccessFlags(), 1);

  // Levels edited in the file: only level 200 users may do anything.
  FillMemFile(f, ProtectFixture("access_tampered.bin"));
  // The entry written above is used again, so the altered sample must have its section at the same
  // place. The read returns 0 and also locks the document: every level checked goes to 200 and the
  // flags to 0.
  KvtTestDoc tampered;
  EXPECT_EQ(KvtReadAccessSection(tampered, &f, &entry, 0), 0);
  EXPECT_EQ(tampered.GetViewLevel(), 200);
  EXPECT_EQ(tampered.GetAdminLevel(), 200);
  EXPECT_EQ(tampered.GetAccessFlags(), 0);
  EXPECT_FALSE(tampered.CheckViewLevel(199));
  EXPECT_TRUE(tampered.CheckViewLevel(200));
}

}  // namespace
