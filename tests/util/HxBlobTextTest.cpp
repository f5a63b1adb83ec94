/*
 * Tests binary data stored as letters, with optional compression and a key, and the scrambler on
 * its own. Encoding returns a malloc block that the caller frees; decoding does the same, but
 * gives null and a length of 0 when the text cannot be restored in full. The scrambler tests treat
 * it as a stream with a position, so the way data is cut into runs must not change the result.
 */
#include <algorithm>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/HxBlobText.h"
#include "util/HxScrambler.h"

// Each byte becomes two letters from A to P, high half first: 0x3F is 3 and 15, so D and P.
TEST(HxBlobText, NibbleVectors) {
  const BYTE b[] = {0x00, 0x3F, 0xFF};
  std::u16string s;
  HxBlobTextEncode(b, 3, s, 0);
  EXPECT_EQ(s, u"AADPPP");
  HxBlobTextEncode(b, 3, s, 4);
  EXPECT_EQ(s, u"AADP\r\nPP\r\n");
  // With no output buffer the call returns the size needed: six letters, two line breaks of two
  // characters and the terminator make 11.
  EXPECT_EQ(HxNibbleEncodeA(b, 3, nullptr, 4), 11);
  BYTE out[4] = {};
  EXPECT_EQ(HxNibbleDecodeW(u"AA DP\r\nPP", out), 3);
  EXPECT_EQ(std::memcmp(out, b, 3), 0);
  // The third letter is only half a byte and is dropped.
  EXPECT_EQ(HxNibbleDecodeA("AAD", out), 1);
  EXPECT_EQ(out[0], 0);
}

TEST(HxBlobText, CompressedAndKeyedRoundTrip) {
  std::vector<BYTE> data(5000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i % 17);
  HxBlobText enc;
  enc.SetCompress(1);
  enc.SetKey(u"BlobKey");
  char16_t* text = enc.EncodeW(data.data(), static_cast<int64_t>(data.size()), 76);
  int64_t n = 0;
  BYTE* back = enc.DecodeW(text, &n);
  ASSERT_EQ(n, 5000);
  EXPECT_EQ(std::memcmp(back, data.data(), 5000), 0);
  std::free(back);
  // A decoder with the right compression setting but no key must report failure instead of handing
  // out wrong bytes.
  HxBlobText noKey;
  noKey.SetCompress(1);
  EXPECT_EQ(noKey.DecodeW(text, &n), nullptr);
  EXPECT_EQ(n, 0);
  std::free(text);
}

TEST(HxBlobText, EmptyInputAndCap) {
  HxBlobText b;
  char* t = b.EncodeA(nullptr, 0, 0);
  EXPECT_STREQ(t, "");
  // The 7 is a marker: it shows that the length is set to 0 and not just left alone.
  int64_t n = 7;
  EXPECT_EQ(b.DecodeA(t, &n), nullptr);
  EXPECT_EQ(n, 0);
  std::free(t);
  // A megabyte of zeros packs into a short text, so the limit has to act on the decoded size, not
  // on the length of the text.
  std::vector<BYTE> zeros(1 << 20, 0);
  b.SetCompress(1);
  char* packed = b.EncodeA(zeros.data(), static_cast<int64_t>(zeros.size()), 0);
  b.SetMaxDecoded(4096);
  BYTE* capped = b.DecodeA(packed, &n);
  EXPECT_LE(n, 4096);
  // Past the cap the text decodes to nothing, never to a cut block.
  EXPECT_EQ(capped, nullptr);
  EXPECT_EQ(n, 0);
  std::free(capped);
  std::free(packed);
}

TEST(HxBlobText, DamagedCompressedTextDecodesToNothing) {
  std::vector<BYTE> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i * 7 % 251);
  HxBlobText b;
  b.SetCompress(1);
  char* packed = b.EncodeA(data.data(), static_cast<int64_t>(data.size()), 0);
  ASSERT_NE(packed, nullptr);
  std::string whole(packed);
  std::free(packed);
  int64_t n = 0;
  // The undamaged text is decoded first, so the failures below can only come from the damage.
  BYTE* good = b.DecodeA(whole.c_str(), &n);
  ASSERT_NE(good, nullptr);
  EXPECT_EQ(n, static_cast<int64_t>(data.size()));
  std::free(good);
  // The stream cut short, and a byte of it changed: neither is a success.
  for (const std::string& bad : {whole.substr(0, whole.size() / 2), std::string(whole).replace(40, 2, "PP")}) {
    n = 7;
    BYTE* out = b.DecodeA(bad.c_str(), &n);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(n, 0);
    std::free(out);
  }
}

TEST(HxScrambler, RoundTripsAndKeyMatters) {
  std::vector<BYTE> data(1000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i);
  auto copy = data;
  HxScrambleBuffer(copy.data(), 1000, "key1", 4);
  EXPECT_NE(copy, data);
  auto wrong = copy;
  HxUnscrambleBuffer(wrong.data(), 1000, "key2", 4);
  EXPECT_NE(wrong, data);
  HxUnscrambleBuffer(copy.data(), 1000, "key1", 4);
  EXPECT_EQ(copy, data);
  // A length of 0 leaves the buffer as it is.
  HxScrambleBuffer(copy.data(), 0, "key1", 4);
  EXPECT_EQ(copy, data);
}

TEST(HxScrambler, TwoHalvesEqualOneRunAndChainRoundTrips) {
  std::vector<BYTE> a(777, 0x41), b(777, 0x41);
  HxScrambler one("k", 1, 0, 0);
  // 300 and then 477 bytes must equal one run over 777, so the position carries over between
  // calls.
  one.Run(a.data(), 300);
  one.Run(a.data() + 300, 477);
  HxScramble(b.data(), 777, "k", 1, 1);
  EXPECT_EQ(a, b);
  EXPECT_EQ(one.SetKey("other", 5), 0);
  // The refused key leaves the registers as they were: from position 0 the
  // kept scrambler repeats the one-shot stream of "k".
  std::vector<BYTE> again(777, 0x41);
  one.Reset();
  one.Run(again.data(), 777);
  EXPECT_EQ(again, b);
  std::vector<BYTE> tail(477, 0x41);
  // Seeking to 300 must give the same stream as running through the first 300 bytes.
  one.Seek(300);
  one.Run(tail.data(), 477);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), b.begin() + 300));
  std::vector<BYTE> c(500, 7), orig = c;
  // In chained mode the state must also survive the cut: two runs of 250 are undone by one run of
  // 500.
  HxScrambler enc("chain", 5, 0, 1), dec("chain", 5, 1, 1);
  enc.Run(c.data(), 250);
  enc.Run(c.data() + 250, 250);
  dec.Run(c.data(), 500);
  EXPECT_EQ(c, orig);
}

TEST(HxScrambler, HexScrambleShapeAndReverse) {
  char out[64];
  EXPECT_EQ(HxHexScramble(out, nullptr, 0), 0);
  EXPECT_STREQ(out, "0000");
  const uint8_t in[] = {'a', 'b', 0xFF};
  HxHexScramble(out, in, 3);
  // Empty input gives four characters, and three bytes give 13, of which the first nine hold no
  // digit.
  ASSERT_EQ(std::strlen(out), 13u);
  for (int i = 0; i < 9; ++i) EXPECT_FALSE(out[i] >= '0' && out[i] <= '9') << out;
  std::vector<uint8_t> back;
  ASSERT_TRUE(HxHexUnscramble(out, back));
  EXPECT_EQ(back, (std::vector<uint8_t>{'a', 'b', 0xFF}));
}
