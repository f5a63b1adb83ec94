#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/HxResource.h"

namespace {
const char kText[] = "01\tHokkaido\r\n";
std::vector<BYTE> Packed(const char* s) {
  uLongf n = compressBound(std::strlen(s));
  std::vector<BYTE> out(n);
  compress(out.data(), &n, reinterpret_cast<const Bytef*>(s), std::strlen(s));
  out.resize(n);
  return out;
}
const std::vector<BYTE> g_packed = Packed(kText);
const BYTE kPalette[] = {1, 2, 3, 4};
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
  HxMemFile* f = HxLoadResourceFile(list, u"gycode_text", u"TEXT_FILE");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetPosition(), 0u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f->GetBufferPtr()), f->GetLength()), kText);
  delete f;
  EXPECT_EQ(HxIsCompressedResType(u"x-cpz"), 1);
  EXPECT_EQ(HxIsCompressedResType(u"-CPZ"), 0);
}

TEST(HxResource, PlainTypeIsNotLookedUpCompressedAndAddedModulesShadow) {
  HxResModuleList list;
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
  EXPECT_EQ(list.TextOrString(HxMakeIntResource(0x0102)), u"two-five-eight");
  EXPECT_EQ(list.TextOrString(u"abc"), u"abc");
  EXPECT_EQ(list.LoadString(999), u"");
  EXPECT_EQ(HxLoadResourceText(list, u"utf8", u"text_file"), u"\u5730");
  EXPECT_EQ(list.AddLibrary(u"/nonexistent/lib.so"), 0);
}
