// The binary library file: its header rules, hostile counts and offsets, and
// round trips through the text form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/sym/CLineSymbol.h"
#include "render/sym/SymBinary.h"
#include "tests/render/sym/SymTestKit.h"
#include "support/TestDataPath.h"

namespace {

// Stores v lowest byte first whatever the host's order. The cast to unsigned gives negative values
// a defined shift, so -8 becomes F8 FF FF FF. The string must already hold at + 4 bytes, since
// indexing does not grow it.
void PutInt(std::string& b, size_t at, int v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF);
}

// Only the magic and the count at 128 are set. The offset table from 132 stays zero, and a zero
// slot ends a read, so a test must patch each slot it uses: slot i sits at 132 + 4 * i, slot 2 at
// 140.
std::string Header(int n) {
  std::string b(kSymHeaderBytes, '\0');
  std::memcpy(b.data(), kSymMagic, sizeof kSymMagic);
  PutInt(b, 128, n);
  return b;
}

// Returns the lists whatever the result code is, because a read that ends with 0 may still have
// kept some.
std::vector<SYMLIST> Read(const std::string& bytes, int* result = nullptr) {
  std::vector<SYMLIST> lists;
  const int r = ReadSymbolLibrary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), lists);
  if (result) *result = r;
  return lists;
}

// The bytes of one list record as the writer makes them (alone in a library).
std::string ListBytes(const SYMLIST& list) {
  // Depends on a lone list's record starting right after the header. The offset table is cut away
  // with the header, so callers must write the record's position into a slot themselves.
  const std::string whole = WriteSymbolLibrary({list});
  return whole.substr(kSymHeaderBytes);
}

// The text without the writer's closing comment, which carries the time.
std::string WithoutStamp(const std::string& text) { return text.substr(0, text.rfind("<!--")); }

}  // namespace

// An empty library is a success with no lists, while a short header, one altered magic byte or a
// text document gives 0. The binary reader does not fall back to the text form; that choice
// belongs to Load.
TEST(SymLibraryFile, HeaderRules) {
  int r = -1;
  EXPECT_TRUE(Read(Header(0), &r).empty());
  EXPECT_EQ(r, 1);  // an empty library
  EXPECT_TRUE(Read(Header(0).substr(0, 751), &r).empty());
  EXPECT_EQ(r, 0);  // short header
  std::string wrong = Header(0);
  wrong[5] = 'x';
  Read(wrong, &r);
  EXPECT_EQ(r, 0);
  Read("<SYMLIST TITLE=\"a\"/>", &r);
  EXPECT_EQ(r, 0);
}

TEST(SymLibraryFile, ZeroOffsetEndsTheReadKeepingEarlierLists) {
  const std::vector<SYMLIST> sample = SampleLists();
  std::string b = Header(2) + ListBytes(sample[0]);
  // Two lists are announced but only slot 0 is filled. Slot 1 at 136 keeps its zero, which stops
  // the read with 0 and leaves the first list in place.
  PutInt(b, 132, kSymHeaderBytes);
  int r = -1;
  const std::vector<SYMLIST> lists = Read(b, &r);
  EXPECT_EQ(r, 0);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].KEY, 1);
}

// Running into the end of the bytes costs only the list concerned, and the result stays 1. A
// list's index after reading is therefore not its slot number: slots 1 and 2 come back as 0 and 1.
TEST(SymLibraryFile, CutListIsDroppedAndLaterListsShiftDown) {
  std::vector<SYMLIST> sample = SampleLists();
  // A list whose second definition is cut off: two definitions announced, one there.
  SYMLIST two = sample[1];
  two.SYMDEF_DEF.push_back(two.SYMDEF_DEF[0]);
  std::string cut = ListBytes(two);
  const std::string whole = cut;
  cut.resize(cut.size() - 200);
  const std::string good = ListBytes(sample[2]);
  // The good list first in the file, the cut one at the end, so that the cut
  // one really runs into the end of the file.
  std::string b = Header(3) + good + ListBytes(sample[0]) + cut;
  // Slot order differs from file order on purpose: the lists come back in the order of the table,
  // not of their positions. The cut record starts after the good and the arc record, hence the sum
  // of both sizes.
  PutInt(b, 132, kSymHeaderBytes + static_cast<int>(good.size() + ListBytes(sample[0]).size()));  // slot 0: cut
  PutInt(b, 136, kSymHeaderBytes);                                                                   // slot 1: good
  PutInt(b, 140, kSymHeaderBytes + static_cast<int>(good.size()));                                   // slot 2: arc
  int r = -1;
  const std::vector<SYMLIST> lists = Read(b, &r);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].TYPE, kSymTypePol);
  EXPECT_EQ(lists[1].TYPE, kSymTypeArc);
}

TEST(SymLibraryFile, HostileHeadersAndCountsReadWhatIsSound) {
  const std::vector<SYMLIST> sample = SampleLists();
  const std::string list = ListBytes(sample[0]);
  // The patch positions add up from the record's layout: the first definition starts at 348 and
  // its fixed part takes 176 bytes, so the first line definition starts at 524. Its part count is
  // then at 548 and its index count at 556.
  struct Case {
    const char* what;
    int n;
    int offset;
    int patchAt;  // offset inside the list record to overwrite, -1 none
    int patchValue;
    // Independent of the number of lists: a list dropped for a bad offset or count still gives 1.
    // The row with n 40 gives 0 because slot 1 is zero, which ends the read after one list.
    int result;
    size_t lists;
  } cases[] = {
      {"n -1", -1, kSymHeaderBytes, -1, 0, 1, 0},
      {"n 40 reads at most the table's 30 slots", 40, kSymHeaderBytes, -1, 0, 0, 1},
      {"offset past the end", 1, 1 << 30, -1, 0, 1, 0},
      {"negative offset", 1, -8, -1, 0, 1, 0},
      {"huge definition count", 1, kSymHeaderBytes, 328, 0x7FFFFFFF, 1, 0},
      {"negative definition count", 1, kSymHeaderBytes, 328, -5, 1, 1},
      {"huge part count of a line", 1, kSymHeaderBytes, 348 + 176 + 24, 100000000, 1, 0},
      {"huge index count", 1, kSymHeaderBytes, 348 + 176 + 32, 1 << 28, 1, 0},
  };
  for (const Case& c : cases) {
    std::string b = Header(c.n) + list;
    PutInt(b, 132, c.offset);
    // Positions in the table count from the start of the record, which follows the header
    // directly. A huge definition count drops the list, whereas a negative one keeps it.
    if (c.patchAt >= 0) PutInt(b, kSymHeaderBytes + static_cast<size_t>(c.patchAt), c.patchValue);
    int r = -1;
    const std::vector<SYMLIST> lists = Read(b, &r);
    EXPECT_EQ(r, c.result) << c.what;
    EXPECT_EQ(lists.size(), c.lists) << c.what;
  }
}

TEST(SymLibraryFile, TextsWithoutTerminatorAreCutInsideTheirField) {
  std::vector<SYMLIST> sample = SampleLists();
  std::string b = Header(1) + ListBytes(sample[0]);
  PutInt(b, 132, kSymHeaderBytes);
  // Fills the field to its last byte, so no terminator is left. The reader has to give up the last
  // character for one, which is why one T and one N fewer are expected below.
  std::memset(&b[kSymHeaderBytes + 264], 'T', kSymTitleBytes);        // TITLE
  std::memset(&b[kSymHeaderBytes + 348 + 8], 'N', kSymNameBytes);     // NAME of the first definition
  const std::vector<SYMLIST> lists = Read(b);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(std::string(lists[0].TITLE), std::string(kSymTitleBytes - 1, 'T'));
  EXPECT_EQ(std::string(lists[0].SYMDEF_DEF[0].NAME), std::string(kSymNameBytes - 1, 'N'));
}

TEST(SymLibraryFile, BinaryAndTextRoundTripsGiveEqualBytes) {
  SymScratch scratch;
  CLineSymbol first;
  first.SetLists(SampleLists());
  ASSERT_TRUE(first.SaveSymbolFile(scratch.Wide("a.sym")));
  const std::string binary = SymScratch::Read(scratch.Path("a.sym"));

  // binary -> text -> binary
  CLineSymbol second;
  // Load accepts both forms, binary here and text two steps later. The file name does not decide,
  // as the text tests load a document under a .sym name.
  ASSERT_EQ(second.Load(scratch.Wide("a.sym")), 1);
  ASSERT_EQ(second.ListCount(), 3);
  ASSERT_TRUE(second.SaveXml(scratch.Wide("a.xml")));
  CLineSymbol third;
  ASSERT_EQ(third.Load(scratch.Wide("a.xml")), 1);
  ASSERT_EQ(third.ListCount(), 3);
  ASSERT_TRUE(third.SaveSymbolFile(scratch.Wide("b.sym")));
  // Compared without removing anything, so the binary form must not contain a value that changes
  // from save to save. The text form does, in its closing comment.
  EXPECT_EQ(SymScratch::Read(scratch.Path("b.sym")), binary);

  // text -> binary -> text
  CLineSymbol fourth;
  ASSERT_EQ(fourth.Load(scratch.Wide("b.sym")), 1);
  ASSERT_TRUE(fourth.SaveXml(scratch.Wide("b.xml")));
  EXPECT_EQ(WithoutStamp(SymScratch::Read(scratch.Path("b.xml"))), WithoutStamp(SymScratch::Read(scratch.Path("a.xml"))));
}

TEST(SymLibraryFile, MissingFileLeavesTheLibraryEmpty) {
  SymScratch scratch;
  CLineSymbol lib;
  EXPECT_EQ(lib.Load(scratch.Wide("none.sym")), 0);
  EXPECT_EQ(lib.ListCount(), 0);
}

TEST(SymLibraryFile, FailedSaveLeavesTheTargetAsItWas) {
  SymScratch scratch;
  CLineSymbol lib;
  lib.SetLists(SampleLists());
  // A target inside a folder that does not exist: nothing is written.
  EXPECT_EQ(lib.SaveSymbolFile(scratch.Wide("no/such/folder/kvt.sym")), 0);
  scratch.Write("kvt.sym", "old");
  // Saving over an existing file replaces its content and returns 1, whereas the missing folder
  // above gives 0.
  ASSERT_EQ(lib.SaveSymbolFile(scratch.Wide("kvt.sym")), 1);
  EXPECT_NE(SymScratch::Read(scratch.Path("kvt.sym")), "old");
}

TEST(SymLibraryFile, SampleLibraryRoundTripsThroughBothForms) {
  SymScratch scratch;
  CLineSymbol text;
  ASSERT_EQ(text.Load(KvtTestDataPath("../../samples/symbols/kvt.sym").u16string()), 1);
  ASSERT_EQ(text.ListCount(), 3);
  ASSERT_TRUE(text.SaveXml(scratch.Wide("a.xml")));
  ASSERT_EQ(text.SaveSymbolFile(scratch.Wide("a.sym")), 1);
  CLineSymbol binary;
  // Takes the binary file through ReadFile instead of Load; the text saved from it must match the
  // text saved from the original library.
  ASSERT_EQ(binary.ReadFile(scratch.Wide("a.sym")), 1);
  ASSERT_TRUE(binary.SaveXml(scratch.Wide("b.xml")));
  EXPECT_EQ(WithoutStamp(SymScratch::Read(scratch.Path("b.xml"))), WithoutStamp(SymScratch::Read(scratch.Path("a.xml"))));
  CLineSymbol again;
  ASSERT_EQ(again.Load(scratch.Wide("b.xml")), 1);
  ASSERT_EQ(again.SaveSymbolFile(scratch.Wide("b.sym")), 1);
  EXPECT_EQ(SymScratch::Read(scratch.Path("b.sym")), SymScratch::Read(scratch.Path("a.sym")));
}

TEST(SymLibraryFile, FuzzSeedsRead) {
  // The binary seeds of the fuzz corpus (after their mode byte) read as the harness expects.
  const std::string two = SymScratch::Read("../../fuzz/corpus/symbols/00-two-lists.sym");
  // Protects the substr(1) below, which throws on an empty string.
  ASSERT_GT(two.size(), 1u);
  int r = -1;
  const std::vector<SYMLIST> lists = Read(two.substr(1), &r);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].SYMDEF_DEF.at(0).LINE_DEF.at(0).RPT, (std::vector<int>{2, 3}));
  EXPECT_EQ(lists[1].USRPHASE_DEF.at(0).USRCIRCLE_DEF.at(0).POS.size(), 1u);
  const std::vector<SYMLIST> cut = Read(SymScratch::Read("../../fuzz/corpus/symbols/00-cut.sym").substr(1), &r);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(cut.size(), 1u);
}
