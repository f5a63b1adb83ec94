/*
 * Checks a string pool, a growing buffer of zero-ended UTF-16 texts named by their byte offsets,
 * and its file form, a 64-byte head followed by length-prefixed records. PoolFile writes such a
 * file and rewinds it, so that tests can read it back, cut it or alter its bytes. The later tests
 * hold the reader against ReferencePoolRead, a simple record-by-record model, and want the same
 * offsets, texts, buffer bytes and final file position. Offset 0 stands for a missing string, in
 * the lists as well as in the results of Add and ReadOne.
 */
#include "db/StringPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "util/HxMemFile.h"
#include "util/HxScrambler.h"

namespace {

std::vector<uint8_t> Bytes(const HxMemFile& f) {
  return std::vector<uint8_t>(f.GetBufferPtr(), f.GetBufferPtr() + f.GetLength());
}

int32_t Word(const std::vector<uint8_t>& b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// A null from At becomes "<null>", so a refused offset cannot pass for an empty string in a
// comparison.
std::u16string Str(const StringPool& pool, uint32_t offset) {
  const char16_t* s = pool.At(offset);
  return s ? std::u16string(s) : std::u16string(u"<null>");
}

// A pool file of the given texts (an empty text stands for a missing string).
struct PoolFile {
  PoolFile(const std::vector<std::u16string>& texts, const char* password) {
    // An empty text gets offset 0 directly, because Add(u"") would store a string of its own and
    // return a nonzero offset.
    for (const auto& t : texts) offsets.push_back(t.empty() ? 0 : pool.Add(t.c_str()));
    EXPECT_EQ(pool.WriteFile(&file, offsets.data(), static_cast<int>(offsets.size()), password), 1);
    // ReadFile starts at the current position, so the file has to be rewound after writing.
    file.Seek(0, CFile::begin);
  }
  StringPool pool;
  std::vector<uint32_t> offsets;
  HxMemFile file;
};

// Entries 1 and 4 are empty: they count among the six records but come back as offset 0.
const std::vector<std::u16string> kTexts = {u"alpha", u"", u"日本語テキスト", u"b", u"", u"last one"};

}  // namespace

TEST(StringPool, NewPoolHoldsTheEmptyStringAtZeroAndStoresTheFirstStringAtFour) {
  StringPool pool;
  EXPECT_EQ(Str(pool, 0), u"");
  EXPECT_EQ(Str(pool, 2), u"");
  // Offset 4 is the first free byte, so it names no string until something is added.
  EXPECT_EQ(pool.At(4), nullptr);
  EXPECT_EQ(pool.GetUsed(), 4u);
  EXPECT_EQ(pool.Add(u""), 4u);
  // An empty string still stores its two-byte end, moving the used count from 4 to 6. "abc" then
  // takes (3 + 1) * 2 = 8 bytes and moves it to 14.
  EXPECT_EQ(pool.GetUsed(), 6u);
  EXPECT_EQ(pool.Add(u"abc"), 6u);
  EXPECT_EQ(pool.GetUsed(), 14u);
  EXPECT_EQ(pool.Add(nullptr), 0u);
  // Offset 7 lies inside the 14 used bytes and is refused just for being odd.
  EXPECT_EQ(pool.At(7), nullptr) << "odd offsets name no string";
}

TEST(StringPool, StringsStayReadableWhileThePoolGrows) {
  StringPool pool;
  std::vector<uint32_t> offsets;
  // Length and letter run in cycles of 37 and 26, so neighbouring strings differ and a mixed-up
  // offset shows. Offsets are kept instead of pointers because growing may move the buffer.
  for (int i = 0; i < 2000; ++i) offsets.push_back(pool.Add(std::u16string(i % 37, char16_t(u'a' + i % 26)).c_str()));
  for (int i = 0; i < 2000; ++i) ASSERT_EQ(Str(pool, offsets[i]), std::u16string(i % 37, char16_t(u'a' + i % 26)));
  EXPECT_LT(pool.GetUsed(), pool.GetSize());
}

TEST(StringPool, AddingAStringOfThePoolItselfWhileGrowingStoresACorrectCopy) {
  for (size_t length : {10u, 3000u}) {  // below and above the local copy size
    StringPool pool;
    const uint32_t first = pool.Add(std::u16string(length, u'q').c_str());
    // Fill up to the edge so that the next add must grow.
    while (pool.GetUsed() + (length + 1) * 2 < pool.GetSize()) pool.Add(u"x");
    // The argument points into the pool's own buffer. Add must secure the text before it gives up
    // the old buffer, or it would copy from released memory.
    const uint32_t copy = pool.Add(pool.At(first));
    EXPECT_EQ(Str(pool, copy), std::u16string(length, u'q'));
    EXPECT_EQ(Str(pool, first), std::u16string(length, u'q'));
  }
}

TEST(StringPool, TextsLongerThanSixteenBitLengthsAreRefused) {
  StringPool pool;
  // A record stores its length in 16 bits, so a longer text could not be written to a file; Add
  // refuses it and gives 0.
  EXPECT_EQ(pool.Add(std::u16string(StringPool::kMaxUnits + 1, u'z').c_str()), 0u);
  EXPECT_NE(pool.Add(std::u16string(StringPool::kMaxUnits, u'z').c_str()), 0u);

  // A raw buffer can still hold one: the file writer refuses and writes nothing.
  StringPool raw;
  const uint64_t units = StringPool::kMaxUnits + 5;
  ASSERT_EQ(raw.Reserve((units + 1) * 2), 1);
  auto* text = reinterpret_cast<char16_t*>(raw.GetBuffer() + 4);
  for (uint64_t i = 0; i < units; ++i) text[i] = u'w';
  text[units] = 0;
  // Text written straight into the buffer does not count until SetUsed covers it: four reserved
  // bytes plus the text and its end.
  raw.SetUsed(4 + (units + 1) * 2);
  const uint32_t offsets[] = {4};
  HxMemFile file;
  EXPECT_EQ(raw.WriteFile(&file, offsets, 1, nullptr), 0);
  // The length 0 shows that the texts are checked before the head goes out, so a refusal leaves no
  // partial pool in the file.
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(StringPool, PlainFileHasTheHeadAndLengthPrefixedRecords) {
  PoolFile f({u"ab", u"", u"c"}, nullptr);
  const std::vector<uint8_t> b = Bytes(f.file);
  // The records take 6, 2 and 4 bytes, 76 in all with the head. An empty text is a bare length of
  // 0, and the zero ends are not stored.
  ASSERT_EQ(b.size(), 64u + (2 + 4) + 2 + (2 + 2));
  EXPECT_EQ(Word(b, 0), 64);
  // 1 marks records of UTF-16 text; the eight-bit test below builds its head with 0 here.
  EXPECT_EQ(Word(b, 4), 1);
  EXPECT_EQ(Word(b, 8), 3);
  // The word at 12 is 0 without a password and 1 with one.
  EXPECT_EQ(Word(b, 12), 0);
  for (size_t i = 16; i < 64; ++i) EXPECT_EQ(b[i], 0) << i;
  const uint8_t records[] = {2, 0, 'a', 0, 'b', 0, 0, 0, 1, 0, 'c', 0};
  EXPECT_EQ(std::memcmp(b.data() + 64, records, sizeof records), 0);
}

TEST(StringPool, FileRoundTripGivesNewOffsetsAndLeavesEmptyRecordsAtZero) {
  PoolFile f(kTexts, nullptr);
  StringPool pool;
  // The list starts at 99 to prove that ReadFile sets the entries of empty records to 0 and does
  // not merely leave them.
  std::vector<uint32_t> read(kTexts.size(), 99);
  // The result is the number of records in the file, with the two empty ones included.
  EXPECT_EQ(pool.ReadFile(&f.file, read.data(), static_cast<int>(read.size()), nullptr), 6);
  for (size_t i = 0; i < kTexts.size(); ++i) {
    if (kTexts[i].empty())
      EXPECT_EQ(read[i], 0u) << i;
    else
      EXPECT_EQ(Str(pool, read[i]), kTexts[i]) << i;
  }
  // The position must end exactly behind the last record, because other data may follow the pool
  // in a larger file.
  EXPECT_EQ(f.file.GetPosition(), f.file.GetLength());
}

TEST(StringPool, PasswordDecidesWhetherTheStringsComeBack) {
  PoolFile f(kTexts, "secret");
  const std::vector<uint8_t> b = Bytes(f.file);
  EXPECT_EQ(Word(b, 12), 1);
  const uint8_t sha1[20] = {0xe5, 0xe9, 0xfa, 0x1b, 0xa3, 0x1e, 0xcd, 0x1a, 0xe8, 0x4f,
                            0x75, 0xca, 0xaa, 0x47, 0x4f, 0x3a, 0x66, 0x3f, 0x05, 0xf4};
  EXPECT_EQ(std::memcmp(b.data() + 16, sha1, 20), 0) << "SHA-1 of \"secret\"";

  struct Case {
    const char* password;
    int result;
  } cases[] = {{"secret", 6}, {"Secret", -1}, {nullptr, -1}, {"", -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password ? c.password : "(null)");
    f.file.Seek(0, CFile::begin);
    // A fresh pool and a rewound file for each password keep one case from seeing the strings or
    // the position of another.
    StringPool pool;
    std::vector<uint32_t> read(kTexts.size());
    EXPECT_EQ(pool.ReadFile(&f.file, read.data(), static_cast<int>(read.size()), c.password), c.result);
    for (size_t i = 0; i < kTexts.size(); ++i) {
      if (kTexts[i].empty())
        EXPECT_EQ(read[i], 0u);
      else if (c.result > 0)
        EXPECT_EQ(Str(pool, read[i]), kTexts[i]);
      else {
        // With a wrong password the result is -1, yet records that hold text still get an offset,
        // to an empty string. The caller can thus tell a text that stayed locked from one that was
        // missing.
        EXPECT_NE(read[i], 0u) << "a stored empty string";
        EXPECT_EQ(Str(pool, read[i]), u"");
      }
    }
  }
}

TEST(StringPool, ScramblingRunsOverTheTextBytesAsOneStreamAndLeavesLengthsPlain) {
  PoolFile f({u"one", u"", u"three"}, "pw");
  const std::vector<uint8_t> b = Bytes(f.file);
  // The scrambler's state runs on from one text to the next, so the expected bytes come from one
  // run over both texts joined. Scrambling them separately would give other bytes for the second.
  std::u16string joined = u"onethree";
  std::vector<uint8_t> expect(reinterpret_cast<const uint8_t*>(joined.data()),
                              reinterpret_cast<const uint8_t*>(joined.data()) + joined.size() * 2);
  HxScrambler scrambler("pw", 2, 0, 0);
  scrambler.Run(expect.data(), static_cast<int64_t>(expect.size()));
  EXPECT_EQ(b[64], 3);
  // "one" fills bytes 66 to 71, the empty record's length 72 and 73, and the length of "three" 74
  // and 75. Its text starts at 76 and continues the stream at byte 6.
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 66, b.begin() + 72), std::vector<uint8_t>(expect.begin(), expect.begin() + 6));
  EXPECT_EQ(b[72], 0);
  EXPECT_EQ(b[74], 5);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 76, b.end()), std::vector<uint8_t>(expect.begin() + 6, expect.end()));
}

TEST(StringPool, FileWithoutPasswordReadsTheSameWithAnyPassword) {
  PoolFile f(kTexts, nullptr);
  StringPool pool;
  std::vector<uint32_t> read(kTexts.size());
  // The head says that no password was used, so the one given here must neither be checked nor
  // applied to the texts.
  EXPECT_EQ(pool.ReadFile(&f.file, read.data(), static_cast<int>(read.size()), "whatever"), 6);
  EXPECT_EQ(Str(pool, read[2]), kTexts[2]);
}

TEST(StringPool, ShorterListFillsOnlyItsEntriesAndStopsAfterTheLastRecordRead) {
  PoolFile f(kTexts, nullptr);
  StringPool pool;
  uint32_t read[2];
  // The result is still the file's record count, not the two entries filled.
  EXPECT_EQ(pool.ReadFile(&f.file, read, 2, nullptr), 6);
  EXPECT_EQ(Str(pool, read[0]), u"alpha");
  // The position is 64 + (2 + 10) + 2 = 78, behind "alpha" and the empty record; the third record
  // stays unread.
  EXPECT_EQ(f.file.GetPosition(), 64u + 2 + 10 + 2);
  // Without a list only the head is read.
  f.file.Seek(0, CFile::begin);
  EXPECT_EQ(pool.ReadFile(&f.file, nullptr, 0, nullptr), 6);
}

TEST(StringPool, BadHeadsAndShortFiles) {
  PoolFile f(kTexts, nullptr);
  std::vector<uint8_t> b = Bytes(f.file);
  {
    std::vector<uint8_t> bad = b;
    // The head must state its own size as 64; 63 is refused before any string is stored.
    bad[0] = 63;
    HxMemFile file(bad.data(), static_cast<unsigned>(bad.size()), 0, FALSE);
    StringPool pool;
    uint32_t read[6];
    EXPECT_EQ(pool.ReadFile(&file, read, 6, nullptr), 0);
    EXPECT_EQ(pool.GetUsed(), 4u) << "the pool is unchanged";
  }
  {
    HxMemFile file(b.data(), 40, 0, FALSE);  // short head
    StringPool pool;
    uint32_t read[6];
    EXPECT_EQ(pool.ReadFile(&file, read, 6, nullptr), 0);
    file.Seek(0, CFile::begin);
    // ReadOne needs a complete head too, and gives 0 for the 40 bytes there are.
    EXPECT_EQ(pool.ReadOne(&file, 0), 0u);
  }
  {
    // Cut inside the third record: the first two read, the rest stay 0.
    HxMemFile file(b.data(), 64 + 12 + 2 + 6, 0, FALSE);
    // The file ends at byte 84. The third record starts at 78, so its length and 4 of its 14 text
    // bytes are left.
    StringPool pool;
    std::vector<uint32_t> read(6, 77);
    // The result comes from the head and stays 6 in spite of the cut; the zeros in the list show
    // which texts are missing.
    EXPECT_EQ(pool.ReadFile(&file, read.data(), 6, nullptr), 6);
    EXPECT_EQ(Str(pool, read[0]), u"alpha");
    for (int i = 1; i < 6; ++i) EXPECT_EQ(read[i], 0u) << i;
  }
}

TEST(StringPool, EightBitRecordsAreConvertedFromTheSystemCodePage) {
  std::vector<uint8_t> b(64, 0);
  // The second word is 0, so the records hold eight-bit text.
  const int32_t head[3] = {64, 0, 2};
  std::memcpy(b.data(), head, sizeof head);
  // The length counts bytes, not characters: 2 stands before the single character 82 A0. The
  // expected text relies on 932 being the system code page.
  const uint8_t records[] = {3, 0, 'A', 'b', 'C', 2, 0, 0x82, 0xA0};  // "あ" in code page 932
  b.insert(b.end(), records, records + sizeof records);
  HxMemFile file(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  StringPool pool;
  uint32_t read[2];
  EXPECT_EQ(pool.ReadFile(&file, read, 2, nullptr), 2);
  EXPECT_EQ(Str(pool, read[0]), u"AbC");
  EXPECT_EQ(Str(pool, read[1]), u"あ");
}

TEST(StringPool, ReadOneGivesRecordsInAnyOrderWithoutRereadingTheHead) {
  std::vector<std::u16string> texts;
  // The number of # signs grows with the index, so a neighbouring record cannot be taken for the
  // right one.
  for (int i = 0; i < 10; ++i) texts.push_back(i == 4 ? u"" : u"record " + std::u16string(i + 1, u'#'));
  PoolFile f(texts, nullptr);
  StringPool pool;
  // The order goes forward, back and forward again: record 2 comes after 5, whose search has
  // already passed it.
  for (int n : {5, 2, 7}) {
    f.file.Seek(0, CFile::begin);
    EXPECT_EQ(Str(pool, pool.ReadOne(&f.file, n)), texts[n]) << n;
  }
  // The head and the records before 7 are known now: spoil them and read again.
  std::vector<uint8_t> spoilt = Bytes(f.file);
  std::memset(spoilt.data(), 0xEE, 64);
  HxMemFile again(spoilt.data(), static_cast<unsigned>(spoilt.size()), 0, FALSE);
  EXPECT_EQ(Str(pool, pool.ReadOne(&again, 3)), texts[3]);
  // Record 9 lies beyond what was read so far, so the search goes on from the remembered place.
  // Its bytes are intact, since only the head was overwritten.
  EXPECT_EQ(Str(pool, pool.ReadOne(&again, 9)), texts[9]);
  EXPECT_EQ(pool.ReadOne(&again, 4), 0u) << "an empty record";
  // The record count is remembered as well: the spoilt head could no longer supply it.
  EXPECT_EQ(pool.ReadOne(&again, 10), 0u) << "past the last record";
  EXPECT_EQ(pool.ReadOne(&again, -1), 0u);
}

TEST(StringPool, RawBufferKeepsItsOffsets) {
  StringPool source;
  const uint32_t a = source.Add(u"first");
  const uint32_t b = source.Add(u"second");
  StringPool copy;
  // The order matters: Reserve provides the room, the bytes are copied, and SetUsed then makes
  // them reachable through At. Offsets count from the start of the buffer and so hold in any exact
  // copy.
  ASSERT_EQ(copy.Reserve(source.GetUsed()), 1);
  std::memcpy(copy.GetBuffer(), source.GetBuffer(), source.GetUsed());
  copy.SetUsed(source.GetUsed());
  EXPECT_EQ(Str(copy, a), u"first");
  EXPECT_EQ(Str(copy, b), u"second");
  // One byte too many is ignored altogether; the count is not cut down to the buffer size.
  copy.SetUsed(copy.GetSize() + 1);
  EXPECT_EQ(copy.GetUsed(), source.GetUsed()) << "a count beyond the buffer is ignored";
}

TEST(StringPool, ReadOneReadsOnlyPlainUtf16Files) {
  PoolFile scrambled({u"hidden"}, "pw");
  StringPool pool;
  // ReadOne takes no password, so a scrambled file gives 0 instead of unreadable text.
  EXPECT_EQ(pool.ReadOne(&scrambled.file, 0), 0u);

  std::vector<uint8_t> b(64, 0);
  const int32_t head[3] = {64, 0, 1};
  std::memcpy(b.data(), head, sizeof head);
  const uint8_t record[] = {2, 0, 'h', 'i'};
  b.insert(b.end(), record, record + sizeof record);
  HxMemFile narrow(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  StringPool other;
  EXPECT_EQ(other.ReadOne(&narrow, 0), 0u);
}

namespace {

// What reading record by record gives: for each record its offset (0 when
// empty or not reached), the used bytes of the pool, the position after the
// last record read; texts are placed one after another as Add places them.
struct PoolReadResult {
  std::vector<uint32_t> offsets;
  std::vector<std::u16string> texts;
  std::vector<uint8_t> image;  // the pool's used bytes
  uint64_t used = 0;
  uint64_t position = 0;
};

// `bytes` must hold the full 64-byte head, because the remaining size is computed unsigned and
// would wrap below that. Entries of `count` beyond the file's records stay 0 and empty.
PoolReadResult ReferencePoolRead(const std::vector<uint8_t>& bytes, int count) {
  PoolReadResult r;
  r.offsets.assign(static_cast<size_t>(count), 0);
  r.texts.assign(static_cast<size_t>(count), u"");
  int32_t records;
  std::memcpy(&records, bytes.data() + 8, 4);
  // Starts like a new pool, with four reserved zero bytes, and behind the head in the file.
  uint64_t used = 4, at = 64;
  r.image.assign(4, 0);
  for (int j = 0; j < count && j < records; ++j) {
    if (bytes.size() - at < 2) {
      // A record that is cut off, in its length or in its text, ends the reading with the position
      // at the end of the file.
      at = bytes.size();
      break;
    }
    uint16_t length;
    std::memcpy(&length, bytes.data() + at, 2);
    at += 2;
    if (bytes.size() - at < length * 2u) {
      at = bytes.size();
      break;
    }
    if (length != 0) {
      r.offsets[static_cast<size_t>(j)] = static_cast<uint32_t>(used);
      r.texts[static_cast<size_t>(j)].assign(reinterpret_cast<const char16_t*>(bytes.data() + at), length);
      // Each text takes one unit more than its length, for the zero end: after "ab" at offset 4
      // the next text goes to 10. Empty records take no room in the pool.
      used += (length + 1u) * 2;
      r.image.insert(r.image.end(), bytes.data() + at, bytes.data() + at + length * 2u);
      r.image.insert(r.image.end(), 2, 0);
    }
    at += length * 2u;
  }
  r.used = used;
  r.position = at;
  return r;
}

// The const_cast serves the HxMemFile constructor; the file is just read here, so the caller's
// bytes stay unchanged.
PoolReadResult ReadPoolBytes(const std::vector<uint8_t>& bytes, int count, const char* password) {
  HxMemFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()), 0, FALSE);
  StringPool pool;
  PoolReadResult r;
  r.offsets.assign(static_cast<size_t>(count), 0);
  pool.ReadFile(&file, r.offsets.data(), count, password);
  for (uint32_t o : r.offsets) r.texts.push_back(o ? Str(pool, o) : u"");
  r.used = pool.GetUsed();
  r.image.assign(pool.GetBuffer(), pool.GetBuffer() + pool.GetUsed());
  r.position = file.GetPosition();
  // The free part of the pool stays cleared.
  for (uint64_t i = pool.GetUsed(); i < pool.GetSize(); ++i) EXPECT_EQ(pool.GetBuffer()[i], 0) << i;
  return r;
}

// The image check also covers the reserved bytes and the zero ends, which offsets and texts alone
// would not reveal.
void ExpectSameRead(const PoolReadResult& a, const PoolReadResult& b, const std::string& what) {
  EXPECT_EQ(a.offsets, b.offsets) << what;
  EXPECT_EQ(a.texts, b.texts) << what;
  EXPECT_EQ(a.used, b.used) << what;
  EXPECT_TRUE(a.image == b.image) << what;
  EXPECT_EQ(a.position, b.position) << what;
}

// Many texts of many lengths (some empty unless `noneEmpty`, one of the
// largest length), so that the records cross every piece the reader reads at
// once.
std::vector<std::u16string> ManyPoolTexts(bool noneEmpty = false) {
  std::vector<std::u16string> texts;
  // A fixed seed gives the same texts on every run, so a failure can be repeated. The arithmetic
  // is unsigned and wraps by rule.
  uint32_t seed = 12345;
  for (int i = 0; i < 30000; ++i) {
    seed = seed * 1103515245u + 12345u;
    size_t length = (seed >> 16) % 7 == 0 ? 0 : (seed >> 8) % 90;
    // Replaces an empty length by 1 to 90, so that this variant has no record without text.
    if (noneEmpty && length == 0) length = 1 + (seed >> 8) % 90;
    std::u16string t(length, u'a');
    for (size_t k = 0; k < length; ++k) t[k] = static_cast<char16_t>(u'A' + (seed + k * 7) % 50);
    texts.push_back(t);
  }
  // One text of the largest allowed length spans far more bytes than its neighbours, which have at
  // most 90 characters.
  texts[777] = std::u16string(StringPool::kMaxUnits, u'z');
  return texts;
}

void ExpectPiecewiseReadMatchesReference(const std::vector<std::u16string>& texts) {
  PoolFile plain(texts, nullptr);
  PoolFile scrambled(texts, "secret");
  const std::vector<uint8_t> plainBytes = Bytes(plain.file), scrambledBytes = Bytes(scrambled.file);
  const int n = static_cast<int>(texts.size());
  // The scrambled file is read record by record: the same offsets and texts.
  ExpectSameRead(ReadPoolBytes(plainBytes, n, nullptr), ReadPoolBytes(scrambledBytes, n, "secret"), "scrambled");
  struct Case {
    const char* what;
    size_t cut;  // file bytes kept (0: all)
    int count;   // offsets asked for
  };
  // The reference shows what to expect. Five extra entries stay 0. A file cut after its head gives
  // zeros and position 64. One missing byte costs the last record and leaves those before it
  // intact.
  const Case cases[] = {
      {"whole file", 0, n},
      {"fewer offsets than records", 0, n / 3},
      {"more offsets than records", 0, n + 5},
      {"cut inside a length", 64 + 3 * 4096 + 1, n},
      {"cut inside the longest text", 64 + 70000, n},
      {"cut after the head", 64, n},
      {"cut one byte short", plainBytes.size() - 1, n},
  };
  // Every case starts from a new copy of the full file, so one cut does not carry over into the
  // next.
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = plainBytes;
    if (c.cut) bytes.resize(c.cut);
    ExpectSameRead(ReadPoolBytes(bytes, c.count, nullptr), ReferencePoolRead(bytes, c.count), c.what);
  }
}

}  // namespace

TEST(StringPool, PlainFilesReadInPiecesGiveWhatRecordByRecordReadingGives) {
  for (const bool noneEmpty : {false, true}) {
    SCOPED_TRACE(noneEmpty ? "no empty texts" : "some empty texts");
    ExpectPiecewiseReadMatchesReference(ManyPoolTexts(noneEmpty));
  }
}

TEST(StringPool, PlainFileInsideALargerFileLeavesTheFileAfterItsLastRecord) {
  PoolFile f(kTexts, nullptr);
  std::vector<uint8_t> b = Bytes(f.file);
  const size_t poolBytes = b.size();
  b.resize(b.size() + 5000, 0xEE);  // what follows the pool in a table file
  const PoolReadResult r = ReadPoolBytes(b, 6, nullptr);
  // A reader that fetches large pieces has read into the 5000 foreign bytes by now; it must set
  // the position back to the end of the pool.
  EXPECT_EQ(r.position, poolBytes);
  EXPECT_EQ(r.texts[5], u"last one");
  // Three records end at 64 + 12 + 2 + 16 = 94: "alpha", the empty one, and seven characters with
  // their length.
  EXPECT_EQ(ReadPoolBytes(b, 3, nullptr).position, 64u + 12 + 2 + 16);
}

namespace {

// Each pair is a number of texts and their common length; length 0 gives empty texts. Letters
// rotate within a run, so neighbouring texts differ.
std::vector<std::u16string> PoolTextRuns(std::initializer_list<std::pair<int, size_t>> runs) {
  std::vector<std::u16string> texts;
  for (const auto& [count, length] : runs)
    for (int i = 0; i < count; ++i) texts.push_back(std::u16string(length, static_cast<char16_t>(u'a' + i % 26)));
  return texts;
}

}  // namespace

// The reader sizes the pool from the first records it meets: later records
// much longer or much shorter than those still read the same, and the pool
// keeps no more than an eighth of its strings free.
TEST(StringPool, PlainFilesWhoseTextsChangeLengthAlongTheFileReadTheSame) {
  const struct {
    const char* what;
    std::vector<std::u16string> texts;
  } cases[] = {
      {"short texts, then long ones", PoolTextRuns({{3000, 2}, {3000, 400}})},
      {"long texts, then empty ones", PoolTextRuns({{300, 3000}, {30000, 0}})},
      {"long texts, then short ones", PoolTextRuns({{300, 3000}, {30000, 3}})},
  };
  for (const auto& c : cases) {
    PoolFile f(c.texts, nullptr);
    std::vector<uint8_t> bytes = Bytes(f.file);
    // These bytes belong to no record, so a pool sized by what is left in the file would come out
    // too large.
    bytes.resize(bytes.size() + 100000, 0xEE);  // what follows the pool in a table file
    const int n = static_cast<int>(c.texts.size());
    ExpectSameRead(ReadPoolBytes(bytes, n, nullptr), ReferencePoolRead(bytes, n), c.what);
    HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
    StringPool pool;
    std::vector<uint32_t> offsets(static_cast<size_t>(n));
    pool.ReadFile(&file, offsets.data(), n, nullptr);
    // For 300 texts of 3000 characters and 30000 empty ones the pool uses 4 + 300 * 6002 = 1800604
    // bytes, so its size may reach 2026703. Assuming the first length for all 30300 records would
    // take over 181 million bytes.
    EXPECT_LE(pool.GetSize(), pool.GetUsed() + pool.GetUsed() / 8 + 1024) << c.what;
  }
}
