/*
 * Checks a shape layer in three forms: the byte record of a single element, the KML text of a
 * whole layer, and the layer's own element list. Builders make points and lines, and TextOf writes
 * a layer into a memory file so that a test can search the text and then feed it to a second layer
 * for comparison. Creating a layer takes the next id from a shared registry, so the tests work out
 * ids from layers just made instead of fixing numbers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "shape/DKShape.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"

namespace {

// The bytes take the place of an equality operator: two elements count as alike when they
// serialize the same, so a field that Serialize leaves out is not compared.
std::vector<uint8_t> BytesOf(const DKShape::DKElm& e) {
  std::vector<uint8_t> b;
  e.Serialize(b);
  return b;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so need a void function.
// The text is taken by length, not up to a terminator.
std::string TextOf(DKShape& layer) {
  HxMemFile file;
  EXPECT_EQ(layer.WriteKml(&file), 1);
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

// The second coordinate is fixed, so x is the mark by which a test recognises a point after the
// layer was written, read or copied.
std::unique_ptr<DKShape::DKPoint> Point(double x, const char16_t* icon) {
  auto p = std::make_unique<DKShape::DKPoint>();
  p->m_pt = _FPOINT(x, 35, 0);
  p->m_strIcon = icon;
  return p;
}

std::unique_ptr<DKShape::DKLine> Line(double width) {
  auto l = std::make_unique<DKShape::DKLine>();
  l->m_fWidth = width;
  l->m_pts = {{1, 2, 0}, {3, 4, 0}};
  return l;
}

TEST(DKShapeBytes, EveryKindComesBackAlikeAndBadFormsGiveNull) {
  auto point = Point(139, u"a.png");
  point->m_attrs = {{u"name", u"A"}, {u"kind", u"B"}};
  point->m_strName = std::u16string(2000, u'x');
  point->m_nIconAlpha = 12;
  auto mline = std::make_unique<DKShape::DKMLine>();
  mline->m_parts = {{{0, 0, 0}, {1, 1, 0}}, {{5, 5, 1}, {6, 7, 2}}};
  mline->m_crLineB = 0x80FFFFFF;
  mline->m_fWidthB = 3;
  auto polygon = std::make_unique<DKShape::DKPolygon>();
  polygon->m_pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  polygon->m_bCircle = 1;
  std::vector<std::unique_ptr<DKShape::DKElm>> all;
  all.push_back(std::move(point));
  all.push_back(Line(2));
  all.push_back(std::move(mline));
  all.push_back(std::move(polygon));
  for (const auto& e : all) {
    const std::vector<uint8_t> bytes = BytesOf(*e);
    auto back = DKShape::ElementFromBytes(bytes);
    ASSERT_NE(back, nullptr) << e->m_nType;
    EXPECT_EQ(BytesOf(*back), bytes);
    // Three cuts: the last byte missing, half the record, and 2 bytes, which ends inside the
    // 4-byte kind at the front. A record that ends early must give null, not a partly filled
    // element.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, size_t{2}}) {
      std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + static_cast<long>(cut));
      EXPECT_EQ(DKShape::ElementFromBytes(shorter), nullptr) << e->m_nType << " " << cut;
    }
  }
  // A clone does not take over the circle flag: the source holds 1 and the copy 0.
  EXPECT_EQ(dynamic_cast<DKShape::DKPolygon&>(*all[3]->Clone()).m_bCircle, 0);
  // The kind is overwritten in the first 4 bytes while the rest stays a valid line record, so null
  // comes from the kind alone.
  for (int32_t kind : {2, 5, 0}) {
    std::vector<uint8_t> bytes = BytesOf(*all[1]);
    std::memcpy(bytes.data(), &kind, 4);
    EXPECT_EQ(DKShape::ElementFromBytes(bytes), nullptr);
  }
}

TEST(DKShapeElements, BoxAndOffsetOfAMultiLine) {
  DKShape::DKMLine m;
  m.m_parts = {{{0, 0, 0}, {1, 1, 0}}, {{5, 5, 0}, {6, 7, 0}}};
  // Shifts the vertices of both parts: (0,0) becomes (1,2) and (6,7) becomes (7,9), the two
  // corners expected below.
  m.Offset(1, 2);
  _FRECT box;
  EXPECT_EQ(m.GetBox(box), 4);
  EXPECT_EQ(box.x1, 1);
  EXPECT_EQ(box.y1, 2);
  EXPECT_EQ(box.x2, 7);
  EXPECT_EQ(box.y2, 9);
  DKShape::DKLine empty;
  // With no vertices the caller's box stays as it was, so the return value has to be checked
  // before the box is used.
  _FRECT untouched(9, 9, 9, 9);
  EXPECT_EQ(empty.GetBox(untouched), 0);
  EXPECT_EQ(untouched.x1, 9);
}

TEST(DKShapeKml, EmptyLayerWritesTheShortDocument) {
  DKShape layer;
  layer.SetTitle(u"empty");
  const std::string text = TextOf(layer);
  // 39 is the length of the XML declaration, so this also shows that nothing, such as a byte order
  // mark, comes before it.
  EXPECT_EQ(text.substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
  EXPECT_NE(text.find("<Document>\r\n<name>empty</name>\r\n</Document>\r\n</kml>\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Style"), std::string::npos);
  DKShape back;
  ASSERT_EQ(back.ReadKmlMemory(text.data(), text.size()), 1);
  EXPECT_EQ(back.GetTitle(), u"empty");
  EXPECT_EQ(back.GetElementCount(), 0);
}

TEST(DKShapeKml, StylesAreNumberedInKeyOrderAndFoldersByPosition) {
  DKShape layer;
  layer.AddElement(Line(5));                // 0
  layer.AddElement(Line(2));                // 1
  auto m = std::make_unique<DKShape::DKMLine>();
  m->m_parts = {{{0, 0, 0}, {1, 1, 0}}};
  layer.AddElement(std::move(m));           // 2
  layer.AddElement(Point(1, u"b.png"));     // 3
  layer.AddElement(Point(2, u"b.png"));     // 4
  layer.AddElement(Point(3, u"a.png"));     // 5
  auto gone = Point(4, u"c.png");
  // Status 0 marks the element as deleted, but it keeps its place in the list, so the next point
  // still has position 7.
  gone->m_nStatus = 0;
  layer.AddElement(std::move(gone));        // 6, deleted
  layer.AddElement(Point(5, u"a.png"));     // 7
  auto circle = std::make_unique<DKShape::DKPolygon>();
  circle->m_pts = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  circle->m_bCircle = 1;
  layer.AddElement(std::move(circle));      // 8
  const std::string text = TextOf(layer);
  // Keys "a.png_..." sort before "b.png_...".
  EXPECT_NE(text.find("<href>a.png</href>"), std::string::npos);
  EXPECT_LT(text.find("<href>a.png</href>"), text.find("<href>b.png</href>"));
  // Folder names use the zero-based position in the list, not a running count of points: the first
  // point sits at position 3.
  EXPECT_NE(text.find("<name>SYMBOL3</name>"), std::string::npos);
  EXPECT_NE(text.find("<name>SYMBOL7</name>"), std::string::npos);
  EXPECT_EQ(text.find("SYMBOL6"), std::string::npos);
  EXPECT_EQ(text.find("c.png"), std::string::npos);
  EXPECT_NE(text.find("<name>CIRCLE</name>"), std::string::npos);
  // STRING1 has width 2.0 although that line was added after the one with 5.0, because numbers
  // follow the sorted keys. Searching 120 characters from the start of a style keeps the match
  // close to it.
  const size_t s1 = text.find("<Style id=\"STRING1\">"), s2 = text.find("<Style id=\"STRING2\">"),
               s3 = text.find("<Style id=\"STRING3\">");
  ASSERT_NE(s3, std::string::npos);
  EXPECT_NE(text.substr(s1, 120).find("<width>2.0</width>"), std::string::npos);
  EXPECT_NE(text.substr(s2, 120).find("<width>5.0</width>"), std::string::npos);
  EXPECT_EQ(text.find("colorB"), std::string::npos);
  EXPECT_NE(text.find("<coordinates>1.000000000000,2.000000000000 3.000000000000,4.000000000000</coordinates>"),
            std::string::npos);
  EXPECT_NE(text.find("<coordinates>0.0000000000,0.0000000000 1.0000000000,0.0000000000"), std::string::npos);

  DKShape back;
  ASSERT_EQ(back.ReadKmlMemory(text.data(), text.size()), 1);
  ASSERT_EQ(back.GetElementCount(), 8);  // the deleted one is dropped
  // Points first in list order, then lines, multi-lines, polygons.
  const int kinds[] = {1, 1, 1, 1, 3, 3, 13, 4};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(back.GetElement(i + 1)->m_nType, kinds[i]) << i;
  EXPECT_EQ(dynamic_cast<DKShape::DKPoint*>(back.GetElement(4))->m_pt.x, 5);
  // The lines with widths 5 and 2 come back as elements 5 and 6, so they keep their list order and
  // not the order of their styles.
  EXPECT_EQ(dynamic_cast<DKShape::DKLine*>(back.GetElement(6))->m_fWidth, 2);
  EXPECT_EQ(dynamic_cast<DKShape::DKPolygon*>(back.GetElement(8))->m_bCircle, 1);
  EXPECT_EQ(back.IsModified(), 0);
}

// The second line of a multi-line is written only with a visible colour and
// a width; widths and scales keep one decimal; a line without vertices writes
// an empty coordinates element and reads back as nothing; point styles are
// numbered in the order of their keys.
TEST(DKShapeKml, SecondLinesOneDecimalAndEmptyLines) {
  DKShape layer;
  auto m = std::make_unique<DKShape::DKMLine>();
  m->m_parts = {{{0, 0, 0}, {1, 1, 0}}};
  m->m_crLineB = 0x80123456;
  m->m_fWidthB = 3.0;
  m->m_fWidth = 2.26;
  layer.AddElement(std::move(m));
  auto empty = Line(4);
  empty->m_pts.clear();
  layer.AddElement(std::move(empty));
  auto b = Point(1, u"b.png");
  // 1.25 is exact in binary, so rounding to one decimal is a tie, which goes to the even digit:
  // 1.2.
  b->m_fIconScale = 1.25;
  layer.AddElement(std::move(b));
  layer.AddElement(Point(2, u"a.png"));
  const std::string text = TextOf(layer);
  EXPECT_NE(text.find("<colorB>80123456</colorB>"), std::string::npos) << text;
  EXPECT_NE(text.find("<widthB>3.0</widthB>"), std::string::npos);
  EXPECT_NE(text.find("<width>2.3</width>"), std::string::npos);
  EXPECT_NE(text.find("<coordinates></coordinates>"), std::string::npos);
  // Key "a.png..." sorts first: the second point's style is TEXT1, the first's TEXT2.
  const size_t sym0 = text.find("<name>SYMBOL2</name>"), sym1 = text.find("<name>SYMBOL3</name>");
  ASSERT_NE(sym0, std::string::npos);
  ASSERT_NE(sym1, std::string::npos);
  EXPECT_NE(text.substr(sym0, 200).find("#TEXT2"), std::string::npos);
  EXPECT_NE(text.substr(sym1, 200).find("#TEXT1"), std::string::npos);
  DKShape back;
  ASSERT_EQ(back.ReadKmlMemory(text.data(), text.size()), 1);
  ASSERT_EQ(back.GetElementCount(), 3);  // two points and the multi-line; the empty line is gone
  auto* again = dynamic_cast<DKShape::DKMLine*>(back.GetElement(3));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->m_crLineB, 0x80123456u);
  EXPECT_EQ(again->m_fWidthB, 3.0);
  EXPECT_DOUBLE_EQ(again->m_fWidth, 2.3);
  auto* scaled = dynamic_cast<DKShape::DKPoint*>(back.GetElement(1));
  ASSERT_NE(scaled, nullptr);
  EXPECT_EQ(scaled->m_strIcon, u"b.png");
  EXPECT_DOUBLE_EQ(scaled->m_fIconScale, 1.2);  // "%.1f" of 1.25
}

TEST(DKShapeKml, AttributeTablesSurviveAnyText) {
  // The texts hold what could break a table inside CDATA inside XML: tags, ampersands, quotes and
  // the CDATA end mark.
  struct Case {
    std::u16string key, value;
  } cases[] = {
      {u"name", u"A"},
      {u"kind", u"</td><script>alert(1)</script>"},
      {u"a&b", u"x]]>y &lt; z"},
      {u"q\"'", u"<tr><td>"},
  };
  DKShape layer;
  auto p = Point(1, u"i.png");
  for (const Case& c : cases) p->m_attrs.emplace_back(c.key, c.value);
  layer.AddElement(std::move(p));
  auto described = Point(2, u"i.png");
  // This description has a table of its own, which must stay description text and not turn into
  // attributes.
  described->m_strDesc = u"<b>note</b> <table><tr><td>k</td><td>v</td></tr></table>";
  layer.AddElement(std::move(described));
  const std::string text = TextOf(layer);
  EXPECT_EQ(text.find("<script>"), std::string::npos);
  EXPECT_NE(text.find("<![CDATA[<table><tr><td style=\"color:#0000FF;padding-right:1em;\">name</td><td>A</td></tr>"),
            std::string::npos);
  DKShape back;
  ASSERT_EQ(back.ReadKmlMemory(text.data(), text.size()), 1);
  ASSERT_EQ(back.GetElementCount(), 2);
  const auto& attrs = back.GetElement(1)->m_attrs;
  ASSERT_EQ(attrs.size(), std::size(cases));
  for (size_t i = 0; i < attrs.size(); ++i) {
    EXPECT_EQ(attrs[i].first, cases[i].key) << i;
    EXPECT_EQ(attrs[i].second, cases[i].value) << i;  // "]]>" too: cells hold no "]]"
  }
  EXPECT_TRUE(back.GetElement(1)->m_strDesc.empty());
  EXPECT_EQ(back.GetElement(2)->m_strDesc, u"<b>note</b> <table><tr><td>k</td><td>v</td></tr></table>");
  EXPECT_TRUE(back.GetElement(2)->m_attrs.empty());
}

TEST(DKShapeKml, ReaderCases) {
  const std::string styles =
      "<Style id=\"S\"><LineStyle><color>#ff0000ff</color><width>3</width></LineStyle></Style>";
  // In turn: a LineString with one vertex becomes a point; tag names match in any letter case, and
  // the first character of styleUrl need not be #, so xS finds style S; a Placemark without
  // styleUrl gives no element; neither does one without vertices; and the folder name decides
  // whether a ring is a circle.
  struct Case {
    std::string body;
    int elements;
    int kind;  // negative: a polygon that is no circle
  } cases[] = {
      {"<Placemark><styleUrl>#S</styleUrl><LineString><coordinates>1,2</coordinates></LineString></Placemark>", 1, 1},
      {"<placemark><styleUrl>xS</styleUrl><LineString><COORDINATES>1,2 3,4</COORDINATES></LineString></placemark>", 1, 3},
      {"<Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>", 0, 0},
      {"<Folder><name>my CIRCLE</name><Placemark><styleUrl>#S</styleUrl><LinearRing><coordinates>0,0 1,0 0,1"
       "</coordinates></LinearRing></Placemark></Folder>", 1, 4},
      {"<Placemark><styleUrl>#S</styleUrl><LineString><coordinates></coordinates></LineString></Placemark>", 0, 0},
      // Only the upper-case word makes a circle.
      {"<Folder><name>my circle</name><Placemark><styleUrl>#S</styleUrl><LinearRing><coordinates>0,0 1,0 0,1"
       "</coordinates></LinearRing></Placemark></Folder>", 1, -4},
  };
  for (const Case& c : cases) {
    const std::string text = "<kml><Document>" + styles + c.body + "</Document></kml>";
    DKShape layer;
    ASSERT_EQ(layer.ReadKmlMemory(text.data(), text.size()), 1);
    ASSERT_EQ(layer.GetElementCount(), c.elements) << c.body;
    if (!c.elements) continue;
    EXPECT_EQ(layer.GetElement(1)->m_nType, std::abs(c.kind));
    if (auto* l = dynamic_cast<DKShape::DKLine*>(layer.GetElement(1))) {
      EXPECT_EQ(l->m_crLine, 0xff0000ffu);
      EXPECT_EQ(l->m_fWidth, 3);
    }
    if (auto* g = dynamic_cast<DKShape::DKPolygon*>(layer.GetElement(1))) {
      EXPECT_EQ(g->m_bCircle, c.kind > 0 ? 1 : 0);
      // The ring lists three vertices and does not end where it starts; the reader adds one, which
      // makes 4.
      EXPECT_EQ(g->m_pts.size(), 4u);
    }
  }
}

TEST(DKShapeLayer, StorageCopiesAndRegistry) {
  int firstId = 0;
  { firstId = DKShape().GetId(); }
  DKShape layer;
  // The temporary layer took an id and was destroyed with its statement. Ids move on by one, and
  // the freed one is not handed out again.
  EXPECT_EQ(layer.GetId(), firstId + 1);
  EXPECT_EQ(layer.GetTitle(), u"DKShape-" + std::u16string(HxFormat(u"%d", layer.GetId())));
  EXPECT_EQ(DKShape::FindById(firstId), nullptr);
  layer.AddElement(Point(1, u"i.png"));
  auto gone = Line(2);
  gone->m_nStatus = 0;
  layer.AddElement(std::move(gone));
  layer.AddElement(Point(3, u"i.png"));
  EXPECT_EQ(layer.CountLiveElements(), 2);
  EXPECT_EQ(layer.GetElementCount(), 3);  // the deleted one still counts here
  EXPECT_EQ(layer.GetLiveElement(0), nullptr);
  EXPECT_EQ(layer.GetElement(0), nullptr);
  EXPECT_NE(layer.GetElement(2), nullptr);
  EXPECT_EQ(layer.GetLiveElement(2), nullptr);
  EXPECT_EQ(layer.GetLiveElement(4), nullptr);

  HxMemFile file;
  // The filler puts the layer at offset 100, so reading has to start at the file's current
  // position and go by the length it is given.
  std::vector<uint8_t> pad(100, 1);
  file.Write(pad.data(), 100);
  ASSERT_EQ(layer.WriteToStream(&file, nullptr, nullptr), 1);
  file.Seek(100, CFile::begin);
  DKShape back;
  ASSERT_EQ(back.ReadEmbedded(&file, file.GetLength() - 100, nullptr, nullptr), 1);
  EXPECT_EQ(back.GetElementCount(), 2);
  EXPECT_EQ(back.GetTitle(), layer.GetTitle());

  auto copy = DKShape::Duplicate(layer);
  // The deleted line is not copied, so the point with x = 3 moves from position 3 to position 2.
  ASSERT_EQ(copy->GetElementCount(), 2);
  EXPECT_NE(copy->GetId(), layer.GetId());
  EXPECT_EQ(dynamic_cast<DKShape::DKPoint*>(copy->GetElement(2))->m_pt.x, 3);

  DKShape target;
  target.SetModified(0);
  EXPECT_EQ(target.AppendFrom(layer), 2);
  DKShape allDeleted;
  auto hidden = Line(1);
  hidden->m_nStatus = 0;
  allDeleted.AddElement(std::move(hidden));
  // Cleared again so that the last check sees the effect of the next append alone: adding nothing
  // returns 0 yet still marks the target as modified.
  target.SetModified(0);
  EXPECT_EQ(target.AppendFrom(allDeleted), 0);
  EXPECT_TRUE(target.IsModified());
}

// An empty layer is stored as the short document and comes back empty with
// its title; a member of no bytes is read as an empty layer, which the
// project keeps.
TEST(DKShapeLayer, EmptyMembersReadBackAsEmptyLayers) {
  DKShape empty;
  empty.SetTitle(u"blank");
  HxMemFile stored;
  ASSERT_EQ(empty.WriteToStream(&stored, nullptr, nullptr), 1);
  const struct {
    const char* name;
    // The byte count handed to ReadEmbedded. With 0 the layer must come out empty although the
    // file itself holds a document.
    uint64_t count;
    const char16_t* title;
  } cases[] = {{"the empty document", stored.GetLength(), u"blank"}, {"no bytes", 0, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stored.SeekToBegin();
    DKShape back;
    // The default title contains the layer's id and cannot be a constant, so it is noted before
    // the read; a null title in the table means it must survive.
    const std::u16string before = back.GetTitle();
    EXPECT_EQ(back.ReadEmbedded(&stored, c.count, nullptr, nullptr), 1);
    EXPECT_EQ(back.GetElementCount(), 0);
    EXPECT_EQ(back.GetTitle(), c.title ? std::u16string(c.title) : before);
  }
}

}  // namespace
