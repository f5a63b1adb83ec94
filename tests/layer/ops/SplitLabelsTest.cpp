// Point labels split into character points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbValueRecords.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "layer/LayerEditChecks.h"
#include "layer/ops/OpsTestKit.h"
#include "layer/ops/SplitLabels.h"

namespace split_labels_test {

// Every text 10 pixels a character, 16 high.
int TenPerCharacter(const LOGFONTW&, const std::u16string& text, RECT& box) {
  box = RECT{0, 0, static_cast<LONG>(10 * text.size()), 16};
  return 1;
}

struct Labelled {
  KvtLayer L;
  int label = -1, kind = -1, rotation = -1;
  explicit Labelled(bool withRotation = false) {
    L.SetCoordInfo(OpsPlaneFrame(0, 0, 1000, 1000));
    L.SetScaleDenomi(25000);  // a pixel on the sheet is 6.6 m on the map
    KvtDb* db = L.GetDb(KIND_PNT);
    label = AddEditField(db, kFtString, u"name");
    db->GetField(label)->DispKeyF = 1;
    kind = AddEditField(db, kFtInteger, u"kind");
    if (withRotation) {
      rotation = AddEditField(db, kFtReal, u"angle");
      db->GetField(rotation)->Type = 16;
      db->GetField(rotation)->DispKeyF = 1;  // a role of the label
    }
  }
  int Add(double x, double y, const char16_t* text, int k) {
    const int id = LayerBuilder(L).Pnt(x, y);
    L.GetDb(KIND_PNT)->SetText(label, id, text);
    L.GetDb(KIND_PNT)->SetInt(kind, id, k);
    return id;
  }
  std::u16string Text(int id) const { return OpsCellText(L, KIND_PNT, label, id); }
};

// The point "AB" at (100, 200) with `record` in a label role field of
// `type`, split with the layer's label font 16 high: the font height measured.
LONG SplitWithRecord(Labelled& t, int type, const void* record) {
  KvtDb* db = t.L.GetDb(KIND_PNT);
  const int field = AddEditField(db, type, u"role");
  db->GetField(field)->DispKeyF = 1;
  const int id = t.Add(100, 200, u"AB", 1);
  EXPECT_TRUE(db->SetRawValue(field, id, record));
  LayerDisp* disp = t.L.GetLayerDisp(KIND_PNT, 0);
  if (!disp) {
    ADD_FAILURE() << "no point display record";
    return 0;
  }
  disp->Font.lfHeight = -16;
  LONG seen = 0;
  auto measure = [&](const LOGFONTW& font, const std::u16string& text, RECT& box) {
    seen = font.lfHeight;
    return TenPerCharacter(font, text, box);
  };
  EXPECT_EQ(SplitPointLabels(t.L, measure, 0, nullptr), 1);
  return seen;
}

}  // namespace split_labels_test

using split_labels_test::Labelled;
using split_labels_test::TenPerCharacter;

TEST(SplitPointLabels, CharactersSpreadAlongTheBoxWithTheOtherValues) {
  Labelled t;
  const int abc = t.Add(100, 200, u"ABC", 7);
  const int z = t.Add(300, 300, u"Z", 1);
  const int de = t.Add(500, 500, u"DE", 2);
  t.L.GetPnt(abc)->Flag |= ELEM_SELECTED;
  t.L.GetPnt(z)->Flag |= ELEM_SELECTED;
  EXPECT_EQ(SplitPointLabels(t.L, TenPerCharacter, 1, nullptr), 1);
  EXPECT_TRUE(!t.L.GetPnt(abc) || t.L.GetPnt(abc)->Status != 1);  // replaced
  EXPECT_EQ(t.L.GetPnt(z)->Status, 1);   // one character: left alone
  EXPECT_EQ(t.L.GetPnt(de)->Status, 1);  // not selected
  // Three new points, 10 pixels apart at 96 DPI on the sheet: metres at the frame's scale.
  const double step = 10 * 25.4 / 96 * t.L.GetScaleDenomi() / 1000;
  const char16_t* chars[] = {u"A", u"B", u"C"};
  ASSERT_EQ(t.L.GetTableCount(KIND_PNT), 6);
  for (int k = 0; k < 3; ++k) {
    const int id = 4 + k;
    const _PNT* p = t.L.GetPnt(id);
    ASSERT_TRUE(p && p->Status == 1);
    EXPECT_NEAR(p->GetP().x, 100 + k * step, 1e-9) << k;
    EXPECT_NEAR(p->GetP().y, 200, 1e-9) << k;
    EXPECT_EQ(t.Text(id), chars[k]);
    EXPECT_EQ(t.L.GetDb(KIND_PNT)->GetInt(t.kind, id), 7);
  }
}

// A character outside the basic plane (a surrogate pair, as in the kanji
// U+20BB7 of many Japanese names) is one character point, not two halves.
TEST(SplitPointLabels, ASurrogatePairIsOneCharacter) {
  const std::u16string yoshi = u"\U00020BB7";
  const struct {
    std::u16string label;
    std::vector<std::u16string> chars;  // empty: the point is left alone
  } cases[] = {
      {u"A" + yoshi + u"B", {u"A", yoshi, u"B"}},
      {yoshi + u"\u91CE", {yoshi, u"\u91CE"}},
      {yoshi, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.chars.size()));
    Labelled t;
    const int id = t.Add(100, 200, c.label.c_str(), 3);
    EXPECT_EQ(SplitPointLabels(t.L, TenPerCharacter, 0, nullptr), c.chars.empty() ? 0 : 1);
    if (c.chars.empty()) {
      EXPECT_EQ(t.L.GetPnt(id)->Status, 1);
      EXPECT_EQ(t.Text(id), c.label);
      EXPECT_EQ(t.L.GetTableCount(KIND_PNT), 1);
      continue;
    }
    ASSERT_EQ(t.L.GetTableCount(KIND_PNT), 1 + static_cast<int>(c.chars.size()));
    for (size_t k = 0; k < c.chars.size(); ++k) EXPECT_EQ(t.Text(id + 1 + static_cast<int>(k)), c.chars[k]) << k;
  }
}

TEST(SplitPointLabels, RotationTurnsTheRowAndNoSingleLabelColumnDoesNothing) {
  Labelled t(true);
  const int id = t.Add(0, 0, u"AB", 1);
  t.L.GetDb(KIND_PNT)->SetDouble(t.rotation, id, 90);
  EXPECT_EQ(SplitPointLabels(t.L, TenPerCharacter, 0, nullptr), 1);
  const double step = 10 * 25.4 / 96 * t.L.GetScaleDenomi() / 1000;
  EXPECT_NEAR(t.L.GetPnt(3)->GetP().x, 0, 1e-9);
  EXPECT_NEAR(t.L.GetPnt(3)->GetP().y, step, 1e-9);
  // Two label columns: nothing changes.
  Labelled two;
  two.L.GetDb(KIND_PNT)->GetField(two.kind)->DispKeyF = 1;
  two.Add(1, 1, u"XY", 1);
  EXPECT_EQ(SplitPointLabels(two.L, TenPerCharacter, 0, nullptr), 0);
  EXPECT_EQ(two.L.GetTableCount(KIND_PNT), 1);
}

TEST(SplitPointLabels, ThePlatformTextLayerMeasuresALabel) {
  LOGFONTW font{};
  font.lfHeight = -16;
  std::memcpy(font.lfFaceName, u"DejaVu Sans", sizeof(u"DejaVu Sans"));
  RECT one{}, three{};
  ASSERT_EQ(MeasureLabelText(font, u"W", one), 1);
  ASSERT_EQ(MeasureLabelText(font, u"WWW", three), 1);
  EXPECT_GT(one.right, 0);
  EXPECT_GT(one.bottom, 0);
  EXPECT_NEAR(three.right, 3 * one.right, 2);
}

// A text-size value sets the font height and widens the box by its spacing
// per character; a spacing of 0 does not widen it, and a record whose first
// int is not its size is no value at all.
TEST(SplitPointLabels, TextSizeRecordsSetHeightAndSpacing) {
  const double mmPerPixel = 25.4 / 96;
  const struct {
    const char* name;
    int32_t size;
    double height, spacing;
    LONG wantHeight;
    double secondAt;  // pixels from the point to the second character
  } cases[] = {
      {"spaced", 40, 5, 2, -19, std::trunc(20 + 2 / mmPerPixel * 2) / 2},
      {"no spacing", 40, 5, 0, -19, 10},
      {"not a record", 41, 5, 2, -16, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Labelled t;
    KvtTextSizeRecord rec{};
    rec.Size = c.size;
    rec.H = c.height;
    rec.P = c.spacing;
    EXPECT_EQ(split_labels_test::SplitWithRecord(t, kFtTextSize, &rec), c.wantHeight);
    const double metresPerPixel = mmPerPixel * t.L.GetScaleDenomi() / 1000;
    ASSERT_TRUE(t.L.GetPnt(3));
    EXPECT_NEAR(t.L.GetPnt(3)->GetP().x, 100 + c.secondAt * metresPerPixel, 1e-9);
  }
}

// A font-face value gives the measured font; a record whose first int is
// not its size is no value, and the layer's label font is measured.
TEST(SplitPointLabels, FontFaceRecordsGiveTheFont) {
  for (const int32_t size : {108, 107}) {
    SCOPED_TRACE(size);
    Labelled t;
    KvtFontFaceRecord rec{};
    rec.Size = size;
    rec.Font.lfHeight = -30;
    EXPECT_EQ(split_labels_test::SplitWithRecord(t, kFtFontFace, &rec), size == 108 ? -30 : -16);
  }
}
