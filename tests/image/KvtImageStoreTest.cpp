/*
 * Writes images into memory in the stored form, reads them back and compares the two, then feeds
 * the reader damaged bytes. MakeRich fills an image with properties, Write turns it into bytes,
 * Read turns the outcome into 0 or an error code, and ExpectSame compares what came back. The
 * stored blocks follow one another as object header, description, palette, reference points,
 * counted control points, mask with its length, and pixels with theirs. The damage test and
 * WithPixelBlock both compute offsets from that order, so a change to the layout must be carried
 * into both.
 */
#include "ImageTestUtil.h"
#include "image/KvtImage.h"
#include "image/KvtImageStore.h"
#include "util/HxMemFile.h"
#include "doc/ObjectFileHeader.h"
#include "image/JpegCodec.h"
#include "image/RasterDesc.h"
#include "platform/win/WinGlobal.h"
#include "util/HxG4.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

namespace {

// The rows lie bottom-up in memory, so row 0 is the last one. For a 24 bit image of 23 x 9 a row
// takes 72 bytes and row 0 starts at byte 8 * 72 = 576.
BYTE* Row(const KvtImage& img, int y) {
  return KvtImage::GetBits(&img) + static_cast<size_t>(KvtImage::GetHeight(&img) - 1 - y) * KvtImage::GetRowBytes(&img);
}

// An image of `bits` with every property, a mask, five control points and a turned frame.
void MakeRich(KvtImage& img, int bits, uint32_t seed) {
  // An ASSERT in a helper leaves only the helper. The calling test goes on with an image that is
  // not filled.
  ASSERT_EQ(KvtImage::Create(&img, 23, 9, bits, 0, nullptr, 0), 1);
  std::mt19937 rng(seed);
  const int rowBytes = KvtImage::GetRowBytes(&img);
  // The left half of each row is noise and the right half repeats one byte per row, so both kinds
  // of data pass through the pixel block. The seed makes the bytes the same on each run.
  for (int y = 0; y < 9; ++y)
    for (int i = 0; i < rowBytes; ++i) Row(img, y)[i] = static_cast<BYTE>(i < rowBytes / 2 ? rng() : y * 3);
  KvtImage::SetResolution(&img, 254);
  img.SetJpegQuality(88);
  img.SetTiffCompress(0x205);
  img.SetBigTiff(1);
  img.SetGeoTiffUserTm(1);
  img.SetRotation(0.25);
  img.SetTransparentColor(RGB(1, 2, 3));
  KvtImage::SetCmyk(&img, bits == 32);
  // The buffer comes from malloc and is not freed here after SetMask has received it. Its size has
  // to be MaskBytes for the same 23 x 9.
  auto* mask = static_cast<BYTE*>(std::malloc(KvtImage::MaskBytes(23, 9)));
  for (size_t i = 0; i < KvtImage::MaskBytes(23, 9); ++i) mask[i] = static_cast<BYTE>(i * 37);
  KvtImage::SetMask(&img, mask);
  // Zeroing the records matters because ExpectSame compares them whole with memcmp, including
  // bytes that no line below sets.
  _BPOS points[5] = {};
  for (int i = 0; i < 5; ++i) {
    points[i].Used = 1;
    points[i].Kind = static_cast<uint8_t>(i);
    points[i].Flags = 2;
    points[i].Value = 100 + i;
    PackedPointSet(&points[i].P, _FPOINT(i, 2.0 * i));
    PackedPointSet(&points[i].R, _FPOINT(1000.5 + i, 2000.25 - i));
    points[i].W = 1.0 + i;
  }
  img.AssignControlPoints(points, 5);
  img.m_RefPoint[2] = _FPOINT(7, 8);
  img.m_RefSet[2] = 1;
  img.SetCoordType(1);
  // The corners run lower left, upper left, upper right, lower right. The sides (-5, 10) and (20,
  // 10) are perpendicular, as -100 + 100 = 0, so this is a true rectangle that is merely turned.
  const _FPOINT corners[4] = {_FPOINT(0, 0), _FPOINT(-5, 10), _FPOINT(15, 20), _FPOINT(20, 10)};
  img.SetCorners(corners);
  img.SetData(img.Info());  // the frame as a reader of any frame block leaves it
  img.SetTitle(u"rich");
}

std::vector<BYTE> Write(KvtImage& img) {
  // The stored bytes must not depend on the clock, or writing the same image twice could not be
  // compared byte by byte.
  img.PinWriteTime(1700000000);
  CMemFile mem;
  EXPECT_TRUE(img.WriteBinary(&mem, nullptr, nullptr));
  return std::vector<BYTE>(mem.GetBufferPtr(), mem.GetBufferPtr() + mem.GetLength());
}

// The bytes come by value because the memory file takes a writable buffer. A result of 0 means
// success, so tests for failure rely on the reader setting its error.
int Read(KvtImage& img, std::vector<BYTE> bytes) {
  int error = 0;
  CMemFile mem(bytes.data(), static_cast<unsigned>(bytes.size()));
  return img.ReadBinary(&mem, &error, nullptr) ? 0 : error;
}

// Both images need a mask and control points, as those blocks are compared without a null check.
// The ASSERTs on size and count come before the memcmp calls that use them, which keeps these from
// running past the shorter block. The title is not compared.
void ExpectSame(const KvtImage& a, const KvtImage& b) {
  ASSERT_EQ(a.GetDibSize(), b.GetDibSize());
  EXPECT_EQ(std::memcmp(KvtImage::GetDib(&a), KvtImage::GetDib(&b), a.GetDibSize()), 0);
  EXPECT_EQ(std::memcmp(KvtImage::GetMask(&a), KvtImage::GetMask(&b), KvtImage::MaskBytes(a.GetWidth(), KvtImage::GetHeight(&a))), 0);
  ASSERT_EQ(a.GetControlPointCount(), b.GetControlPointCount());
  EXPECT_EQ(std::memcmp(a.ControlPointData(), b.ControlPointData(), sizeof(_BPOS) * a.GetControlPointCount()), 0);
  EXPECT_EQ(std::memcmp(a.m_RefPoint, b.m_RefPoint, sizeof a.m_RefPoint), 0);
  EXPECT_EQ(std::memcmp(a.m_RefSet, b.m_RefSet, sizeof a.m_RefSet), 0);
  EXPECT_EQ(std::memcmp(&a.Info(), &b.Info(), sizeof(_COORDINFO)), 0);
  EXPECT_EQ(a.GetResolution(), b.GetResolution());
  EXPECT_EQ(a.GetJpegQuality(), b.GetJpegQuality());
  EXPECT_EQ(a.GetTiffCompress(), b.GetTiffCompress());
  EXPECT_EQ(a.IsBigTiff(), b.IsBigTiff());
  EXPECT_EQ(a.IsGeoTiffUserTm(), b.IsGeoTiffUserTm());
  EXPECT_EQ(a.GetRotation(), b.GetRotation());
  EXPECT_EQ(a.HasTransparentColor(), b.HasTransparentColor());
  EXPECT_EQ(a.GetTransparentColor(), b.GetTransparentColor());
  EXPECT_EQ(KvtImage::IsCmyk(&a), KvtImage::IsCmyk(&b));
}

}  // namespace

TEST(KvtImageStore, RoundTripsEveryDepthWithEveryProperty) {
  for (int bits : {1, 4, 8, 16, 24, 32, 48, 64}) {
    SCOPED_TRACE(bits);
    KvtImage img;
    MakeRich(img, bits, static_cast<uint32_t>(bits));
    const std::vector<BYTE> bytes = Write(img);
    KvtImage back;
    ASSERT_EQ(Read(back, bytes), 0);
    ExpectSame(img, back);
    // What we read writes the same bytes again.
    EXPECT_EQ(Write(back), bytes);
  }
}

TEST(KvtImageStore, PixelsAreZlibOnlyWhenSmaller) {
  KvtImage flat;
  ASSERT_EQ(KvtImage::Create(&flat, 200, 50, 24, 0, nullptr, 0), 1);
  KvtImage noisy;
  ASSERT_EQ(KvtImage::Create(&noisy, 20, 5, 24, 0, nullptr, 0), 1);
  std::mt19937 rng(3);
  // Twenty pixels of three bytes make 60 bytes, already a multiple of four. The rows have no
  // padding, so all 300 pixel bytes are noise that zlib cannot shrink.
  for (int y = 0; y < 5; ++y)
    for (int i = 0; i < 60; ++i) Row(noisy, y)[i] = static_cast<BYTE>(rng());
  for (KvtImage* img : {&flat, &noisy}) {
    const std::vector<BYTE> bytes = Write(*img);
    KvtImage back;
    ASSERT_EQ(Read(back, bytes), 0);
    // The flat image comes back with code 6, the zlib block, and the noisy one with code 2, its
    // pixels stored as they are.
    EXPECT_EQ(back.GetCompress(), img == &flat ? 6 : 2);
    EXPECT_EQ(std::memcmp(KvtImage::GetDib(&back), KvtImage::GetDib(img), img->GetDibSize()), 0);
  }
}

TEST(KvtImageStore, InfoOnlyReadsTheDescription) {
  KvtImage img;
  MakeRich(img, 8, 1);
  std::vector<BYTE> bytes = Write(img);
  KvtImage info;
  CMemFile mem(bytes.data(), static_cast<unsigned>(bytes.size()));
  ASSERT_EQ(info.ReadInfo(&mem, nullptr), 1);
  // The size is asked of the description here, as no DIB exists after ReadInfo.
  EXPECT_EQ(info.InfoHeader().biWidth, 23);
  EXPECT_EQ(info.InfoHeader().biBitCount, 8);
  EXPECT_EQ(info.GetResolution(), 254);
  EXPECT_EQ(KvtImage::GetDib(&info), nullptr);
}

TEST(KvtImageStore, NaiFileThroughSaveAndLoad) {
  KvtImage img;
  MakeRich(img, 24, 5);
  const std::u16string path = imgtest::TempPath("kvtimage_store.nai");
  ASSERT_EQ(img.Save(path), 1);
  KvtImage back;
  int error = 0;
  ASSERT_EQ(back.LoadFile(path, &error), 1) << error;
  ExpectSame(img, back);
  std::filesystem::remove(imgtest::ToPath(path));
}

TEST(KvtImageStore, DamagedImagesGive1003AndLeaveTheImageAlone) {
  KvtImage img;
  MakeRich(img, 8, 9);
  const std::vector<BYTE> good = Write(img);
  // Find the description by its size and layout words.
  size_t d = 0;
  // The description is searched for, so the test need not know how long the object header before
  // it is. Two matching words in a row make a chance hit unlikely.
  for (size_t i = 0; i + 8 < good.size(); ++i) {
    int32_t size, layout;
    std::memcpy(&size, &good[i], 4);
    std::memcpy(&layout, &good[i + 4], 4);
    if (size == static_cast<int32_t>(sizeof(KvtImageStoreDesc)) && layout == kKvtImageStoreLayout) {
      d = i;
      break;
    }
  }
  // This fails when nothing was found, and it also keeps the cut at d - 1 below from wrapping
  // around.
  ASSERT_GT(d, 0u);
  const size_t header = d + 8;  // BITMAPINFOHEADER inside the description
  const size_t palette = d + sizeof(KvtImageStoreDesc);
  // An 8 bit image stores 256 palette entries of four bytes, which makes 1024.
  const size_t refs = palette + 1024;
  const size_t count = refs + sizeof(KvtImageStoreRefs);
  const size_t mask = count + 4 + 5 * sizeof(_BPOS);
  const size_t pixels = mask + 4 + KvtImage::MaskBytes(23, 9);
  auto put32 = [](std::vector<BYTE>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
  };
  std::vector<Case> cases;
  // The cuts fall into different blocks. For example, pixels + 3 ends inside the eight byte pixel
  // length, and pixels + 20 ends twelve bytes into the pixel data.
  for (size_t cut : {d - 1, d + 10, palette + 5, refs + 3, count + 2, mask - 10, mask + 2, pixels + 3, pixels + 20,
                     good.size() - 1})
    cases.push_back({"truncated", std::vector<BYTE>(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut))});
  // Each case starts from a new copy of the good bytes, so it carries exactly one damage.
  auto patched = [&](const char* name, size_t at, uint32_t v) {
    std::vector<BYTE> b = good;
    put32(b, at, v);
    cases.push_back({name, b});
  };
  // Offset 32 of a BITMAPINFOHEADER is biClrUsed, and 257 is one more than an 8 bit image can
  // index. Offsets 4 and 8 below are width and height.
  patched("palette count 257", header + 32, 257);
  patched("width 0", header + 4, 0);
  patched("width 1000001", header + 4, 1000001);
  patched("height 1000001", header + 8, 1000001);
  // This width is below the 1000001 refused above, but nine rows of it need 9,000,000 bytes. The
  // stored blocks are far too short for that.
  patched("huge sides", header + 4, 1000000);
  // At 76 bytes a record this count asks for 10,200,547,252 bytes, which does not fit into 32
  // bits. A product computed in 32 bits would wrap and could seem to fit.
  patched("control points past the end", count, 0x7FFFFFF);
  patched("negative control points", count, 0xFFFFFFFF);
  patched("mask length wrong", mask, 3);
  // Only the low half of the eight byte length is overwritten. The high half is already zero, so
  // the length reads as 2147483647.
  patched("pixel length past the end", pixels, 0x7FFFFFFF);
  patched("layout version", d + 4, 99);
  {
    // The pixel block of a smaller and of a larger image (both zlib): it
    // inflates short or long for ours.
    for (int rows : {8, 10}) {
      KvtImage other;
      ASSERT_EQ(KvtImage::Create(&other, 23, rows, 8, 0, nullptr, 0), 1);
      const std::vector<BYTE> o = Write(other);
      // The other image has the four control points of a new image and no mask, so only the mask's
      // length word follows them. Using d again relies on both files having an object header of
      // the same length.
      const size_t theirPixels = d + sizeof(KvtImageStoreDesc) + 1024 + sizeof(KvtImageStoreRefs) + 4 + 4 * sizeof(_BPOS) + 4;
      ASSERT_LT(theirPixels, o.size());
      std::vector<BYTE> b(good.begin(), good.begin() + static_cast<ptrdiff_t>(pixels));
      b.insert(b.end(), o.begin() + static_cast<ptrdiff_t>(theirPixels), o.end());
      // The description kept from our own bytes must name zlib, or the foreign block would be read
      // under another code.
      put32(b, d + offsetof(KvtImageStoreDesc, Compress), 6);
      cases.push_back({rows == 8 ? "inflates short" : "inflates long", b});
      // The same block read as our own size inflates fine (the splice is right).
      std::vector<BYTE> same = o;
      KvtImage check;
      ASSERT_EQ(Read(check, same), 0);
      EXPECT_EQ(check.GetCompress(), 6);
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KvtImage back;
    // The target starts with a 3 x 3 image, so a refused read that had already replaced something
    // would show in the width.
    ASSERT_EQ(KvtImage::Create(&back, 3, 3, 24, 0, nullptr, 0), 1);
    EXPECT_EQ(Read(back, c.bytes), 1003);
    EXPECT_EQ(back.GetWidth(), 3);
  }
}

TEST(KvtImageStore, RandomMutationsNeverCrash) {
  KvtImage img;
  MakeRich(img, 4, 11);
  const std::vector<BYTE> good = Write(img);
  std::mt19937 rng(12345);
  for (int round = 0; round < 3000; ++round) {
    std::vector<BYTE> b = good;
    const int edits = 1 + static_cast<int>(rng() % 8);
    // One to eight bytes are overwritten per round, and about every fourth round also cuts the end
    // off. The generator is seeded, so a failing round can be repeated.
    for (int e = 0; e < edits; ++e) b[rng() % b.size()] = static_cast<BYTE>(rng());
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    KvtImage back;
    // The result is ignored on purpose: a changed pixel byte may still give a valid image. The
    // test passes when all rounds come to an end.
    Read(back, b);
  }
}

#include "db/KvtMemoDocs.h"
#include "image/KvtImageHooks.h"
#include "util/EngineServices.h"

TEST(KvtImageStore, ImageMemoReaderRoundTripsWholeAndInfoOnly) {
  EngineServicesScope services;
  // The reader has to be registered before it is asked for, as the two lookups below go through
  // the engine's services.
  services.Set(&EngineServices::MemoImages, &KvtImageMemoReader());
  ASSERT_EQ(MemoImageReaderAvailable(), 1);
  MemoImageReader* reader = MemoGetImageReader();
  ASSERT_NE(reader, nullptr);
  KvtImage img;
  MakeRich(img, 24, 21);
  CMemFile mem;
  ASSERT_TRUE(reader->Write(&img, &mem));
  std::vector<BYTE> bytes(mem.GetBufferPtr(), mem.GetBufferPtr() + mem.GetLength());
  struct Case {
    int flags;
    bool pixels;
    bool picture;
  };
  // Flag 0 reads the whole image, while 1 and 2 both give just the description, with no picture.
  for (const Case& c : {Case{0, true, true}, Case{1, false, false}, Case{2, false, false}}) {
    SCOPED_TRACE(c.flags);
    CMemFile in(bytes.data(), static_cast<unsigned>(bytes.size()));
    // The caller owns the image that Read returns.
    std::unique_ptr<KvtImage> back(reader->Read(&in, c.flags));
    ASSERT_TRUE(back);
    EXPECT_EQ(reader->HasPicture(back.get()), c.picture ? 1 : 0);
    EXPECT_EQ(back->GetResolution(), 254);
    if (c.pixels) ExpectSame(img, *back);
    if (c.picture) EXPECT_EQ(back->GetWidth(), 23);
    if (!c.pixels) EXPECT_EQ(back->InfoHeader().biWidth, 23);  // the description without pixels
  }
  std::vector<BYTE> cut(bytes.begin(), bytes.begin() + 100);
  CMemFile in(cut.data(), static_cast<unsigned>(cut.size()));
  EXPECT_EQ(reader->Read(&in, 0), nullptr);
}

namespace {

// The stored image with its pixel block replaced by `block` under `code`;
// the blocks before it are walked as the layout gives them.
std::vector<BYTE> WithPixelBlock(const std::vector<BYTE>& bytes, int32_t code, const std::vector<BYTE>& block) {
  // The cast is needed only because the memory file takes a writable pointer; the bytes are just
  // read here.
  CMemFile mem(const_cast<BYTE*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  ObjectFileHeader header;
  int error = 0;
  EXPECT_TRUE(header.Read(&mem, &error));
  const size_t desc = static_cast<size_t>(mem.GetPosition());
  KvtImageStoreDesc d;
  std::memcpy(&d, bytes.data() + desc, sizeof d);
  // The palette takes four bytes per used colour: nothing for a 24 bit image, 8 bytes for a
  // bilevel one with two colours.
  size_t at = desc + sizeof d + 4 * d.Header.biClrUsed + sizeof(KvtImageStoreRefs);
  int32_t points = 0;
  std::memcpy(&points, bytes.data() + at, 4);
  at += 4 + sizeof(_BPOS) * static_cast<size_t>(points);
  uint32_t mask = 0;
  std::memcpy(&mask, bytes.data() + at, 4);
  at += 4 + mask;
  // Everything up to the old pixel length is kept. Then the code in the description is changed, so
  // that the reader picks the decoder that fits the new block, and the new length and block are
  // appended.
  std::vector<BYTE> out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
  std::memcpy(out.data() + desc + offsetof(KvtImageStoreDesc, Compress), &code, 4);
  const uint64_t length = block.size();
  out.insert(out.end(), reinterpret_cast<const BYTE*>(&length), reinterpret_cast<const BYTE*>(&length) + 8);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// This takes over the block and frees it after copying. GlobalSize may report more than was asked
// for, so a few bytes can follow the end of the stream.
std::vector<BYTE> GlobalBytes(void* block) {
  const auto* p = static_cast<const BYTE*>(GlobalLock(block));
  std::vector<BYTE> out(p, p + GlobalSize(block));
  GlobalUnlock(block);
  GlobalFree(block);
  return out;
}

}  // namespace

// Pixel blocks stored as a JPEG stream (code 1) or as Group 4 rows (code 5).
TEST(KvtImageStore, JpegAndGroup4PixelBlocksAreRead) {
  KvtImage photo;
  MakeRich(photo, 24, 9);
  void* jpegBlock = nullptr;
  ASSERT_EQ(SaveJpegToMemory(&jpegBlock, KvtImage::GetDib(&photo), 90, 0, nullptr), RASTER_OK);
  const std::vector<BYTE> jpeg = GlobalBytes(jpegBlock);
  RASTERDESC direct{};
  // JPEG loses detail, so the stored image is compared with a direct decoding of the same stream
  // and not with the original pixels.
  ASSERT_EQ(LoadJpegFromMemory(jpeg.data(), jpeg.size(), &direct, nullptr), RASTER_OK);
  KvtImage back;
  ASSERT_EQ(Read(back, WithPixelBlock(Write(photo), 1, jpeg)), 0);
  EXPECT_EQ(back.GetCompress(), 1);
  EXPECT_EQ(std::memcmp(KvtImage::GetBits(&back), direct.lpBits,
                        static_cast<size_t>(KvtImage::GetRowBytes(&back)) * KvtImage::GetHeight(&back)),
            0);
  RasterFreeImage(&direct);

  KvtImage sheet;
  MakeRich(sheet, 1, 4);
  for (int y = 0; y < 9; ++y) {  // Group 4 codes pixels only: clear the bits past the 23 columns
    // Columns 16 to 22 use the upper seven bits of byte 2, so its lowest bit and the whole of byte
    // 3 are padding. Left as noise, they would make the comparison of the DIBs fail.
    Row(sheet, y)[2] &= 0xFE;
    Row(sheet, y)[3] = 0;
  }
  HxMemFile coded;
  int result = 0;
  HxG4EncodeBits(KvtImage::GetBits(&sheet), sheet.GetWidth(), KvtImage::GetHeight(&sheet), &coded, nullptr, &result);
  const std::vector<BYTE> g4(coded.GetBufferPtr(), coded.GetBufferPtr() + coded.GetLength());
  KvtImage bilevel;
  ASSERT_EQ(Read(bilevel, WithPixelBlock(Write(sheet), 5, g4)), 0);
  // Group 4 is lossless, so here the whole image has to match.
  ExpectSame(sheet, bilevel);

  // A stream of another size or depth, or Group 4 rows under a deeper header, is refused.
  KvtImage small;
  ASSERT_EQ(KvtImage::Create(&small, 8, 8, 24, 0, nullptr, 0), 1);
  void* smallBlock = nullptr;
  ASSERT_EQ(SaveJpegToMemory(&smallBlock, KvtImage::GetDib(&small), 90, 0, nullptr), RASTER_OK);
  KvtImage refused;
  // The stream is a valid JPEG but 8 x 8, while the description says 23 x 9.
  EXPECT_EQ(Read(refused, WithPixelBlock(Write(photo), 1, GlobalBytes(smallBlock))), 1003);
  EXPECT_EQ(Read(refused, WithPixelBlock(Write(photo), 5, g4)), 1003);
  EXPECT_EQ(Read(refused, WithPixelBlock(Write(photo), 1, {1, 2, 3})), 1003);
  EXPECT_EQ(KvtImage::GetDib(&refused), nullptr);
}
