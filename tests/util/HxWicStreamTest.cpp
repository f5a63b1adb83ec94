/*
 * Drives the image stream functions with fake codecs placed on the service record, so that stream
 * positions, argument checks and error codes are tested without real image formats. The fake file
 * is a kind byte followed by the bitmap unchanged, which lets a round trip be compared byte for
 * byte.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxWicImage.h"

namespace {

// A 2 x 1 packed bitmap of 24 bits a pixel.
std::vector<BYTE> TinyDib(int bits = 24, int height = 1) {
  // A 40-byte header and one row: two pixels of three bytes are 6, padded to 8 because bitmap rows
  // are multiples of four. The size stays the same for other arguments, which serve only the cases
  // to be refused.
  std::vector<BYTE> dib(40 + 8, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 2;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(bits);
  std::memcpy(dib.data(), &h, 40);
  return dib;
}

// A fake codec: the "file" is the bitmap itself behind a kind byte.
int g_lastKind = 0;
BYTE* FakeDecode(const BYTE* bytes, uint64_t size, int kind, int* code) {
  g_lastKind = kind;
  // 41 bytes are the kind byte and a whole header; anything shorter, or of another kind, is
  // refused.
  if (size < 41 || bytes[0] != kind) {
    *code = HXWIC_ERR_INIT;
    return nullptr;
  }
  auto* dib = static_cast<BYTE*>(std::malloc(size - 1));
  std::memcpy(dib, bytes + 1, size - 1);
  return dib;
}
// Copies a fixed 48 bytes, so it fits only the bitmap built by TinyDib.
int FakeEncode(const BYTE* dib, int kind, double, BYTE** out, uint64_t* size, int*) {
  *size = 1 + 48;
  *out = static_cast<BYTE*>(std::malloc(*size));
  (*out)[0] = static_cast<BYTE>(kind);
  std::memcpy(*out + 1, dib, 48);
  return 1;
}

// The fake codecs on the service record for the scope.
struct FakeCodecs {
  FakeCodecs() {
    // Static because the record is given its address, which must stay valid while it is in use.
    static const HxWicCodecs codecs{&FakeDecode, &FakeEncode};
    services.Set(&EngineServices::WicCodecs, &codecs);
  }
  EngineServicesScope services;
};

}  // namespace

TEST(HxWicStream, WithoutInstalledCodecsEveryCallAnswersMinusTwo) {
  static const HxWicCodecs none;
  EngineServicesScope services;
  services.Set(&EngineServices::WicCodecs, &none);
  std::vector<BYTE> dib = TinyDib();
  HxMemFile stream;
  int code = 0;
  EXPECT_EQ(HxWicEncode(dib.data(), &stream, 3, 1.0, &code), 0);
  EXPECT_EQ(code, HXWIC_ERR_CODEC);
  // Cleared so that the next check cannot pass on the code left by the encoder.
  code = 0;
  EXPECT_EQ(HxWicDecode(&stream, 3, &code), nullptr);
  EXPECT_EQ(code, HXWIC_ERR_CODEC);
}

TEST(HxWicStream, EncodeWritesAtThePositionAndDecodeReadsFromIt) {
  FakeCodecs installed;
  std::vector<BYTE> dib = TinyDib();
  dib[40] = 0xAB;
  HxMemFile stream;
  stream.Write("HEAD", 4);
  // Starts at 1 to show that success sets the code to 0.
  int code = 1;
  ASSERT_EQ(HxWicEncode(dib.data(), &stream, 3, 0.5, &code), 1);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(stream.GetLength(), 4u + 49u);
  // Encoding left the position behind the image, so it is moved back to just after the four bytes
  // of "HEAD".
  stream.Seek(4, CFile::begin);
  BYTE* back = HxWicDecode(&stream, 3, &code);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(std::memcmp(back, dib.data(), dib.size()), 0);
  // The decoded bitmap comes from malloc and belongs to the caller.
  std::free(back);
}

TEST(HxWicStream, ErrorsTable) {
  FakeCodecs installed;
  struct Case {
    std::vector<BYTE> dib;
    int kind;
    int code;
  };
  const Case encodes[] = {
      {TinyDib(8), 3, HXWIC_ERR_NO_DECODER},   // not 24 or 32 bits
      {TinyDib(24, -1), 3, HXWIC_ERR_NO_DECODER},  // top-down rows
      {TinyDib(), HXWIC_KIND_HDP, HXWIC_ERR_CODEC},
      {TinyDib(), 1, HXWIC_ERR_CODEC},  // no icon encoder
  };
  for (const Case& c : encodes) {
    HxMemFile stream;
    int code = 0;
    EXPECT_EQ(HxWicEncode(c.dib.data(), &stream, c.kind, 1.0, &code), 0);
    EXPECT_EQ(code, c.code) << c.kind;
    // A refused encode must leave the stream untouched.
    EXPECT_EQ(stream.GetLength(), 0u);
  }
  int code = 0;
  EXPECT_EQ(HxWicEncode(TinyDib().data(), nullptr, 3, 1.0, &code), 0);
  EXPECT_EQ(code, HXWIC_ERR_STREAM);
  EXPECT_EQ(HxWicDecode(nullptr, 3, &code), nullptr);
  EXPECT_EQ(code, HXWIC_ERR_STREAM);
  HxMemFile empty;
  EXPECT_EQ(HxWicDecode(&empty, 3, &code), nullptr);
  EXPECT_EQ(code, HXWIC_ERR_INIT);
  HxMemFile wrong;
  // The kind byte 4 does not fit the requested 3 while the bitmap behind it is complete, so the
  // kind alone causes the refusal.
  wrong.Write("\x04", 1);
  wrong.Write(TinyDib().data(), 48);
  wrong.SeekToBegin();
  EXPECT_EQ(HxWicDecode(&wrong, 3, &code), nullptr);  // the decoder refuses it
  EXPECT_EQ(code, HXWIC_ERR_INIT);
}
