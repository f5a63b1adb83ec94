/*
 * Tests the common header in front of document files by writing it to memory, patching the bytes
 * and reading them back. An image holds a 96-byte head, a directory of 32 entries of 24 bytes, the
 * data blocks the entries point to, and an 8-byte checksum that the total at offset 16 does not
 * count. Structural damage, short files and a wrong sum make Read fail, while a bad block inside a
 * correctly summed image just reads as its default. Reseal is therefore needed after a patch
 * whenever the checksum is not what is tested.
 */
#include "doc/ObjectFileHeader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "doc/BlockFile.h"
#include "doc/DocError.h"
#include "doc/FilePtr.h"
#include "util/HxConf.h"
#include "util/HxMemFile.h"

namespace {

// A fixed write time makes the images repeatable and lets the tests check the stored time exactly.
constexpr int64_t kPinned = 1700000000;

std::vector<BYTE> WriteImage(ObjectFileHeader& h) {
  h.PinWriteTime(kPinned);
  HxMemFile f;
  EXPECT_EQ(h.Write(&f), 1);
  return std::vector<BYTE>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

int32_t Get32(const std::vector<BYTE>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::vector<BYTE>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
_FILEPTR Entry(const std::vector<BYTE>& b, int n) {
  _FILEPTR e;
  // The directory starts right after the 96-byte head, so entry 10 lies at 96 + 240 = 336.
  std::memcpy(&e, b.data() + 96 + 24 * n, sizeof e);
  return e;
}

// Stores the checksum of the image's first `total` bytes after them.
void Reseal(std::vector<BYTE>& b) {
  uint32_t total = static_cast<uint32_t>(Get32(b, 16));
  uint64_t sum = ObjectFileChecksum(b.data(), total);
  // Copies over bytes that must already be there: b needs at least total + 8 bytes, as the vector
  // is not grown.
  std::memcpy(b.data() + total, &sum, 8);
}

struct ReadResult {
  int ok;
  int error;
  ObjectFileHeader header;
  uint64_t position;
};

// Takes the bytes by value, so each read works on its own buffer and the caller's image stays as
// it was.
ReadResult ReadImage(std::vector<BYTE> b) {
  HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  ReadResult r{0, 0, ObjectFileHeader(), 0};
  r.ok = r.header.Read(&f, &r.error);
  // The position after the read shows where the document's own data would begin.
  r.position = f.GetPosition();
  return r;
}

}  // namespace

TEST(ObjectFileHeader, NewHeaderReadsBackWithDefaults) {
  ObjectFileHeader h(kObjectKindLayer);
  std::vector<BYTE> b = WriteImage(h);
  ReadResult r = ReadImage(b);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.header.m_nKind, kObjectKindLayer);
  EXPECT_EQ(r.header.m_nVersion, 1792);
  EXPECT_EQ(r.header.m_texts[0], HxConfGetApplication());
  EXPECT_EQ(r.header.m_texts[0], u"Kvt7App");
  for (int i = 1; i < 8; ++i) EXPECT_TRUE(r.header.m_texts[i].empty()) << i;
  for (int32_t v : r.header.m_nValues) EXPECT_EQ(v, 0);
  for (BYTE v : r.header.m_bytes) EXPECT_EQ(v, 0);
  EXPECT_EQ(r.header.m_times[0], 0);
  // The write fills in time 1; the other times keep what the caller set.
  EXPECT_EQ(r.header.m_times[1], kPinned);
  EXPECT_EQ(r.header.m_nSumError, 0);
  EXPECT_EQ(r.position, b.size()) << "the document's own head begins right after the checksum";
}

TEST(ObjectFileHeader, ImageLayoutOffsetsAndTotal) {
  ObjectFileHeader h(kObjectKindDb);
  std::vector<BYTE> b = WriteImage(h);
  // 864 is 96 + 32 * 24. Then come 16 values of 4 bytes, a block of 8 bytes, text 0 as a 4-byte
  // length and 7 UTF-16 units, and 4 times of 8 bytes, 986 in all.
  const int32_t total = 864 + 64 + 8 + (4 + 2 * 7) + 32;
  ASSERT_EQ(b.size(), static_cast<size_t>(total) + 8);
  EXPECT_EQ(Get32(b, 0), 96);
  EXPECT_EQ(Get32(b, 4), 3);
  EXPECT_EQ(Get32(b, 8), 1792);
  EXPECT_EQ(Get32(b, 12), 32);
  EXPECT_EQ(Get32(b, 16), total);
  for (int at = 20; at < 96; ++at) EXPECT_EQ(b[at], 0) << at;
  struct Expected {
    int entry;
    int32_t count;
    int64_t length, offset;
  } expected[] = {{0, 16, 64, 864}, {1, 1, 8, 928}, {10, 7, 18, 936}, {18, 4, 32, 954}};
  for (const Expected& e : expected) {
    _FILEPTR f = Entry(b, e.entry);
    EXPECT_EQ(f.count, e.count) << e.entry;
    EXPECT_EQ(f.length, e.length) << e.entry;
    EXPECT_EQ(f.offset, e.offset) << e.entry;
  }
  // Empty texts and other unused blocks take no space and leave a zero entry.
  for (int n : {2, 9, 11, 14, 17, 19, 31}) EXPECT_TRUE(FilePtrIsEmpty(Entry(b, n))) << n;
  uint64_t stored;
  std::memcpy(&stored, b.data() + total, 8);
  EXPECT_EQ(stored, ObjectFileChecksum(b.data(), total));
}

TEST(ObjectFileHeader, PasswordAndTimesAreStoredScrambled) {
  ObjectFileHeader h(kObjectKindMgr);
  h.SetPassword(u"pw-secret");
  h.m_times[0] = 11;
  h.m_times[3] = 33;
  std::vector<BYTE> b = WriteImage(h);
  _FILEPTR pw = Entry(b, 14);
  ASSERT_EQ(pw.count, 9);
  // Skips the 4-byte length, which is stored in front of the scrambled characters.
  EXPECT_NE(std::memcmp(b.data() + pw.offset + 4, u"pw-secret", 18), 0);
  _FILEPTR times = Entry(b, 18);
  int64_t raw[4];
  std::memcpy(raw, b.data() + times.offset, 32);
  EXPECT_NE(raw[1], kPinned);
  ReadResult r = ReadImage(b);
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.header.m_texts[4], u"pw-secret");
  EXPECT_EQ(r.header.m_times[0], 11);
  EXPECT_EQ(r.header.m_times[1], kPinned);
  EXPECT_EQ(r.header.m_times[3], 33);
  h.SetPassword(nullptr);
  EXPECT_TRUE(h.m_texts[4].empty());
}

// The checksum ignores bits 3 and 4 of a byte, so flipping 0x08 or 0x10 goes unnoticed and the
// image still reads. Flipping one of the other six bits must give the checksum error.
TEST(ObjectFileHeader, MaskedBitsAreNotSeenOtherBitsGive1006) {
  ObjectFileHeader h(kObjectKindLayer);
  const std::vector<BYTE> good = WriteImage(h);
  // A byte of the values block, of text 0 and of the time block.
  for (size_t at : {size_t{870}, size_t{940}, size_t{960}}) {
    for (int bit = 0; bit < 8; ++bit) {
      std::vector<BYTE> b = good;
      b[at] ^= static_cast<BYTE>(1 << bit);
      ReadResult r = ReadImage(b);
      bool masked = bit == 3 || bit == 4;
      EXPECT_EQ(r.ok, masked ? 1 : 0) << at << " bit " << bit;
      if (!masked) {
        EXPECT_EQ(r.error, KvtErrChecksum);
        EXPECT_EQ(r.header.m_nSumError, 1);
      }
    }
  }
}

TEST(ObjectFileHeader, MalformedAndShortImages) {
  ObjectFileHeader h(kObjectKindLayer);
  const std::vector<BYTE> good = WriteImage(h);
  const int32_t total = Get32(good, 16);
  struct Case {
    const char* name;
    std::vector<BYTE> image;
    int error;
  };
  std::vector<Case> cases;
  auto cut = [&](size_t n) { return std::vector<BYTE>(good.begin(), good.begin() + static_cast<long>(n)); };
  // Patches one 32-bit value. Without resealing the checksum no longer fits, so a case expecting
  // another error also shows that its check comes before the sum is compared.
  auto with = [&](size_t at, int32_t v, bool reseal) {
    std::vector<BYTE> b = good;
    Put32(b, at, v);
    if (reseal) Reseal(b);
    return b;
  };
  cases.push_back({"empty file", {}, KvtErrRead});
  cases.push_back({"ends inside the head", cut(95), KvtErrRead});
  cases.push_back({"ends inside the blocks", cut(500), KvtErrRead});
  cases.push_back({"ends inside the checksum", cut(static_cast<size_t>(total) + 4), KvtErrRead});
  cases.push_back({"head size 95", with(0, 95, false), KvtErrBadBlock});
  cases.push_back({"only the head", cut(96), KvtErrRead});
  cases.push_back({"total 96", with(16, 96, false), KvtErrBadBlock});
  cases.push_back({"total 0", with(16, 0, false), KvtErrBadBlock});
  cases.push_back({"total beyond the file", with(16, total + 100, false), KvtErrRead});
  // The total is unsigned: -16 becomes 4294967280, just under 4 GiB, and must be refused as longer
  // than the file.
  cases.push_back({"total of 4 GiB", with(16, -16, false), KvtErrRead});
  // Resealed, because the directory count is looked at only in an image whose checksum is right.
  cases.push_back({"directory count 31", with(12, 31, true), KvtErrBadBlock});
  {
    // A total that ends inside the directory, with a right checksum.
    std::vector<BYTE> b = cut(500);
    // 492 + 8 = 500, so the checksum just fits in the cut image, while the directory would need
    // bytes up to 864.
    Put32(b, 16, 492);
    b.resize(500);
    Reseal(b);
    cases.push_back({"directory incomplete", b, KvtErrBadBlock});
  }
  {
    std::vector<BYTE> b = good;
    b[0] = 0x61;  // 97
    cases.push_back({"head size 97", b, KvtErrBadBlock});
  }
  for (const Case& c : cases) {
    ReadResult r = ReadImage(c.image);
    EXPECT_EQ(r.ok, 0) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
    // A refused read leaves the kind at 0, so no half-read header is handed on.
    EXPECT_EQ(r.header.m_nKind, 0) << c.name;
  }
}

TEST(ObjectFileHeader, UnsetValuesPatternReadsAsZero) {
  ObjectFileHeader h(kObjectKindLayer);
  // This pattern in the first value marks the whole block as unset, so the 15 real values after it
  // read as zero too.
  h.m_nValues[0] = static_cast<int32_t>(0xCCCCCCCCu);
  for (int i = 1; i < 16; ++i) h.m_nValues[i] = i * 3;
  ReadResult r = ReadImage(WriteImage(h));
  ASSERT_EQ(r.ok, 1);
  for (int32_t v : r.header.m_nValues) EXPECT_EQ(v, 0);

  h.m_nValues[0] = 5;
  r = ReadImage(WriteImage(h));
  ASSERT_EQ(r.ok, 1);
  EXPECT_EQ(r.header.m_nValues[0], 5);
  EXPECT_EQ(r.header.m_nValues[15], 45);
}

TEST(ObjectFileHeader, BadBlocksInsideAGoodImageReadAsDefaults) {
  ObjectFileHeader h(kObjectKindLayer);
  h.m_nValues[2] = 9;
  h.m_texts[1] = u"one";
  const std::vector<BYTE> good = WriteImage(h);
  {
    // A string prefix above the cap: the text is refused and reads empty.
    std::vector<BYTE> b = good;
    // The length in front of text 0 is set one above the allowed maximum; text 1 has its own entry
    // and must still be read.
    Put32(b, static_cast<size_t>(Entry(b, 10).offset), kMaxFileStringChars + 1);
    Reseal(b);
    ReadResult r = ReadImage(b);
    ASSERT_EQ(r.ok, 1);
    EXPECT_TRUE(r.header.m_texts[0].empty());
    EXPECT_EQ(r.header.m_texts[1], u"one");
  }
  {
    // A values entry of another count keeps the values zero.
    std::vector<BYTE> b = good;
    // Offset 96 is the count of entry 0, which is 16 in a valid image.
    Put32(b, 96, 15);
    Reseal(b);
    ReadResult r = ReadImage(b);
    ASSERT_EQ(r.ok, 1);
    EXPECT_EQ(r.header.m_nValues[2], 0);
  }
  {
    // A text offset past the image.
    std::vector<BYTE> b = good;
    int64_t far = 100000;
    // Entry 11 belongs to text 1, and its offset field starts 16 bytes into the entry.
    std::memcpy(b.data() + 96 + 24 * 11 + 16, &far, 8);
    Reseal(b);
    ReadResult r = ReadImage(b);
    ASSERT_EQ(r.ok, 1);
    EXPECT_TRUE(r.header.m_texts[1].empty());
  }
}

TEST(ObjectFileHeader, OffsetsCountFromTheHeaderNotTheFile) {
  ObjectFileHeader h(kObjectKindImage);
  h.m_texts[2] = u"two";
  h.PinWriteTime(kPinned);
  HxMemFile f;
  f.Write("document prefix", 15);
  ASSERT_EQ(h.Write(&f), 1);
  f.Write("own head", 8);
  // Read has to start where the header begins, behind the 15 bytes of prefix.
  f.Seek(15, CFile::begin);
  ObjectFileHeader r;
  int error = 0;
  ASSERT_EQ(r.Read(&f, &error), 1);
  EXPECT_EQ(r.m_texts[2], u"two");
  char next[8];
  // Read leaves the position just after the checksum, so the caller can go on with its own data
  // without seeking.
  ASSERT_EQ(f.Read(next, 8), 8u);
  EXPECT_EQ(std::memcmp(next, "own head", 8), 0);
}

TEST(ObjectFileHeader, WriteReportsAFileException) {
  class FailingFile : public HxMemFile {
  public:
    // Each write throws, and Write and Serialize have to catch it and return 0 instead of letting
    // it out.
    void Write(const void*, unsigned) override { CFileException::Throw(CFileException::diskFull); }
  } f;
  ObjectFileHeader h(kObjectKindLayer);
  EXPECT_EQ(h.Write(&f), 0);
  EXPECT_EQ(h.Serialize(&f), 0);
}

TEST(ObjectFileHeader, ManyThreadsWriteAndReadAtOnce) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never moves, and each thread counts in its own
  // element without a lock.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 50; ++i) {
        ObjectFileHeader h(t);
        // Neighbouring threads use different passwords, so scrambling state shared between threads
        // would show up as a wrong text.
        h.SetPassword(t % 2 ? u"odd" : u"even");
        HxMemFile f;
        ObjectFileHeader r;
        int error = 0;
        // The conditions run from left to right: the file is rewound only after a good write, and
        // the header fields are compared only after a good read.
        if (h.Write(&f) != 1 || (f.SeekToBegin(), r.Read(&f, &error)) != 1 || r.m_nKind != t ||
            r.m_texts[4] != h.m_texts[4])
          ++failures[static_cast<size_t>(t)];
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int n : failures) EXPECT_EQ(n, 0);
}
