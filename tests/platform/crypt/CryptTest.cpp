/*
 * Checks SHA-1, MD5, RC4 and pass phrase keys against published vectors, and SHA-1 also against
 * libcrypto used directly. Results are compared as lower-case hex text made by Hex, so a failure
 * prints readable digests. The digest tests feed the same message whole and in pieces, because
 * Update and Final must give what the one-shot Of gives. The key tests then build on both
 * algorithms: a key is cut from a SHA-1 digest, and Crypt runs a stream that carries on or starts
 * again as its last argument says.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/crypt/CryptDigest.h"
#include "platform/crypt/CryptKey.h"
#include "platform/crypt/CryptRc4.h"
#include "platform/lazy/LazyLibrary.h"

namespace {
// Writes the high half of each byte first, so 0xa9 becomes "a9"; the digits are lower case like
// the expected strings.
std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
std::string Hex(const std::vector<uint8_t>& v) { return Hex(v.data(), v.size()); }
}  // namespace

TEST(CryptDigest, Sha1MatchesFips180Vectors) {
  struct {
    const char* msg;
    const char* digest;
  } cases[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  // The longest message has 56 bytes: with the 0x80 byte and the 8-byte length it needs 65, so its
  // padding spills into a second 64-byte block.
  for (auto& c : cases) EXPECT_EQ(Hex(CryptDigest::Of(CryptDigest::Sha1, c.msg, std::strlen(c.msg))), c.digest);
}

TEST(CryptDigest, PiecewiseUpdateEqualsOneShotAndMd5Works) {
  // Without an argument the object hashes SHA-1, as the 20-byte result below shows.
  CryptDigest d;
  d.Update("ab", 2);
  d.Update("c", 1);
  uint8_t out[20];
  ASSERT_TRUE(d.Final(out));
  EXPECT_EQ(Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(CryptDigest::Of(CryptDigest::Md5, "abc", 3)), "900150983cd24fb0d6963f7d28e17f72");
}

namespace {
// libcrypto's SHA-1 of a buffer, the judge of ours.
std::vector<uint8_t> LibcryptoSha1(const std::vector<uint8_t>& data) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<uint8_t> out(20);
  unsigned int n = 0;
  EXPECT_EQ(EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr), 1);
  EXPECT_EQ(EVP_DigestUpdate(ctx, data.data(), data.size()), 1);
  EXPECT_EQ(EVP_DigestFinal_ex(ctx, out.data(), &n), 1);
  EVP_MD_CTX_free(ctx);
  return out;
}
}  // namespace

// Every length around the block and padding edges, and messages either side
// of the length where libcrypto takes over, one shot and fed in random pieces
// through one reused object: the same digest as libcrypto's.
TEST(CryptDigest, Sha1EqualsLibcryptoAtEveryLengthAndPiecing) {
  // The fixed seed gives the same bytes and piece sizes on each run, so a failing length can be
  // reproduced.
  std::mt19937 rng(99);
  std::vector<size_t> lengths;
  // 0 to 260 runs past four 64-byte blocks and takes in the padding edges, such as 55 and 56
  // bytes.
  for (size_t n = 0; n <= 260; ++n) lengths.push_back(n);
  for (size_t n : {CryptDigest::kOwnSha1Limit - 1, CryptDigest::kOwnSha1Limit, CryptDigest::kOwnSha1Limit + 1,
                   CryptDigest::kOwnSha1Limit * 3 + 17})
    lengths.push_back(n);
  // This object lives through all the lengths, so Final has to leave it ready for the next
  // message. Length 0 reaches Final without an Update.
  CryptDigest pieces;
  for (size_t n : lengths) {
    std::vector<uint8_t> data(n);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    const std::vector<uint8_t> judge = LibcryptoSha1(data);
    EXPECT_EQ(Hex(CryptDigest::Of(CryptDigest::Sha1, data.data(), n)), Hex(judge)) << n;
    for (size_t at = 0; at < n;) {
      // Short messages come in pieces of 1 to 70 bytes, which can end inside, on or beyond a
      // 64-byte block; long ones in pieces of up to 40000. The minimum stops the last piece at the
      // end of the data.
      const size_t step = std::min<size_t>(n - at, 1 + rng() % (n < 1000 ? 70 : 40000));
      ASSERT_TRUE(pieces.Update(data.data() + at, step));
      at += step;
    }
    uint8_t out[20];
    ASSERT_TRUE(pieces.Final(out));
    EXPECT_EQ(Hex(out, 20), Hex(judge)) << n << " in pieces";
  }
}

// Short SHA-1 messages (an access record, a key from a pass phrase) never
// open libcrypto: in a child process where it cannot be opened they still
// hash, while a long message and MD5 fail.
TEST(CryptDigestDeathTest, ShortSha1MessagesNeedNoLibcrypto) {
  // The threadsafe style starts the test program anew for the child, so a libcrypto opened by
  // earlier tests is not inherited and the missing file name can take effect.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 7 stands for all four checks holding; a failed check gives 1. _exit ends the child
  // at once, without running exit handlers.
  EXPECT_EXIT(
      {
        LazyCrypto().SetFileBeforeUse("libkvt-missing-crypto.so.3");
        const bool shortOk =
            Hex(CryptDigest::Of(CryptDigest::Sha1, "abc", 3)) == "a9993e364706816aba3e25717850c26c9cd0d89d";
        CryptKey key;
        const bool keyOk = key.DeriveFromPassphrase("secret", 6);
        std::vector<uint8_t> big(CryptDigest::kOwnSha1Limit + 1);
        CryptDigest longer;
        const bool longFails = !longer.Update(big.data(), big.size());
        CryptDigest md5(CryptDigest::Md5);
        uint8_t out[16];
        const bool md5Fails = !md5.Final(out);
        _exit(shortOk && keyOk && longFails && md5Fails ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

TEST(CryptRc4, MatchesRfc6229KeyStreams) {
  struct {
    std::vector<uint8_t> key;
    const char* stream32;
  } cases[] = {
      {{1, 2, 3, 4, 5}, "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, "9ac7cc9a609d1ef7b2932899cde41b97"},
  };
  for (auto& c : cases) {
    // Two hex digits make a byte: 64 digits check 32 bytes of stream, 32 digits check 16.
    size_t n = std::strlen(c.stream32) / 2;
    // RC4 XORs its stream into the data, so zero bytes come out as the bare key stream.
    std::vector<uint8_t> data(n, 0);
    CryptRc4 rc4(c.key.data(), c.key.size());
    rc4.Process(data.data(), 5);  // the stream runs on across calls
    rc4.Process(data.data() + 5, n - 5);
    EXPECT_EQ(Hex(data), c.stream32);
  }
}

TEST(CryptRc4, ClassicPlaintextVector) {
  std::string text = "Attack at dawn";
  CryptRc4 rc4(reinterpret_cast<const uint8_t*>("Secret"), 6);
  // Process works in place, so the text itself holds the cipher bytes afterwards.
  rc4.Process(reinterpret_cast<uint8_t*>(text.data()), text.size());
  EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size()), "45a01f645fc35b383552544b9bf5");
}

TEST(CryptKey, KeyIsFirstSixteenSha1BytesAndFinalRestartsTheStream) {
  CryptKey key;
  ASSERT_TRUE(key.DeriveFromPassphrase("abc", 3));
  // The digest has 20 bytes; its last four, 9cd0d89d, are not part of the key.
  EXPECT_EQ(Hex(key.KeyBytes(), 16), "a9993e364706816aba3e25717850c26c");
  uint8_t a[8] = {}, b[8] = {}, c[4] = {}, d[4] = {};
  // The true ends a message and rewinds the stream, so equal input gives equal output in a and b.
  key.Crypt(a, 8, true);
  key.Crypt(b, 8, true);
  EXPECT_EQ(Hex(a, 8), Hex(b, 8));
  // With false the stream goes on: c takes its bytes 0 to 3 and d bytes 4 to 7, which joined equal
  // a.
  key.Crypt(c, 4, false);
  key.Crypt(d, 4, true);
  EXPECT_EQ(Hex(c, 4) + Hex(d, 4), Hex(a, 8));
}

TEST(CryptKey, EmptyPassphraseStillDerivesAKey) {
  CryptKey key;
  // A length of zero is accepted as input and leaves a valid key, not an unset one.
  ASSERT_TRUE(key.DeriveFromPassphrase("", 0));
  EXPECT_TRUE(key.IsValid());
  EXPECT_EQ(Hex(key.KeyBytes(), 16), "da39a3ee5e6b4b0d3255bfef95601890");
}
