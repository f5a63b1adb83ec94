/*
 * Checks what becomes of embedded resources once found: compressed ones are inflated, UTF-8 text
 * becomes UTF-16, BMP files become packed DIBs, and the bytes can be saved to a file. Entries come
 * from a table registered before the tests run or from modules that a test adds to its own list,
 * and an added module is preferred to the program's table. What the loading functions return
 * belongs to the caller, who releases a memory file with delete and a DIB with free.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "HxTestDir.h"
#include "util/HxResource.h"

namespace {
const char kText[] = "01\tHokkaido\r\n";
std::vector<BYTE> Packed(const char* s) {
  // compressBound gives the most room the stream can need. compress takes n as the room available
  // and stores the real length in it, to which the vector is then cut.
  uLongf n = compressBound(std::strlen(s));
  std::vector<BYTE> out(n);
  compress(out.data(), &n, reinterpret_cast<const Bytef*>(s), std::strlen(s));
  out.resize(n);
  return out;
}
// Defined before kOwn, which copies its pointer and size during initialisation. Resizing this
// vector later would leave the table with a stale pointer.
const std::vector<BYTE> g_packed = Packed(kText);
const BYTE kPalette[] = {1, 2, 3, 4};
// Three bytes of UTF-8 byte order mark and three for U+5730. The table therefore gives 6 as the
// size, where sizeof would also count the terminator.
const char kBom[] = "\xEF\xBB\xBF\xE5\x9C\xB0";
const char16_t kString258[] = u"two-five-eight";
const HxResourceEntry kOwn[] = {
    {u"GYCODE_TEXT", u"TEXT_FILE-CPZ", g_packed.data(), g_packed.size()},
    {u"SYSTEMPALETTE", u"RENDERPARAMS", kPalette, sizeof kPalette},
    {u"UTF8", u"TEXT_FILE", reinterpret_cast<const BYTE*>(kBom), 6},
    {HxMakeIntResource(258), HxMakeIntResource(HxRtString), reinterpret_cast<const BYTE*>(kString258), 28},
};
const BYTE kOther[] = {9};
const HxResourceEntry kAdded[] = {{u"SystemPalette", u"RenderParams", kOther, 1}};
const HxResModule kAddedModule = {kAdded, 1};
struct Registered {
  Registered() { HxRegisterResources(kOwn, sizeof kOwn / sizeof kOwn[0]); }
} g_registered;
}  // namespace

TEST(HxResource, CompressedTypeIsFoundAndInflated) {
  HxResModuleList list;
  // The table holds this entry as "TEXT_FILE-CPZ"; asking for the plain type is enough to find it.
  HxMemFile* f = HxLoadResourceFile(list, u"gycode_text", u"TEXT_FILE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetPosition(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->GetBufferPtr()), f->GetLength()), kText);
  delete f;
  EXPECT_EQ(HxIsCompressedResType(u"x-cpz"), 1);
  // The suffix alone does not count, because a type name has to stand before it.
  EXPECT_EQ(HxIsCompressedResType(u"-CPZ"), 0);
}

TEST(HxResource, PlainTypeIsNotLookedUpCompressedAndAddedModulesShadow) {
  HxResModuleList list;
  // The fallback works in one direction only: a request that spells out the suffix does not fall
  // back to the plain entry.
  EXPECT_EQ(HxLoadResourceFile(list, u"SystemPalette", u"RenderParams-CPZ"), nullptr);
  HxMemFile* raw = HxLoadResourceFile(list, u"SystemPalette", u"RenderParams");
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->GetLength(), 4u);
  delete raw;
  list.Add(&kAddedModule);
  size_t size = 0;
  const BYTE* b = list.LockResource(u"SYSTEMPALETTE", u"RENDERPARAMS", &size);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(size, 1u);
  EXPECT_EQ(b[0], 9);
}

TEST(HxResource, StringsAndTexts) {
  HxResModuleList list;
  // 0x0102 is 258, the id under which the string is registered.
  EXPECT_EQ(list.TextOrString(HxMakeIntResource(0x0102)), u"two-five-eight");
  EXPECT_EQ(list.TextOrString(u"abc"), u"abc");
  EXPECT_EQ(list.LoadString(999), u"");
  // The result is a single character, so the byte order mark has been dropped.
  EXPECT_EQ(HxLoadResourceText(list, u"utf8", u"text_file"), u"\u5730");
  EXPECT_EQ(list.AddLibrary(u"/nonexistent/lib.so"), 0);
}

namespace {

void Put16(std::vector<BYTE>& b, size_t at, unsigned v) {
  b[at] = static_cast<BYTE>(v), b[at + 1] = static_cast<BYTE>(v >> 8);
}
// Lowest byte first, as BMP fields are stored: 1078 becomes 36 04 00 00 in hexadecimal.
void Put32(std::vector<BYTE>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// A BMP file: the 14-byte file header, the 40-byte information header, the
// palette and, after `gap` bytes that the pixel offset steps over, the rows.
std::vector<BYTE> Bmp(int width, int height, int bits, uint32_t colours, size_t paletteEntries, size_t gap,
                      const std::vector<BYTE>& pixels) {
  std::vector<BYTE> b(14 + 40 + 4 * paletteEntries + gap, 0);
  b[0] = 'B', b[1] = 'M';
  // Taken before the pixels are appended, so the current size is where they will start: 54 + 0 + 4
  // = 58 for the 24-bit picture below.
  Put32(b, 10, static_cast<uint32_t>(b.size()));  // pixel offset
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, static_cast<unsigned>(bits));
  Put32(b, 46, colours);
  for (size_t i = 0; i < paletteEntries; ++i) b[54 + 4 * i] = static_cast<BYTE>(i);
  // Filled with a byte that none of the pixels use, so reading the rows from the end of the
  // palette would show up at once.
  for (size_t i = 0; i < gap; ++i) b[54 + 4 * paletteEntries + i] = 0xEE;
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace

// A BMP file resource becomes a packed DIB: header, palette (2^depth entries
// when the header counts none) and the rows read from the pixel offset;
// another type than "BM", another header size, a compressed header or rows
// cut short give none.
TEST(HxResource, BmpResourcesBecomePackedDibs) {
  // Rows are padded to 4 bytes and the bottom one comes first, so two 8-bit pixels take {1, 2, 0,
  // 0}. The single 24-bit pixel below needs one byte of padding.
  const std::vector<BYTE> grey = Bmp(2, 2, 8, 0, 256, 0, {1, 2, 0, 0, 3, 4, 0, 0});
  const std::vector<BYTE> colour = Bmp(1, 1, 24, 0, 0, 4, {10, 20, 30, 0});
  std::vector<BYTE> ba = colour;
  ba[1] = 'A';
  std::vector<BYTE> core = colour;
  Put32(core, 14, 12);
  std::vector<BYTE> rle = grey;
  Put32(rle, 30, 1);
  std::vector<BYTE> cut = grey;
  cut.resize(cut.size() - 1);
  // The entries only point into the vectors above, so those must be in their final size by now and
  // stay unchanged while the list is in use.
  const HxResourceEntry entries[] = {
      {u"GREY", u"BMP", grey.data(), grey.size()},   {u"COLOUR", u"BMP", colour.data(), colour.size()},
      {u"BA", u"BMP", ba.data(), ba.size()},         {u"CORE", u"BMP", core.data(), core.size()},
      {u"RLE", u"BMP", rle.data(), rle.size()},      {u"CUT", u"BMP", cut.data(), cut.size()},
  };
  const HxResModule module = {entries, sizeof entries / sizeof entries[0]};
  HxResModuleList list;
  list.Add(&module);

  BYTE* dib = HxLoadResourceDib(list, u"grey", u"bmp");
  ASSERT_NE(dib, nullptr);
  uint32_t clrUsed = 0;
  // Offset 32 of the DIB is offset 46 of the file less the 14-byte file header. The file stores 0
  // there, so the 256 was filled in during loading.
  std::memcpy(&clrUsed, dib + 32, 4);
  EXPECT_EQ(clrUsed, 256u);
  EXPECT_EQ(dib[40 + 4 * 7], 7);  // the palette
  EXPECT_EQ(dib[40 + 1024], 1);   // the bottom row
  // The second row starts 4 bytes after the first, and this is its second pixel.
  EXPECT_EQ(dib[40 + 1024 + 5], 4);
  std::free(dib);

  dib = HxLoadResourceDib(list, u"COLOUR", u"BMP");
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(dib[40], 10);  // read at the pixel offset, past the gap
  EXPECT_EQ(dib[42], 30);
  std::free(dib);

  for (const char16_t* name : {u"BA", u"CORE", u"RLE", u"CUT", u"MISSING"})
    EXPECT_EQ(HxLoadResourceDib(list, name, u"BMP"), nullptr);
}

// Of two added modules the one added later wins; a compressed resource that
// does not inflate is handed back as its raw bytes.
TEST(HxResource, LaterModulesWinAndBadStreamsStayRaw) {
  const BYTE first[] = {1}, second[] = {2};
  const char raw[] = "not a zlib stream";
  // 17 is the length of the text without its terminator, which lets the loaded bytes be compared
  // with the whole of raw.
  const HxResourceEntry a[] = {{u"P", u"T", first, 1}, {u"BROKEN", u"TEXT_FILE-CPZ", reinterpret_cast<const BYTE*>(raw), 17}};
  const HxResourceEntry b[] = {{u"P", u"T", second, 1}};
  const HxResModule ma = {a, 2}, mb = {b, 1};
  HxResModuleList list;
  list.Add(&ma);
  list.Add(&mb);
  size_t size = 0;
  const BYTE* p = list.LockResource(u"P", u"T", &size);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[0], 2);
  HxMemFile* f = HxLoadResourceFile(list, u"BROKEN", u"TEXT_FILE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->GetBufferPtr()), f->GetLength()), raw);
  delete f;
}

// A resource saved to a file is its inflated bytes; a missing one writes nothing.
TEST(HxResource, SaveResourceToFileWritesTheInflatedBytes) {
  HxTestDir dir;
  HxResModuleList list;
  EXPECT_EQ(HxSaveResourceToFile(list, u"GYCODE_TEXT", u"TEXT_FILE", dir.WPath("gy.txt").c_str()), 1);
  EXPECT_EQ(dir.Read("gy.txt"), kText);
  EXPECT_EQ(HxSaveResourceToFile(list, u"NO_SUCH", u"TEXT_FILE", dir.WPath("none.txt").c_str()), 0);
  // The output file must not be created before the resource has been found, or an empty one would
  // be left here.
  EXPECT_FALSE(dir.Exists("none.txt"));
}
