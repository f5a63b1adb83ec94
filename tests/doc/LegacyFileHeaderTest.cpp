/*
 * Tests the old fixed-size file header: its checksum, size and flag checks, its password handling,
 * the order of version stamps and the filling of a coordinate block from an old record. Plain
 * builds a valid unscrambled header that the tests then alter. The checksum covers the 480 bytes
 * from offset 16, so a test that changes them on purpose must compute it again, or the checksum
 * error hides the one it is after.
 */
#include "doc/LegacyFileHeader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "coord/CoordInfo.h"
#include "doc/DocError.h"
#include "doc/DocKeys.h"
#include "util/HxScrambler.h"

#include <string>

namespace {

LegacyFileHeader Plain(int32_t flags) {
  LegacyFileHeader h;
  h.nSize = 496;
  h.nClass = 7;
  h.nFlags = flags;
  // The 16 bytes are 15 characters and the terminating zero.
  std::memcpy(h.szName, "Ondrivelia Ver5", 16);
  h.nLevel = 5;
  // Taken last, because it covers the fields set above from offset 16 on.
  h.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const BYTE*>(&h) + 16, 480);
  return h;
}

LegacyVersionStamp Stamp(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint32_t build) {
  LegacyVersionStamp s;
  s.part[0] = a;
  s.part[1] = b;
  s.part[2] = c;
  s.part[3] = d;
  s.build = build;
  return s;
}

}  // namespace

TEST(LegacyFileHeader, ChecksumRotatesEachByteByItsIndex) {
  // Index 0 as it is; index 1: 0x80 -> 0x101, weighted 2; index 2: 0x01 -> 4, weighted 3.
  const BYTE bytes[] = {0x05, 0x80, 0x01};
  // The sum is 5 + 514 + 12 = 531.
  EXPECT_EQ(LegacyHeaderChecksum(bytes, 3), 5 + 2 * 0x101 + 3 * 4);
  EXPECT_EQ(LegacyHeaderChecksum(bytes, 0), 0);
}

TEST(LegacyFileHeader, SizeChecksumAndFlags) {
  struct Case {
    const char* name;
    int32_t flags;
    int32_t size;
    int32_t checksumDelta;
    int ok, error;
  } cases[] = {
      {"plain", 0, 496, 0, 1, 0},
      {"flag 0x8000 passes", 0x8000, 496, 0, 1, 0},
      {"flag 0x0001 refused", 0x0001, 496, 0, 0, KvtErrHeaderFlags},
      {"flag 0x4000 refused", 0x4000, 496, 0, 0, KvtErrHeaderFlags},
      {"wrong size", 0, 495, 0, 0, KvtErrDataHeader},
      {"wrong checksum", 0, 496, 1, 0, KvtErrDataHeader},
  };
  for (const Case& c : cases) {
    LegacyFileHeader h = Plain(c.flags);
    // Size and checksum are changed after sealing, so each of these cases breaks one thing in an
    // otherwise good header.
    h.nSize = c.size;
    h.nCheckSum += c.checksumDelta;
    int error = 0;
    EXPECT_EQ(CheckFileHeader(&h, &error, nullptr), c.ok) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

TEST(LegacyFileHeader, UnknownNameWithoutPasswordNeedsAnEmptyPasswordField) {
  LegacyFileHeader h = Plain(0);
  std::memcpy(h.szName, "Other product", 14);
  // Sealed again so that the name and password rules decide the result, not the checksum.
  h.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const BYTE*>(&h) + 16, 480);
  int error = 0;
  EXPECT_EQ(CheckFileHeader(&h, &error, nullptr), 1);
  // One character in the password field is enough: with an unknown name and no password given, the
  // header is now refused.
  h.szPassword[0] = 'x';
  h.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const BYTE*>(&h) + 16, 480);
  EXPECT_EQ(CheckFileHeader(&h, &error, nullptr), 0);
  EXPECT_EQ(error, KvtErrPassword);
}

// A protected header: its 480 bytes from offset 16 stored scrambled with the
// legacy key, the checksum over the stored bytes.
TEST(LegacyFileHeader, ProtectedHeaderNeedsItsPassword) {
  auto Protected = [](const char* storedPassword) {
    LegacyFileHeader h = Plain(0);
    std::strncpy(h.szPassword, storedPassword, sizeof h.szPassword - 1);
    BYTE* body = reinterpret_cast<BYTE*>(&h) + 16;
    const std::string& key = DocKeyLegacy();
    HxScramble(body, 480, key.data(), static_cast<int>(key.size()), 1);
    // Computed after scrambling, because the check runs over the bytes as they are stored, before
    // any password is known.
    h.nCheckSum = LegacyHeaderChecksum(body, 480);
    return h;
  };
  // The comparison respects case, and an empty given password does not open a protected header. An
  // empty stored password accepts whatever is given.
  struct Case {
    const char* stored;
    const char* given;
    int ok, error;
  } cases[] = {
      {"secret", "secret", 1, 0},       {"secret", "Secret", 0, KvtErrPassword},
      {"secret", "", 0, KvtErrPassword}, {"", "anything", 1, 0},
  };
  for (const Case& c : cases) {
    LegacyFileHeader h = Protected(c.stored);
    // A copy of the stored bytes, since CheckFileHeader unscrambles in place and has to undo that
    // when it refuses.
    const LegacyFileHeader asRead = h;
    int error = 0;
    EXPECT_EQ(CheckFileHeader(&h, &error, c.given), c.ok) << c.stored << "/" << c.given;
    EXPECT_EQ(error, c.error) << c.stored << "/" << c.given;
    if (c.ok) {
      // Left restored in the caller's buffer.
      EXPECT_STREQ(h.szName, "Ondrivelia Ver5");
      EXPECT_STREQ(h.szPassword, c.stored);
      EXPECT_EQ(h.nLevel, 5);
    } else {
      EXPECT_EQ(std::memcmp(&h, &asRead, sizeof h), 0) << "the stored bytes are put back";
    }
  }
  // The older product name is accepted as it is, with or without a password.
  for (const char* given : {static_cast<const char*>(nullptr), "", "pw"}) {
    LegacyFileHeader h = Plain(0);
    std::memcpy(h.szName, "Ondrivelia Ver4", 16);
    h.nCheckSum = LegacyHeaderChecksum(reinterpret_cast<const BYTE*>(&h) + 16, 480);
    int error = 0;
    EXPECT_EQ(CheckFileHeader(&h, &error, given), 1) << (given ? given : "(none)");
  }
}

TEST(LegacyFileHeader, VersionStampOrder) {
  struct Case {
    LegacyVersionStamp a, b;
    int expected;
  } cases[] = {
      {Stamp(5, 2, 2, 6, 99), Stamp(5, 2, 2, 7, 0), -1},
      {Stamp(5, 2, 2, 7, 0), Stamp(5, 2, 2, 6, 99), 1},
      {Stamp(5, 2, 2, 7, 1), Stamp(5, 2, 2, 7, 0), 1},
      {Stamp(5, 2, 2, 7, 0), Stamp(5, 2, 2, 7, 0), 0},
      {Stamp(200, 0, 0, 0, 0), Stamp(5, 255, 255, 255, 0xFFFFFFFF), 1},  // parts are unsigned
  };
  for (const Case& c : cases) EXPECT_EQ(LegacyVersionStamp::Compare(c.a, c.b), c.expected);
}

TEST(LegacyFileHeader, CoordBlockFromLegacyRecord) {
  _COORDINFO block;
  // A fill pattern shows which bytes the call leaves alone.
  std::memset(&block, 0x5A, sizeof block);
  BYTE record[420];
  // The value wraps at 256, so record[256] is 0 again.
  for (int i = 0; i < 420; ++i) record[i] = static_cast<BYTE>(i);
  // Without a pair the offset defaults to 0 and the factor to 1; with one, as below, its two
  // values are taken in that order.
  SetCoordBlockFromLegacy(&block, record, nullptr);
  EXPECT_EQ(std::memcmp(&block, record, 420), 0);
  // Copies: the packed block's doubles are not 8-byte aligned.
  double offset = block.Offset, factor = block.Factor, epsilon = block.Epsilon;
  EXPECT_EQ(offset, 0.0);
  EXPECT_EQ(factor, 1.0);
  EXPECT_EQ(epsilon, 1e-15);
  // Index 444 is 420 + 3 * 8, the record's bytes plus the three doubles.
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&block)[444], 0x5A) << "the rest of the block is kept";
  const double pair[2] = {12.5, 0.25};
  SetCoordBlockFromLegacy(&block, record, pair);
  offset = block.Offset;
  factor = block.Factor;
  EXPECT_EQ(offset, 12.5);
  EXPECT_EQ(factor, 0.25);
}
