/*
 * Exercises an in-memory tree of keys and typed values that is addressed by backslash paths,
 * together with its two XML forms. Setting a value creates the keys on its path, while finding and
 * reading only look them up. The registry form is checked by writing a tree, loading it into a
 * fresh key and comparing the two. The element form is compared with exact file text, and what it
 * loads back differs from what was saved.
 */
#include "util/HxRegKey.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

namespace {

TEST(HxRegKey, PathsCreateFindAndDelete) {
  HxRegKey root(u"R", 1);
  // The part after the last backslash names the value and the parts before it name keys, which are
  // created here because the tree is still empty.
  ASSERT_EQ(root.SetDword(u"A\\B\\x", 5), 1);
  int v = 0;
  EXPECT_EQ(root.GetDword(u"a\\b\\X", v), 1);
  EXPECT_EQ(v, 5);
  EXPECT_NE(root.FindKey(u"A\\B\\"), nullptr);
  EXPECT_EQ(root.FindKey(u"A\\B\\"), root.FindKey(u"a\\b"));
  HxRegKey* first = root.FindOrAddKey(u"N", 0);
  // With 0 a new key is added even though the name is taken, so two keys named N now exist. With 1
  // the lookup settles for the first of them.
  EXPECT_NE(root.FindOrAddKey(u"N", 0), first);
  EXPECT_EQ(root.FindOrAddKey(u"N", 1), first);
  for (const char16_t* bad : {u"\\A", u"A\\\\B", u""}) {
    EXPECT_EQ(root.FindOrAddKey(bad, 1), nullptr);
    EXPECT_EQ(root.SetString(bad, u"x"), 0);
  }
  std::u16string s = u"keep";
  // The value x holds a number, so reading it as a string fails, and the failure also empties the
  // caller's string.
  EXPECT_EQ(root.GetString(u"A\\B\\x", s), 0);
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(root.DeleteValue(u"A\\B\\x"), 1);
  EXPECT_EQ(root.DeleteValue(u"A\\B\\x"), 0);
  EXPECT_EQ(HxRegDeleteKey(&root, u"A"), 1);
  EXPECT_EQ(root.FindKey(u"A\\B"), nullptr);
  EXPECT_EQ(root.SetBinary(u"b", nullptr, 3), 0);
  EXPECT_EQ(root.FindValue(u"b"), nullptr);
}

TEST(HxRegKey, RegistryFormRoundTrip) {
  HxRegKey root(u"Settings", 3);
  // The sizes sit on either side of a limit: 128 bytes are written plainly, while 129 bytes get
  // the Compress attribute checked below.
  std::vector<BYTE> small(128), big(129);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i * 3);
  for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<BYTE>(255 - i);
  root.SetDword(u"K\\d", 7);
  root.SetDword(u"K\\big", 4294967295u);
  root.SetString(u"K\\s", u"a<b>&\"c\" 日本");
  root.SetBinary(u"K\\S2\\small", small.data(), 128);
  root.SetBinary(u"K\\S2\\big", big.data(), 129);
  root.FindValue(u"K\\s")->flag = 5;
  HxMemFile file;
  ASSERT_EQ(root.WriteRegistry(&file), 1);
  std::string text = MemBytes(file);
  EXPECT_NE(text.find("<VALUE TYPE=\"BINARY\" NAME=\"big\" Compress=\"1\">"), std::string::npos);
  EXPECT_NE(text.find("<VALUE TYPE=\"BINARY\" NAME=\"small\">"), std::string::npos);
  EXPECT_NE(text.find(" <REGISTRY>\r\n  <ROOTNAME>Settings</ROOTNAME>\r\n  <Rev>3</Rev>\r\n"), std::string::npos);
  HxRegKey back;
  back.LoadRegistryText(text.data(), static_cast<int>(text.size()));
  EXPECT_EQ(back.GetName(), u"Settings");
  EXPECT_EQ(back.GetRevision(), 3);
  EXPECT_TRUE(back == root);
  // 4294967295 does not fit a signed 32-bit integer, so it is read into an unsigned one.
  uint32_t d = 0;
  ASSERT_EQ(back.GetDword(u"K\\big", d), 1);
  EXPECT_EQ(d, 4294967295u);  // read back whole
  HxArray<BYTE> bytes;
  ASSERT_EQ(back.GetBinaryArray(u"K\\S2\\big", bytes), 1);
  EXPECT_EQ(std::vector<BYTE>(bytes.GetData(), bytes.GetData() + bytes.GetSize()), big);
  BYTE* raw = nullptr;
  int length = 0;
  ASSERT_EQ(back.GetBinary(u"K\\S2\\small", &raw, &length), 1);
  EXPECT_EQ(std::vector<BYTE>(raw, raw + length), small);
  // GetBinary hands out an array that the caller must free with delete[], unlike GetBinaryArray,
  // which fills the caller's own container.
  delete[] raw;
  std::unique_ptr<HxRegKey> copy(HxRegKey::Clone(root));
  EXPECT_TRUE(*copy == root);
  // If the clone shared its values with root, this change would reach both and they would still
  // compare equal.
  copy->SetDword(u"K\\d", 8);
  EXPECT_TRUE(*copy != root);
}

TEST(HxRegKey, KeyNamedRootStandsForTheReadingKey) {
  std::string doc =
      "<REGISTRY><KEY NAME=\"Root\"><VALUE TYPE=\"STRING\" NAME=\"v\" DATA=\"1\" />"
      "<KEY NAME=\"sub\"><VALUE TYPE=\"DWORD\" NAME=\"n\" DATA=\"2\" /></KEY></KEY></REGISTRY>";
  HxRegKey k(u"mine", 0);
  k.LoadRegistryText(doc.data(), static_cast<int>(doc.size()));
  std::u16string s;
  // The paths have no "Root" part: the contents of that key went straight into the key that did
  // the loading.
  EXPECT_EQ(k.GetString(u"v", s), 1);
  EXPECT_EQ(s, u"1");
  int n = 0;
  EXPECT_EQ(k.GetDword(u"sub\\n", n), 1);
  EXPECT_EQ(n, 2);
}

TEST(HxRegKey, ElementFormExample) {
  auto dir = TestFolder("regkey");
  HxRegKey cfg(u"Cfg", 0);
  // The flag 1 makes this value an attribute of its key's element. The value b, set without it,
  // becomes a child element.
  cfg.AddValue(new HXREG_VALUE(u"a", u"1", 1));
  cfg.SetString(u"b", u"2");
  cfg.CreateKey(u"S");
  std::u16string path = PathU(dir / "cfg.xml");
  ASSERT_EQ(cfg.SaveElementFile(path.c_str(), 0), 1);
  std::ifstream in(dir / "cfg.xml", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Cfg a=\"1\">\r\n <b>2</b>\r\n <S>\r\n </S>\r\n</Cfg>\r\n\r\n");
  HxRegKey l(u"L", 0);
  std::u16string messages;
  ASSERT_EQ(l.LoadElementFile(path.c_str(), &messages), 1);
  // Loading puts the document's outer element below the reading key, so Cfg is a child of L and
  // does not replace it.
  HxRegKey* c = l.FindKey(u"Cfg");
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetValueCount(), 3);
  EXPECT_EQ(c->GetValue(0)->name, u"a");
  EXPECT_EQ(c->GetValue(0)->flag, 1u);
  EXPECT_EQ(c->GetValue(1)->name, u"b");
  EXPECT_EQ(c->GetValue(1)->text, u"2");
  // S was saved as a key without contents. An element that holds only white space is read as a
  // value with empty text, so an empty key does not survive this form as a key.
  EXPECT_EQ(c->GetValue(2)->name, u"S");
  EXPECT_EQ(c->GetValue(2)->text, u"");
  EXPECT_EQ(c->GetKeyCount(), 0);
}

TEST(HxRegKey, IdsAndRemoval) {
  HxRegKey root;
  root.SetString(u"K\\v", u"x");
  HXREG_VALUE* v = root.FindValue(u"K\\v");
  HxRegKey* owner = nullptr;
  // The search goes down from root into K, and the second argument receives the key that holds the
  // value.
  EXPECT_EQ(root.FindValueById(v->id, &owner), v);
  EXPECT_EQ(owner, root.FindKey(u"K"));
  HxRegKey* k = root.FindKey(u"K");
  EXPECT_EQ(root.FindKeyById(k->GetId()), k);
  EXPECT_EQ(root.RemoveValueById(v->id, 1), 1);
  // A key cannot remove itself by its own id; the call has to come from a key above it, as on the
  // next line.
  EXPECT_EQ(root.RemoveKeyById(root.GetId(), 1), 0);
  EXPECT_EQ(root.RemoveKeyById(k->GetId(), 1), 1);
  EXPECT_EQ(root.GetKeyCount(), 0);
  EXPECT_EQ(HxRegRootKey().GetName(), u"Root");
  EXPECT_EQ(HxRegRootKey().GetRevision(), 1);
}

}  // namespace
