// Style ids, the index-list rule of line definitions and the look-up.
#include <gtest/gtest.h>

#include <cstring>

#include "render/sym/CLineSymbol.h"
#include "render/sym/SymModel.h"
#include "tests/render/sym/SymTestKit.h"

// An id holds the type in its top four bits, the key in the next eight and the attribute in the
// low twenty: 0x40300001 is type 4, key 3, attribute 1. Type 0 or key 0 makes it invalid, though
// the other fields are still decoded.
TEST(SymModel, StyleIds) {
  struct Case {
    int id, type, key, attr;
    bool valid;
  } cases[] = {
      {0x10100005, kSymTypeArc, 1, 5, true},
      {0x20000005, kSymTypePnt, 0, 5, false},
      {0x00100005, 0, 1, 5, false},
      {0x1FFFFFFF, kSymTypeArc, 255, 0xFFFFF, true},
      {0x40300001, kSymTypePol, 3, 1, true},
  };
  for (const Case& c : cases) {
    const SymStyleId s = DecodeSymStyleId(c.id);
    EXPECT_EQ(s.type, c.type) << std::hex << c.id;
    EXPECT_EQ(s.key, c.key) << std::hex << c.id;
    EXPECT_EQ(s.attr, c.attr) << std::hex << c.id;
    EXPECT_EQ(s.valid, c.valid) << std::hex << c.id;
    // Only valid ids are rebuilt from their fields.
    if (c.valid) {
      EXPECT_EQ(MakeSymStyleId(c.type, c.key, c.attr), c.id);
    }
  }
}

TEST(SymModel, IndexListsFromParts) {
  SLINE l;
  l.PART_DEF = {MakePart(kSymStp, {1}), MakePart(kSymLin, {0, -3}), MakePart(kSymRpt, {}),
                MakePart(kSymSpc, {2}), MakePart(kSymLin, {0, 4}),  MakePart(kSymEnd, {}),
                MakePart(kSymEdp, {1.5}), MakePart(kSymLin, {0, 5})};
  DeriveSLineLists(l);
  // The lists hold positions in PART_DEF. The RPT marker at 2 closes the start group and is
  // counted in it.
  EXPECT_EQ(l.STP, (std::vector<int>{0, 2}));
  // A line with a negative length goes into a list of its own.
  EXPECT_EQ(l.LIN, (std::vector<int>{1}));
  EXPECT_EQ(l.RPT, (std::vector<int>{3, 4}));
  EXPECT_EQ(l.ETC, (std::vector<int>{5}));
  EXPECT_EQ(l.EDP, (std::vector<int>{6, 7}));
  EXPECT_DOUBLE_EQ(l.STP_LEN, 1);
  EXPECT_DOUBLE_EQ(l.EDP_LEN, 1.5);
  // The repeat length is the sum of its parts, 2 for the space plus 4 for the line. The end length
  // is the marker's own 1.5, not the 5 of the line after it.
  EXPECT_DOUBLE_EQ(l.RPT_LEN, 6);

  SLINE chk;
  chk.PART_DEF = {MakePart(kSymChk, {0, 1.5, 0}), MakePart(kSymNsp, {})};
  DeriveSLineLists(chk);
  EXPECT_EQ(chk.CHK_F, kSymCheckParts);
  EXPECT_EQ(chk.DRAWMODE, kSymModeBp);
  // CHK and NSP only set flags; neither is entered in an index list.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(chk.List(i).empty());
}

TEST(SymModel, FindSymbolTakesTheLaterListAndOnlyDefinitionsInUse) {
  std::vector<SYMLIST> lists(2);
  for (SYMLIST& s : lists) {
    s.TYPE = kSymTypeArc;
    s.KEY = 1;
    SYMDEF d;
    d.ID = 1;
    d.ATTR = 7;
    s.SYMDEF_DEF.push_back(d);
  }
  // Both lists have the same type, key and attribute, so only this name tells which was found.
  std::strcpy(lists[1].SYMDEF_DEF[0].NAME, "later");
  SYMDEF unused;
  unused.ID = 0;
  unused.ATTR = 8;
  lists[1].SYMDEF_DEF.push_back(unused);
  SymLibraryLists table{lists};
  const SymFound f = CLineSymbol::FindSymbol(table, 0x10100007, 0);
  ASSERT_TRUE(f.def);
  EXPECT_STREQ(f.def->NAME, "later");
  // The result points into the table, which must outlive it.
  EXPECT_EQ(f.list, &table.lists[1]);
  EXPECT_FALSE(CLineSymbol::FindSymbol(table, 0x10100008, 0).def);  // ID 0 never drawn
  // With 1 as the last argument, a definition with ID 0 is found as well.
  EXPECT_TRUE(CLineSymbol::FindSymbol(table, 0x10100008, 1).def);
  EXPECT_FALSE(CLineSymbol::FindSymbol(table, 0x20100007, 0).def);
  EXPECT_FALSE(CLineSymbol::FindSymbol(table, 0x10000007, 0).def);
}

TEST(SymModel, SettingsDefaults) {
  CLineSymbol lib;
  EXPECT_EQ(lib.GetPenSquare(), 0);
  EXPECT_EQ(lib.GetSinDev(), -1);
}
