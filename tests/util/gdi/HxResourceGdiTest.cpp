/*
 * Loads bitmaps and image lists from a resource table held in memory and checks their size, depth,
 * colours and the refusal of bad data. Dib, BmpFile and With build the resource bytes as globals,
 * Entries lists them by ID, and each test adds the resulting g_module to a list of its own. The
 * table holds pointers into those globals, so they must be defined before it and stay unchanged.
 * Pixel reads single pixels back for the comparisons.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/gdi/GdiBitmap.h"
#include "util/gdi/HxResourceGdi.h"

namespace {

// A packed DIB: 40-byte header, colour table, pixels (rows bottom-up).
std::vector<BYTE> Dib(int w, int h, int bpp, std::vector<uint32_t> colors, std::vector<BYTE> pixels) {
  // The pixel bytes are taken as given, so the caller pads each row to a multiple of 4 bytes and
  // lists the bottom row first.
  BITMAPINFOHEADER ih{};
  ih.biSize = 40;
  ih.biWidth = w;
  ih.biHeight = h;
  ih.biPlanes = 1;
  ih.biBitCount = static_cast<WORD>(bpp);
  ih.biClrUsed = static_cast<DWORD>(colors.size());
  std::vector<BYTE> out(40);
  std::memcpy(out.data(), &ih, 40);
  // Low byte first, so a colour written as 0xRRGGBB is stored in the DIB order blue, green, red,
  // reserved: 0x00FF0000 becomes 00 00 FF 00.
  for (uint32_t c : colors)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(c >> (8 * i)));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// The same as a BMP file whose pixels start 2 bytes after the colour table.
std::vector<BYTE> BmpFile(const std::vector<BYTE>& dib, size_t tableEnd) {
  BITMAPFILEHEADER fh{};
  // Stored low byte first, this is the signature "BM".
  fh.bfType = 0x4D42;
  // For g_file24 this is 14 + 40 + 2 = 56.
  fh.bfOffBits = static_cast<DWORD>(sizeof fh + tableEnd + 2);
  std::vector<BYTE> out(sizeof fh);
  std::memcpy(out.data(), &fh, sizeof fh);
  out.insert(out.end(), dib.begin(), dib.begin() + static_cast<ptrdiff_t>(tableEnd));
  // Filler that shows when the offset is ignored: pixels read straight after the table would start
  // EE EE 30 and give 0x30EEEE instead of 0x102030.
  out.push_back(0xEE);
  out.push_back(0xEE);
  out.insert(out.end(), dib.begin() + static_cast<ptrdiff_t>(tableEnd), dib.end());
  return out;
}

// 8 bits, 4 x 2, two colours: bottom row 0 1 0 1, top row 1 1 0 0.
const std::vector<BYTE> g_dib8 = Dib(4, 2, 8, {0x00FF0000, 0x000000FF}, {0, 1, 0, 1, 1, 1, 0, 0});
// 24 bits, 1 x 1, blue-green-red bytes of 0x102030.
const std::vector<BYTE> g_dib24 = Dib(1, 1, 24, {}, {0x30, 0x20, 0x10, 0});
// A 24-bit DIB without colours has no table, so the pixels follow the 40-byte header at once.
const std::vector<BYTE> g_file24 = BmpFile(g_dib24, 40);
// 0xF0 sets the left four of the eight pixels to colour 1; three zero bytes pad the row to 4.
const std::vector<BYTE> g_dib1 = Dib(8, 1, 1, {0, 0xFFFFFF}, {0xF0, 0, 0, 0});

// Works on a copy, so the good resource stays as it is. It writes the low bytes of value and
// checks no bounds: at + bytes must lie within the data.
std::vector<BYTE> With(std::vector<BYTE> b, size_t at, uint32_t value, size_t bytes) {
  std::memcpy(b.data() + at, &value, bytes);
  return b;
}
// Bad resources, each under its own ID from 20 on.
const std::vector<BYTE> g_bad[] = {
    std::vector<BYTE>(g_dib8.begin(), g_dib8.begin() + 20),        // truncated header
    std::vector<BYTE>(g_dib8.begin(), g_dib8.end() - 1),           // one pixel byte missing
    std::vector<BYTE>(g_dib8.begin(), g_dib8.begin() + 44),        // colour table cut
    With(g_dib8, 0, 12, 4),                                         // header size other than 40
    With(g_dib8, 0, 0x7FFFFFFF, 4),                                 // header size past the end
    With(g_dib8, 14, 7, 2),                                         // depth 7
    With(g_dib8, 32, 300, 4),                                       // 300 colours at 8 bits
    With(g_dib8, 8, static_cast<uint32_t>(INT_MIN), 4),             // height INT_MIN
    With(g_dib8, 4, 0x40000000, 4),                                 // width far past the pixels
    With(g_file24, 10, 5000, 4),                                    // pixel offset past the end
    With(g_file24, 10, 3, 4),                                       // pixel offset inside the file header
    {'B', 'M', 0},                                                  // file header only
};

std::vector<HxResourceEntry> Entries() {
  std::vector<HxResourceEntry> e = {
      {HxMakeIntResource(1), HxMakeIntResource(HxRtBitmap), g_dib8.data(), g_dib8.size()},
      {HxMakeIntResource(2), HxMakeIntResource(HxRtBitmap), g_file24.data(), g_file24.size()},
      {HxMakeIntResource(3), HxMakeIntResource(HxRtBitmap), g_dib1.data(), g_dib1.size()},
      {HxMakeIntResource(4), HxMakeIntResource(HxRtBitmap), g_dib24.data(), g_dib24.size()},
  };
  // The position in g_bad decides the ID: 20 is the truncated header, 31 the bare file header.
  for (size_t i = 0; i < std::size(g_bad); ++i)
    e.push_back({HxMakeIntResource(static_cast<unsigned>(20 + i)), HxMakeIntResource(HxRtBitmap), g_bad[i].data(),
                 g_bad[i].size()});
  return e;
}
// Globals of one source file are initialised from top to bottom, so this must stay below the byte
// vectors and above g_module, which takes its address and size.
const std::vector<HxResourceEntry> g_entries = Entries();
const HxResModule g_module = {g_entries.data(), g_entries.size()};

// Rows count from the top, and the colour comes back as 0xRRGGBB whatever the depth of the bitmap.
uint32_t Pixel(HBITMAP bm, int x, int y) {
  uint32_t v = 0;
  bm->ReadRow(y, x, 1, &v);
  return v;
}

}  // namespace

TEST(HxResourceGdi, PackedDibBecomesBitmapOfItsDepthAndColours) {
  HxResModuleList list;
  list.Add(&g_module);
  HBITMAP bm = list.LoadBitmap(1);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->Width(), 4);
  EXPECT_EQ(bm->Height(), 2);
  EXPECT_EQ(bm->Bpp(), 8);
  EXPECT_EQ(Pixel(bm, 0, 0), 0x0000FFu);  // top row starts with colour 1
  EXPECT_EQ(Pixel(bm, 3, 0), 0xFF0000u);
  // Row 1 is the first one stored, 0 1 0 1, so x = 1 has colour 1 and x = 2 colour 0. Rows left
  // upside down would swap these results with those of the top row.
  EXPECT_EQ(Pixel(bm, 1, 1), 0x0000FFu);
  EXPECT_EQ(Pixel(bm, 2, 1), 0xFF0000u);
  // The loaded bitmap belongs to the caller, who has to delete it.
  DeleteObject(bm);
}

TEST(HxResourceGdi, BmpFileResourceReadsPixelsAtItsOffset) {
  HxResModuleList list;
  list.Add(&g_module);
  HBITMAP bm = list.LoadBitmap(2);
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(bm->Bpp(), 24);
  EXPECT_EQ(Pixel(bm, 0, 0), 0x102030u);
  DeleteObject(bm);
}

TEST(HxResourceGdi, MissingOrBadBitmapGivesNull) {
  HxResModuleList list;
  list.Add(&g_module);
  EXPECT_EQ(list.LoadBitmap(999), nullptr);
  for (size_t i = 0; i < std::size(g_bad); ++i) {
    // Each bad resource is present in the table, so a null here comes from its contents and not
    // from a failed lookup as with 999.
    HBITMAP bm = list.LoadBitmap(static_cast<unsigned>(20 + i));
    EXPECT_EQ(bm, nullptr) << "bad resource " << i;
    if (bm) DeleteObject(bm);
  }
  EXPECT_EQ(HxBitmapFromDib(nullptr, 100), nullptr);
}

TEST(HxResourceGdi, LoadBitmapIntoObject) {
  HxResModuleList list;
  list.Add(&g_module);
  HBITMAP bm = nullptr;
  // This overload reports success as 1 or 0 and leaves the handle alone on failure.
  EXPECT_EQ(list.LoadBitmap(999, &bm), 0);
  EXPECT_EQ(bm, nullptr);
  ASSERT_EQ(list.LoadBitmap(1, &bm), 1);
  ASSERT_NE(bm, nullptr);
  HBITMAP held = bm;
  EXPECT_EQ(list.LoadBitmap(2, &bm), 0);  // the object already holds a bitmap
  EXPECT_EQ(bm, held);
  DeleteObject(bm);
}

// ID 1 exists, but as a bitmap; the other resource types give null all the same.
TEST(HxResourceGdi, UserInterfaceResourcesAreNull) {
  HxResModuleList list;
  list.Add(&g_module);
  EXPECT_EQ(list.LoadCursor(1), nullptr);
  EXPECT_EQ(list.LoadMenu(1), nullptr);
  EXPECT_EQ(list.LoadAccelerators(1), nullptr);
  EXPECT_EQ(list.LoadIcon(1), nullptr);
}

TEST(HxResourceGdi, ImageListFlagsFollowDepthAndMask) {
  HxResModuleList list;
  list.Add(&g_module);
  // The count is the bitmap's width divided by the image width: 4 / 2 = 2, 1 / 1 = 1, 8 / 2 = 4.
  // Any mask but CLR_NONE adds ILC_MASK, even the colour 0, and a 1-bit bitmap gives a list of
  // ILC_COLOR4.
  struct Case {
    unsigned id;
    COLORREF mask;
    UINT flags;
    int count;
  } cases[] = {
      {1, RGB(255, 0, 255), ILC_MASK | ILC_COLOR8, 2},
      {1, CLR_NONE, ILC_COLOR8, 2},
      {4, 0, ILC_MASK | ILC_COLOR24, 1},
      {3, CLR_NONE, ILC_COLOR4, 4},
  };
  for (const Case& c : cases) {
    HxImageList il;
    // The comparison counts as 1 for ID 4, whose bitmap is one pixel wide, so the image width is 1
    // there and 2 elsewhere.
    ASSERT_EQ(list.LoadImageList(c.id, il, 2 - (c.id == 4), c.mask), 1) << c.id;
    EXPECT_EQ(il.GetFlags(), c.flags) << c.id;
    EXPECT_EQ(il.GetImageCount(), c.count) << c.id;
    EXPECT_EQ(il.GetMaskColor(), c.mask);
  }
  // This overload hands over a list that the caller deletes.
  HIMAGELIST h = list.LoadImageList(1, 2, CLR_NONE);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->GetImageHeight(), 2);
  // Images lie side by side in the strip, so the second one starts at x = 2, where the top row 1 1
  // 0 0 changes to colour 0.
  EXPECT_EQ(Pixel(h->GetStrip(), 2, 0), 0xFF0000u);  // first pixel of the second image
  delete h;
}

TEST(HxResourceGdi, ImageListFailures) {
  HxResModuleList list;
  list.Add(&g_module);
  HxImageList il;
  EXPECT_EQ(list.LoadImageList(999, il, 2, CLR_NONE), 0);
  EXPECT_EQ(list.LoadImageList(999, 2, CLR_NONE), nullptr);
  EXPECT_EQ(list.LoadImageList(1, 0, CLR_NONE), nullptr);  // no image width
  EXPECT_EQ(list.LoadImageList(1, 5, CLR_NONE), nullptr);  // narrower than one image
  EXPECT_EQ(list.LoadImageList(20, 2, CLR_NONE), nullptr);  // bad bitmap
}
