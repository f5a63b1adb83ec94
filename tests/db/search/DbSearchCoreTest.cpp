// The stored search conditions of a table: the XML element (escaping, gapped
// and appended IDs, letter case), the stand-alone document, the two table
// file forms, a capped list and damaged sections.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../util/HxTestDir.h"
#include "../NdvTestTable.h"
#include "../KvtDbTestSupport.h"
#include "db/KvtDbFieldType.h"
#include "db/search/DbSearchCore.h"
#include "db/search/KvtDbSearch.h"
#include "db/KvtDb.h"
#include "util/HxMemFile.h"
#include "util/HxWideText.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

using namespace ndvtest;

namespace {

// Returns the stand-alone document as raw bytes. The explicit length matters because nothing here
// puts a terminating zero into the memory file.
std::string Xml(const DbSearchCore& core) {
  CMemFile file(1024);
  EXPECT_EQ(core.SaveToFile(file), 1);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), static_cast<size_t>(file.GetLength()));
}

// The write leaves the file position at the end, so the rewind must come before the load. The
// result is handed back unchecked, which lets the damaged-input tests ignore it.
int Load(DbSearchCore& core, const std::string& text) {
  CMemFile file(1024);
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  file.SeekToBegin();
  return core.LoadFromFile(file, static_cast<int64_t>(text.size()));
}

// Hands out the table's own options, not a copy, so Fill(Options(t)) changes what the table later
// saves.
DbSearchCore& Options(KvtDb& t) {
  DbSearchCore* core = t.GetSearchOptions();
  EXPECT_NE(core, nullptr);
  return *core;
}

// Uses indexes 0 and 4, so a round trip also has to keep the gap between them. The texts together
// hold the five characters XML escapes: &, <, >, double quote and apostrophe.
void Fill(DbSearchCore& c) {
  c.Title = u"A & B <c>";
  c.ClearMark = 1;
  c.LinkKeySearch = 1;
  c.Keys()[0] = DbSearchKey{1, 2, u"Name & Co", -1, u"", 0, u"x&y\"z'", 3, 1, 0};
  c.Keys()[4] = DbSearchKey{0, 1, u"", 0, u"Ref<>", 1, u"", 9, 0, 2};
}

// PathName is left out on purpose of the comparison's scope: tests that care about it check it
// separately. The size check is an ASSERT because the loop indexes both lists; it leaves only this
// helper, and the calling test goes on.
void ExpectSame(const DbSearchCore& a, const DbSearchCore& b) {
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.ClearMark, b.ClearMark);
  EXPECT_EQ(a.MarkedOnly, b.MarkedOnly);
  EXPECT_EQ(a.SelectDisp, b.SelectDisp);
  EXPECT_EQ(a.LinkKeySearch, b.LinkKeySearch);
  ASSERT_EQ(a.Keys().size(), b.Keys().size());
  for (size_t i = 0; i < a.Keys().size(); ++i) {
    const DbSearchKey& x = a.Keys()[i];
    const DbSearchKey& y = b.Keys()[i];
    EXPECT_EQ(x.KeyCheck, y.KeyCheck) << i;
    EXPECT_EQ(x.Field, y.Field) << i;
    EXPECT_EQ(x.FieldName, y.FieldName) << i;
    EXPECT_EQ(x.RefKey, y.RefKey) << i;
    EXPECT_EQ(x.RefKeyName, y.RefKeyName) << i;
    EXPECT_EQ(x.RefFlag, y.RefFlag) << i;
    EXPECT_EQ(x.Key, y.Key) << i;
    EXPECT_EQ(x.Mode, y.Mode) << i;
    EXPECT_EQ(x.AndOr, y.AndOr) << i;
    EXPECT_EQ(x.DbID, y.DbID) << i;
  }
}

}  // namespace

// The whole text is compared, so attribute order, one-space indents and CRLF line ends are all
// part of the format. A single condition is written, with KeyCheck 1 and -1 for both field
// indexes, and the remaining slots produce no element.
TEST(DbSearchCore, FreshOptionsWriteOneCondition) {
  DbSearchCore core;
  EXPECT_EQ(Xml(core),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<DbSearchCore>\r\n"
            " <Title/>\r\n"
            " <Options ClearMark=\"0\" MarkedOnly=\"0\" SelectDisp=\"0\" LinkKeySearch=\"0\"/>\r\n"
            " <SKEY ID=\"1\" KeyCheck=\"1\" Field=\"-1\" FieldName=\"\" RefKey=\"-1\" RefKeyName=\"\" RefFlag=\"0\""
            " Key=\"\" Mode=\"0\" AndOr=\"0\" DbID=\"0\"/>\r\n"
            "</DbSearchCore>\r\n");
}

TEST(DbSearchCore, EscapedTextsComeBackUnchanged) {
  DbSearchCore a;
  Fill(a);
  const std::string text = Xml(a);
  // The escaped form is checked in the text itself, since a writer and reader that both skipped
  // escaping could still agree with each other.
  EXPECT_NE(text.find("A &amp; B &lt;c&gt;"), std::string::npos);
  EXPECT_NE(text.find("Key=\"x&amp;y&quot;z&apos;\""), std::string::npos);
  DbSearchCore b;
  EXPECT_EQ(Load(b, text), 1);
  ExpectSame(a, b);
}

// IDs count from 1, so ID 3 lands at index 2. ID 12 lies past the ten initial slots and is
// appended at index 10, and the element without an ID follows at index 11, giving 12 entries.
TEST(DbSearchCore, GappedAndAppendedIdsAndLetterCase) {
  DbSearchCore c;
  ASSERT_EQ(Load(c,
                 "<dbsearchcore><TITLE>t</TITLE><options clearmark=\"1\" MarkedOnly=\"1\"/>"
                 "<SKEY ID=\"1\" Key=\"a\" Mode=\"2\"/><skey ID=\"3\" Key=\"c\"/><SKEY ID=\"12\" Key=\"l\"/>"
                 "<SKEY Key=\"n\"/><Other/></dbsearchcore>"),
            1);
  EXPECT_EQ(c.Title, u"t");
  EXPECT_EQ(c.ClearMark, 0);  // attribute names keep their case
  EXPECT_EQ(c.MarkedOnly, 1);
  ASSERT_EQ(c.Keys().size(), 12u);
  EXPECT_EQ(c.Keys()[0].Key, u"a");
  EXPECT_EQ(c.Keys()[0].Mode, 2);
  EXPECT_EQ(c.Keys()[0].KeyCheck, 0);  // read without reset per element: the element's defaults
  EXPECT_FALSE(c.Keys()[1].IsStored());
  EXPECT_EQ(c.Keys()[2].Key, u"c");
  EXPECT_EQ(c.Keys()[10].Key, u"l");
  EXPECT_EQ(c.Keys()[11].Key, u"n");
  // Saving numbers conditions by their position, so the one read as ID 12 goes out as ID 11.
  const std::string back = Xml(c);
  EXPECT_NE(back.find("<SKEY ID=\"11\" KeyCheck=\"0\" Field=\"-1\" FieldName=\"\" RefKey=\"-1\" RefKeyName=\"\" "
                      "RefFlag=\"0\" Key=\"l\""),
            std::string::npos);
  // The unfilled slot at index 1 is skipped on saving. This pattern would also match inside
  // DbID="2", so the input above must not use that value.
  EXPECT_EQ(back.find("ID=\"2\""), std::string::npos);
  c.Reset();
  EXPECT_EQ(c.Keys().size(), 10u);
}

// Surplus conditions are dropped without failing the load. The element count has to stay above
// kMaxKeys, or the equality no longer exercises the cap.
TEST(DbSearchCore, ManyConditionsAreCapped) {
  std::string text = "<DbSearchCore>";
  for (int i = 0; i < 100000; ++i) text += "<SKEY Key=\"k\"/>";
  text += "</DbSearchCore>";
  DbSearchCore c;
  EXPECT_EQ(Load(c, text), 1);
  EXPECT_EQ(c.Keys().size(), static_cast<size_t>(DbSearchCore::kMaxKeys));
}

TEST(DbSearchCore, DamagedOrShortDocumentsResetTheOptions) {
  const std::string good = [] {
    DbSearchCore a;
    Fill(a);
    return Xml(a);
  }();
  const std::string cases[] = {good.substr(0, good.size() / 2), "<DbSearchCore><SKEY ID=\"1\" Key=\"", "\xff\xfe\x00",
                               "", "<<<>>>&&&"};
  for (const std::string& text : cases) {
    DbSearchCore c;
    // Filled first, so that anything surviving the load would show up against fresh options.
    Fill(c);
    Load(c, text);
    DbSearchCore fresh;
    // Only the empty text is held to a complete reset. For the other cases the test fixes no
    // contents, just the bound on the list.
    if (text.empty()) ExpectSame(c, fresh);
    EXPECT_LE(c.Keys().size(), static_cast<size_t>(DbSearchCore::kMaxKeys));
  }
  // A length past the file's end reads nothing.
  DbSearchCore c;
  Fill(c);
  CMemFile file(64);
  file.Write(good.data(), static_cast<unsigned>(good.size()));
  file.SeekToBegin();
  // The bytes form a valid document, yet asking for one more than exist makes the load return 0
  // and leaves the options at their defaults.
  EXPECT_EQ(c.LoadFromFile(file, static_cast<int64_t>(good.size()) + 1), 0);
  ExpectSame(c, DbSearchCore{});
}

TEST(DbSearchCore, RandomlyDamagedDocumentsLoadBounded) {
  DbSearchCore a;
  Fill(a);
  const std::string good = Xml(a);
  uint32_t seed = 7;
  // A fixed seed and wrapping 32-bit arithmetic repeat the same damage on each run of a build. The
  // first draw is 3429651764, whose remainder by 8 is 4, so round one makes five edits.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int round = 0; round < 2000; ++round) {
    std::string text = good;
    const int edits = 1 + static_cast<int>(next() % 8);
    for (int e = 0; e < edits; ++e) {
      const size_t at = next() % text.size();
      switch (next() % 3) {
        case 0: text[at] = static_cast<char>(next()); break;
        case 1: text.erase(at, 1 + next() % 16); break;
        default: text.insert(at, text.substr(next() % text.size(), 1 + next() % 40)); break;
      }
      // An empty text would make the next edit's remainder divide by zero, so one character is put
      // back.
      if (text.empty()) text = "<";
    }
    DbSearchCore c;
    // The result is ignored because an edited document may or may not still parse.
    Load(c, text);
    EXPECT_LE(c.Keys().size(), static_cast<size_t>(DbSearchCore::kMaxKeys));
  }
}

TEST(DbSearchCore, CopyCloneAndDescribe) {
  KvtDb t;
  t.AddFieldNamed(0, u"Name", 0, 16);
  t.AddFieldNamed(1, u"Kind", 0, 16);
  DbSearchCore c;
  // Mode 1 is worded by the field's type: "begins with" for Name but >= for Kind. The third
  // condition has RefFlag 1 and is compared with another field, shown in parentheses instead of
  // braces. The fourth has KeyCheck 0 and is left out.
  c.Keys()[0] = DbSearchKey{1, 0, u"Name", -1, u"", 0, u"To", 1, 0, 0};
  c.Keys()[1] = DbSearchKey{1, 1, u"Kind", -1, u"", 0, u"5", 1, 1, 0};
  c.Keys()[2] = DbSearchKey{1, 0, u"Name", 1, u"Kind", 1, u"", 5, 0, 0};
  c.Keys()[3] = DbSearchKey{0, 0, u"Name", -1, u"", 0, u"skipped", 0, 0, 0};
  EXPECT_EQ(c.Describe(&t), u"(Name) 先頭一致 {To} AND (Kind) >= {5} OR (Name) != (Kind)");
  EXPECT_EQ(c.Describe(nullptr), u"");
  c.PathName = u"/x";
  auto clone = c.Clone();
  ExpectSame(c, *clone);
  EXPECT_EQ(clone->PathName, u"/x");
}

// A linked field's modes are named after the field its link leads to: an
// integer key whose link gives texts takes the text names, and the other way
// round; a link that leads nowhere keeps the field's own type.
TEST(DbSearchCore, DescribeFollowsTheFieldsLinks) {
  KvtDb texts, numbers;
  AddNamed(texts, kFtInteger, u"Key");
  AddNamed(texts, kFtString, u"Value");
  AddNamed(numbers, kFtString, u"Key");
  AddNamed(numbers, kFtInteger, u"Value");
  texts.AddRecords(1, -1);
  numbers.AddRecords(1, -1);
  // Builds a field whose link finds its target by table title and field names. A null target
  // writes a title meant to match no table.
  auto link = [](KvtDb& table, int type, const char16_t* name, const KvtDb* to) {
    KvtDbField* f = new KvtDbField(type);
    KvtCopyFixedText(f->Name, 256, name);
    f->Link.Status = 1;
    KvtCopyFixedText(f->Link.DbName, 256, to ? to->GetTitle().c_str() : u"no such table");
    KvtCopyFixedText(f->Link.KeyField, 256, u"Key");
    KvtCopyFixedText(f->Link.MapField, 256, u"Value");
    table.InsertField(f);
  };
  KvtDb t;
  link(t, kFtInteger, u"Code", &texts);
  link(t, kFtString, u"Name", &numbers);
  link(t, kFtInteger, u"Lost", nullptr);
  t.AddRecords(1, -1);
  // The link was created with status 1 and must read 2 here, otherwise the wording below would not
  // be testing a followed link.
  ASSERT_EQ(t.GetFieldLinkStatus(0), 2);
  DbSearchCore c;
  // All three conditions share one mode number, so differences in wording come from the fields.
  // Code is an integer leading to texts, Name a string leading to integers, and Lost stays an
  // integer.
  const int begins = static_cast<int>(KvtDbMatch::TextBeginsWith);
  c.Keys()[0] = DbSearchKey{1, 0, u"Code", -1, u"", 0, u"To", begins, 0, 0};
  c.Keys()[1] = DbSearchKey{1, 1, u"Name", -1, u"", 0, u"5", begins, 1, 0};
  c.Keys()[2] = DbSearchKey{1, 2, u"Lost", -1, u"", 0, u"9", begins, 0, 0};
  EXPECT_EQ(c.Describe(&t), u"(Code) 先頭一致 {To} AND (Name) >= {5} OR (Lost) >= {9}");
}

TEST(DbSearchCore, StandAloneFileOfItsOwn) {
  HxTestDir dir;
  DbSearchCore a;
  Fill(a);
  ASSERT_EQ(a.SaveToPath(dir.WPath("opts.xml")), 1);
  EXPECT_EQ(a.PathName, dir.WPath("opts.xml"));
  DbSearchCore b;
  ASSERT_EQ(b.LoadFromPath(dir.WPath("opts.xml")), 1);
  ExpectSame(a, b);
  // A failed load returns 0 and keeps the path of the last successful one.
  EXPECT_EQ(b.LoadFromPath(dir.WPath("missing.xml")), 0);
  EXPECT_EQ(b.PathName, dir.WPath("opts.xml"));
  // Loading the same bytes again (a table's section) keeps each options'
  // own path: the path is never taken from a document or another table.
  const std::string text = Xml(a);
  DbSearchCore c;
  ASSERT_EQ(Load(b, text), 1);
  ASSERT_EQ(Load(c, text), 1);
  ExpectSame(a, c);
  EXPECT_EQ(c.PathName, u"");
  EXPECT_EQ(b.PathName, dir.WPath("opts.xml"));
}

TEST(DbSearchCore, TravelsWithBothTableForms) {
  KvtDb t;
  t.AddFieldNamed(0, u"Name", 0, 16);
  ASSERT_EQ(t.SetRecordCount(2), 1);
  Fill(Options(t));

  KvtDb fromNdv;
  int error = 0;
  ASSERT_EQ(Read(fromNdv, Image(t), &error), TRUE) << error;
  ExpectSame(Options(t), Options(fromNdv));

  // A copy of the selected records carries no options.
  KvtDb fromCopy;
  ASSERT_EQ(Read(fromCopy, Image(t, kNdvWriteSelected), &error), TRUE) << error;
  // Options() also expects a non-null pointer, so the copy still has an options object, just with
  // default contents.
  ExpectSame(DbSearchCore{}, Options(fromCopy));

  HxTestDir dir;
  ASSERT_TRUE(t.SaveXml(dir.WPath("t.ndvex"), &error, nullptr, 0)) << error;
  KvtDb fromXml;
  ASSERT_TRUE(fromXml.ReadXml(dir.WPath("t.ndvex")));
  ExpectSame(Options(t), Options(fromXml));
  // The options have a Title of their own, which must not replace the table's when both are in one
  // XML file.
  EXPECT_EQ(fromXml.GetTitle(), t.GetTitle());
  EXPECT_EQ(fromXml.GetRecordCount(), 2);
}

TEST(DbSearchCore, DamagedSectionLeavesTheTableLoading) {
  KvtDb t;
  t.AddFieldNamed(0, u"Name", 0, 16);
  ASSERT_EQ(t.SetRecordCount(1), 1);
  Fill(Options(t));
  std::vector<uint8_t> image = Image(t);
  const KvtDbNdvHead head = Head(image);
  _FILEPTR e{};
  std::memcpy(&e, &head.entries[kNdvSearchEntry], sizeof e);
  // Stops here if the image holds no section, or one too short to damage meaningfully.
  ASSERT_GT(e.length, 20);
  // Cut the document in its middle: it no longer parses.
  const size_t at = static_cast<size_t>(e.offset) + static_cast<size_t>(e.length) / 2;
  // Overwriting in place keeps the image size and the other offsets valid. With offset 100 and
  // length 60, bytes 130 to 159 would change.
  for (size_t i = at; i < static_cast<size_t>(e.offset + e.length); ++i) image[i] = '<';
  KvtDb back;
  int error = 0;
  // The table must load in full even though its search section is broken; what remains of the
  // options is only bounded.
  ASSERT_EQ(Read(back, image, &error), TRUE) << error;
  EXPECT_EQ(back.GetRecordCount(), 1);
  EXPECT_LE(Options(back).Keys().size(), static_cast<size_t>(DbSearchCore::kMaxKeys));
}
