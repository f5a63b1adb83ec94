/*
 * Checks HxCryptEx and the HxProtectText pair against CryptRc4 and CryptDigest, and by round trips
 * through bytes, text and files. Where enc and dec both appear, they start from the same password,
 * because a stream cipher decrypts correctly only from the same key at the same position.
 * GetDigest is read after Encrypt and compared with the SHA-1 of the plain bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/crypt/CryptDigest.h"
#include "platform/crypt/CryptRc4.h"
#include "util/HxConf.h"
#include "util/HxCrypt.h"
#include "util/HxMemFile.h"

TEST(HxCryptEx, KeyIsRc4UnderFirstSixteenSha1Bytes) {
  HxCryptEx c("secret", 6);
  std::vector<BYTE> plain(100, 0x11), out(100);
  ASSERT_EQ(c.Encrypt(plain.data(), 100, out.data(), 100), 100);
  std::vector<uint8_t> d = CryptDigest::Of(CryptDigest::Sha1, "secret", 6);
  // SHA-1 gives 20 bytes and RC4 takes the first 16 as its key; the digest comparison below covers
  // all 20.
  CryptRc4 rc4(d.data(), 16);
  std::vector<BYTE> expect = plain;
  rc4.Process(expect.data(), expect.size());
  EXPECT_EQ(out, expect);
  EXPECT_EQ(std::memcmp(c.GetDigest(), CryptDigest::Of(CryptDigest::Sha1, plain.data(), 100).data(), 20), 0);
}

TEST(HxCryptEx, LargeBufferRunsBlocksAndDigestCoversThePlainBytes) {
  std::vector<BYTE> plain(200000);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<BYTE>(i * 31);
  HxCryptEx enc("pw", 2), dec("pw", 2);
  std::vector<BYTE> cipher(200000), back(200000);
  EXPECT_EQ(enc.Encrypt(plain.data(), 200000, cipher.data(), 200000), 200000);
  EXPECT_EQ(std::memcmp(enc.GetDigest(), CryptDigest::Of(CryptDigest::Sha1, plain.data(), plain.size()).data(), 20), 0);
  EXPECT_EQ(dec.Decrypt(cipher.data(), 200000, back.data(), 200000), 200000);
  EXPECT_EQ(back, plain);
  std::vector<BYTE> small(10);
  // A short output buffer gets a prefix, and the result is the count written. The bytes equal the
  // start of the earlier cipher text, so a password object restarts its key stream with this call.
  EXPECT_EQ(enc.Encrypt(plain.data(), 200000, small.data(), 10), 10);
  EXPECT_EQ(std::memcmp(small.data(), cipher.data(), 10), 0);
}

TEST(HxCryptEx, TextFormPaddingAndLineBreaks) {
  HxCryptEx c("k", 1);
  std::u16string t;
  const BYTE b[3] = {1, 2, 3};
  c.EncryptToText(b, 1, t);
  EXPECT_EQ(t.size(), 4u);
  EXPECT_EQ(t.substr(2), u"==");
  c.EncryptToText(b, 2, t);
  EXPECT_EQ(t.substr(3), u"=");
  c.EncryptToText(b, 3, t);
  EXPECT_EQ(t.find(u'='), std::u16string::npos);
  // The break falls inside a group of four characters, so the decoder must drop it before
  // grouping.
  std::u16string broken = t.substr(0, 2) + u"\r\n" + t.substr(2);
  BYTE out[3];
  EXPECT_EQ(c.DecryptFromText(broken.c_str(), nullptr, 0), 3);
  EXPECT_EQ(c.DecryptFromText(broken.c_str(), out, 3), 3);
  EXPECT_EQ(std::memcmp(out, b, 3), 0);
}

TEST(HxCryptEx, ScramblerRunsOnAcrossCallsAndLengthQuery) {
  HxCryptEx enc, dec;
  enc.InitScrambler("name", 4);
  dec.InitScrambler("name", 4);
  BYTE a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, orig[8];
  std::memcpy(orig, a, 8);
  // A null output asks for the length. It must not advance the key stream, or c1 would start eight
  // bytes late and dec could not restore it.
  EXPECT_EQ(enc.Encrypt(a, 8, nullptr, 0), 8);
  EXPECT_EQ(std::memcmp(a, orig, 8), 0);
  BYTE c1[4], c2[4];
  enc.Encrypt(a, 4, c1, 4);
  enc.Encrypt(a + 4, 4, c2, 4);
  BYTE p1[4], p2[4];
  // The pieces must be decrypted in the order they were encrypted: c2 continues the key stream
  // where c1 ended.
  dec.Decrypt(c1, 4, p1, 4);
  dec.Decrypt(c2, 4, p2, 4);
  EXPECT_EQ(std::memcmp(p1, orig, 4), 0);
  EXPECT_EQ(std::memcmp(p2, orig + 4, 4), 0);
}

TEST(HxCryptEx, FileRoundTrip) {
  std::vector<BYTE> plain(70000, 0x5A);
  HxMemFile src(plain.data(), 70000, 0, FALSE), mid(TRUE), out(TRUE);
  HxCryptEx enc("f", 1), dec("f", 1);
  EXPECT_EQ(enc.EncryptFile(&src, &mid), 70000);
  // Writing left the position at the end, so decryption needs the rewind to find any input.
  mid.SeekToBegin();
  EXPECT_EQ(dec.DecryptFile(&mid, &out), 70000);
  EXPECT_EQ(std::memcmp(out.GetBufferPtr(), plain.data(), 70000), 0);
}

TEST(HxProtectText, RoundTripsAndLooksLikeLetters) {
  HxConfSetTarget(u"@None");
  for (std::u16string text : {std::u16string(u"pa55 w\u00F6rd"), std::u16string(2000, u'x'), std::u16string()}) {
    std::u16string p = HxProtectText(text.c_str());
    for (char16_t c : p) ASSERT_TRUE((c >= u'A' && c <= u'Y') || c == u'\r' || c == u'\n');
    EXPECT_EQ(HxUnprotectText(p.c_str()), text);
  }
}
