/*
 * Exercises saving and loading of password-protected documents, against a stored fixture and
 * against files written on the spot. ByteDocument plays the document: the writer asks it for its
 * image and a stamped sign list, and the reader gives both back through ReadImage and SetSignList.
 * A container is a payload, then a sign-list block, then a 16-byte trailer holding the block's
 * length as a 64-bit number and an 8-byte marker. The failure tests spoil the payload, the
 * trailer, the password or the document's own callbacks, then check the result code, the error
 * number and what was left unchanged.
 */
#include "doc/KvtProtect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ProtectFixture.h"
#include "doc/DocError.h"
#include "doc/KvtSignList.h"
#include "util/HxFile.h"
#include "util/HxTestDir.h"

namespace {

// A document whose binary image is a byte string.
class ByteDocument : public KvtProtectDocument {
public:
  BOOL WriteImage(CFile* file, int* error, HxProgress*) override {
    if (failWrite) {
      *error = 1003;
      return FALSE;
    }
    file->Write(image.data(), static_cast<unsigned>(image.size()));
    return TRUE;
  }
  BOOL ReadImage(CFile* file, int* error, HxProgress*) override {
    // The size is the distance from the current position to the end, so the image comparisons hold
    // only if the reader hands over a file that ends where the image ends.
    std::string bytes(static_cast<size_t>(file->GetLength() - file->GetPosition()), '\0');
    file->Read(bytes.data(), static_cast<unsigned>(bytes.size()));
    // Fails after the bytes are read but before image is assigned, so a failed read keeps the old
    // image.
    if (failRead) {
      *error = 1001;
      return FALSE;
    }
    image = bytes;
    return TRUE;
  }
  KvtSignList* StampSignList() override {
    // The list is made on the first save and kept, so later saves work on the same stamps. With
    // time 0 and no forcing, AddSignStamp takes the current time and refreshes the stamp of our
    // own identity if there is one. The document keeps ownership of the list it returns.
    if (!signs) signs = std::make_unique<KvtSignList>();
    AddSignStamp(signs.get(), 0, 0);
    return signs.get();
  }
  void SetSignList(const KvtSignList& list) override {
    // Copy is deep, so the document does not depend on the lifetime of the list passed in.
    signs = std::make_unique<KvtSignList>();
    signs->Copy(list);
  }

  std::string image;
  std::unique_ptr<KvtSignList> signs;
  bool failWrite = false;
  bool failRead = false;
};

int ReadBytes(ByteDocument& doc, const std::string& bytes, const char16_t* password, int* error) {
  HxMemFile f;
  FillMemFile(f, bytes);
  return KvtReadProtected(doc, &f, password, error, nullptr);
}

// Eight bytes in the host's byte order, the form of the length field in the trailer.
std::string Int64Bytes(int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

class KvtProtectTest : public ::testing::Test {
protected:
  // Saves a document holding `image` under `password`; the file's bytes.
  std::string Save(const std::string& image, const char16_t* password = u"s3cret") {
    ByteDocument doc;
    doc.image = image;
    int error = 0;
    // EXPECT and not ASSERT: the ASSERT macros of gtest return without a value, which does not
    // compile in a function returning a string.
    EXPECT_TRUE(KvtWriteProtected(doc, dir.WPath("doc.kvt").c_str(), password, 1, &error, nullptr));
    return dir.Read("doc.kvt");
  }

  HxTestDir dir;
};

TEST_F(KvtProtectTest, ReadsTheFixtureContainer) {
  ByteDocument doc;
  int error = 0;
  ASSERT_EQ(ReadBytes(doc, ProtectFixture("protected.bin"), u"s3cret", &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(doc.image, ProtectFixture("protected.image"));
  ASSERT_EQ(SignListCount(doc.signs.get()), 2);
  KvtSign* first = SignListGet(doc.signs.get(), 0);
  EXPECT_EQ(first->m_nCode1, 7);
  EXPECT_EQ(first->m_nCode2, 9);
  EXPECT_EQ(first->m_nTime, 1700000000);
  EXPECT_EQ(first->m_strText[0], u"Hanako");
  EXPECT_EQ(first->m_strText[2], u"\u5e97\u8217");
  EXPECT_EQ(SignListGet(doc.signs.get(), 1)->m_nTime, 1700000100);
}

TEST_F(KvtProtectTest, PasswordCases) {
  const std::string file = ProtectFixture("protected.bin");
  struct Case {
    const char16_t* password;
    int result;
  } cases[] = {
      {u"s3cret", 1},
      {u"S3cret", KvtProtectWrongPassword},
      {u"", KvtProtectNoPassword},
      {nullptr, KvtProtectNoPassword},
  };
  for (const Case& c : cases) {
    ByteDocument doc;
    doc.image = "unchanged";
    int error = 0;
    EXPECT_EQ(ReadBytes(doc, file, c.password, &error), c.result);
    // A successful read replaces the image, so only the refusals are checked for leaving the image
    // and the missing sign list as they were.
    if (c.result < 0) {
      EXPECT_EQ(doc.image, "unchanged");
      EXPECT_EQ(doc.signs, nullptr);
    }
  }
}

TEST_F(KvtProtectTest, WritesTheFixturePayloadAndKeepsOneStampPerIdentity) {
  // The fixture's list with its stamps: saving refreshes the last one (our
  // identity) and leaves the rest of the container byte for byte.
  ByteDocument source;
  int error = 0;
  ASSERT_EQ(ReadBytes(source, ProtectFixture("protected.bin"), u"s3cret", &error), 1);
  ASSERT_TRUE(KvtWriteProtected(source, dir.WPath("doc.kvt").c_str(), u"s3cret", 1, &error, nullptr));
  ASSERT_EQ(SignListCount(source.signs.get()), 2);
  // StampSignList passes time 0, so the refreshed stamp carries the time of this run, which is
  // later than the fixture's.
  EXPECT_GT(SignListGet(source.signs.get(), 1)->m_nTime, 1700000100);

  const std::string mine = dir.Read("doc.kvt");
  const std::string fixture = ProtectFixture("protected.bin");
  ASSERT_EQ(mine.size(), fixture.size());
  // Payload, block head, table and first stamp: everything before the
  // second stamp's image.
  int64_t secondStamp = 0;
  // Reads the offset field of the second table entry: 70000 payload bytes, 112 for the block head,
  // 16 for the first entry and 8 into the second make 70136. The offset counts from the start of
  // the block, so 70000 is added again below.
  std::memcpy(&secondStamp, fixture.data() + 70000 + 112 + 16 + 8, 8);
  const size_t same = 70000 + static_cast<size_t>(secondStamp);
  EXPECT_EQ(mine.compare(0, same, fixture, 0, same), 0);
  // The trailer must match too: a new time does not change the size of a stamp, so the block
  // length stays the same.
  EXPECT_EQ(mine.substr(mine.size() - 16), fixture.substr(fixture.size() - 16));
}

TEST_F(KvtProtectTest, RoundTripOfAPlainSave) {
  for (size_t size : {size_t(0), size_t(1), size_t(65536), size_t(200000)}) {
    std::string image(size, '\0');
    // The i / 256 term keeps the pattern from repeating every 256 bytes: index 0 gives 0, while
    // index 256 gives 7936 + 1, which is 1 as a byte. Swapped or repeated pieces therefore show up
    // in the comparison.
    for (size_t i = 0; i < size; ++i) image[i] = static_cast<char>(i * 31 + i / 256);
    const std::string file = Save(image);
    // The length 8 is given explicitly because the marker ends in a null byte, which construction
    // from a plain C string would drop.
    ASSERT_EQ(file.substr(file.size() - 8), std::string("%6-al#*\0", 8)) << size;
    ByteDocument doc;
    int error = 0;
    ASSERT_EQ(ReadBytes(doc, file, u"s3cret", &error), 1) << size;
    EXPECT_EQ(doc.image, image) << size;
    EXPECT_EQ(SignListCount(doc.signs.get()), 1) << size;
  }
}

TEST_F(KvtProtectTest, FlippedPayloadByteGives1015AndChangesNothing) {
  std::string file = ProtectFixture("protected.bin");
  // The first, a middle and the last byte of the 70000-byte payload, so the digest has to cover
  // both ends.
  for (size_t at : {size_t(0), size_t(40000), size_t(69999)}) {
    std::string damaged = file;
    damaged[at] ^= 0x01;
    ByteDocument doc;
    int error = 0;
    EXPECT_EQ(ReadBytes(doc, damaged, u"s3cret", &error), KvtProtectDigest) << at;
    EXPECT_EQ(error, KvtErrDigest) << at;
    EXPECT_TRUE(doc.image.empty());
    EXPECT_EQ(doc.signs, nullptr);
  }
}

TEST_F(KvtProtectTest, WithoutTheMarkerTheFileIsPlain) {
  std::string file = ProtectFixture("protected.bin");
  // Losing the last byte shifts the marker by one, and the second case changes only its final null
  // byte. Either way the answer must be KvtProtectNone without an error, so that a caller can go
  // on to load the file as plain.
  const std::string cases[] = {
      file.substr(0, file.size() - 1),
      file.substr(0, file.size() - 8) + std::string("%6-al#*X", 8),
      std::string("%6-al#*\0", 8),  // shorter than a trailer
      std::string(),
  };
  for (const std::string& bytes : cases) {
    ByteDocument doc;
    int error = 0;
    HxMemFile f;
    FillMemFile(f, bytes);
    // Starts in the middle so that the check below can tell a restored position from one left at
    // the start or the end.
    f.Seek(static_cast<int64_t>(bytes.size() / 2), CFile::begin);
    EXPECT_EQ(KvtReadProtected(doc, &f, u"s3cret", &error, nullptr), KvtProtectNone);
    EXPECT_EQ(f.GetPosition(), bytes.size() / 2);
    EXPECT_EQ(error, 0);
    EXPECT_FALSE(KvtIsProtectedFile(&f));
  }
  HxMemFile f;
  FillMemFile(f, file);
  EXPECT_TRUE(KvtIsProtectedFile(&f));
  EXPECT_EQ(f.GetPosition(), 0u);
}

TEST_F(KvtProtectTest, TrailerLengthIsCheckedAgainstTheFile) {
  const std::string file = ProtectFixture("protected.bin");
  const std::string body = file.substr(0, file.size() - 16);
  const std::string marker("%6-al#*\0", 8);
  struct Case {
    int64_t length;
    int error;
  } cases[] = {
      {static_cast<int64_t>(body.size()) + 1, KvtErrRead},
      {INT64_MAX, KvtErrRead},
      {-1, KvtErrBadBlock},
      {INT64_MIN, KvtErrBadBlock},
      {111, KvtErrBadBlock},
      {0, KvtErrBadBlock},
  };
  for (const Case& c : cases) {
    ByteDocument doc;
    int error = 0;
    EXPECT_EQ(ReadBytes(doc, body + Int64Bytes(c.length) + marker, u"s3cret", &error), KvtProtectDamaged)
        << c.length;
    EXPECT_EQ(error, c.error) << c.length;
  }
  // A length that points into the payload: the head does not decipher.
  ByteDocument doc;
  int error = 0;
  EXPECT_EQ(ReadBytes(doc, body + Int64Bytes(body.size()) + marker, u"s3cret", &error), KvtProtectWrongPassword);
}

TEST_F(KvtProtectTest, ImageThatDoesNotReadIsNotRetriedAsPlain) {
  ByteDocument doc;
  doc.failRead = true;
  int error = 0;
  // The result must differ from KvtProtectNone, which stands for a plain file, and the document's
  // own error number must come through.
  EXPECT_EQ(ReadBytes(doc, ProtectFixture("protected.bin"), u"s3cret", &error), KvtProtectDamaged);
  EXPECT_EQ(error, 1001);
}

TEST_F(KvtProtectTest, EmptyPasswordOrFailedWriteLeavesNoFile) {
  ByteDocument doc;
  doc.image = "image";
  int error = 0;
  EXPECT_FALSE(KvtWriteProtected(doc, dir.WPath("a.kvt").c_str(), u"", 1, &error, nullptr));
  EXPECT_EQ(error, KvtErrPassword);
  EXPECT_FALSE(dir.Exists("a.kvt"));

  doc.failWrite = true;
  // Reset before each attempt so that a number left by the previous failure cannot satisfy the
  // check.
  error = 0;
  EXPECT_FALSE(KvtWriteProtected(doc, dir.WPath("b.kvt").c_str(), u"pw", 1, &error, nullptr));
  EXPECT_EQ(error, 1003);
  EXPECT_FALSE(dir.Exists("b.kvt"));

  // With the image writable again, the missing folder is the one remaining cause of failure.
  doc.failWrite = false;
  error = 0;
  EXPECT_FALSE(KvtWriteProtected(doc, dir.WPath("missing/c.kvt").c_str(), u"pw", 1, &error, nullptr));
  EXPECT_EQ(error, KvtErrCreate);
}

TEST_F(KvtProtectTest, RepeatedSavesKeepOneStampWithTheLatestTime) {
  ByteDocument doc;
  doc.image = "image";
  int error = 0;
  // Saves the same document object each time, so StampSignList meets its own earlier stamp from
  // the second round on.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(KvtWriteProtected(doc, dir.WPath("doc.kvt").c_str(), u"pw", 1, &error, nullptr));
  ByteDocument back;
  ASSERT_EQ(ReadBytes(back, dir.Read("doc.kvt"), u"pw", &error), 1);
  ASSERT_EQ(SignListCount(back.signs.get()), 1);
  // Saving also stores the payload digest in the document's own list, so it equals the digest read
  // back.
  EXPECT_EQ(std::memcmp(back.signs->m_digest, doc.signs->m_digest, 20), 0);
}

TEST_F(KvtProtectTest, NarrowCodePagePasswordsWork) {
  const std::string file = Save("image", u"\u5bc6\u78bc");
  ByteDocument doc;
  int error = 0;
  EXPECT_EQ(ReadBytes(doc, file, u"\u5bc6\u78bc", &error), 1);
  // This password is the first character of the right one, so a conversion that lost the second
  // character would wrongly accept it.
  EXPECT_EQ(ReadBytes(doc, file, u"\u5bc6", &error), KvtProtectWrongPassword);
}

TEST_F(KvtProtectTest, ContainersAreWrittenAndReadOnSeveralThreadsAtOnce) {
  // Nothing is shared between calls: four threads each round-trip their own
  // document under their own password.
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while the threads run; the shared good
    // and dir are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      const std::u16string password = u"pw" + std::u16string(1, static_cast<char16_t>(u'a' + t));
      const std::u16string path = dir.WPath("t" + std::to_string(t) + ".kvt");
      for (int round = 0; round < 5; ++round) {
        ByteDocument doc;
        // Size and content depend on the thread and the round: thread 2 in round 3 writes 72003
        // times the letter c, so data from another thread would not compare equal.
        doc.image = std::string(70000 + t * 1000 + round, static_cast<char>('a' + t));
        int error = 0;
        if (!KvtWriteProtected(doc, path.c_str(), password.c_str(), 1, &error, nullptr)) return;
        HxFile file;
        if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeBinary)) return;
        ByteDocument back;
        if (KvtReadProtected(back, &file, password.c_str(), &error, nullptr) != 1 || back.image != doc.image) return;
      }
      // Reached only after five good rounds; a failure returns early and leaves the total below 4.
      ++good;
    });
  }
  // Must come before good is read, and a std::thread destroyed while still joinable ends the
  // program.
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 4);
}

}  // namespace
