// The array holder and the file search by pattern that the mail module
// carries: bounds kept, locks counted, names matched as a whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "AutoTestKit.h"
#include "server/AutoMailExtras.h"

using namespace autotest;

TEST(AutoMailExtras, ArrayHolderKeepsItsBoundsAndLocks) {
  AutoSafeArray array;
  ASSERT_EQ(array.CreateVector(VT_I4, 1, 3), S_OK);
  EXPECT_EQ(array.GetDim(), 1u);
  for (LONG i = 1; i <= 3; ++i) {
    const int32_t v = static_cast<int32_t>(i * 10);
    EXPECT_EQ(array.PutElement(i, &v), S_OK);
  }
  int32_t got = 0;
  EXPECT_EQ(array.GetElement(3, &got), S_OK);
  EXPECT_EQ(got, 30);
  EXPECT_NE(array.PutElement(0, &got), S_OK);  // below the lower bound
  EXPECT_NE(array.GetElement(4, &got), S_OK);
  EXPECT_EQ(array.Lock(), S_OK);
  EXPECT_NE(array.Destroy(), S_OK);  // a locked array stays
  EXPECT_EQ(array.Unlock(), S_OK);
  EXPECT_NE(array.Unlock(), S_OK);
  VARIANT copy;
  ASSERT_EQ(array.ToVariant(&copy), S_OK);
  EXPECT_EQ(copy.vt, VT_ARRAY | VT_I4);
  VARIANT byRef;
  byRef.vt = VT_ARRAY | VT_I4 | VT_BYREF;
  byRef.byref = &copy.parray;
  AutoSafeArray borrowed;
  ASSERT_EQ(borrowed.AttachVariant(byRef), S_OK);
  EXPECT_EQ(borrowed.GetElement(2, &got), S_OK);
  EXPECT_EQ(got, 20);
  borrowed.Destroy();  // borrowed: the variant still owns it
  VariantClear(&copy);
  EXPECT_NE(array.Create(VT_BSTR, 1, nullptr), S_OK);
  SAFEARRAY* taken = array.Detach();
  EXPECT_EQ(array.GetDim(), 0u);
  SafeArrayDestroy(taken);
}

TEST(AutoMailExtras, FilesMatchedAsAWholeByTheirRelativeNames) {
  const std::string dir = TempDir("mail-files");
  std::filesystem::create_directories(dir + "/sub");
  for (const char* name : {"b.txt", "a.txt", "c.log", "sub/d.txt"}) std::ofstream(dir + "/" + name) << "x";
  std::vector<std::u16string> found;
  EXPECT_EQ(FindFilesByPattern(U16(dir), u".*\\.txt", found), 2);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0], U16(dir + "/a.txt"));
  EXPECT_EQ(found[1], U16(dir + "/b.txt"));
  EXPECT_EQ(found[2], U16(dir + "/sub/d.txt"));
  found.clear();
  EXPECT_EQ(FindFilesByPattern(U16(dir), u"sub\\\\d\\.txt", found), 0);
  EXPECT_EQ(found.size(), 1u);
  found.clear();
  EXPECT_EQ(FindFilesByPattern(U16(dir), u"txt", found), 0);  // a part of a name is no match
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(FindFilesByPattern(U16(dir), u"(", found), 0);
}
