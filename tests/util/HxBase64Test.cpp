/*
 * Checks Base64 in both directions, for the string, vector and array forms. Encoding is compared
 * with known texts, and decoding is shown to be lenient about what stands between the letters.
 */
#include "util/HxBase64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(HxBase64, Rfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    std::string out;
    // The return value is the length of the text, padding included and terminator not.
    EXPECT_EQ(HxBase64EncodeStr(plain, std::strlen(plain), out), static_cast<int64_t>(std::strlen(encoded)));
    EXPECT_EQ(out, encoded);
    std::vector<unsigned char> back;
    HxBase64DecodeA(encoded, std::strlen(encoded), back);
    EXPECT_EQ(std::string(back.begin(), back.end()), plain);
  }
}

TEST(HxBase64, ByteArrayFormsAndHighBytes) {
  const unsigned char bytes[] = {0xFF, 0xFE, 0x00, 0x80};
  HxArray<unsigned char> text;
  EXPECT_EQ(HxBase64Encode(bytes, 4, text), 8);
  EXPECT_EQ(std::string(text.GetData(), text.GetData() + text.GetSize()), "//4AgA==");
  HxArray<unsigned char> back;
  // The line break falls inside a group of four, so the decoder must carry its bits across it.
  EXPECT_EQ(HxBase64Decode(u"//4A\r\ngA==", back), 4);
  EXPECT_EQ(back[3], 0x80);
}

TEST(HxBase64, DecodeSkipsForeignCharactersAndDropsPartialBits) {
  HxArray<unsigned char> out;
  // Six usable letters carry 36 bits: four bytes, with the last four bits dropped. A single letter
  // has only six bits and gives no byte.
  EXPECT_EQ(HxBase64Decode(u"Zm 9v\u3042Yg", out), 4);
  EXPECT_EQ(out[3], 'b');
  EXPECT_EQ(HxBase64Decode(u"Z", out), 0);
  EXPECT_EQ(HxBase64Decode(nullptr, out), 0);
}
