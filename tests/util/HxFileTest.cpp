/*
 * Exercises the memory files' growth and the file class in its plain, buffered, memory, temporary
 * and overlapped forms. The file tests write or read through the object and then compare what it
 * reports with the bytes found on disk through the test folder. Buffered bytes reach the disk only
 * at a later write-out or on close, so where a test looks at the disk is part of what it checks.
 * Sizes and positions are compared with numbers worked out by hand or with a simple model in
 * memory.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "HxTestDir.h"
#include "util/HxFile.h"
#include "util/HxMemFile.h"

TEST(HxMemFile, GrowsToNeededPlusTwiceTheOldCapacity) {
  HxMemFile f(TRUE);
  std::vector<uint64_t> caps;
  for (int i = 0; i < 14; ++i) {
    BYTE b = static_cast<BYTE>(i);
    f.Write(&b, 1);
    if (caps.empty() || caps.back() != f.GetBufferSize()) caps.push_back(f.GetBufferSize());
  }
  // Each new capacity is the length needed plus twice the old one: 1 + 0 = 1, 2 + 2 = 4, 5 + 8 =
  // 13, 14 + 26 = 40. The fourteenth byte is the first that needs the last step, hence 14 writes.
  EXPECT_EQ(caps, (std::vector<uint64_t>{1, 4, 13, 40}));
  EXPECT_EQ(f.GetLength(), 14u);
}

// Written in small pieces, the framework's memory file grows in whole steps
// by at least half its capacity: a few dozen moves for 4 MiB, not thousands.
TEST(CMemFile, GrowsGeometricallyInWholeSteps) {
  CMemFile f(1024);
  std::string piece(100, 'x');
  std::vector<uint64_t> caps;
  for (int i = 0; i < 40000; ++i) {
    // Marks each piece with the low byte of its index, so that a piece moved to the wrong place
    // can be told from its neighbours.
    piece[0] = static_cast<char>(i);
    f.Write(piece.data(), static_cast<unsigned>(piece.size()));
    if (caps.empty() || caps.back() != f.GetBufferSize()) caps.push_back(f.GetBufferSize());
  }
  EXPECT_EQ(f.GetLength(), 4000000u);
  // Growth by half from 1024 passes 4000000 after about 21 steps, so 40 leaves room yet fails for
  // growth by a fixed step.
  EXPECT_LT(caps.size(), 40u);
  for (uint64_t c : caps) EXPECT_EQ(c % 1024, 0u) << c;
  for (size_t i = 1; i < caps.size(); ++i) EXPECT_GE(caps[i], caps[i - 1] + caps[i - 1] / 2);
  std::string back(100, '\0');
  // The last piece starts at 3999900 and is marked with 39999 mod 256, which is 63.
  f.Seek(39999 * 100, CFile::begin);
  ASSERT_EQ(f.Read(back.data(), 100), 100u);
  EXPECT_EQ(back[0], static_cast<char>(39999));
  EXPECT_EQ(back.substr(1), std::string(99, 'x'));
}

TEST(HxMemFile, NotOwnedBufferRefusesToGrow) {
  BYTE block[4] = {1, 2, 3, 4};
  // The last argument leaves the block with the caller, so the file may not reallocate it. Its
  // four bytes count as content at once, and a fifth at the end has no room.
  HxMemFile f(block, 4, 0, FALSE);
  EXPECT_EQ(f.GetLength(), 4u);
  f.SeekToEnd();
  BYTE b = 5;
  EXPECT_THROW(f.Write(&b, 1), CMemoryException);
}

TEST(HxFile, BufferedWriteCountsBeforeDiskAndAbortLeavesEmptyFile) {
  HxTestDir dir;
  HxFile f(HxFile::typeBuffered);
  ASSERT_TRUE(f.Open(dir.WPath("a.bin").c_str(), 0x9012));
  f.Write("0123456789", 10);
  EXPECT_EQ(f.GetLength(), 10u);
  EXPECT_EQ(f.GetPosition(), 10u);
  // The ten bytes are still in the buffer: length and position count them, while the file on disk
  // is empty. Abort drops them instead of writing them out.
  EXPECT_EQ(dir.Read("a.bin").size(), 0u);
  EXPECT_EQ(f.Seek(0, CFile::current), 10u);  // relative seek by 0 writes nothing out
  EXPECT_EQ(dir.Read("a.bin").size(), 0u);
  f.Abort();
  EXPECT_EQ(dir.Read("a.bin"), "");
}

TEST(HxFile, BufferedReadThenWriteOverwritesAtLogicalPosition) {
  HxTestDir dir;
  dir.Write("b.bin", "abcdefghij");
  HxFile f(HxFile::typeBuffered);
  ASSERT_TRUE(f.Open(dir.WPath("b.bin").c_str(), CFile::modeReadWrite | CFile::shareExclusive));
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 5), 5u);
  // The buffered read may have taken more than five bytes from the disk, so the write has to go by
  // the caller's position, 5, and not by where the disk read stopped. XYZ then replaces fgh, and
  // ij stays.
  f.Write("XYZ", 3);
  f.Close();
  EXPECT_EQ(dir.Read("b.bin"), "abcdeXYZij");
}

TEST(HxFile, BufferedSmallReadsReturnExactlyTheBytes) {
  HxTestDir dir;
  std::string content;
  for (int i = 0; i < 200000; ++i) content += static_cast<char>(i * 7);
  dir.Write("c.bin", content);
  HxFile f(HxFile::typeBuffered);
  ASSERT_TRUE(f.Open(dir.WPath("c.bin").c_str(), 0x8020));
  std::string got;
  char buf[333];
  // 200000 bytes make 600 full reads of 333 and one of 200; the next read returns 0 and ends the
  // loop.
  for (unsigned n; (n = f.Read(buf, sizeof buf)) > 0;) got.append(buf, n);
  EXPECT_EQ(got, content);
  EXPECT_EQ(f.Read(buf, 1), 0u);
}

TEST(HxFile, BufferedLargeWriteAndLengthAfterOverwrite) {
  HxTestDir dir;
  {
    HxFile f(HxFile::typeBuffered);
    ASSERT_TRUE(f.Open(dir.WPath("d.bin").c_str(), 0x9012));
    std::string block(100000, 'x');
    f.Write(block.data(), static_cast<unsigned>(block.size()));
    f.Seek(10, CFile::begin);
    // These bytes are pending at offsets 10 and 11, far inside the 100000 already counted, so the
    // length must be the larger of the two ends and not their sum.
    f.Write("yy", 2);
    EXPECT_EQ(f.GetLength(), 100000u);  // pending bytes inside the file do not lengthen it
  }  // the destructor writes out the pending bytes
  std::string got = dir.Read("d.bin");
  ASSERT_EQ(got.size(), 100000u);
  EXPECT_EQ(got.substr(9, 4), "xyyx");
}

// Writes go out in blocks that end at multiples of the buffer size in the
// file, whatever the seeks before them: the bytes are those a plain file
// would hold after the same writes, seeks and reads.
TEST(HxFile, BufferedWritesAfterSeeksKeepEveryByte) {
  HxTestDir dir;
  // The model holds the bytes the file should have, and at is the position it should report; every
  // operation below is applied to both.
  std::string model;
  uint64_t at = 0;
  uint32_t seed = 7;
  // A generator with a fixed seed, so a failing run repeats exactly. The shift drops the low bits,
  // which repeat after few steps, and the result lies in 0 to n - 1.
  const auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  {
    HxFile f(HxFile::typeBuffered);
    ASSERT_TRUE(f.Open(dir.WPath("e.bin").c_str(), 0x9012));
    for (int op = 0; op < 400; ++op) {
      const uint32_t kind = next(10);
      if (kind < 6) {  // a write from a few bytes to a few buffers long
        const uint32_t n = kind < 4 ? 1 + next(300) : 1 + next(200000);
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(next(256));
        f.Write(bytes.data(), n);
        // Only a write past the end lengthens the model; otherwise the bytes are replaced where
        // they are.
        if (model.size() < at + n) model.resize(at + n);
        model.replace(at, n, bytes);
        at += n;
      } else if (kind < 9) {  // a seek to anywhere in the file
        // The + 1 lets a seek land on the end itself but never beyond it, so no gap arises, and it
        // keeps the divisor above zero while the model is empty.
        at = next(static_cast<uint32_t>(model.size()) + 1);
        EXPECT_EQ(f.Seek(static_cast<int64_t>(at), CFile::begin), at);
      } else {  // a read, then writing goes on after it
        char buf[500];
        const unsigned got = f.Read(buf, sizeof buf);
        ASSERT_EQ(std::string(buf, got), model.substr(at, got));
        at += got;
      }
      ASSERT_EQ(f.GetPosition(), at) << op;
    }
  }
  // Read after the scope has ended, since the destructor writes the last pending bytes. A plain
  // truth check keeps a mismatch from printing the whole contents.
  EXPECT_TRUE(dir.Read("e.bin") == model);
}

TEST(HxFile, ReadNeverRaisesAndSeekSwallowsErrors) {
  // Nothing is opened here, so the calls show how each reports failure: Read by 0 bytes, Seek by
  // the all-ones value, and Write by an exception.
  HxFile f(HxFile::typePlain);
  char b[4];
  EXPECT_EQ(f.Read(b, 4), 0u);
  EXPECT_EQ(f.Read(b, 0), 0u);
  EXPECT_EQ(f.Seek(5, CFile::begin), ~0ull);
  EXPECT_THROW(f.Write("a", 1), CFileException);
}

// A path of 260 characters and more opens as any other (Linux keeps no such
// limit) and is reported as given; a transfer of 0 bytes touches nothing.
TEST(HxFile, LongPathOpensAndZeroTransfersDoNothing) {
  HxTestDir dir;
  // The relative path alone has 306 characters, while each part stays under the 255 bytes Linux
  // allows for one name.
  const std::string folder = std::string(120, 'a') + "/" + std::string(120, 'b');
  std::filesystem::create_directories(dir.Path(folder));
  const std::string name = folder + "/" + std::string(60, 'c') + ".bin";
  ASSERT_GE(dir.Path(name).size(), 260u);
  HxFile f(HxFile::typePlain);
  ASSERT_TRUE(f.Open(dir.WPath(name).c_str(), 0x9012));
  EXPECT_EQ(f.GetFilePath(), dir.WPath(name));
  f.Write("abc", 0);
  EXPECT_EQ(f.GetLength(), 0u);
  f.Write("abc", 3);
  f.Close();
  EXPECT_EQ(dir.Read(name), "abc");
}

TEST(HxFile, OpenReportsTheOsError) {
  HxTestDir dir;
  HxFile f;
  CFileException e;
  EXPECT_FALSE(f.Open(dir.WPath("missing.bin").c_str(), 0x8010, &e));
  EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
  // 2 is ENOENT on Linux, kept beside the portable cause.
  EXPECT_EQ(e.m_lOsError, 2);
}

TEST(HxFile, SharingModesHoldBetweenOpens) {
  HxTestDir dir;
  dir.Write("s.bin", "x");
  auto path = dir.WPath("s.bin");
  HxFile a, b, c;
  ASSERT_TRUE(a.Open(path.c_str(), 0x8020));  // read, others may read
  EXPECT_TRUE(b.Open(path.c_str(), 0x8020));   // a second reader is fine
  CFileException e;
  EXPECT_FALSE(c.Open(path.c_str(), 0x9012, &e));  // an exclusive create is not
  EXPECT_EQ(e.m_cause, CFileException::sharingViolation);
  EXPECT_EQ(dir.Read("s.bin"), "x");  // and it did not truncate
  // Both readers have to go before the exclusive open can succeed.
  a.Close();
  b.Close();
  EXPECT_TRUE(c.Open(path.c_str(), 0x9012));
}

TEST(HxFile, TempFileModeOneIsRemovedOnClose) {
  std::u16string name;
  {
    HxFile f;
    EXPECT_TRUE(f.OpenTempFile(1));
    ASSERT_FALSE(f.IsMemory());
    // Copied out now, because the object that knows the name is gone when the removal is checked.
    name = f.GetTempName();
    EXPECT_EQ(name.find(u"KVT") != std::u16string::npos, true);
    f.Write("abc", 3);
    EXPECT_TRUE(std::filesystem::exists(HxUtf8FromU16(name)));
  }
  EXPECT_FALSE(std::filesystem::exists(HxUtf8FromU16(name)));
}

TEST(HxFile, TempFileFallsBackToMemoryWithoutTempFolder) {
  const char* old = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer getenv gave; afterwards old
  // serves only to tell whether the variable was set.
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent-folder-for-test", 1);
  HxFile f;
  EXPECT_TRUE(f.OpenTempFile(1));
  // Restored before the next ASSERT, which leaves the test on failure and would let the bad folder
  // leak into later tests.
  if (old) setenv("TMPDIR", saved.c_str(), 1); else unsetenv("TMPDIR");
  ASSERT_TRUE(f.IsMemory());
  f.Write("hello", 5);
  f.Seek(0, CFile::begin);
  char b[8] = {};
  EXPECT_EQ(f.Read(b, 8), 5u);
  EXPECT_STREQ(b, "hello");
}

TEST(HxFile, ReadWholeFileKeepsPositionOrHandsOverMemory) {
  HxTestDir dir;
  dir.Write("w.bin", "0123456789");
  HxFile f;
  ASSERT_TRUE(f.Open(dir.WPath("w.bin").c_str(), 0x8020));
  f.Seek(3, CFile::begin);
  // Returns all ten bytes although the position is 3, and puts the position back. The block
  // belongs to the caller, who releases it with free.
  BYTE* all = f.ReadWholeFile();
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(all), 10), "0123456789");
  std::free(all);
  EXPECT_EQ(f.GetPosition(), 3u);

  HxFile m(HxFile::typeMemory);
  m.Write("abc", 3);
  // A memory file gives its content away instead: the caller frees the block, and the file is left
  // with length 0.
  BYTE* mine = m.ReadWholeFile();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(mine), 3), "abc");
  std::free(mine);
  EXPECT_EQ(m.GetLength(), 0u);
}

TEST(HxFile, ReadViewOverCallerBlockAndCopyTo) {
  const char block[] = "payload";
  // The length 7 leaves out the literal's terminator.
  HxFile view(block, 7);
  HxFile out(HxFile::typeMemory);
  EXPECT_EQ(view.CopyTo(&out), 7u);
  EXPECT_EQ(std::memcmp(out.GetMemoryBuffer(), "payload", 7), 0);
}

TEST(HxFile, OverlappedTransfersAdvanceTheirOffset) {
  HxTestDir dir;
  HxFile f;
  ASSERT_TRUE(f.Open(dir.WPath("o.bin").c_str(), 0x9012 | HxFile::osOverlapped));
  f.Write("abcdef", 6);
  f.Seek(2, CFile::begin);
  // Zeroed, so that the three bytes read from offset 2 end in a terminator for the text
  // comparison.
  char b[4] = {};
  EXPECT_EQ(f.Read(b, 3), 3u);
  EXPECT_STREQ(b, "cde");
}
