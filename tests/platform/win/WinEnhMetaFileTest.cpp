// Enhanced metafiles kept as checked bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/win/WinEnhMetaFile.h"

namespace {

// Builds the smallest metafile the tests need: an 88-byte header record and a 20-byte end record,
// 88 + 20 = 108, the count nBytes holds.
std::vector<BYTE> Emf() {
  std::vector<BYTE> bits(108, 0);
  ENHMETAHEADER h{};
  h.iType = EMR_HEADER;
  h.nSize = 88;
  h.dSignature = ENHMETA_SIGNATURE;
  h.nVersion = 0x10000;
  h.nBytes = 108;
  h.rclBounds = {1, 2, 30, 40};
  std::memcpy(bits.data(), &h, sizeof h);
  // Copied after the header, so these 20 bytes replace whatever part of h reaches past byte 88.
  // The last value repeats the record's size.
  const DWORD eof[5] = {EMR_EOF, 20, 0, 16, 20};
  std::memcpy(bits.data() + 88, eof, 20);
  return bits;
}

TEST(WinEnhMetaFile, BitsAndHeaderComeBack) {
  std::vector<BYTE> bits = Emf();
  bits.resize(120, 0xEE);  // bytes beyond the metafile's own count are not kept
  HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
  ASSERT_TRUE(emf);
  // A null buffer asks for the size alone: 108, not the 120 bytes handed in.
  EXPECT_EQ(GetEnhMetaFileBits(emf, 0, nullptr), 108u);
  std::vector<BYTE> back(108);
  EXPECT_EQ(GetEnhMetaFileBits(emf, 108, back.data()), 108u);
  EXPECT_EQ(back, Emf());
  ENHMETAHEADER h{};
  EXPECT_EQ(GetEnhMetaFileHeader(emf, sizeof h, &h), sizeof h);
  EXPECT_EQ(h.rclBounds.right, 30);
  HENHMETAFILE copy = CopyEnhMetaFileInMemory(emf);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, emf);
  EXPECT_TRUE(DeleteEnhMetaFile(emf));
  EXPECT_TRUE(DeleteEnhMetaFile(copy));
  EXPECT_FALSE(DeleteEnhMetaFile(nullptr));
}

TEST(WinEnhMetaFile, MalformedHeadersAreRefused) {
  // Each case overwrites one DWORD of a valid metafile, then resizes it. 112 is a multiple of 4
  // but exceeds the 108 bytes present; 106 fits but is no multiple. The last case writes the type
  // already there, so only the cut to 60 bytes counts.
  struct Case {
    const char* what;
    size_t offset;
    DWORD value;
    size_t size;
  } cases[] = {
      {"record type", 0, 2, 108},
      {"signature", 40, 0x20202020, 108},
      {"header record too small", 4, 80, 108},
      {"byte count beyond the data", 48, 112, 108},
      {"byte count not a multiple of 4", 48, 106, 108},
      {"shorter than a header", 0, 1, 60},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bits = Emf();
    std::memcpy(bits.data() + c.offset, &c.value, 4);
    bits.resize(c.size);
    EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data()), nullptr) << c.what;
  }
  EXPECT_EQ(SetEnhMetaFileBits(10, nullptr), nullptr);
  const BYTE wmf[18] = {1, 0, 9, 0, 0, 3};
  EXPECT_EQ(SetWinMetaFileBits(sizeof wmf, wmf, nullptr, nullptr), nullptr);  // no conversion here
}

}  // namespace
