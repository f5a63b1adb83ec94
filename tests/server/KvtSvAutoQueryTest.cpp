// "KvtSv1.Auto" looking into its project: layer titles, fields and values,
// the element under a picture point with the layer show rules, record
// searches by value and by pattern, and the results read back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "AutoTestKit.h"
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "image/KvtImage.h"
#include "db/KvtDbFieldType.h"
#include "layer/KvtLayer.h"
#include "layer/LayerBuilder.h"
#include "platform/com/OleCoerce.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"
#include "server/MgrCacheServ.h"
#include "server/ServerCacheSource.h"
#include "server/ServerProjects.h"

using namespace autotest;

namespace {

std::u16string TextOf(VARIANT v) {
  std::u16string text = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"<not a text>";
  VariantClear(&v);
  return text;
}

int IntOf(VARIANT v) { return v.lVal; }
bool BoolOf(VARIANT v) { return v.boolVal == VARIANT_TRUE; }

// Three point layers over (0, 0)-(1000, 750): "Cities" with a table of a
// name and a population, "Sites" and "Extra" with a point each at
// (500, 400) and "Sites" one more at (600, 150); "Extra" is the base layer.
// City 4 is deleted.
std::string WriteQueryProject(const std::string& folder) {
  KvtMgr project(1);
  const char16_t* titles[] = {u"Cities", u"Sites", u"Extra"};
  for (int i = 0; i < 3; ++i) {
    auto* layer = new KvtLayer;
    layer->SetTitle(titles[i]);
    layer->SetCoordType(1);
    layer->SetBounds(_FRECT(0, 0, 1000, 750));
    layer->SetScaleDenomi(25000);
    LayerBuilder b(*layer);
    if (i == 0) {
      KvtDb* table = layer->GetDb(KIND_PNT);
      table->AddFieldNamed(kFtString, u"name", 0, 16);
      table->AddFieldNamed(kFtInteger, u"pop", 0, 16);
      table->AddFieldNamed(kFtString, u"photo", 0, 16);
      table->GetField(2)->Flags |= kFieldRelation;  // its values name files
      const struct {
        double x, y;
        const char16_t* name;
        const char16_t* pop;
      } cities[] = {{100, 100, u"Alpha", u"12"}, {500, 400, u"Beta", u"7"}, {900, 700, u"Gamma", u"12"},
                    {300, 300, u"Alpha", u"12"}, {700, 200, u"Delta", nullptr}};
      for (const auto& c : cities) {
        const int id = b.Pnt(c.x, c.y);
        table->SetText(0, id, c.name);
        if (c.pop) table->SetText(1, id, c.pop);
        if (id == 2) table->SetText(2, id, u"pic.BMP, the town hall");
        if (id == 3) table->SetText(2, id, u"gone.png");
      }
      b.Delete(KIND_PNT, 4);
    } else {
      b.Pnt(500, 400);
      if (i == 1) b.Pnt(600, 150);
    }
    project.AddLayer(layer);
  }
  project.SetBaseLayer(2, 1);
  const std::string path = folder + "/query.kvt";
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

// Names the project and views all of its 1000 x 750 m on 400 x 300 pixels.
void OpenWholeProject(AutoObject& page, const std::string& dir, const char16_t* file) {
  page.Put(u"DataPath", Text(U16(dir).c_str()));
  page.Put(u"DataFileName", Text(file));
  page.Put(u"width", Int(400));
  page.Put(u"height", Int(300));
  page.Call(u"SetViewRect", {Num(0), Num(0), Num(1000), Num(750)});
}

class AutoQueryTest : public ::testing::Test {
protected:
  void SetUp() override {
    dir = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    WriteQueryProject(dir);
    OpenWholeProject(page, dir, u"query.kvt");
  }
  // The pixel of a map point on the 400 x 300 picture of the whole project.
  static int Px(double x) { return static_cast<int>(x / 1000 * 400); }
  static int Py(double y) { return static_cast<int>((1 - y / 750) * 300); }
  bool FindAt(double x, double y, int iBk, int kind = KIND_PNT) {
    return BoolOf(page.Call(u"FindByPos", {Int(kind), Int(Px(x)), Int(Py(y)), Int(iBk)}));
  }
  LogCapture log;
  std::string dir;
  AutoObject page;
};

}  // namespace

TEST_F(AutoQueryTest, LayersAndFieldsAnswerByIndexKindAndRecord) {
  EXPECT_EQ(TextOf(page.Call(u"GetLayerTitle", {Int(1)})), u"Sites");
  page.Put(u"CurrentLayer", Int(1));
  // Indexes out of range stand for the current layer.
  EXPECT_EQ(TextOf(page.Call(u"GetLayerTitle", {Int(-1)})), u"Sites");
  EXPECT_EQ(TextOf(page.Call(u"GetLayerTitle", {Int(3)})), u"Sites");
  page.Put(u"CurrentLayer", Int(0));
  EXPECT_EQ(IntOf(page.Call(u"GetNumOfField", {Int(0), Int(KIND_PNT)})), 3);
  EXPECT_EQ(IntOf(page.Call(u"GetNumOfField", {Int(0), Int(KIND_ARC)})), 0);
  EXPECT_EQ(TextOf(page.Call(u"GetFieldName", {Int(0), Int(KIND_PNT), Int(1)})), u"pop");
  EXPECT_EQ(TextOf(page.Call(u"GetFieldName", {Int(0), Int(KIND_PNT), Int(3)})), u"");
  EXPECT_EQ(IntOf(page.Call(u"GetFieldType", {Int(0), Int(KIND_PNT), Int(1)})), kFtInteger);
  EXPECT_EQ(IntOf(page.Call(u"GetFieldType", {Int(0), Int(KIND_PNT), Int(5)})), -1);
  EXPECT_EQ(TextOf(page.Call(u"GetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(3)})), u"Gamma");
  // The display text is the field's display form (right-aligned to its width).
  EXPECT_EQ(TextOf(page.Call(u"GetFieldDisplayText", {Int(0), Int(KIND_PNT), Int(1), Int(2)})), u"       7");
  EXPECT_EQ(TextOf(page.Call(u"GetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(99)})), u"");
  EXPECT_TRUE(BoolOf(page.Call(u"GetFieldHideFlag", {Int(0), Int(KIND_PNT), Int(7), Int(0)})));
  EXPECT_TRUE(BoolOf(page.Call(u"GetFieldHideFlag", {Int(0), Int(KIND_PNT), Int(0), Int(8)})));
  EXPECT_FALSE(BoolOf(page.Call(u"GetFieldHideFlag", {Int(0), Int(KIND_PNT), Int(0), Int(0)})));
  EXPECT_EQ(IntOf(page.Call(u"SearchLayer", {Text(u"Extra")})), 2);
  EXPECT_EQ(IntOf(page.Call(u"SearchLayer", {Text(u"extra")})), -1);

  EXPECT_EQ(IntOf(page.Call(u"SetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(2), Text(u"Bravo")})), 1);
  EXPECT_EQ(TextOf(page.Call(u"GetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(2)})), u"Bravo");
  EXPECT_EQ(IntOf(page.Call(u"SetFieldValue", {Int(0), Int(9), Int(0), Int(2), Text(u"x")})), 0);
}

TEST_F(AutoQueryTest, MembersWithoutAProjectGiveTheirFailureValues) {
  page.Put(u"DataFileName", Text(u"missing.kvt"));
  EXPECT_EQ(TextOf(page.Call(u"GetLayerTitle", {Int(0)})), u"");
  EXPECT_EQ(IntOf(page.Call(u"GetFieldType", {Int(0), Int(KIND_PNT), Int(0)})), -1);
  EXPECT_TRUE(BoolOf(page.Call(u"GetFieldHideFlag", {Int(0), Int(KIND_PNT), Int(0), Int(0)})));
  EXPECT_EQ(IntOf(page.Call(u"SearchLayer", {Text(u"Cities")})), -1);
  EXPECT_FALSE(FindAt(500, 400, 1));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndex")), -1);
  EXPECT_EQ(IntOf(page.Call(u"FindByPosEx", {Int(KIND_PNT), Int(200), Int(140)})), 0);
  EXPECT_EQ(IntOf(page.Call(u"SearchItem", {Int(0), Int(KIND_PNT), Int(0), Int(1), Text(u"Alpha"), Int(1)})), 0);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndexEx", {Int(0)})), -1);
  EXPECT_EQ(IntOf(page.Call(u"FindItemIDEx", {Int(0)})), -1);
}

TEST_F(AutoQueryTest, FindByPosSearchesTheBaseLayerAndLayerZeroWithoutIBk) {
  // (500, 400) holds a point in every layer; (100, 100) only city 1.
  ASSERT_TRUE(FindAt(100, 100, 0));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndex")), 0);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerType")), KIND_PNT);
  EXPECT_EQ(IntOf(page.Call(u"FindItemID")), 1);
  EXPECT_DOUBLE_EQ(page.Call(u"FindPosX").dblVal, 100.0);
  EXPECT_DOUBLE_EQ(page.Call(u"FindPosY").dblVal, 100.0);
  // Every layer has a point there; the base layer is searched first.
  EXPECT_EQ(IntOf(page.Call(u"FindByPosEx", {Int(KIND_PNT), Int(Px(500)), Int(Py(400))})), 3);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndexEx", {Int(0)})), 2);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndexEx", {Int(1)})), 0);
  ASSERT_TRUE(FindAt(500, 400, 0));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndex")), 2);
  // Without iBk layer 1 is never looked at.
  EXPECT_FALSE(FindAt(600, 150, 0));
  ASSERT_TRUE(FindAt(600, 150, 1));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndex")), 1);
  EXPECT_EQ(IntOf(page.Call(u"FindItemID")), 2);
  // Nothing there: FALSE and the find result stays.
  EXPECT_FALSE(FindAt(20, 700, 1));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndex")), 1);
  EXPECT_DOUBLE_EQ(page.Call(u"FindPosX").dblVal, 0.0);
}

TEST_F(AutoQueryTest, LayerShowFlagsChooseTheLayersSearched) {
  // Hide the base layer's only rival on the point: layer 0 by flag 0.
  EXPECT_TRUE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(0), Int(0)})));
  EXPECT_EQ(IntOf(page.Call(u"GetLayerDispFlag", {Int(0)})), 0);
  EXPECT_EQ(IntOf(page.Call(u"FindByPosEx", {Int(KIND_PNT), Int(Px(500)), Int(Py(400))})), 2);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndexEx", {Int(0)})), 2);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndexEx", {Int(1)})), 1);
  EXPECT_EQ(IntOf(page.Call(u"FindItemIDEx", {Int(1)})), 1);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerTypeEx", {Int(1)})), KIND_PNT);
  EXPECT_EQ(IntOf(page.Call(u"FindLayerTypeEx", {Int(2)})), -1);
  // A flag beyond the last layer sets the current layer's flag.
  page.Put(u"CurrentLayer", Int(1));
  EXPECT_TRUE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(7), Int(5)})));
  EXPECT_EQ(IntOf(page.Call(u"GetLayerDispFlag", {Int(1)})), 5);
  // -1 follows the layer's own visibility (shown).
  EXPECT_TRUE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(1), Int(-1)})));
  EXPECT_EQ(IntOf(page.Call(u"FindByPosEx", {Int(KIND_PNT), Int(Px(500)), Int(Py(400))})), 2);
  EXPECT_TRUE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(1), Int(0)})));
  EXPECT_EQ(IntOf(page.Call(u"FindByPosEx", {Int(KIND_PNT), Int(Px(500)), Int(Py(400))})), 1);
}

TEST_F(AutoQueryTest, SearchItemByTextStoredValueAndLiveness) {
  struct Case {
    int field, bDic;
    const char16_t* name;
    int bMulti;
    std::vector<int> ids;
  } cases[] = {
      {0, 1, u"Alpha", 1, {1}},          // city 4 is deleted
      {0, 1, u"Gamma", 0, {3}},
      {1, 1, u"12", 1, {1, 3}},
      {1, 1, u"12", 0, {1}},             // without bMulti at most one
      {1, 0, u"12", 1, {1, 3}},          // the stored integer
      {1, 0, u"x", 1, {5}},              // no digits: the records storing 0
      {0, 0, u"Beta", 1, {2}},           // the stored text
      {0, 1, u"alpha", 1, {}},
      {3, 1, u"Alpha", 1, {}},
  };
  for (const Case& c : cases) {
    const int n = IntOf(page.Call(u"SearchItem", {Int(0), Int(KIND_PNT), Int(c.field), Int(c.bDic), Text(c.name),
                                                  Int(c.bMulti)}));
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
      ids.push_back(IntOf(page.Call(u"SearchResultID", {Int(i)})));
      EXPECT_EQ(IntOf(page.Call(u"SearchResultType", {Int(i)})), KIND_PNT);
    }
    EXPECT_EQ(ids, c.ids) << Utf8(c.name) << " field " << c.field << " dic " << c.bDic;
  }
  ASSERT_EQ(IntOf(page.Call(u"SearchItem", {Int(0), Int(KIND_PNT), Int(0), Int(1), Text(u"Gamma"), Int(1)})), 1);
  EXPECT_EQ(TextOf(page.Call(u"SearchResultName", {Int(0)})), u"Gamma");
  EXPECT_EQ(TextOf(page.Call(u"SearchResultName", {Int(-1)})), u"");
  EXPECT_EQ(TextOf(page.Call(u"SearchResultName", {Int(1)})), u"");
  EXPECT_DOUBLE_EQ(page.Call(u"SearchResultPos", {Int(0), Int(0)}).dblVal, 900.0);
  EXPECT_DOUBLE_EQ(page.Call(u"SearchResultPos", {Int(0), Int(1)}).dblVal, 700.0);
  EXPECT_DOUBLE_EQ(page.Call(u"SearchResultPos", {Int(0), Int(2)}).dblVal, 900.0);
  EXPECT_DOUBLE_EQ(page.Call(u"SearchResultPos", {Int(0), Int(4)}).dblVal, 0.0);
  EXPECT_EQ(IntOf(page.Call(u"SearchResultID", {Int(1)})), 0);
}

TEST_F(AutoQueryTest, SearchItemExMatchesByModeAndEndsCatastrophicPatterns) {
  EXPECT_EQ(IntOf(page.Call(u"SearchItemEx", {Int(0), Int(KIND_PNT), Int(0), Int(0), Text(u"^[AG]"), Int(11)})), 2);
  EXPECT_EQ(IntOf(page.Call(u"SearchResultID", {Int(1)})), 3);
  EXPECT_EQ(IntOf(page.Call(u"SearchItemEx", {Int(0), Int(KIND_PNT), Int(0), Int(0), Text(u"et"), Int(3)})), 1);
  EXPECT_EQ(IntOf(page.Call(u"SearchItemEx", {Int(0), Int(KIND_PNT), Int(1), Int(0), Text(u"10"), Int(0)})), 2);
  EXPECT_EQ(IntOf(page.Call(u"SearchItemEx", {Int(0), Int(KIND_PNT), Int(0), Int(0), Text(u"Zulu"), Int(0)})), 0);

  // Every name ends in "a", so the pattern matches them all, but it runs
  // away on 40 "a" before a "!": the engine's limit ends the whole search.
  EXPECT_EQ(IntOf(page.Call(u"SearchItemEx", {Int(0), Int(KIND_PNT), Int(0), Int(0), Text(u"(a+)+$"), Int(11)})), 4);
  const std::u16string hostile = std::u16string(40, u'a') + u"!";
  ASSERT_EQ(IntOf(page.Call(u"SetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(5), Text(hostile.c_str())})), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(IntOf(page.Call(u"SearchItemEx", {Int(0), Int(KIND_PNT), Int(0), Int(0), Text(u"(a+)+$"), Int(11)})), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(IntOf(page.Call(u"SearchResultID", {Int(0)})), 0);
}

TEST_F(AutoQueryTest, RelationImagesNamedByFieldValues) {
  // A 4-bit picture beside the project, named with an upper-case extension and a remark.
  KvtImage image;
  RGBQUAD palette[16] = {};
  for (int i = 0; i < 16; ++i) palette[i] = {static_cast<BYTE>(i * 16), 0, 0, 0};
  ASSERT_TRUE(KvtImage::Create(&image, 20, 10, 4, 16, palette, 0));
  ASSERT_TRUE(image.Save(U16(dir + "/pic.BMP")));
  auto can = [&](int record, int field) {
    return BoolOf(page.Call(u"CanRelation", {Int(0), Int(KIND_PNT), Int(record), Int(field)}));
  };
  EXPECT_TRUE(can(2, 2));
  EXPECT_TRUE(can(2, -1));   // every field that names files
  EXPECT_FALSE(can(2, 0));   // a field without the flag
  EXPECT_FALSE(can(3, 2));   // no such file
  EXPECT_FALSE(can(1, 2));   // no value
  EXPECT_TRUE(log.HasPrefix("Relation: Path OK "));
  // Without a page there is nothing to write to.
  EXPECT_FALSE(BoolOf(page.Call(u"PutRelation", {Int(0), Int(KIND_PNT), Int(2), Int(2)})));
  AspBufferResponse* response = page.StartPage();
  ASSERT_TRUE(BoolOf(page.Call(u"PutRelation", {Int(0), Int(KIND_PNT), Int(2), Int(2)})));
  DecodedPicture png;
  ASSERT_TRUE(DecodePng(response->Body(), png));
  EXPECT_EQ(png.width, 20);
  EXPECT_EQ(png.height, 10);
  EXPECT_EQ(png.bitDepth, 8);  // the 4-bit picture goes out as its 8-bit copy
  EXPECT_EQ(response->FlushCount(), 0);
  // A write the page refuses is a failure, not a picture served.
  response->FailWrites(true);
  EXPECT_FALSE(BoolOf(page.Call(u"PutRelation", {Int(0), Int(KIND_PNT), Int(2), Int(2)})));
  response->FailWrites(false);
  EXPECT_FALSE(BoolOf(page.Call(u"PutRelation", {Int(0), Int(KIND_PNT), Int(3), Int(2)})));
  // A picture outside the project's folders is never served.
  const std::string outside = TempDir("relation-outside");
  ASSERT_TRUE(image.Save(U16(outside + "/secret.bmp")));
  page.Call(u"SetFieldValue", {Int(0), Int(KIND_PNT), Int(2), Int(3), Text(U16(outside + "/secret.bmp").c_str())});
  EXPECT_FALSE(can(3, 2));
}

// The world sample on a 1024 x 512 picture of the whole world.
void OpenWholeWorld(AutoObject& page) {
  const char* data = std::getenv("KVT_TEST_DATA");
  ASSERT_NE(data, nullptr);
  OpenWorldPage(page, std::string(data) + "/../../samples/world", 1024, 512);
  page.Call(u"SetViewRect", {Num(-180), Num(-90), Num(180), Num(90)});
}

TEST(KvtSvAutoWorldQuery, AClickOnAustraliaNamesItAndItsSearchFindsIt) {
  LogCapture log;
  AutoObject page;
  OpenWholeWorld(page);
  EXPECT_EQ(TextOf(page.Call(u"GetLayerTitle", {Int(0)})), u"World");
  EXPECT_EQ(TextOf(page.Call(u"GetFieldName", {Int(0), Int(KIND_POL), Int(0)})), u"name");
  const int x = static_cast<int>((134.0 + 180) / 360 * 1024), y = static_cast<int>((90 + 25.0) / 180 * 512);
  ASSERT_TRUE(BoolOf(page.Call(u"FindByPos", {Int(KIND_POL), Int(x), Int(y), Int(0)})));
  const int id = IntOf(page.Call(u"FindItemID"));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerType")), KIND_POL);
  EXPECT_EQ(TextOf(page.Call(u"GetFieldValue", {Int(0), Int(KIND_POL), Int(0), Int(id)})), u"Australia");
  // Tasmania is a polygon of its own named Australia, and comes first.
  ASSERT_EQ(IntOf(page.Call(u"SearchItem", {Int(0), Int(KIND_POL), Int(0), Int(1), Text(u"Australia"), Int(0)})), 1);
  const int n = IntOf(page.Call(u"SearchItem", {Int(0), Int(KIND_POL), Int(0), Int(1), Text(u"Australia"), Int(1)}));
  int mainland = -1;
  for (int i = 0; i < n; ++i)
    if (IntOf(page.Call(u"SearchResultID", {Int(i)})) == id) mainland = i;
  ASSERT_GE(mainland, 0);
  EXPECT_NEAR(page.Call(u"SearchResultPos", {Int(mainland), Int(0)}).dblVal, 113.3, 0.5);
  EXPECT_NEAR(page.Call(u"SearchResultPos", {Int(mainland), Int(3)}).dblVal, -10.7, 0.5);
  // A click on the sea finds no country.
  EXPECT_FALSE(BoolOf(page.Call(u"FindByPos", {Int(KIND_POL), Int(10), Int(256), Int(0)})));
}

// The classic page: search the country by name, read its box and draw it
// over the next picture; the box's edge crosses Australia in the overlay's
// blue and the pictures before and after the search differ only there.
TEST(KvtSvAutoWorldQuery, ASearchResultIsHighlightedInTheNextPicture) {
  LogCapture log;
  AutoObject page;
  OpenWholeWorld(page);
  auto picture = [&page] { return PagePicture(page); };
  const DecodedPicture before = picture();
  const int n = IntOf(page.Call(u"SearchItem", {Int(0), Int(KIND_POL), Int(0), Int(1), Text(u"Australia"), Int(1)}));
  ASSERT_GE(n, 1);
  int mainland = -1;
  double widest = 0;
  for (int i = 0; i < n; ++i) {
    const double w = page.Call(u"SearchResultPos", {Int(i), Int(2)}).dblVal -
                     page.Call(u"SearchResultPos", {Int(i), Int(0)}).dblVal;
    if (w > widest) widest = w, mainland = i;
  }
  ASSERT_GE(mainland, 0);
  double box[4];
  for (int k = 0; k < 4; ++k) box[k] = page.Call(u"SearchResultPos", {Int(mainland), Int(k)}).dblVal;
  ASSERT_TRUE(BoolOf(page.Call(u"AddRect", {Num(box[0]), Num(box[1]), Num(box[2]), Num(box[3])})));
  const DecodedPicture after = picture();
  // The left edge of the box, halfway up, lies on Australia's west coast.
  const int x = static_cast<int>((box[0] + 180) / 360 * 1024);
  const int y = static_cast<int>((90 - (box[1] + box[3]) / 2) / 180 * 512);
  EXPECT_NE(before.Pixel(x, y), 0x0000FFu);
  EXPECT_EQ(after.Pixel(x, y), 0x0000FFu);
  // Away from the box the picture is unchanged.
  EXPECT_EQ(after.Pixel(100, 100), before.Pixel(100, 100));
  page.Call(u"EraseAll");
  const DecodedPicture erased = picture();
  EXPECT_EQ(erased.rgb, before.rgb);
}

TEST(KvtSvAutoSharedQuery, AFieldValueSetByOneSessionIsSeenByTheOthersOfTheCache) {
  const std::string dir = TempDir("query-shared");
  WriteQueryProject(dir);
  MgrCacheServ cache;
  ServerCacheSource source(cache);
  ServerSetProjectSource(&source);
  {
    LogCapture log;
    AutoObject a, b;
    for (AutoObject* page : {&a, &b}) {
      page->Put(u"DataPath", Text(U16(dir).c_str()));
      page->Put(u"DataFileName", Text(u"query.kvt"));
    }
    EXPECT_EQ(TextOf(b.Call(u"GetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(1)})), u"Alpha");
    EXPECT_EQ(IntOf(a.Call(u"SetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(1), Text(u"Aleph")})), 1);
    EXPECT_EQ(TextOf(b.Call(u"GetFieldValue", {Int(0), Int(KIND_PNT), Int(0), Int(1)})), u"Aleph");
    EXPECT_EQ(IntOf(b.Call(u"SearchItem", {Int(0), Int(KIND_PNT), Int(0), Int(1), Text(u"Aleph"), Int(1)})), 1);
  }
  ServerSetProjectSource(nullptr);
}

namespace {

// Two polygon layers over one spot, the second hidden, and a base layer
// with nothing there; every layer has a point at (100, 100).
std::string WritePolygonQueryProject(const std::string& folder) {
  KvtMgr project(1);
  const struct {
    const char16_t* title;
    double x, s;
    bool visible;
  } layers[] = {{u"Fields", 400, 200, true}, {u"Plots", 450, 100, false}, {u"Base", 0, 0, true}};
  for (const auto& l : layers) {
    auto* layer = new KvtLayer;
    layer->SetTitle(l.title);
    layer->SetCoordType(1);
    layer->SetBounds(_FRECT(0, 0, 1000, 750));
    layer->SetScaleDenomi(25000);
    layer->SetVisible(l.visible ? TRUE : FALSE);
    LayerBuilder b(*layer);
    if (l.s > 0) b.Pol({b.Arc(SquareRing(l.x, 250, l.s))});
    b.Pnt(100, 100);
    project.AddLayer(layer);
  }
  project.SetBaseLayer(2, 1);
  const std::string path = folder + "/polygons.kvt";
  int error = 0;
  EXPECT_TRUE(project.Save(U16(path), &error)) << error;
  return path;
}

}  // namespace

// A polygon search stops at the first layer that has a polygon under the
// point; a hidden layer is searched only when its switch is above 0, one
// switched to -1 follows its own visibility.
TEST(KvtSvAutoPolygonQuery, ThePolygonSearchStopsAtTheFirstLayerAndHiddenLayersNeedTheirSwitch) {
  LogCapture log;
  const std::string dir = TempDir("auto-polygon-query");
  WritePolygonQueryProject(dir);
  AutoObject page;
  OpenWholeProject(page, dir, u"polygons.kvt");
  const auto* object = dynamic_cast<CKvtSvAuto*>(page.object);
  ASSERT_NE(object, nullptr);
  auto find = [&](int kind, double x, double y) {
    return BoolOf(page.Call(u"FindByPos", {Int(kind), Int(static_cast<int>(x / 1000 * 400)),
                                           Int(static_cast<int>((1 - y / 750) * 300)), Int(1)}));
  };
  auto findAll = [&](int kind, double x, double y) {
    return IntOf(page.Call(u"FindByPosEx", {Int(kind), Int(static_cast<int>(x / 1000 * 400)),
                                            Int(static_cast<int>((1 - y / 750) * 300))}));
  };

  // (500, 300) lies in both polygons. Shown by its switch, the hidden layer
  // has a polygon there too, but the search has stopped at "Fields".
  ASSERT_TRUE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(1), Int(1)})));
  ASSERT_TRUE(find(KIND_POL, 500, 300));
  EXPECT_EQ(IntOf(page.Call(u"FindLayerIndex")), 0);
  EXPECT_EQ(object->GetHitList().GetCount(), 1);
  EXPECT_EQ(findAll(KIND_POL, 500, 300), 2);  // the listing search does not stop

  const struct {
    int flag;
    int points;  // layers whose point at (100, 100) is found
  } switches[] = {{1, 3}, {-1, 2}, {0, 2}, {5, 3}};
  for (const auto& s : switches) {
    ASSERT_TRUE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(1), Int(s.flag)})));
    EXPECT_EQ(findAll(KIND_PNT, 100, 100), s.points) << "switch " << s.flag;
  }
}
