/*
 * Checks a layer's XML form in both directions: what the writer puts out, character for character,
 * and what the reader makes of text that is complete, sparse, odd or damaged. Most tests build a
 * layer in memory, turn it into a string with WriteXml, and either compare pieces cut out by
 * Between or feed the string to ReadXml on a second layer. BuildSmall gives the sample layer
 * shared by the exact-text, round-trip and fixture tests, so a change to it changes what all three
 * expect. Stamps are written in local time, so the fixture class sets the process's time zone
 * before each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>
#include <ctime>
#include <string>

#include "layer/LayerBuilder.h"
#include "layer/KvtLayer.h"
#include "layer/io/XmlIo.h"
#include "util/HxEncoding.h"
#include "util/HxMemFile.h"
#include "util/HxXmlWriter.h"
#include "layer/edit/EditSteps.h"

namespace {

// Local time is UTC for these tests, so that the time stamps' text is fixed.
class KvtLayerXmlTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // A std::string cannot be built from a null pointer, so an unset TZ is stored as empty text
    // and m_hadTz tells it from a TZ that was set to nothing.
    m_savedTz = tz ? tz : "";
    m_hadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // Changing the environment alone need not reach the C library's zone data; tzset makes it read
    // TZ again, here and after the restore.
    tzset();
  }
  // An unset TZ has to be unset again rather than set to "", because the two can select different
  // zones.
  void TearDown() override {
    if (m_hadTz)
      setenv("TZ", m_savedTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

private:
  std::string m_savedTz;
  bool m_hadTz = false;
};

// 2024-01-05 09:05:07 UTC.
constexpr int32_t kTime = 1704445507;

// Runs the layer's own writer into a memory file and returns the bytes as they are, CR LF
// included. The string is built with an explicit length because the buffer is not taken to end in
// a zero. A failed write is recorded but still returns what was written.
std::string WriteXml(KvtLayer& layer) {
  CMemFile file;
  HxXmlWriter writer;
  writer.SetIndentChar(u' ');
  writer.SetEncoding(2);
  writer.SetFile(&file);
  EXPECT_TRUE(layer.WriteXmlBody(&writer, 0, nullptr));
  const auto* bytes = reinterpret_cast<const char*>(file.GetBufferPtr());
  return std::string(bytes, static_cast<size_t>(file.GetLength()));
}

// ASSERT_TRUE ends only this helper, which is why it returns void; the calling test goes on after
// a failed read.
void ReadXml(KvtLayer& layer, const std::string& text) {
  CMemFile file;
  file.Write(text.data(), static_cast<unsigned>(text.size()));
  // Writing leaves the file position at the end, so without this the reader would start past the
  // text.
  file.SeekToBegin();
  ASSERT_TRUE(layer.ReadXmlFromFile(&file, 0, nullptr));
}

// Cuts out the first stretch from `from` through the end of `to`, both markers included. The
// search for `to` begins where `from` was found, so an earlier `to` is passed over. If either is
// missing the result is empty.
std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  const size_t b = text.find(to, a == std::string::npos ? 0 : a);
  if (a == std::string::npos || b == std::string::npos) return {};
  return text.substr(a, b + to.size() - a);
}

// Two arcs (one of three vertices, one closed ring), a polygon on the ring,
// two points in a union and a normal point, all stamped at kTime.
void BuildSmall(KvtLayer& layer) {
  // The ring is arc 2, which is why the polygon is given {2}; the union takes the points by their
  // IDs 1 and 2.
  LayerBuilder b(layer);
  b.Arc({_FPOINT(0, 0, 0), _FPOINT(10, 0, 0), _FPOINT(10, 10, 0)});
  b.Arc(SquareRing(20, 20, 5));
  b.Pol({2});
  b.Pnt(5, 5);
  b.Pnt(7, 8);
  b.Union(KIND_PNT, {1, 2});
  layer.ReserveNrmPnts(1);
  // The normal point is filled in by hand: room first, then the count, then record 1 with its
  // Status set.
  layer.SetTableCount(KIND_NRMPNT, 1);
  _NRMPNT* n = layer.GetNrmPnt(1, 1);
  n->Status = 1;
  n->CoordType = 2;
  n->SetP(_FPOINT(1, 2, 3));
  const _FPOINT r(0.5, 0.25, 1);
  std::memcpy(&n->R, &r, sizeof r);
  const double w = 2.5;
  std::memcpy(&n->W, &w, sizeof w);
  // Stamping comes after everything is built so that the nodes, polygon and union get the same
  // time too; the two lines after it are plain field writes.
  layer.SetAllTimes(kTime);
  layer.GetArc(1)->Flag = 0x11;
  layer.GetPol(1)->CP = _FPOINT(22, 22, 1);
}

}  // namespace

TEST_F(KvtLayerXmlTest, ElementsAreWrittenInStepsWithLocalTimeStamps) {
  KvtLayer layer;
  BuildSmall(layer);
  const std::string text = WriteXml(layer);
  EXPECT_EQ(text.substr(0, text.find(" <Memo>")),
            "<KvtLayer>\r\n <KvtEx Version=\"1.01\" />\r\n <Title>" +
                HxUtf8EncodeString(layer.GetTitle()) + "</Title>\r\n <Status>1</Status>\r\n");
  // Positions are written in whole steps, x and y times 100 and z times 1000: the normal point (1,
  // 2, 3) gives "100,200,3000", while R and W stay plain numbers. Month, day and hour are padded
  // with a blank. In a node's A list a positive number is an arc that starts there and a negative
  // one an arc that ends there, so the closed ring gives node 3 "2,-2".
  const char* expected =
      " <Nodes>\r\n"
      "  <Node ID=\"1\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" P=\"0,0,0\" A=\"1\"/>\r\n"
      "  <Node ID=\"2\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" P=\"1000,1000,0\" A=\"-1\"/>\r\n"
      "  <Node ID=\"3\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" P=\"2000,2000,0\" A=\"2,-2\"/>\r\n"
      " </Nodes>\r\n"
      " <Arcs>\r\n"
      "  <Arc ID=\"1\" Flag=\"00000011\" TM=\"2024/ 1/ 5  9:05:07\" N1=\"1\" N2=\"2\" RA=\"0\" LA=\"0\" >\r\n"
      "   <AP>\r\n"
      "    0,0,0, 1000,0,0, 1000,1000,0\r\n"
      "   </AP>\r\n"
      "  </Arc>\r\n"
      "  <Arc ID=\"2\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" N1=\"3\" N2=\"3\" RA=\"1\" LA=\"0\" >\r\n"
      "   <AP>\r\n"
      "    2000,2000,0, 2000,2500,0, 2500,2500,0, 2500,2000,0, 2000,2000,0\r\n"
      "   </AP>\r\n"
      "  </Arc>\r\n"
      " </Arcs>\r\n"
      " <Pols>\r\n"
      "  <Pol ID=\"0\">\r\n"
      "   <PCH>\r\n"
      "        1\r\n"
      "   </PCH>\r\n"
      "  </Pol>\r\n"
      "  <Pol ID=\"1\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" PAR=\"0\" CP=\"2200,2200,1000\">\r\n"
      "   <PBA>\r\n"
      "        2\r\n"
      "   </PBA>\r\n"
      "  </Pol>\r\n"
      " </Pols>\r\n"
      " <Pnts>\r\n"
      "  <Pnt ID=\"1\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" P=\"500,500,0\"/>\r\n"
      "  <Pnt ID=\"2\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" P=\"700,800,0\"/>\r\n"
      " </Pnts>\r\n"
      " <NrmPnts>\r\n"
      "  <NrmPnt ID=\"1\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" P=\"100,200,3000\" "
      "R=\"0.5,0.25,1\" W=\"2.5\" CoordType=\"2\" />\r\n"
      " </NrmPnts>\r\n"
      " <Unions>\r\n"
      "  <Union ID=\"1\" Flag=\"00000000\" TM=\"2024/ 1/ 5  9:05:07\" Pilot=\"0\">\r\n"
      "   <UnionMember Type=\"PNT\">\r\n"
      "        1,     2\r\n"
      "   </UnionMember>\r\n"
      "  </Union>\r\n"
      " </Unions>\r\n";
  EXPECT_EQ(Between(text, " <Nodes>", " </Unions>\r\n"), expected);
  // The closing tag is followed by an empty line.
  EXPECT_EQ(text.substr(text.size() - 15), "</KvtLayer>\r\n\r\n");
  // No render name was set, yet the element is still written, with nothing in it.
  EXPECT_NE(text.find("<ArcRender></ArcRender>"), std::string::npos);
}

TEST_F(KvtLayerXmlTest, ArcVerticesGoTenToALine) {
  KvtLayer layer;
  LayerBuilder b(layer);
  std::vector<_FPOINT> points;
  // Twelve vertices leave two for a second line; the tenth keeps its comma and blank before the
  // line break.
  for (int i = 0; i < 12; ++i) points.emplace_back(i, 0, 0);
  b.Arc(points);
  const std::string ap = Between(WriteXml(layer), "<AP>", "</AP>");
  EXPECT_EQ(ap,
            "<AP>\r\n    0,0,0, 100,0,0, 200,0,0, 300,0,0, 400,0,0, 500,0,0, 600,0,0, 700,0,0, 800,0,0, 900,0,0, \r\n"
            "    1000,0,0, 1100,0,0\r\n   </AP>");
}

TEST_F(KvtLayerXmlTest, RoundTripKeepsIdsFlagsTimesAndPositions) {
  KvtLayer layer;
  BuildSmall(layer);
  // The top bit is set, so the hexadecimal text must be read back as a full unsigned 32-bit value.
  layer.GetPnt(2)->Flag = 0xABCD0001;
  KvtLayer back;
  ReadXml(back, WriteXml(layer));
  ASSERT_EQ(back.GetTableCount(KIND_ARC), 2);
  ASSERT_EQ(back.GetTableCount(KIND_NODE), 3);
  ASSERT_EQ(back.GetTableCount(KIND_POL), 1);
  ASSERT_EQ(back.GetTableCount(KIND_PNT), 2);
  ASSERT_EQ(back.GetTableCount(KIND_NRMPNT), 1);
  EXPECT_EQ(back.GetPnt(2)->Flag, 0xABCD0001u);
  EXPECT_EQ(back.GetPnt(2)->TM, kTime);
  EXPECT_EQ(back.GetPnt(2)->GetP().x, 7.0);
  const _ARC* a = back.GetArc(2);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->nAP, 5);
  EXPECT_EQ(a->AP[2].x, 25.0);
  EXPECT_EQ(a->AP[2].y, 25.0);
  EXPECT_EQ(a->Box.x2, 25.0);  // bounds are made on reading
  EXPECT_EQ(a->RA, 1);
  EXPECT_EQ(back.GetPol(1)->CP.x, 22.0);
  EXPECT_EQ(back.GetPol(1)->nPBA, 1);
  EXPECT_EQ(back.GetPol(0, 1)->nPCH, 1);
  const _NRMPNT* n = back.GetNrmPnt(1);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->CoordType, 2);
  double w;
  std::memcpy(&w, &n->W, sizeof w);
  EXPECT_EQ(w, 2.5);
  EXPECT_EQ(back.GetNode(3)->nA, 2);
  // Filling a layer from a file must not count as an edit.
  EXPECT_FALSE(back.IsModified());
  // Written again, the element text is the same.
  EXPECT_EQ(Between(WriteXml(back), " <Nodes>", " </Unions>"), Between(WriteXml(layer), " <Nodes>", " </Unions>"));
}

TEST_F(KvtLayerXmlTest, DeletedElementsComeBackAsGapsAndUnionsAreRenumbered) {
  KvtLayer layer;
  LayerBuilder b(layer);
  for (int i = 1; i <= 4; ++i) b.Pnt(i, i);
  b.Union(KIND_PNT, {1});
  b.Union(KIND_PNT, {3, 4});
  b.Union(KIND_PNT, {2});
  b.Delete(KIND_PNT, 2);
  b.Delete(KIND_PNT, 4);
  // With union 1 deleted and union 3 emptied, only union 2 is left to write, and it comes back as
  // number 1 with its pilot unchanged.
  LayerEditSteps::DeleteUnion(layer, KIND_PNT, 1);
  layer.GetUnion(KIND_PNT, 3)->nMember = 0;  // an empty union is not written
  layer.GetUnion(KIND_PNT, 2)->Pilot = 2;
  const std::string text = WriteXml(layer);
  EXPECT_EQ(text.find("<Pnt ID=\"2\""), std::string::npos);
  KvtLayer back;
  ReadXml(back, text);
  // Point 4 was the last: the count is the highest ID written.
  EXPECT_EQ(back.GetTableCount(KIND_PNT), 3);
  EXPECT_NE(back.GetPnt(1), nullptr);
  EXPECT_EQ(back.GetPnt(2), nullptr);
  EXPECT_NE(back.GetPnt(3), nullptr);
  ASSERT_EQ(back.GetTableCount(KIND_UNION_PNT), 1);
  const _UNION* u = back.GetUnion(KIND_PNT, 1);
  ASSERT_NE(u, nullptr);
  ASSERT_EQ(u->nMember, 2);
  EXPECT_EQ(u->Member[0], 3u);
  // The member list is kept as written, although point 4 is no longer in the table.
  EXPECT_EQ(u->Member[1], 4u);
  EXPECT_EQ(u->Pilot, 2);
}

TEST_F(KvtLayerXmlTest, ReaderDefaultsAndTolerance) {
  KvtLayer layer;
  // The first point has no ID and no z and becomes point 1; the second has lower-case names and a
  // hexadecimal flag. The Flags and Title inside LayerImage, and the Title inside Other, must not
  // reach the layer's own settings.
  ReadXml(layer,
          "<KvtLayer>\n"
          " <Title>Roads</Title>\n"
          " <Flags PolType=\"2\" Unknown=\"9\" NoQDispBk=\"1\"/>\n"
          " <Pnts>\n"
          "  <Pnt P=\"100,200\"/>\n"
          "  <pnt id=\"5\" flag=\"ff\" P=\"1,1,1\" TM=\"1999/99/1 0:00:00\"/>\n"
          " </Pnts>\n"
          " <LayerImage><Flags Disp=\"1\" Color=\"1,2,3\"/><ColorTP>4,5,6</ColorTP><Title>no</Title></LayerImage>\n"
          " <Unions><Union><UnionMember Type=\"bogus\">1</UnionMember></Union></Unions>\n"
          " <Other><Title>Not the title</Title></Other>\n"
          "</KvtLayer>\n");
  EXPECT_EQ(layer.GetTitle(), u"Roads");
  EXPECT_EQ(layer.GetPolType(), 2);
  EXPECT_EQ(layer.GetNoQDisp(1), 1);
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 5);
  const _PNT* first = layer.GetPnt(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetP().x, 1.0);
  EXPECT_EQ(first->Flag, 0u);
  EXPECT_NE(first->TM, 0);  // the time of reading
  EXPECT_EQ(layer.GetPnt(5)->Flag, 0xFFu);
  EXPECT_NE(layer.GetPnt(5)->TM, 0);  // a date out of range reads as the time of reading
  EXPECT_EQ(layer.GetPnt(3), nullptr);
  const LayerBkImage& bk = layer.GetBkImageInfo();
  EXPECT_EQ(bk.Disp, 1);
  // The red part comes first in the text and sits in the lowest byte: "1,2,3" is 0x030201.
  EXPECT_EQ(bk.Color, 0x030201);
  EXPECT_EQ(bk.ColorTP, 0x060504);
  // The text gives only the colour; reading it also turns on the switch for its use.
  EXPECT_EQ(bk.bColorTP, 1);
  EXPECT_EQ(layer.GetTableCount(KIND_UNION_PNT), 0);
}

TEST_F(KvtLayerXmlTest, ClosingCheckRebuildsNodesAndDropsOpenRings) {
  KvtLayer layer;
  // No nodes are given: the check makes them from the arc ends. The polygon's
  // ring does not close, so the check deletes it.
  ReadXml(layer,
          "<KvtLayer><Arcs><Arc ID=\"1\"><AP>0,0,0, 100,0,0,\r\n 100,100,0</AP></Arc></Arcs>"
          "<Pols><Pol ID=\"1\" CP=\"100,100,0\"><PBA>1,\t1\r\n</PBA></Pol></Pols></KvtLayer>");
  // The arc runs from (0, 0) to (1, 1), two different ends, hence two nodes.
  EXPECT_EQ(layer.GetTableCount(KIND_NODE), 2);
  ASSERT_NE(layer.GetArc(1), nullptr);
  EXPECT_EQ(layer.GetArc(1)->N1, 1);
  EXPECT_EQ(layer.GetArc(1)->N2, 2);
  // Deleting the polygon leaves its record in the table, so the count stays 1 while the lookup
  // gives null.
  EXPECT_EQ(layer.GetTableCount(KIND_POL), 1);
  EXPECT_EQ(layer.GetPol(1), nullptr);
  EXPECT_FALSE(layer.IsModified());
}

TEST_F(KvtLayerXmlTest, AHugeIdReservesNothing) {
  KvtLayer layer;
  ReadXml(layer,
          "<KvtLayer><Pnts>"
          "<Pnt ID=\"2000000000\" P=\"1,1,0\"/>"
          "<Pnt ID=\"70000\" P=\"1,1,0\"/>"
          "<Pnt ID=\"-3\" P=\"1,1,0\"/>"
          "<Pnt P=\"2,2,0\"/>"
          "</Pnts></KvtLayer>");
  // The gap of 70000 is beyond the headroom of a one-point document.
  EXPECT_EQ(layer.GetTableCount(KIND_PNT), 1);
  // The capacity is checked as well as the count, since room could have been reserved for a large
  // ID that was then dropped. MaxId(0, 1) is 65552, and 70000 lies above it.
  EXPECT_LE(layer.GetTableCapacity(KIND_PNT), 1024);
  EXPECT_EQ(KvtLayerXmlIo::MaxId(0, 1), 65536 + 16);
}

TEST_F(KvtLayerXmlTest, EmptyLayerHasEveryContainer) {
  KvtLayer layer;
  const std::string text = WriteXml(layer);
  for (const char* tag : {" <Nodes>\r\n </Nodes>", " <Arcs>\r\n </Arcs>", " <Pols>\r\n </Pols>",
                          " <Pnts>\r\n </Pnts>", " <NrmPnts>\r\n </NrmPnts>", " <Unions>\r\n </Unions>"})
    EXPECT_NE(text.find(tag), std::string::npos) << tag;
  KvtLayer back;
  ReadXml(back, text);
  // The root polygon is not counted, so an empty Pols element reads back as 0.
  EXPECT_EQ(back.GetTableCount(KIND_POL), 0);
}

// The parts of the form the layer writes itself, against the text that
// tests/fixtures/make_xml_fixtures.py writes line by line from the form's
// tables: written from a layer, and read back and written again.
TEST_F(KvtLayerXmlTest, LayerOwnPartsMatchTheFixtureBothWays) {
  const char* root = std::getenv("KVT_TEST_DATA");
  std::ifstream in(std::string(root && *root ? root : ".") + "/layer/small.navex", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being parsed as a function
  // declaration.
  const std::string fixture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(fixture.empty());
  // Two stretches are compared, from the Flags element through the unions and from LayerImage to
  // the end; text before and between them is not.
  const auto elements = [](const std::string& text) { return Between(text, " <Flags PolType", " </Unions>\r\n"); };
  const auto tail = [](const std::string& text) {
    const size_t at = text.find(" <LayerImage>");
    return at == std::string::npos ? std::string() : text.substr(at);
  };

  KvtLayer layer;
  BuildSmall(layer);
  layer.GetPnt(2)->Flag = 0xABCD0001;
  LayerBkImage bk;
  bk.Disp = 1;
  bk.Level = 2;
  bk.Color = RGB(1, 2, 3);
  bk.bAlpha = 1;
  bk.Alpha = 50;
  bk.bColorTP = 1;
  bk.ColorTP = RGB(4, 5, 6);
  // The ampersand here and in the render name must be escaped on writing and restored on reading,
  // or one of the two comparisons fails.
  bk.ImagePath = u"bg\\a&b.png";
  layer.SetBkImageInfo(bk);
  layer.SetRenderName(KIND_ARC, u"Roads & rails");
  layer.SetRenderName(KIND_PNT, u"marks");
  ScaleDispControl range;
  range.Ctrl = 1;
  range.MinDenomi = 25000;
  range.MaxDenomi = 1000;
  layer.SetScaleDispControl(range);
  const std::string text = WriteXml(layer);
  EXPECT_EQ(elements(text), elements(fixture));
  EXPECT_EQ(tail(text), tail(fixture));

  KvtLayer back;
  // The root's opening tag is put in front because the fixture text is read as what follows it.
  ReadXml(back, "<KvtLayer>\r\n" + fixture);
  const std::string again = WriteXml(back);
  EXPECT_EQ(elements(again), elements(fixture));
  EXPECT_EQ(tail(again), tail(fixture));
}

// The root polygon (record 0, ID "" or 0) may be given lists of its own; they
// are freed with the layer whether or not other polygons exist (the test
// build's leak check fails otherwise).
TEST_F(KvtLayerXmlTest, RootPolygonListsAreFreedWithTheLayer) {
  for (const char* text : {"<Pol ID=\"\"><PCH>1</PCH></Pol>", "<Pol ID=\"\"><PBA>1</PBA></Pol>",
                           "<KvtLayer><Pols><Pol ID=\"0\"><PBA>1</PBA><PCH>1</PCH></Pol></Pols></KvtLayer>",
                           "<KvtLayer><Pols><Pol ID=\"0\"><PBA>1</PBA><PCH>1</PCH></Pol><Pol ID=\"1\"/></Pols></KvtLayer>"}) {
    // The layer lives for one round of the loop, so its lists are freed before the next text is
    // read.
    KvtLayer layer;
    CMemFile file;
    file.Write(text, static_cast<unsigned>(std::strlen(text)));
    file.SeekToBegin();
    // The result is left unchecked, as two of the texts have no KvtLayer root; ReadXml would
    // insist on success, so the file is set up by hand.
    layer.ReadXmlFromFile(&file, 0, nullptr);
  }
}
