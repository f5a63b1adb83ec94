/*
 * Checks the XML tree by writing it, reading it back and comparing both the text and the nodes. A
 * tree has two written forms: the key form, where names and values are attributes of KEY and ATTR
 * elements, and the plain form, where a node's name is the element name. Most cases save into a
 * memory file and cut off the line that carries the time before comparing. The others cover ids
 * and ownership of nodes, the name check, and the save file that shows nothing under its target
 * name until it is committed.
 */
#include "util/HxXmlObject.h"

#include "HxXmlTestUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
const std::string kKeys =
    "<KEY NAME=\"a\" DATA=\"1\">\r\n"
    " <ATTR NAME=\"x\" DATA=\"y\"/>\r\n"
    " <KEY COMMENT=\"c\"/>\r\n"
    "</KEY>\r\n";

// The saved text without its generated-on line.
std::string Body(const HxMemFile& f) {
  // The generated-on line carries the time of saving and is the last line, so the text before it
  // can be compared byte for byte. If it is missing, the check records a failure and the whole
  // text is returned.
  std::string s = MemBytes(f);
  size_t g = s.find("<!-- Generated on ");
  EXPECT_NE(g, std::string::npos);
  EXPECT_EQ(s.substr(s.size() - 2), "\r\n");
  return s.substr(0, g);
}

TEST(HxXmlObjectKeys, ExampleLoadsAndSavesByteForByte) {
  std::string doc = kDecl + kKeys;
  HxXmlObject n;
  ASSERT_EQ(n.LoadKeysFromBuffer(doc.data(), doc.size()), 1);
  EXPECT_EQ(n.GetName(), u"a");
  EXPECT_EQ(n.GetText(), u"1");
  ASSERT_EQ(n.GetAttrCount(), 1);
  EXPECT_EQ(n.GetAttrName(0), u"x");
  EXPECT_EQ(n.GetAttrValue(0), u"y");
  ASSERT_EQ(n.GetChildCount(), 1);
  // A KEY with a COMMENT and no NAME comes in as a comment node.
  EXPECT_TRUE(n.GetChild(0)->IsComment());
  EXPECT_EQ(n.GetChild(0)->GetComment(), u"c");
  HxMemFile out;
  ASSERT_EQ(n.SaveKeys(&out), 1);
  EXPECT_EQ(Body(out), doc);
}

TEST(HxXmlObjectKeys, LowerCaseNamesAndAttrWithoutName) {
  std::string doc = "<key name=\"a\" data=\"v &amp; w\"><attr data=\"1\"/><attr name=\"\" data=\"2\"/><attr name=\"k\" data=\"3\"/></key>";
  HxXmlObject n;
  ASSERT_EQ(n.LoadKeysFromBuffer(doc.data(), doc.size()), 1);
  EXPECT_EQ(n.GetName(), u"a");
  EXPECT_EQ(n.GetText(), u"v & w");
  // Of the three attributes one stays: the one without a name and the one with an empty name are
  // both dropped.
  ASSERT_EQ(n.GetAttrCount(), 1);
  EXPECT_EQ(n.GetAttrName(0), u"k");
}

TEST(HxXmlObjectKeys, NameAndCommentOrder) {
  HxXmlObject a, b;
  // The same two attributes in a different order give different nodes: the one read last decides
  // whether the node is a comment or a named node.
  std::string first = "<KEY NAME=\"a\" COMMENT=\"c\"/>", second = "<KEY COMMENT=\"c\" NAME=\"a\"/>";
  ASSERT_EQ(a.LoadKeysFromBuffer(first.data(), first.size()), 1);
  EXPECT_TRUE(a.IsComment());
  ASSERT_EQ(b.LoadKeysFromBuffer(second.data(), second.size()), 1);
  EXPECT_EQ(b.GetName(), u"a");
  EXPECT_EQ(b.GetComment(), u"c");
  HxMemFile out;
  b.SaveKeys(&out);
  EXPECT_EQ(Body(out), kDecl + "<KEY NAME=\"a\">\r\n</KEY>\r\n");  // the comment of a named node is not written
}

TEST(HxXmlObjectKeys, EmptyNodeWritesNothingNotEvenChildren) {
  HxXmlObject n;
  // A node with neither name nor comment is left out together with all below it, so the named
  // child is lost from the output too.
  n.AddChild(new HxXmlObject(u"child"));
  HxMemFile out;
  n.SaveKeys(&out);
  EXPECT_EQ(Body(out), kDecl);
}

TEST(HxXmlObjectKeys, ValuesFromDataAreEscapedAndComeBack) {
  HxXmlObject n(u"a\"b", u"<x>&'\x01");
  // In the key form a name is written as an attribute value, so quotes and equals signs in it can
  // be escaped and come back unchanged. The plain form has to replace such characters.
  n.AddAttr(HxXmlAttr(u"n\"=", u"v\\\"/>"));
  HxMemFile out;
  n.SaveKeys(&out);
  HxXmlObject back;
  ASSERT_EQ(back.LoadKeysFromBuffer(HxXmlMemBytes(out).data(), HxXmlMemBytes(out).size()), 1);
  EXPECT_EQ(back.GetName(), u"a\"b");
  EXPECT_EQ(back.GetText(), u"<x>&'");  // the control character is dropped
  EXPECT_EQ(back.GetAttrName(0), u"n\"=");
  EXPECT_EQ(back.GetAttrValue(0), u"v\\\"/>");
}

TEST(HxXmlObjectKeys, FailedParseLeavesTreeAndGivesErrorText) {
  HxXmlObject n(u"keep");
  std::u16string errors;
  // The end tag is missing, so the parse fails after NAME was already read; the old name must
  // survive that.
  std::string bad = "<KEY NAME=\"a\">";
  EXPECT_EQ(n.LoadKeysFromBuffer(bad.data(), bad.size(), &errors), 0);
  EXPECT_EQ(n.GetName(), u"keep");
  EXPECT_NE(N(errors).find("Missing end tag 'KEY'."), std::string::npos);
}

TEST(HxXmlObjectPlain, Forms) {
  HxXmlObject root(u"r");
  auto* withAttr = new HxXmlObject(u"n");
  withAttr->AddAttr(HxXmlAttr(u"k", u"a<b"));
  root.AddChild(withAttr);
  root.AddChild(new HxXmlObject(u"e"));
  root.AddChild(new HxXmlObject(u"t", u"x&y"));
  auto* comment = new HxXmlObject;
  // XML forbids two hyphens in a row inside a comment, so the writer puts a space between them.
  // This change is not undone on loading.
  comment->SetComment(u"note -- here");
  root.AddChild(comment);
  HxMemFile out;
  root.SaveToFile(&out);
  // A node with attributes and no text gets a start and an end tag, while one with neither is
  // written as a single closed tag.
  EXPECT_EQ(Body(out), kDecl +
                           "<r>\r\n"
                           " <n k=\"a&lt;b\"></n>\r\n"
                           " <e/>\r\n"
                           " <t>x&amp;y</t>\r\n"
                           " <!--note - - here-->\r\n"
                           "</r>\r\n");
  HxXmlObject back;
  ASSERT_EQ(back.LoadFromBuffer(HxXmlMemBytes(out).data(), HxXmlMemBytes(out).size()), 1);
  EXPECT_EQ(back.GetName(), u"r");
  ASSERT_EQ(back.GetChildCount(), 5);  // the generated-on comment at the top comes in as a comment node
  EXPECT_EQ(back.GetChild(0)->GetAttrValue(0), u"a<b");
  EXPECT_EQ(back.GetChild(2)->GetText(), u"x&y");
  EXPECT_TRUE(back.GetChild(3)->IsComment());
}

TEST(HxXmlObjectPlain, NamesFromDataCannotBreakTheMarkup) {
  // The space and both angle brackets each become an underscore, which turns "a b><c" into a_b__c.
  HxXmlObject n(u"a b><c");
  n.AddAttr(HxXmlAttr(u"x=\"1\" y", u"2"));
  HxMemFile out;
  n.SaveToFile(&out);
  HxXmlObject back;
  ASSERT_EQ(back.LoadFromBuffer(HxXmlMemBytes(out).data(), HxXmlMemBytes(out).size()), 1);
  EXPECT_EQ(back.GetName(), u"a_b__c");
  // Written as it stands, the attribute name would read as two attributes, x and y; a count of one
  // shows that it did not.
  ASSERT_EQ(back.GetAttrCount(), 1);
  EXPECT_EQ(back.GetAttrValue(0), u"2");
}

TEST(HxXmlObjectTree, IdsClearCloneAndRemove) {
  HxXmlObject a(u"a");
  HxXmlObject b(u"b");
  EXPECT_GT(b.GetId(), a.GetId());
  HxXmlAttr r1(u"n", u"v");
  // Copy construction gives the new attribute an id of its own, while assignment takes over the id
  // of the source.
  HxXmlAttr r2(r1);
  EXPECT_NE(r1.id, r2.id);
  r2 = r1;
  EXPECT_EQ(r1.id, r2.id);

  auto* child = new HxXmlObject(u"c", 7);
  int childId = child->GetId();
  a.AddChild(child);
  a.AddAttr(r1);
  EXPECT_EQ(a.FindAttrIndex(r1.id), 0);
  EXPECT_EQ(child->GetTextInt(), 7);
  EXPECT_EQ(a.FindById(childId), child);
  std::unique_ptr<HxXmlObject> copy(a.Clone());
  // The clone's nodes have new ids, so the old child id finds nothing in it. IsEqual still holds,
  // which means that ids do not take part in the comparison.
  EXPECT_EQ(copy->FindById(childId), nullptr);
  EXPECT_EQ(copy->GetChild(0)->GetName(), u"c");
  EXPECT_TRUE(a.IsEqual(*copy));
  copy->GetChild(0)->SetText(u"8");
  EXPECT_TRUE(a.IsNotEqual(*copy));

  // With 0 as second argument the child is detached but not deleted, and the caller owns it from
  // here; the unique_ptr below takes it over.
  EXPECT_EQ(a.RemoveById(childId, 0), 1);
  std::unique_ptr<HxXmlObject> handedBack(child);
  EXPECT_EQ(a.GetChildCount(), 0);
  // Indexes outside the list are answered with 0, a null pointer or an empty text.
  EXPECT_EQ(a.RemoveChild(0, 1), 0);
  EXPECT_EQ(a.GetChild(-1), nullptr);
  EXPECT_EQ(a.GetAttrName(5), u"");

  HxXmlObject c;
  c.SetComment(u"x");
  // Clear leaves the comment in place, so the node still counts as a comment.
  c.Clear();
  EXPECT_TRUE(c.IsComment());
}

TEST(HxXmlObjectTree, CopyFromKeepsParentAndComment) {
  HxXmlObject parent(u"p");
  auto* target = new HxXmlObject(u"t");
  parent.AddChild(target);
  target->SetComment(u"mine");
  HxXmlObject source(u"s", u"v");
  source.AddChild(new HxXmlObject(u"k"));
  // Name and children come from the source, while the target keeps its place under its parent and
  // its own comment.
  target->CopyFrom(source);
  EXPECT_EQ(target->GetParent(), &parent);
  EXPECT_EQ(target->GetName(), u"s");
  EXPECT_EQ(target->GetComment(), u"mine");
  EXPECT_EQ(target->GetChildCount(), 1);
}

TEST(HxXmlObjectFiles, SaveAndLoadByPath) {
  auto dir = TestFolder("object");
  HxXmlObject n(u"a", u"日本");
  ASSERT_EQ(n.SaveKeysToPath(PathU(dir / "k.xml")), 1);
  HxXmlObject back;
  ASSERT_EQ(back.LoadKeysFromPath(PathU(dir / "k.xml")), 1);
  EXPECT_EQ(back.GetText(), u"日本");
  ASSERT_EQ(n.SaveToPath(PathU(dir / "p.xml"), 3), 1);
  // The same object is loaded a second time without being cleared first.
  ASSERT_EQ(back.LoadFromPath(PathU(dir / "p.xml")), 1);
  EXPECT_EQ(back.GetName(), u"a");
  EXPECT_EQ(back.LoadFromPath(u""), 0);
  EXPECT_EQ(back.LoadFromPath(PathU(dir / "none.xml")), 0);
  EXPECT_EQ(n.SaveToPath(PathU(dir / "no-such-folder" / "x.xml")), 0);
}

TEST(HxXmlCheckName, Messages) {
  // The cases fix which rule speaks and how it treats case: the XML prefix is refused in any case,
  // while reserved words are matched exactly, so "version" fails and "Version" passes. A valid
  // name leaves the message empty.
  struct Case {
    const char16_t* name;
    int ok;
    const char16_t* message;
  } cases[] = {
      {u"", 0, u"空文です"},
      {u"xmlData", 0, u"文頭に\"XML\"があります"},
      {u"XmL", 0, u"文頭に\"XML\"があります"},
      {u"xml", 0, u"文頭に\"XML\"があります"},
      {u"1abc", 0, u"先頭が記号、数字です"},
      {u"a b", 0, u"２文字目以降に記号などがあります"},
      {u"Ａbc", 0, u"使用できない全角文字（全角英数字、記号、半角カナなど）があります"},
      {u"ID", 0, u"予約語です"},
      {u"version", 0, u"予約語です"},
      {u"Version", 1, u""},
      {u"漢字", 1, u""},
      {u"a-b.c:d_e", 1, u""},
  };
  for (const auto& c : cases) {
    std::u16string message;
    EXPECT_EQ(HxXmlCheckName(c.name, &message), c.ok) << N(c.name);
    EXPECT_EQ(message, c.message) << N(c.name);
  }
  EXPECT_EQ(HxXmlCheckName(nullptr), 0);
}

}  // namespace

namespace {

TEST(HxXmlSaveFile, NothingUnderTheTargetUntilCommitAndUsualMode) {
  auto dir = TestFolder("savefile");
  std::u16string path = PathU(dir / "t.xml");
  {
    // This file is destroyed without Commit: the target never appears, and the folder is empty
    // afterwards, so no temporary file stays behind either.
    auto f = HxXmlSaveFile::Create(path);
    ASSERT_NE(f, nullptr);
    f->Write("abc", 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "t.xml"));
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "t.xml"));
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  auto f = HxXmlSaveFile::Create(path);
  f->Write("abc", 3);
  ASSERT_EQ(f->Commit(), 1);
  EXPECT_EQ(std::filesystem::file_size(dir / "t.xml"), 3u);
  auto perms = std::filesystem::status(dir / "t.xml").permissions();
  EXPECT_NE(perms & std::filesystem::perms::owner_read, std::filesystem::perms::none);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
  // the whole process.
  mode_t mask = umask(0);
  umask(mask);
  // With a mask of 022, for example, the committed file must have mode 0644.
  EXPECT_EQ(static_cast<mode_t>(perms) & 0777, 0666 & ~mask);
}

}  // namespace
