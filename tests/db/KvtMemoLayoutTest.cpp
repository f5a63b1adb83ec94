// The stored bytes of memo blocks, read back with zlib itself rather than
// with the library's own inflater.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/KvtMemo.h"
#include "tests/util/HxTestDir.h"

namespace {

// Copies the value out because an offset need not be aligned for T. It uses the byte order of the
// machine, so the expected numbers presume little-endian. The caller must keep the offset plus the
// size of T inside the block.
template <class T>
T At(const BYTE* p, size_t offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// The expected size is the room given to zlib. A shorter result is trimmed to its real length,
// while a longer or damaged stream gives "?", which matches none of the expected contents.
std::string Inflate(const BYTE* data, size_t size, size_t expected) {
  std::string out(expected, '\0');
  uLongf length = static_cast<uLongf>(expected);
  if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length, data, static_cast<uLong>(size)) != Z_OK) return "?";
  out.resize(length);
  return out;
}

// 13 pixels of 4 bits need 52 bits, padded to a row of 8 bytes. Three rows and 16 palette entries
// make 24 + 64 = 88 bytes after the header.
TEST(MemoLayout, PictureIsHeaderThenOneZlibStreamOfPaletteAndBits) {
  std::vector<BYTE> dib(40 + 16 * 4 + 8 * 3, 0);
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 13;
  h.biHeight = 3;
  h.biPlanes = 1;
  h.biBitCount = 4;
  h.biClrUsed = 16;
  std::memcpy(dib.data(), &h, 40);
  for (size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * 13);
  std::unique_ptr<MediaMemo> memo(MemoFromDib(dib.data()));
  ASSERT_TRUE(memo);
  const BYTE* b = memo->GetBlock();
  EXPECT_EQ(At<uint32_t>(b, 0), 0x017E2FA7u);
  EXPECT_EQ(At<int32_t>(b, 4), 2);
  // The length in the head leaves out the 12 bytes of the head itself.
  EXPECT_EQ(At<uint32_t>(b, 8) + 12, memo->GetSize());
  EXPECT_EQ(std::memcmp(b + 12, dib.data(), 40), 0);
  // The stream starts at 12 + 40 = 52. The room offered is 128 bytes for an expected 88, so
  // surplus output would show up in the comparison.
  const std::string rest = Inflate(b + 52, memo->GetSize() - 52, dib.size());
  EXPECT_EQ(rest, std::string(dib.begin() + 40, dib.end()));
}

TEST(MemoLayout, FilesSoundAndCapture) {
  HxTestDir dir;
  dir.Write("note.txt", "hello memo");
  CStringArray paths;
  paths.Add(dir.WPath("note.txt"));
  std::unique_ptr<MediaMemo> files(MemoFromFiles(paths));
  ASSERT_TRUE(files);
  const BYTE* b = files->GetBlock();
  EXPECT_EQ(At<int32_t>(b, 4), 1);
  EXPECT_EQ(At<int32_t>(b, 12), 1);
  for (int i = 16; i < 32; ++i) EXPECT_EQ(b[i], 0);
  // Entry 0 names the file: {4 + 2 units, units, offset}; the name is an
  // int32 unit count and the units.
  EXPECT_EQ(At<int32_t>(b, 32), 4 + 2 * 8);
  EXPECT_EQ(At<int32_t>(b, 36), 8);
  // Offsets count from the start of the block, head included. The table starts at 32 and its two
  // entries take 16 bytes each, so the name begins at 64.
  const auto nameAt = static_cast<size_t>(At<int64_t>(b, 40));
  EXPECT_EQ(nameAt, 64u);
  EXPECT_EQ(At<int32_t>(b, nameAt), 8);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(b + nameAt + 4), 8), u"note.txt");
  // Entry 1 locates the deflated contents: {stored bytes, file bytes, offset}.
  const int32_t stored = At<int32_t>(b, 48);
  EXPECT_EQ(At<int32_t>(b, 52), 10);
  const auto at = static_cast<size_t>(At<int64_t>(b, 56));
  // The contents follow the name without padding, at 64 + 4 + 16 = 84, and run to the end of the
  // block.
  EXPECT_EQ(at, nameAt + 4 + 16);
  EXPECT_EQ(at + static_cast<size_t>(stored), files->GetSize());
  EXPECT_EQ(Inflate(b + at, static_cast<size_t>(stored), 10), "hello memo");

  SYSTEMTIME t{};
  t.wYear = 2024;
  std::unique_ptr<MediaMemo> sound(MemoFromSound(dir.WPath("note.txt").c_str(), t, 1234));
  ASSERT_TRUE(sound);
  const BYTE* s = sound->GetBlock();
  EXPECT_EQ(At<int32_t>(s, 4), 6);
  // These 88 bytes run from 32 to 120, where the contents entry starts. That entry takes 16 bytes,
  // so the stream begins at 136.
  EXPECT_EQ(At<int32_t>(s, 32), 88);
  EXPECT_EQ(At<int32_t>(s, 36), 1234);
  EXPECT_EQ(At<uint16_t>(s, 40), 2024);
  EXPECT_EQ(At<int32_t>(s, 56), 0);  // not a .wav path
  EXPECT_EQ(At<int64_t>(s, 128), 136);
  EXPECT_EQ(Inflate(s + 136, static_cast<size_t>(At<int32_t>(s, 120)), 10), "hello memo");

  BITMAPINFOHEADER frame{};
  frame.biSize = 40;
  frame.biWidth = 320;
  std::unique_ptr<MediaMemo> capture(MemoFromCapture(dir.WPath("note.txt").c_str(), t, &frame));
  ASSERT_TRUE(capture);
  const BYTE* c = capture->GetBlock();
  EXPECT_EQ(At<int32_t>(c, 4), 7);
  // A capture has 40 bytes more than a sound here, the size of the frame header. Its contents
  // entry therefore moves to 160 and its stream to 176.
  EXPECT_EQ(At<int32_t>(c, 32), 128);
  EXPECT_EQ(At<int32_t>(c, 36), 0);
  EXPECT_EQ(At<int32_t>(c, 56 + 4), 320);  // frame header after the time
  EXPECT_EQ(At<int64_t>(c, 168), 176);
  EXPECT_EQ(Inflate(c + 176, static_cast<size_t>(At<int32_t>(c, 160)), 10), "hello memo");
}

}  // namespace
