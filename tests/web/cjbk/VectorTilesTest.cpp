/*
 * Writes small GeoJSON tiles to a temporary directory, imports them through ImportVectorTiles and
 * checks the layer that comes back: drawing keys, field names, angles, frames. The folder names in
 * the path choose the theme, which is why Put takes a relative path such as gcp/16/1/2.geojson.
 * Line and Point give features with a fixed geometry, so the properties decide the outcome, and
 * rows count from 1 in the order in which the features are written. The last test calls the field
 * renaming on its own, from two threads at once.
 */
#include "web/cjbk/VectorTiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "layer/KvtLayer.h"
#include "layer/LayerDisp.h"
#include "util/HxConf.h"
#include "util/HxTestSettings.h"
#include "util/HxWideText.h"

namespace fs = std::filesystem;

namespace {

// The directory carries the process id, so test processes that run side by side do not delete each
// other's tiles. It is cleared at the start as well, since a run that was killed may have left
// files under the same id.
class VectorTiles : public ::testing::Test {
protected:
  void SetUp() override {
    HxConfSetTarget(u"@None");
    m_dir = fs::temp_directory_path() / ("vector_tiles_" + std::to_string(getpid()));
    fs::remove_all(m_dir);
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Takes the features as finished JSON, joined by commas; an empty string gives a valid, empty
  // collection. The stream is a temporary that closes at the end of its statement, so the importer
  // finds the file complete.
  std::u16string Put(const std::string& relative, const std::string& features) {
    const fs::path path = m_dir / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << R"({"type":"FeatureCollection","features":[)" << features << "]}";
    return HxU16FromUtf8(path.string());
  }

  static std::string Line(const std::string& props) {
    return R"({"type":"Feature","properties":)" + props +
           R"(,"geometry":{"type":"LineString","coordinates":[[139.0,35.0],[139.1,35.1]]}})";
  }
  static std::string Point(const std::string& props) {
    return R"({"type":"Feature","properties":)" + props +
           R"(,"geometry":{"type":"Point","coordinates":[139.0,35.0]}})";
  }

  static int Key(KvtLayer& L, int kind, int row) {
    KvtDb* t = L.GetDb(kind);
    return t->GetInt(t->FindField(u"@Render"), row);
  }

  fs::path m_dir;
};

TEST_F(VectorTiles, RoadKeysAndNames) {
  const std::u16string path = Put("rdcl/16/58210/25808.geojson",
                                  Line(R"({"rdCtg":"国道","type":"その他"})") + "," + Line(R"({"rdCtg":"","type":"通常部"})") +
                                      "," + Line(R"({"rdCtg":"市区町村道等","type":"橋"})") + "," +
                                      Line(R"({"rdCtg":"都道府県道","other":1})") + "," +
                                      Line(R"({"rdCtg":"高速自動車国道等"})"));
  auto L = ImportVectorTiles(path.c_str(), nullptr, 1, nullptr, nullptr);
  ASSERT_TRUE(L);
  // The class rdCtg decides the first, fourth and fifth road, 10, 11 and 12, and the first stays
  // 10 although its type is also set. The second has an empty class and gets 13, and the municipal
  // road with type 橋 gets 14.
  EXPECT_EQ(Key(*L, KIND_ARC, 1), 10);
  EXPECT_EQ(Key(*L, KIND_ARC, 2), 13);
  EXPECT_EQ(Key(*L, KIND_ARC, 3), 14);
  EXPECT_EQ(Key(*L, KIND_ARC, 4), 11);
  EXPECT_EQ(Key(*L, KIND_ARC, 5), 12);
  KvtDb* t = L->GetDb(KIND_ARC);
  EXPECT_GE(t->FindField(u"道路分類"), 0);
  EXPECT_GE(t->FindField(u"種別"), 0);
  EXPECT_GE(t->FindField(u"other"), 0);  // no pair: the name stays
  EXPECT_EQ(t->GetField(t->FindField(u"@Render"))->RenderMainKey, 1);
  EXPECT_EQ(HxUtf8FromU16(*L->GetRenderName(KIND_ARC)), "CJVEC");
  EXPECT_EQ(HxUtf8FromU16(L->GetTitle()), "25808");
  EXPECT_EQ(L->GetPathName(), path);
}

TEST_F(VectorTiles, RailwaysRiversAndTheWholePath) {
  auto rail = ImportVectorTiles(Put("railcl/16/1/2.geojson", Line(R"({"snglDbl":"駅部分"})") + "," +
                                                                 Line(R"({"snglDbl":"単線"})")).c_str(),
                                nullptr, 2, nullptr, nullptr);
  ASSERT_TRUE(rail);
  EXPECT_EQ(Key(*rail, KIND_ARC, 1), 31);
  EXPECT_EQ(Key(*rail, KIND_ARC, 2), 32);
  EXPECT_GE(rail->GetDb(KIND_ARC)->FindField(u"単複"), 0);
  auto river = ImportVectorTiles(Put("rvrcl/16/1/2.GeoJSON", Line(R"({"type":"河川中心線（一条河川）"})") + "," +
                                                                 Line(R"({"type":"湖"})")).c_str(),
                                 nullptr, 3, nullptr, nullptr);
  ASSERT_TRUE(river);  // the extension in any case
  EXPECT_EQ(Key(*river, KIND_ARC, 1), 22);
  EXPECT_EQ(Key(*river, KIND_ARC, 2), 21);
  // A railway tile in a folder named after roads is themed as roads.
  auto misled = ImportVectorTiles(Put("rdcl_cache/railcl/16/1/2.geojson", Line(R"({"snglDbl":"駅部分"})")).c_str(),
                                  nullptr, 2, nullptr, nullptr);
  ASSERT_TRUE(misled);
  // 14 is a road key, where railway theming gave 31 for the same property above: rdcl in a folder
  // name further up is enough, even with railcl behind it.
  EXPECT_EQ(Key(*misled, KIND_ARC, 1), 14);
  // Each refusal gives a null layer: a wrong extension, a name that begins with @, an empty path,
  // a null path.
  EXPECT_FALSE(ImportVectorTiles(Put("rdcl/16/1/3.json", Line("{}")).c_str(), nullptr, 1, nullptr, nullptr));
  EXPECT_FALSE(ImportVectorTiles(u"@rdcl.geojson", nullptr, 1, nullptr, nullptr));
  EXPECT_FALSE(ImportVectorTiles(u"", nullptr, 1, nullptr, nullptr));
  EXPECT_FALSE(ImportVectorTiles(nullptr, nullptr, 1, nullptr, nullptr));
  const std::u16string broken = Put("rdcl/16/1/4.geojson", "");
  // Put has made the folder and a valid file; this overwrites it with JSON that breaks off, to
  // show that a parse error also gives null.
  std::ofstream(HxUtf8FromU16(broken)) << "{\"type\":";
  EXPECT_FALSE(ImportVectorTiles(broken.c_str(), nullptr, 1, nullptr, nullptr));
}

TEST_F(VectorTiles, ControlPointsAndPhotos) {
  auto gcp = ImportVectorTiles(Put("gcp/16/1/2.geojson", Point(R"({"基準点種別":"一等三角点（本点）"})") + "," +
                                                             Point(R"({"基準点種別":"一等三角点 電子基準点"})") + "," +
                                                             Point(R"({"基準点種別":"多角点"})")).c_str(),
                               nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(gcp);
  EXPECT_EQ(Key(*gcp, KIND_PNT, 1), 201);
  // The text names 一等三角点 first, yet the key is 476 and not 201: the order of the word list counts,
  // not the order in the text.
  EXPECT_EQ(Key(*gcp, KIND_PNT, 2), 476);  // the first word of the list wins
  EXPECT_EQ(Key(*gcp, KIND_PNT, 3), 206);
  EXPECT_EQ(gcp->GetLayerDisp(KIND_PNT, 1)->LDShape[0], 0);
  auto photo = ImportVectorTiles(Put("pphoto/16/1/2.geojson", Point(R"({"ID":"x1"})")).c_str(), nullptr, 0, nullptr,
                                 nullptr);
  ASSERT_TRUE(photo);
  KvtDb* t = photo->GetDb(KIND_PNT);
  const int f = t->FindField(u"写真");
  ASSERT_GE(f, 0);
  EXPECT_EQ(t->GetField(f)->Flags & kFieldRelation, kFieldRelation);
  EXPECT_FALSE(t->GetField(f)->IsCalculated());  // no photo library configured
  EXPECT_EQ(Key(*photo, KIND_PNT, 1), 0);
  // With the library's address the field links each point to its photo page.
  std::unique_ptr<KvtLayer> linked;
  {
    // The scope ends before the checks, so the formula must be built from PhotoBase during the
    // import and kept in the field.
    HxTestSettingsScope settings;
    HxConfWriteString(u"VectorTiles", u"PhotoBase", u"https://photo.test/");
    linked = ImportVectorTiles(Put("pphoto/16/1/3.geojson", Point(R"({"ID":"x1"})")).c_str(), nullptr, 0, nullptr,
                               nullptr);
  }
  ASSERT_TRUE(linked);
  const KvtDbField* page = linked->GetDb(KIND_PNT)->GetField(linked->GetDb(KIND_PNT)->FindField(u"写真"));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->CalcKind, 3);
  EXPECT_EQ(HxUtf8FromU16(page->GetCalcText()),
            "\"https://photo.test/map-lib-api/apiContentsView.do?specificationId=\" & {ID}");
  EXPECT_EQ(page->Qdisp, 1);
}

TEST_F(VectorTiles, AnnotationAngles) {
  auto anno = ImportVectorTiles(Put("anno/16/1/2.geojson", Point(R"({"arrngAgl":30,"arrng":2,"knj":"東京"})") + "," +
                                                               Point(R"({"arrngAgl":30,"arrng":1,"knj":"港"})")).c_str(),
                                nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(anno);
  KvtDb* t = anno->GetDb(KIND_PNT);
  const int rotation = t->FindField(u"@回転角度");
  ASSERT_GE(rotation, 0);
  // arrng 2 turns the text by a quarter: 30 - 90 = -60. With arrng 1 the angle stays 30.
  EXPECT_DOUBLE_EQ(t->GetDouble(rotation, 1), -60);
  EXPECT_DOUBLE_EQ(t->GetDouble(rotation, 2), 30);
  EXPECT_EQ(t->GetInt(t->FindField(u"@配置"), 1), 4);
  const int kanji = t->FindField(u"漢字");
  ASSERT_GE(kanji, 0);
  EXPECT_EQ(t->GetField(kanji)->DispKeyF, 1);
  EXPECT_TRUE(t->GetField(t->FindField(u"@注記分類コード"))->IsCalculated());
  EXPECT_EQ(HxUtf8FromU16(*anno->GetRenderName(KIND_PNT)), "CJVEC");
}

TEST_F(VectorTiles, SheetFramesBecomeClosedArcs) {
  auto sheets = ImportVectorTiles(Put("zk25000/16/1/2.geojson", Point(R"({"図郭座標":"139.0 35.0 139.5 35.5","名":"a"})") +
                                                                    "," + Point(R"({"図郭座標":"139.0 35.0 139.5"})")).c_str(),
                                  nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(sheets);
  ASSERT_EQ(sheets->GetTableCount(KIND_ARC), 1);  // three numbers make no frame
  const _ARC* a = sheets->GetArc(1, 1);
  // Four corners and the first again. The numbers are west, south, east and north; the second
  // corner already has the north latitude and the third the east longitude.
  ASSERT_EQ(a->nAP, 5);
  EXPECT_DOUBLE_EQ(a->AP[1].y, 35.5);
  EXPECT_DOUBLE_EQ(a->AP[2].x, 139.5);
  EXPECT_DOUBLE_EQ(a->AP[4].x, a->AP[0].x);
  KvtDb* arcs = sheets->GetDb(KIND_ARC);
  EXPECT_EQ(HxUtf8FromU16(arcs->GetTextString(arcs->FindField(u"名"), 1)), "a");
  EXPECT_GE(sheets->GetTableCount(KIND_POL), 1);

  // A tile that also carries a line: the frame takes the point's values into the copies of the
  // point fields, not into the line's own fields.
  auto mixed = ImportVectorTiles(Put("zk25000/16/1/3.geojson", Line(R"({"番号":"l"})") + "," +
                                                                   Point(R"({"図郭座標":"139.0 35.0 139.5 35.5","名":"a"})")).c_str(),
                                 nullptr, 0, nullptr, nullptr);
  ASSERT_TRUE(mixed);
  // The line is row 1 and the frame is appended as row 2.
  ASSERT_EQ(mixed->GetTableCount(KIND_ARC), 2);
  KvtDb* mixedArcs = mixed->GetDb(KIND_ARC);
  ASSERT_GE(mixedArcs->FindField(u"番号"), 0);
  EXPECT_EQ(HxUtf8FromU16(mixedArcs->GetTextString(mixedArcs->FindField(u"名"), 2)), "a");
  // 番号 belongs to the line's own fields, so it stays empty in the frame's row.
  EXPECT_EQ(HxUtf8FromU16(mixedArcs->GetTextString(mixedArcs->FindField(u"番号"), 2)), "");
  EXPECT_EQ(HxUtf8FromU16(mixedArcs->GetTextString(mixedArcs->FindField(u"番号"), 1)), "l");
}

TEST_F(VectorTiles, FieldNamesOnceFromTwoThreads) {
  KvtDbField a(0), b(0);
  a.Name[0] = 0;
  std::u16string n = u"rdCtg";
  std::copy(n.begin(), n.end(), a.Name);
  a.Name[n.size()] = 0;
  std::copy(n.begin(), n.end(), b.Name);
  b.Name[n.size()] = 0;
  int ra = 0, rb = 0;
  // Each thread renames its own field, so the one thing they can contend for is state inside
  // RenameVectorTileField.
  std::thread t1([&] { ra = RenameVectorTileField(&a); });
  std::thread t2([&] { rb = RenameVectorTileField(&b); });
  t1.join();
  t2.join();
  EXPECT_EQ(ra + rb, 2);
  EXPECT_EQ(std::u16string(a.Name), u"道路分類");
  // The new name is not itself in the list, so a second call changes nothing and returns 0.
  EXPECT_EQ(RenameVectorTileField(&a), 0);
  EXPECT_EQ(RenameVectorTileField(nullptr), 0);
}

}  // namespace
