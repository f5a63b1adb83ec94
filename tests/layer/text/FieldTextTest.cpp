/*
 * Checks how the fields of an element table are sorted into display roles and a value list, and
 * how such a list becomes an element's text. GetFieldRoles fills the list and ends it with -1;
 * FormatElementText takes a list of the same form and joins the pieces with a separator. The text
 * tests write their own lists from the field indices they got when adding the fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "layer/LayerBuilder.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "layer/ElementText.h"
#include "layer/mesh/MeshGrid.h"

namespace {

int AddField(KvtDb& table, int type, const char16_t* name) {
  table.AddFieldNamed(type, name, 0, 20);
  // A new field goes to the end of the table, so its index is the count less one.
  return table.GetFieldCount() - 1;
}

}  // namespace

TEST(LayerFieldRoles, RolesTakeTheLastFieldAndEightCircles) {
  KvtLayer layer;
  KvtDb& table = *layer.GetDb(KIND_ARC);
  const int name = AddField(table, kFtString, u"name");
  AddField(table, kFtFontFace, u"face1");
  const int face2 = AddField(table, kFtFontFace, u"face2");
  int circles[9];
  for (int& c : circles) c = AddField(table, kFtCircle, u"circle");
  const int when = AddField(table, kFtDateTime, u"when");
  AddField(table, kFtBlob, u"blob");
  _FIELDROLES roles;
  int values[10];
  // The ninth circle finds no slot. Font faces, circles and the blob stay out of the value list,
  // which leaves name and when.
  EXPECT_EQ(layer.GetFieldRoles(KIND_ARC, roles, values, 10, 99, nullptr, 0, -1), 2);
  EXPECT_EQ(roles.iFontFace, face2);
  EXPECT_EQ(roles.iCircle[7], circles[7]);
  EXPECT_EQ(roles.iChart, -1);
  EXPECT_EQ(values[0], name);
  EXPECT_EQ(values[1], when);
  EXPECT_EQ(values[2], -1);
  // Display slot 0 admits only fields shown in the normal display.
  table.GetField(name)->DispKeyF = 1;
  EXPECT_EQ(layer.GetFieldRoles(KIND_ARC, roles, values, 10, 0, nullptr, 0, -1), 1);
  // The slot filter covers the roles too: face2 is not shown there, so its role falls back to -1.
  EXPECT_EQ(roles.iFontFace, -1);
  EXPECT_EQ(layer.GetFieldRoles(8, roles, values, 10, 0, nullptr, 0, -1), 0);
}

TEST(LayerFieldRoles, TheValueListKeepsRoomForItsEnd) {
  KvtLayer layer;
  KvtDb& table = *layer.GetDb(KIND_PNT);
  for (int i = 0; i < 120; ++i) AddField(table, kFtInteger, u"n");
  _FIELDROLES roles;
  std::vector<int> values(100, 7);
  // 100 slots hold 99 indices and the closing -1, so 21 of the 120 fields are left out.
  EXPECT_EQ(layer.GetFieldRoles(KIND_PNT, roles, values.data(), 100, 99, nullptr, 0, -1), 99);
  EXPECT_EQ(values[99], -1);
  table.GetField(5)->Confidential = 1;
  // Without the confidential field 119 remain, still more than fit, so the count stays 99 while
  // the list's contents shift.
  EXPECT_EQ(layer.GetFieldRoles(KIND_PNT, roles, values.data(), 100, 99, nullptr, 1, -1), 99);
  EXPECT_NE(values[5], 5);
}

TEST(LayerElementText, PiecesJoinWithTheSeparatorRule) {
  KvtLayer layer;
  layer.SetCoordType(1);
  KvtDb& table = *layer.GetDb(KIND_ARC);
  const int label = AddField(table, kFtString, u"label");
  const int secret = AddField(table, kFtString, u"secret");
  table.GetField(secret)->Confidential = 1;
  table.SetRecordCount(20);
  table.SetText(label, 12, u"abc");
  table.SetText(secret, 12, u"hidden");
  // The table has two fields, so 99 names none and adds no piece.
  const int values[] = {label, secret, 99, -1};
  std::u16string text;
  EXPECT_EQ(layer.FormatElementText(12, _FPOINT(), 1, 0, 0, nullptr, nullptr, &table, values, nullptr, nullptr, 1,
                                    text),
            1);
  // Without a separator the pieces are joined by line breaks. The confidential field is dropped
  // when the argument before the output text is 1; the next call passes 0 and prints it.
  EXPECT_EQ(text, u"12\nabc");
  EXPECT_EQ(layer.FormatElementText(12, _FPOINT(100.5, 200.25), 0, 1, 0, nullptr, nullptr, &table, values, nullptr,
                                    u" | ", 0, text),
            1);
  EXPECT_EQ(text, u"200.25 100.5 | abc | hidden");
  // A stored backslash followed by n is printed as a line break.
  table.SetText(label, 12, u"one\\ntwo");
  layer.FormatElementText(12, _FPOINT(), 0, 0, 0, nullptr, nullptr, &table, values, nullptr, u",", 1, text);
  EXPECT_EQ(text, u"one\ntwo");
  // Record 13 exists but its fields are blank, so no piece is left and the result is 0.
  EXPECT_EQ(layer.FormatElementText(13, _FPOINT(), 0, 0, 0, nullptr, nullptr, &table, values, nullptr, u",", 1, text),
            0);
}

// A value list of 120 entries: the text takes the first 100 fields only.
TEST(LayerElementText, OnlyTheFirstHundredListedFieldsArePrinted) {
  KvtLayer layer;
  KvtDb& table = *layer.GetDb(KIND_PNT);
  std::vector<int> values;
  for (int i = 0; i < 120; ++i) values.push_back(AddField(table, kFtString, u"f"));
  values.push_back(-1);
  table.SetRecordCount(1);
  // The later fields hold b, so a piece past the hundredth would show.
  for (int i = 0; i < 120; ++i) table.SetText(values[i], 1, i < 100 ? u"a" : u"b");
  std::u16string text;
  EXPECT_EQ(layer.FormatElementText(1, _FPOINT(), 0, 0, 0, nullptr, nullptr, &table, values.data(), nullptr, u"",
                                    0, text),
            1);
  EXPECT_EQ(text, std::u16string(100, u'a'));
}

TEST(LayerElementText, MeshCellsShowColumnAndRow) {
  KvtLayer layer;
  layer.SetMeshGrid(4, 4);
  _MESHCELL cell{2, 3};
  const int id = LayerMeshSteps::AddCell(layer, &cell);
  std::u16string text;
  EXPECT_EQ(FormatMeshCellText(layer, id, _FPOINT(), 1, 1, nullptr, nullptr, nullptr, text), 1);
  EXPECT_EQ(text, u"2:3");
}

// A multi-valued link field gives one piece per linked record; empty pieces
// are dropped only when the table's "@MultiSkipBlank" is 1. A stored value
// that ends in a lone backslash keeps it.
TEST(LayerElementText, MultiValuedFieldsAndTheSkipBlankKey) {
  // This table is declared before the layer and so outlives it; the link field refers to it by
  // title.
  KvtDb linked;
  linked.SetTitle(u"TextLinkedRuns");
  const int key = AddField(linked, kFtInteger, u"Key");
  const int value = AddField(linked, kFtString, u"Value");
  linked.AddRecords(4, -1);
  const char16_t* runs[] = {u"x", u"", u"z"};
  for (int r = 1; r <= 3; ++r) {
    linked.SetInt(key, r, 7);
    linked.SetText(value, r, runs[r - 1]);
  }
  linked.SetInt(key, 4, 8);
  linked.SetText(value, 4, u"other");

  KvtLayer layer;
  layer.SetCoordType(1);
  KvtDb& table = *layer.GetDb(KIND_ARC);
  auto* ref = new KvtDbField(kFtInteger);
  KvtCopyFixedText(ref->Name, 256, u"Ref");
  ref->Link.Status = 1;
  ref->Link.Mode = 2;  // multi-valued
  KvtCopyFixedText(ref->Link.DbName, 256, linked.GetTitle().c_str());
  KvtCopyFixedText(ref->Link.KeyField, 256, u"Key");
  KvtCopyFixedText(ref->Link.MapField, 256, u"Value");
  table.InsertField(ref);
  const int refField = table.GetFieldCount() - 1;
  const int note = AddField(table, kFtString, u"note");
  table.SetRecordCount(20);
  table.SetInt(refField, 12, 7);
  table.SetText(note, 12, u"end\\");
  const int values[] = {refField, note, -1};
  struct Case {
    const char16_t* skip;  // the key's text, null: no key
    const char16_t* text;
  };
  const Case cases[] = {{nullptr, u"x,,z,end\\"}, {u"0", u"x,,z,end\\"}, {u"1", u"x,z,end\\"}};
  for (const Case& c : cases) {
    // The key stays on the table from one case to the next, so the case without it has to run
    // first.
    if (c.skip) table.SetKey(u"@MultiSkipBlank", c.skip);
    std::u16string text;
    ASSERT_EQ(layer.FormatElementText(12, _FPOINT(), 0, 0, 0, nullptr, nullptr, &table, values, nullptr, u",", 1,
                                      text),
              1);
    EXPECT_EQ(text, c.text) << (c.skip ? "key" : "no key");
  }
}
