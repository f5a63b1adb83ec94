/*
 * Checks the lookup of embedded resources in a table registered for the whole program and in
 * module lists passed by the caller. Both tables hold entries under the same names but with
 * different contents, so the pointer or text returned tells which one answered. Registration
 * happens during static initialisation, before a test runs.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "util/HxResource.h"

namespace {
const char16_t kHello[] = u"hello";
const BYTE kBlob[] = {1, 2, 3, 4, 5};
// Must stay above kProgram, which takes its data pointer and size. Globals in one file are
// initialised in order of definition.
const std::u16string g_long(20000, u'x');
// Sizes are in bytes without the terminator: "hello" is 5 units of 2 bytes, so 10.
const HxResourceEntry kProgram[] = {
    {HxMakeIntResource(3101), HxMakeIntResource(HxRtString), reinterpret_cast<const BYTE*>(kHello), 10},
    {u"LOOKUP_BLOB", u"LOOKUP_DATA", kBlob, sizeof kBlob},
    {HxMakeIntResource(3102), HxMakeIntResource(HxRtString), reinterpret_cast<const BYTE*>(g_long.data()),
     g_long.size() * 2},
};
struct Registered {
  Registered() { HxRegisterResources(kProgram, sizeof kProgram / sizeof kProgram[0]); }
} g_registered;

const BYTE kModuleBlob[] = {9, 8};
const char16_t kModuleText[] = u"module";
const HxResourceEntry kModuleEntries[] = {
    {u"lookup_blob", u"lookup_data", kModuleBlob, sizeof kModuleBlob},
    {HxMakeIntResource(3101), HxMakeIntResource(HxRtString), reinterpret_cast<const BYTE*>(kModuleText), 12},
};
const HxResModule kModule = {kModuleEntries, 2};
}  // namespace

TEST(HxLockResource, ProgramTableOrGivenModule) {
  size_t size = 0;
  EXPECT_EQ(HxLockResource(u"Lookup_Blob", u"LOOKUP_DATA", &size), kBlob);
  EXPECT_EQ(size, sizeof kBlob);
  HxResModuleList list;
  list.Add(&kModule);
  EXPECT_EQ(HxLockResource(u"LOOKUP_BLOB", u"LOOKUP_DATA", &size, &list), kModuleBlob);
  EXPECT_EQ(size, sizeof kModuleBlob);
  EXPECT_EQ(HxLockResource(u"LOOKUP_BLOB", u"LOOKUP_DATA", nullptr), kBlob);
}

TEST(HxLockResource, MissingGivesNullAndZeroSize) {
  // A value other than zero, so that the failed lookup has to write the 0 itself.
  size_t size = 77;
  EXPECT_EQ(HxLockResource(u"NO_SUCH", u"LOOKUP_DATA", &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(HxLockResource(nullptr, u"LOOKUP_DATA", &size), nullptr);
  EXPECT_EQ(HxResourceFile(u"NO_SUCH", u"LOOKUP_DATA"), nullptr);
}

TEST(HxResourceFile, ReadsTheTableBytesWithoutACopyAndDoesNotGrow) {
  std::unique_ptr<HxMemFile> f(HxResourceFile(u"lookup_blob", u"lookup_data"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->GetBufferPtr(), kBlob);
  EXPECT_EQ(f->GetLength(), sizeof kBlob);
  BYTE got[8] = {};
  EXPECT_EQ(f->Read(got, sizeof got), sizeof kBlob);
  EXPECT_EQ(got[4], 5);
  BYTE more[4] = {7, 7, 7, 7};
  bool refused = false;
  // The read above has consumed the 5 bytes, so writing 4 more would have to enlarge a buffer that
  // is the constant table itself.
  try {
    f->Write(more, sizeof more);
  } catch (const CMemoryException&) {
    refused = true;
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(kBlob[0], 1);
}

TEST(HxLoadString, FoundMissingAndCappedAt16383Characters) {
  EXPECT_EQ(HxLoadString(3101), u"hello");
  HxResModuleList list;
  list.Add(&kModule);
  EXPECT_EQ(HxLoadString(3101, &list), u"module");
  EXPECT_EQ(HxLoadString(3999), u"");
  EXPECT_EQ(HxLoadString(3102).size(), 16382u);
}

TEST(HxResText, TextPointerOrStringId) {
  EXPECT_EQ(HxResText(u"as written"), u"as written");
  // The id takes the place of the text pointer, so it must be recognised before anything is read
  // through it.
  EXPECT_EQ(HxResText(HxMakeIntResource(3101)), u"hello");
  EXPECT_EQ(HxResText(HxMakeIntResource(3999)), u"");
  EXPECT_EQ(HxResText(nullptr), u"");
}
