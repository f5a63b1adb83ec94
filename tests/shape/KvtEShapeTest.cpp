// The editing-shape document: slots, layers, the XML form, attach.
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeGroup.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/EShapeServices.h"
#include "shape/KvtEShape.h"
#include "project/KvtMgr.h"
#include "util/EngineServices.h"
#include "util/HxMemFile.h"
#include "util/HxProgress.h"
#include "util/HxXmlWriter.h"

#include "EShapeTestKit.h"
#include "coord/ToolRunner.h"

#include <gtest/gtest.h>

namespace {

// The bytes are copied with their length before the file object goes out of scope. The check does
// not end the helper, so a failed write still returns what was written, and a writer stopped
// without being cancelled must still report success.
std::string XmlOf(KvtEShape& doc, HxProgress* progress = nullptr) {
  HxMemFile file;
  EXPECT_TRUE(doc.WriteBinary(&file, nullptr, progress));
  return std::string(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
}

// The text without its generated-on comment (which carries the time).
std::string Body(const std::string& xml) {
  // The closing tag is 12 characters long and is kept. Text without it is returned whole, so a
  // truncated document shows up in a comparison.
  const size_t at = xml.find("</KvtEShape>");
  return at == std::string::npos ? xml : xml.substr(0, at + 12);
}

int ReadText(KvtEShape& doc, const std::string& text) { return doc.ReadXmlText(text.data(), text.size()); }

// Two points are the fewest the reader keeps for a polyline. The box is x to x + 1 by 0 to 1,
// which the bounds checks below build on.
std::unique_ptr<KvtEShapeElm> Line(double x) {
  auto line = std::make_unique<KvtEShapeElmLine>(1, 0);
  line->m_Points = {{x, 0, 0}, {x + 1, 1, 0}};
  return line;
}

TEST(KvtEShape, NewDocument) {
  KvtEShape doc;
  EXPECT_EQ(doc.GetElmCount(), 0);
  EXPECT_EQ(doc.GetCapacity(), 0);
  ASSERT_EQ(doc.GetLayerCount(), 1);
  const EShapeLayer* layer = doc.GetLayerAt(0);
  EXPECT_EQ(layer->id, 0u);
  EXPECT_EQ(layer->title, u"default");
  EXPECT_EQ(layer->status, 1);
  EXPECT_EQ(layer->refscale, 1000.0);
  EXPECT_EQ(layer->line.type, 0);
  EXPECT_EQ(layer->text.bylayer, 0);
  // The default title ends in the document's own ID, which differs from run to run, so the
  // expected text is built here by widening the decimal digits one by one.
  EXPECT_EQ(doc.GetTitle(), u"EShape-" + std::u16string(u"") + [&] {
    std::u16string n;
    for (char c : std::to_string(doc.GetId())) n.push_back(static_cast<char16_t>(c));
    return n;
  }());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(doc.GetType(), 1);
  EXPECT_EQ(doc.GetDatum(), 1);
  // The ID leads back to the living document, the way a group holding just a document ID can reach
  // its members.
  EXPECT_EQ(KvtEShape::FromId(doc.GetId()), &doc);
  EXPECT_EQ(doc.GetLayerAt(1), nullptr);
  EXPECT_EQ(doc.FindLayer(5), nullptr);
}

TEST(KvtEShape, SlotsGrowAndKeepGapsUntilReread) {
  KvtEShape doc;
  ASSERT_EQ(doc.AddElm(Line(0)), 1);
  // The first element goes to slot 1, so 257 places hold 256 elements. The 257th needs index 257
  // and forces the array to grow, to 770.
  EXPECT_EQ(doc.GetCapacity(), 257);
  for (int i = 2; i <= 256; ++i) ASSERT_EQ(doc.AddElm(Line(i)), i);
  EXPECT_EQ(doc.GetCapacity(), 257);
  EXPECT_EQ(doc.AddElm(Line(257)), 257);
  EXPECT_EQ(doc.GetCapacity(), 770);

  KvtEShape five;
  for (int i = 0; i < 5; ++i) five.AddElm(Line(i * 10));
  // Adding elements leaves the modified flag clear; removing one sets it.
  EXPECT_FALSE(five.IsModified());
  EXPECT_EQ(five.RemoveElm(3, 1), 1);
  EXPECT_TRUE(five.IsModified());
  // The count is that of the slots in use, gaps included, so it stays 5. Writing skips the gap and
  // reading numbers the elements afresh, which leaves 4.
  EXPECT_EQ(five.GetElmCount(), 5);
  EXPECT_EQ(five.GetElm(3), nullptr);
  EXPECT_EQ(five.RemoveElm(6, 1), 0);
  KvtEShape back;
  ASSERT_TRUE(ReadText(back, XmlOf(five)));
  EXPECT_EQ(back.GetElmCount(), 4);
  EXPECT_FALSE(back.IsModified());
  // An element of Type 0 is neither handed out nor written.
  five.GetElm(1)->Type = 0;
  EXPECT_EQ(five.GetElm(1), nullptr);
  KvtEShape fewer;
  ASSERT_TRUE(ReadText(fewer, XmlOf(five)));
  EXPECT_EQ(fewer.GetElmCount(), 3);
}

TEST(KvtEShape, LayersMergeByTitle) {
  // Layers with a known title are merged and the others get the next free ID: "default" updates
  // layer 0, A (5) becomes 1 and B (9) becomes 2. The second "A" (9) overwrites refscale in layer
  // 1. Titles are compared with case, so "a" (4) becomes layer 3.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KvtEShape>\n"
      "<EShapeLayer id=\"0\" title=\"default\" refscale=\"2500\" status=\"0\"><Keys Name=\"k\" flags=\"3\">v</Keys>"
      "</EShapeLayer>\n"
      "<EShapeLayer id=\"5\" title=\"A\"/>\n<EShapeLayer id=\"9\" title=\"B\"/>\n"
      "<EShapeLayer id=\"9\" title=\"A\" refscale=\"50\"/>\n<EShapeLayer id=\"4\" title=\"a\"/>\n"
      "<polyline Type=\"1\" Layer=\"2\"><points>0,0,0 1,1,0</points></polyline>\n"
      "<Point Layer=\"5\"/>\n"
      "</KvtEShape>\n";
  KvtEShape doc;
  ASSERT_TRUE(ReadText(doc, xml));
  ASSERT_EQ(doc.GetLayerCount(), 4);
  EXPECT_EQ(doc.GetLayerAt(0)->refscale, 2500);
  EXPECT_EQ(doc.GetLayerAt(0)->status, 0);
  ASSERT_EQ(doc.GetLayerAt(0)->keys.size(), 1u);
  EXPECT_EQ(doc.GetLayerAt(1)->title, u"A");
  EXPECT_EQ(doc.GetLayerAt(1)->id, 1u);
  EXPECT_EQ(doc.GetLayerAt(1)->refscale, 50);
  EXPECT_EQ(doc.GetLayerAt(2)->id, 2u);
  EXPECT_EQ(doc.GetLayerAt(3)->title, u"a");
  // The lower-case element name is read.
  ASSERT_EQ(doc.GetElmCount(), 2);
  // No layer in the text has the ID 2, so the number has nothing to be translated to and meets B,
  // which got 2 here. The point below does name a known ID, 5, and is moved to 1.
  EXPECT_EQ(doc.LayerOf(*doc.GetElm(1))->title, u"B");
  // An element follows its layer to the id the layer gets here.
  EXPECT_EQ(doc.GetElm(2)->Layer, 1u);
  // Written back: the pair without its flags, refscale without decimals.
  const std::string out = XmlOf(doc);
  EXPECT_NE(out.find("<EShapeLayer id=\"0\" title=\"default\" refscale=\"2500\" status=\"0\">"), std::string::npos);
  EXPECT_NE(out.find("<Keys Name=\"k\">v</Keys>"), std::string::npos);
  KvtEShape again;
  ASSERT_TRUE(ReadText(again, out));
  // The flags were read as 3 and are lost on the way out, because a layer's pairs are written
  // without them. The pairs of an element do keep theirs.
  EXPECT_EQ(again.GetLayerAt(0)->keys[0].flags, 0);
}

TEST(KvtEShape, GroupsAreWrittenLastAndFindTheirMembers) {
  KvtEShape doc;
  doc.AddElm(Line(0));
  auto group = std::make_unique<KvtEShapeGroup>(doc.GetId(), 1);
  // Slot 3 is filled only after the group is added, so the group sits between its members. Written
  // last, it is read into slot 3, and its member 3 becomes 2.
  group->member = {1, 3};
  doc.AddElm(std::move(group));
  doc.AddElm(Line(5));
  const std::string xml = XmlOf(doc);
  // The last polyline must stand before the first group, because the reader resolves member uIDs
  // against the elements it has already read.
  EXPECT_LT(xml.rfind("<Polyline"), xml.find("<Group"));
  KvtEShape back;
  ASSERT_TRUE(ReadText(back, xml));
  ASSERT_EQ(back.GetElmCount(), 3);
  ASSERT_TRUE(back.GetElm(3)->IsGroup());
  auto* g = static_cast<KvtEShapeGroup*>(back.GetElm(3));
  EXPECT_EQ(g->member, (std::vector<int32_t>{1, 2}));
  _FRECT r;
  // The two lines cover x from 0 to 1 and from 5 to 6, and the group's box joins them.
  ASSERT_EQ(back.GetElmBounds(3, &r), 1);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 6);
  // A group whose members come after it finds none and is refused.
  const std::string early =
      "<KvtEShape><Group Type=\"1001\"><member>AB</member></Group>"
      "<Polyline Type=\"1\" uID=\"AB\"><points>0,0,0,1,1,0</points></Polyline></KvtEShape>";
  KvtEShape refused;
  ASSERT_TRUE(ReadText(refused, early));
  EXPECT_EQ(refused.GetElmCount(), 1);
  // A group whose document is gone writes nothing.
  KvtEShapeGroup orphan(-5, 0);
  orphan.member = {1};
  HxXmlWriter w;
  HxMemFile f;
  w.SetFile(&f);
  // The group needs its document to turn slots into uIDs. No document has the ID -5, so it returns
  // 0 before it writes a single byte.
  EXPECT_EQ(orphan.WriteXml(&w, 0), 0);
  EXPECT_EQ(f.GetLength(), 0u);
}

// A member list read from several uIDs in one text, the list operations at
// its ends, and the bounds of a group whose members have none.
TEST(KvtEShape, GroupMemberListAndBoundsOfMembersWithout) {
  const std::string xml =
      "<KvtEShape><Polyline Type=\"1\" uID=\"3C4D\"><points>0,0,0 1,1,0</points></Polyline>"
      "<Polyline Type=\"1\" uID=\"1A2B\"><points>2,2,0 3,3,0</points></Polyline>"
      "<Group Type=\"1001\"><member>1A2B 3C4D</member></Group></KvtEShape>";
  KvtEShape doc;
  ASSERT_TRUE(ReadText(doc, xml));
  ASSERT_EQ(doc.GetElmCount(), 3);
  auto* g = static_cast<KvtEShapeGroup*>(doc.GetElm(3));
  ASSERT_TRUE(g && g->IsGroup());
  // The list follows the order in the text and not that of the slots: 1A2B is the second polyline
  // and 3C4D the first.
  EXPECT_EQ(g->member, (std::vector<int32_t>{2, 1}));
  // The rows run one after the other on the same group, so each "after" is the next row's starting
  // list and the order of rows matters. An operation returns 1 when it changes the list, and 0
  // when the slot is absent or already in place.
  const struct {
    const char* what;
    int (KvtEShapeGroup::*op)(int);
    int slot, result;
    std::vector<int32_t> after;
  } cases[] = {
      {"first to the front", &KvtEShapeGroup::MoveMemberToFront, 2, 0, {2, 1}},
      {"last to the end", &KvtEShapeGroup::MoveMemberToEnd, 1, 0, {2, 1}},
      {"absent to the front", &KvtEShapeGroup::MoveMemberToFront, 7, 0, {2, 1}},
      {"last to the front", &KvtEShapeGroup::MoveMemberToFront, 1, 1, {1, 2}},
      {"first to the end", &KvtEShapeGroup::MoveMemberToEnd, 1, 1, {2, 1}},
      {"remove absent", &KvtEShapeGroup::RemoveMember, 9, 0, {2, 1}},
      {"remove", &KvtEShapeGroup::RemoveMember, 2, 1, {1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ((g->*c.op)(c.slot), c.result) << c.what;
    EXPECT_EQ(g->member, c.after) << c.what;
  }
  _FRECT r{-7, -7, -7, -7};
  EXPECT_EQ(g->GetBounds(&r), 1);
  // Members without bounds (an emptied slot, a slot past the end) give none.
  g->member = {5};
  doc.RemoveElm(1, 1);
  g->AddMember(1);
  EXPECT_EQ(g->GetBounds(&r), 0);
  // A null rectangle gives 1 even for these members, so that result does not say that the group
  // has a box.
  EXPECT_EQ(g->GetBounds(nullptr), 1);

  // A member list names no more members than the document holds elements.
  std::string repeated = xml;
  // The 18 characters replaced are both IDs and the closing tag; with the tag in the search, the
  // match can only be the member list.
  repeated.replace(repeated.find("1A2B 3C4D</member>"), 18, "1A2B 1A2B 1A2B 3C4D</member>");
  KvtEShape again;
  ASSERT_TRUE(ReadText(again, repeated));
  // Two elements are present when the group is read, so the list is cut after two entries. Repeats
  // are not filtered out: the two that count are both 1A2B, and 3C4D no longer fits.
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(again.GetElm(3))->member, (std::vector<int32_t>{2, 2}));
}

// Every class in one document: read, written and read again give the same text.
TEST(KvtEShape, EveryElementNameRoundTrips) {
  // The input deliberately differs from what the writer produces, with a colour in # form, missing
  // attributes, an overlong face name and a fifth ellipse point where the class holds four. The
  // comparison at the end is therefore between two written texts and not with this one.
  const std::string xml =
      "<KvtEShape>\n<Title>T</Title>\n"
      "<Polyline Type=\"1\" uID=\"1A2B\" uTm=\"6699\" Flags=\"1\" Par=\"0\" Layer=\"0\">"
      "<Keys Name=\"a\" flags=\"2\">A</Keys><Keys Name=\"b\" flags=\"0\">B</Keys><Keys Name=\"c\" flags=\"3\">C</Keys>"
      "<linepack type=\"3\" arrowS=\"1\" arrowE=\"4\" width=\"0.1\" arrowSS=\"4\" arrowES=\"5\" col=\"#80FF0000\" fix=\"1\"/>"
      "<points>0,0,0 10,10,0</points></Polyline>\n"
      "<Polyline Type=\"13\" uID=\"2\"><points>0,0,0 1,0,0</points></Polyline>\n"
      "<Polygon Type=\"12\" uID=\"3\"><fillpack type=\"2\" col=\"128,10,20,30\" col2=\"255,1,2,3\"/>"
      "<points>0,0,0 4,0,0 4,4,0 0,0,0</points></Polygon>\n"
      "<Spline Type=\"11\" uID=\"4\"><points>0,0,0 1,2,0 3,1,0 5,4,0</points><options sptype=\"1\" close=\"1\"/></Spline>\n"
      "<CirCR Type=\"2\" uID=\"5\"><points>0,0,0 3,4,0</points></CirCR>\n"
      "<CirP3 Type=\"3\" uID=\"6\"><points>0,0,0 2,0,0 0,2,0</points></CirP3>\n"
      "<ArcP3 Type=\"6\" uID=\"7\"><points>1,0,0 0,1,0 -1,0,0</points></ArcP3>\n"
      "<FanP3 Type=\"4\" uID=\"8\"><points>1,0,0 0.6,0.8,0 0,1,0</points></FanP3>\n"
      "<Ellipse Type=\"7\" uID=\"9\"><points>0,0,0 2,0,0 0,1,0 2,0,0 9,9,9</points></Ellipse>\n"
      "<EllipseArc Type=\"8\" uID=\"A\"><points>0,0,0 2,0,0 0,1,0 2,0,0 -2,0,0 0,1,0</points></EllipseArc>\n"
      "<Text Type=\"9\" uID=\"B\"><textpack size=\"3, 0\" facename=\"0123456789012345678901234567890123456789\" "
      "angle=\"1, 2\" align=\"3\"/><pos>1.5, 2.5, 7</pos><string>Hi &amp; you</string></Text>\n"
      "<Point Type=\"10\" uID=\"C\"><pointpack size=\"2\" symbol=\"7\" bylayer=\"0\"/></Point>\n"
      "<Group Type=\"1001\" uID=\"D\"><member>1A2B 3</member></Group>\n"
      "</KvtEShape>\n";
  KvtEShape doc;
  ASSERT_TRUE(ReadText(doc, xml));
  ASSERT_EQ(doc.GetElmCount(), 13);
  auto* line = static_cast<KvtEShapeElmLine*>(doc.GetElm(1));
  // Both uID and uTm are read as hexadecimal.
  EXPECT_EQ(line->uID, 0x1A2Bu);
  EXPECT_EQ(line->uTm, 0x6699);
  // The # form is read with alpha first. It is written back in decimal in the same order, so
  // #80FF0000 becomes 128,255,0,0.
  EXPECT_EQ(line->m_Line.col, MakeAlphaColor(0x80, 0xFF, 0, 0));
  EXPECT_EQ(line->m_Line.width, 0.1f);
  EXPECT_TRUE(doc.GetElm(2)->IsArrowLine());
  // The spline type and the closed switch share one word; sptype 1 and close 1 together give
  // 0x8001.
  EXPECT_EQ(static_cast<KvtEShapeSpline*>(doc.GetElm(4))->m_nOptions, 0x8001u);
  auto* text = static_cast<KvtEShapeText*>(doc.GetElm(11));
  EXPECT_EQ(text->string, u"Hi & you");
  EXPECT_EQ(text->angle[1], 2.0f);
  // The height is read, but the written position below has two numbers. The later comparison of
  // texts does not notice this loss.
  EXPECT_EQ(text->pos.z, 7);
  // The 40 characters are cut to 31, because the face name field of LOGFONTW holds 32 including
  // the terminating zero.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text->m_Pack.font.lfFaceName)).size(), 31u);
  auto* point = static_cast<KvtEShapePoint*>(doc.GetElm(12));
  // A point without a position is kept and lies at the origin.
  EXPECT_EQ(point->pos.x, 0);
  EXPECT_EQ(point->m_Pack.symbol, 7);
  // The numbers in the text are uIDs and those in the list are slots. "3" is the polygon's uID,
  // and its slot happens to be 3 as well.
  EXPECT_EQ(static_cast<KvtEShapeGroup*>(doc.GetElm(13))->member, (std::vector<int32_t>{1, 3}));

  // The comment after the closing tag carries the time and has to go, or two writes of the same
  // document could differ.
  const std::string first = Body(XmlOf(doc));
  // The lines of the form as they stand.
  EXPECT_NE(first.find("<Polyline Type=\"1\" uID=\"1A2B\" uTm=\"6699\" Flags=\"1\" Par=\"0\" Layer=\"0\">"),
            std::string::npos);
  EXPECT_NE(first.find("<Keys Name=\"c\" flags=\"3\">C</Keys>"), std::string::npos);
  EXPECT_NE(first.find("<linepack type=\"3\" arrowS=\"1\" arrowE=\"4\" width=\"0.1\" arrowSS=\"4\" arrowES=\"5\" "
                       "col=\"128,255,0,0\" fix=\"1\"/>"),
            std::string::npos);
  EXPECT_NE(first.find("10,10,0"), std::string::npos);
  EXPECT_NE(first.find("<options sptype=\"1\" close=\"1\"/>"), std::string::npos);
  EXPECT_NE(first.find("<pos>1.5, 2.5</pos>"), std::string::npos);
  EXPECT_NE(first.find("<string>Hi &amp; you</string>"), std::string::npos);
  // Angle and alignment were read from textpack attributes and are written in an element of their
  // own.
  EXPECT_NE(first.find("<textop angle=\"1, 2\" align=\"3\" direction=\"0\" />"), std::string::npos);
  EXPECT_NE(first.find("<pointpack size=\"2\" angle=\"0\" fix=\"0\" type=\"0\" symbol=\"7\" col=\"255,0,0,255\" "
                       "bylayer=\"0\"/>"),
            std::string::npos);
  // The input names no layer, so this is the new document's own default layer, written with its
  // built-in values.
  EXPECT_NE(first.find("<EShapeLayer id=\"0\" title=\"default\" refscale=\"1000\" status=\"1\">"), std::string::npos);
  EXPECT_NE(first.find("<textpack size=\"2.5, 0, 0\" fix=\"0\" frame=\"0\" mask=\"0\" shadow=\"0\" col=\"255,0,0,0\" "
                       "col2=\"255,255,255,255\""),
            std::string::npos);
  EXPECT_NE(first.find("<member>"), std::string::npos);
  EXPECT_NE(first.find("1A2B"), std::string::npos);
  KvtEShape again;
  ASSERT_TRUE(ReadText(again, XmlOf(doc)));
  std::string second = Body(XmlOf(again));
  // Only the titles' document numbers differ... the title was read, so none.
  EXPECT_EQ(second, first);
}

// A refused element is dropped alone; the document still reads with success, so the element count
// is what shows the refusal.
TEST(KvtEShape, ClassReadersRefuse) {
  struct Case {
    const char* xml;
    int kept;
  } cases[] = {
      {"<Polyline><points>0,0,0</points></Polyline>", 0},
      {"<Polyline><points>0,0,0 1,1,0</points></Polyline>", 1},
      {"<Polyline Type=\"12\"><points>0,0,0 1,1,0</points></Polyline>", 0},
      {"<Spline><points>0,0,0 1,1,0 2,0,0</points></Spline>", 0},
      {"<CirCR><points>0,0,0</points></CirCR>", 0},
      {"<Ellipse><points>0,0,0 1,0,0 0,1,0</points></Ellipse>", 0},
      {"<Text><pos>1, 2</pos></Text>", 0},
      {"<Text><pos>1, 2</pos><string></string></Text>", 0},
      {"<Text><string>x</string></Text>", 0},
      {"<Point/>", 1},
      {"<Unknown/>", 0},
      {"<Polyline><points>1,2,3,4,5 6 7 8 9</points></Polyline>", 1},
  };
  // The rows probe the least each class accepts: two points for a polyline, more than three for a
  // spline, two for a circle by its centre, and for a text both a position and a string that is
  // not empty. Type 12 belongs to the polygon and is refused under the polyline's name. In the
  // last row commas and blanks separate numbers alike.
  for (const Case& c : cases) {
    KvtEShape doc;
    ASSERT_TRUE(ReadText(doc, std::string("<KvtEShape>") + c.xml + "</KvtEShape>")) << c.xml;
    EXPECT_EQ(doc.GetElmCount(), c.kept) << c.xml;
  }
  // 257 pairs refuse the element; 256 are taken.
  for (int n : {256, 257}) {
    std::string xml = "<KvtEShape><Point>";
    // Each pair has a name of its own, so the limit is reached by the number of pairs and not by
    // repeated names.
    for (int i = 0; i < n; ++i) xml += "<Keys Name=\"k" + std::to_string(i) + "\">v</Keys>";
    xml += "</Point></KvtEShape>";
    KvtEShape doc;
    ASSERT_TRUE(ReadText(doc, xml));
    EXPECT_EQ(doc.GetElmCount(), n == 256 ? 1 : 0) << n;
  }
  // A document type declaration is refused before anything is read.
  KvtEShape doc;
  EXPECT_FALSE(ReadText(doc, "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY a \"b\">]><KvtEShape><Point/></KvtEShape>"));
  EXPECT_EQ(doc.GetElmCount(), 0);
  // Nesting beyond the form's depth refuses the element that holds it.
  std::string deep = "<KvtEShape><Point>";
  // The 40 levels are well formed, so the parser has no cause to fail. The second point, next to
  // the deep one, must survive.
  for (int i = 0; i < 40; ++i) deep += "<x>";
  for (int i = 0; i < 40; ++i) deep += "</x>";
  deep += "</Point><Point/></KvtEShape>";
  KvtEShape nested;
  ASSERT_TRUE(ReadText(nested, deep));
  EXPECT_EQ(nested.GetElmCount(), 1);
}

// A nonzero Step asks the writer to stop. With m_cancel set the run is also marked as cancelled,
// and the tests below need both because the writer reports them differently.
class StopAt : public HxProgress {
public:
  explicit StopAt(int at, int cancel) : m_at(at), m_cancel(cancel) {}
  int Step(int done, int) override {
    // The comparison is "at least", so the stop also comes when the writer reports progress in
    // strides and passes over the exact number.
    if (done >= m_at) {
      if (m_cancel) SetCancel(1);
      return 1;
    }
    return 0;
  }

private:
  int m_at, m_cancel;
};

TEST(KvtEShape, StoppedWriterStillEndsTheDocument) {
  KvtEShape doc;
  for (int i = 0; i < 200; ++i) doc.AddElm(Line(i));
  auto group = std::make_unique<KvtEShapeGroup>(doc.GetId(), 1);
  group->member = {1};
  doc.AddElm(std::move(group));
  doc.SetKeyText(u"note", u"kept");
  // A plain stop cuts the elements short, but the group, the key list and the closing tag still
  // follow, so the text stays readable.
  StopAt stop(65, 0);
  const std::string xml = XmlOf(doc, &stop);
  EXPECT_NE(xml.find("<Group"), std::string::npos);
  EXPECT_NE(xml.find("</KvtEShape>"), std::string::npos);
  EXPECT_NE(xml.find("KvtKeyList"), std::string::npos);
  KvtEShape back;
  ASSERT_TRUE(ReadText(back, xml));
  // The group is written in spite of the stop and finds its member in slot 1, so the 65 elements
  // are 64 lines and the group.
  EXPECT_EQ(back.GetElmCount(), 65);
  HxMemFile f;
  HxXmlWriter w;
  w.SetFile(&f);
  StopAt cancel(65, 1);
  // A cancelled run returns failure, where the plain stop above passed as success. The limit of
  // 100000 lies far beyond the 201 elements and shows that an object which does not stop changes
  // nothing.
  EXPECT_FALSE(doc.WriteXmlBody(&w, 0, &cancel));
  StopAt quiet(100000, 0);
  EXPECT_TRUE(doc.WriteXmlBody(&w, 0, &quiet));
}

TEST(KvtEShape, EmptiedLayerListAnswersADefaultLayer) {
  KvtEShape doc;
  doc.AddElm(Line(0));
  KvtEShapeElm* elm = doc.GetElm(1);
  // No layer has the ID 77. LayerOf then answers the first layer instead of null, so a caller can
  // draw without a test.
  elm->Layer = 77;
  EXPECT_EQ(doc.LayerOf(*elm), doc.GetLayerAt(0));
}

// A project whose base layer is in another frame.
class FrameServices : public KvtEShapeServices {
public:
  // The frame is copied, so later changes to the caller's coordinate object do not reach the
  // answer.
  explicit FrameServices(const _COORDINFO& frame) : m_frame(frame) {}
  // The same frame is given for any project, and the 1 tells the caller that "out" was filled.
  int GetBaseLayerFrame(KvtMgr*, _COORDINFO& out) override {
    out = m_frame;
    return 1;
  }

private:
  _COORDINFO m_frame;
};

TEST(KvtEShape, AttachConvertsEveryKindOfElement) {
  // A document in degrees, a base layer in plane zone 9 (JGD2000).
  KvtEShape doc;
  doc.SetCoordType(2);
  CoordInfo plane;
  plane.SetCoordType(1);
  plane.SetJgd(1);
  // The zone is written straight into the raw frame data, so Update has to follow before the
  // object converts points or is compared.
  plane.InfoForEdit().RectKei = 9;
  plane.Update();
  const _FPOINT a(139.75, 35.68, 0), b(139.76, 35.69, 0), c(139.74, 35.69, 0);
  eshapetest::AddLineAndCircle(doc, a, b);
  auto arc = std::make_unique<KvtEShapeArcP3>(1);
  arc->m_P[0] = a;
  arc->m_P[1] = b;
  arc->m_P[2] = c;
  doc.AddElm(std::move(arc));
  // The group starts with a foreign document ID and with its own slot, 4, among its members.
  // Attaching has to repair both.
  auto group = std::make_unique<KvtEShapeGroup>(12345, 1);
  group->member = {4, 1};
  doc.AddElm(std::move(group));

  FrameServices services(plane.Info());
  EngineServicesScope scope;
  scope.Set(&EngineServices::EShape, &services);
  // The services answer for the project.
  KvtMgr project;
  doc.KvtBase::SetMgr(&project);
  // The result counts the elements, three curves and the group.
  EXPECT_EQ(doc.AttachToProject(), 4);
  EXPECT_TRUE(plane.IsSameFrame(doc.Info(), 0));
  _FPOINT pa, pb;
  int zone = 0;
  // The expected points come from the plane frame's own conversion, so this test checks that
  // attaching reaches each kind of element, while the comparison with PROJ further down checks the
  // numbers themselves.
  plane.FromLonLat(a, zone, pa);
  plane.FromLonLat(b, zone, pb);
  const auto& l = static_cast<KvtEShapeElmLine&>(*doc.GetElm(1));
  EXPECT_NEAR(l.m_Points[0].x, pa.x, 1e-6);
  EXPECT_NEAR(l.m_Points[1].y, pb.y, 1e-6);
  const auto& cr = static_cast<KvtEShapeCirCR&>(*doc.GetElm(2));
  EXPECT_NEAR(cr.m_Centre.x, pa.x, 1e-6);
  EXPECT_NEAR(cr.m_OnCircle.y, pb.y, 1e-6);
  // The radius follows from the two stored points. It comes out in metres only if both were
  // converted.
  EXPECT_NEAR(cr.GetRadius(), std::hypot(pb.x - pa.x, pb.y - pa.y), 1e-6);
  const auto& ar = static_cast<KvtEShapeArcP3&>(*doc.GetElm(3));
  EXPECT_NEAR(ar.m_P[0].x, pa.x, 1e-6);
  // The group loses itself as a member and takes the document's ID.
  const auto& g = static_cast<KvtEShapeGroup&>(*doc.GetElm(4));
  EXPECT_EQ(g.member, (std::vector<int32_t>{1}));
  EXPECT_EQ(g.GetDocId(), doc.GetId());
  // Attached again, the same frame: nothing moves.
  const double x = l.m_Points[0].x;
  // The document now has the base layer's frame, so a second attach must not convert again. The
  // comparison is exact because not even a rounding step may happen.
  doc.AttachToProject();
  EXPECT_EQ(static_cast<KvtEShapeElmLine&>(*doc.GetElm(1)).m_Points[0].x, x);
  // A base layer on paper: the coordinates are taken as they are, the frame is the layer's.
  _COORDINFO paper = plane.Info();
  paper.CoordType = 3;
  FrameServices paperServices(paper);
  scope.Set(&EngineServices::EShape, &paperServices);
  const double y = l.m_Points[0].y;
  doc.AttachToProject();
  // The reference taken before these calls is still used, which relies on attaching changing the
  // points in place and not replacing the element.
  EXPECT_EQ(l.m_Points[0].x, x);
  EXPECT_EQ(l.m_Points[0].y, y);
  EXPECT_EQ(doc.GetType(), 3);
  // The project is declared after the document and is destroyed before it, so the link is cut
  // while both still exist.
  doc.KvtBase::SetMgr(nullptr);
}

}  // namespace

namespace {

// Every class of a degree document, attached to a project in plane zone 9
// (JGD2000), lands where PROJ puts its points (EPSG:4612 -> EPSG:2451, which
// gives northing then easting).
struct AttachCase {
  const char* name;
  size_t points;  // the defining points the class carries
  // Builds one element from exactly "points" points, in the order in which PointsOf later reads
  // them back.
  std::function<std::unique_ptr<KvtEShapeElm>(const std::vector<_FPOINT>&)> make;
};

template <class T>
std::unique_ptr<KvtEShapeElm> WithFixedPoints(const std::vector<_FPOINT>& p) {
  // The size of the class's own array sets how many points are read, so p must hold at least that
  // many. A case with too small a number in its "points" column would read past the end of the
  // vector.
  auto e = std::make_unique<T>(1);
  for (size_t i = 0; i < std::size(e->m_P); ++i) e->m_P[i] = p[i];
  return e;
}

template <class T>
std::unique_ptr<KvtEShapeElm> WithPointList(const std::vector<_FPOINT>& p) {
  auto e = std::make_unique<T>(1);
  e->m_Points = p;
  return e;
}

template <class T>
std::unique_ptr<KvtEShapeElm> AtOnePoint(const std::vector<_FPOINT>& p) {
  auto e = std::make_unique<T>(1);
  e->pos = p[0];
  return e;
}

// The visitor hands out references to the stored points, hence the parameter that is not const.
// Copying them in visiting order lets the test treat every class as a plain list.
std::vector<_FPOINT> PointsOf(KvtEShapeElm& e) {
  std::vector<_FPOINT> out;
  ForEachEShapePoint(e, [&out](_FPOINT& p) { out.push_back(p); });
  return out;
}

TEST(KvtEShape, AttachedDegreeDocumentLandsWhereProjPutsIt) {
  // The helpers need a constructor with one argument and a member named m_P, m_Points or pos. The
  // polyline takes two arguments and the circle by centre has two separate fields, so those two
  // are built by hand.
  const std::vector<AttachCase> cases = {
      {"polyline", 3, [](const std::vector<_FPOINT>& p) {
         auto e = std::make_unique<KvtEShapeElmLine>(1, 0);
         e->m_Points = p;
         return std::unique_ptr<KvtEShapeElm>(std::move(e));
       }},
      {"polygon", 4, WithPointList<KvtEShapeElmArea>},
      {"spline", 5, WithPointList<KvtEShapeSpline>},
      {"circle by centre", 2, [](const std::vector<_FPOINT>& p) {
         auto e = std::make_unique<KvtEShapeCirCR>(1);
         e->m_Centre = p[0];
         e->m_OnCircle = p[1];
         return std::unique_ptr<KvtEShapeElm>(std::move(e));
       }},
      {"circle by three points", 3, WithFixedPoints<KvtEShapeCirP3>},
      {"arc by three points", 3, WithFixedPoints<KvtEShapeArcP3>},
      {"fan", 3, WithFixedPoints<KvtEShapeFan>},
      {"ellipse", 4, WithFixedPoints<KvtEShapeEllipse>},
      {"elliptic arc", 6, WithFixedPoints<KvtEShapeEllipseArc>},
      {"text", 1, AtOnePoint<KvtEShapeText>},
      {"point", 1, AtOnePoint<KvtEShapePoint>},
  };
  // The expected values come from an external program, so a missing tool ends the test here with a
  // clear cause.
  ASSERT_TRUE(ToolAvailable("cs2cs"));
  CoordInfo plane;
  plane.SetCoordType(1);
  plane.SetJgd(1);
  plane.InfoForEdit().RectKei = 9;
  plane.Update();
  FrameServices services(plane.Info());
  EngineServicesScope scope;
  scope.Set(&EngineServices::EShape, &services);
  KvtMgr project;
  for (const AttachCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Points a few hundred metres to a few kilometres apart about Tokyo.
    std::vector<_FPOINT> deg;
    // The latitude steps i * i % 5 run 0, 1, 4, 4, 1, 0. The first three points are therefore not
    // on one line, which a circle or an arc through three points needs.
    for (size_t i = 0; i < c.points; ++i)
      deg.emplace_back(139.70 + 0.011 * static_cast<double>(i), 35.66 + 0.007 * static_cast<double>(i * i % 5), 0);
    KvtEShape doc;
    doc.SetCoordType(2);
    doc.SetJgd(1);
    doc.AddElm(c.make(deg));
    // Checks the table's count against what the class really visits, before anything is converted.
    // Otherwise a point the visitor misses would go unchecked.
    ASSERT_EQ(PointsOf(*doc.GetElm(1)).size(), c.points);
    doc.KvtBase::SetMgr(&project);
    EXPECT_EQ(doc.AttachToProject(), 1);
    // Each document lives for one round and the project for all of them, so the link is removed as
    // soon as the attach is done.
    doc.KvtBase::SetMgr(nullptr);
    EXPECT_TRUE(plane.IsSameFrame(doc.Info(), 0));
    std::vector<std::pair<double, double>> lonLat;
    for (const _FPOINT& p : deg) lonLat.emplace_back(p.x, p.y);
    bool ok = false;
    const auto proj = Cs2csFromLonLat("EPSG:4612", "EPSG:2451", lonLat, ok);
    ASSERT_TRUE(ok);
    // Point k must still be the k-th point after the conversion, since it is compared with the
    // k-th line of the PROJ result.
    const std::vector<_FPOINT> got = PointsOf(*doc.GetElm(1));
    ASSERT_EQ(got.size(), c.points);
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_NEAR(got[k].x, proj[k].second, 0.001);  // easting
      EXPECT_NEAR(got[k].y, proj[k].first, 0.001);   // northing
    }
  }
}

}  // namespace
