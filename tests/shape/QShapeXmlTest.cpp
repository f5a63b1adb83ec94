/*
 * Checks how quick-shape sets and single elements are turned into text and bytes and read back.
 * The XML tests compare a written document with an exact text, or wrap a short fragment in a
 * document, read it and look at the elements. The record tests serialise one element, alter or cut
 * the bytes and read them into a fresh object. SampleSet feeds both groups, so a change there
 * needs the same change in kSampleGolden. Elements are numbered from 1, and GetElm gives null for
 * one that was read but is not alive.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shape/QShapeTestSupport.h"

using namespace qshape_test;

namespace {

std::string Doc(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtQShape>\r\n" + body + "</KvtQShape>\r\n";
}

// One element of each class, with and without memo, arrow, fill and background.
std::unique_ptr<KvtQShape> SampleSet() {
  auto set = std::make_unique<KvtQShape>();
  set->SetTitle(u"A<B");
  set->AddElm(QsLine(1, 0xABC, {{1, 2}, {3.5, 4}}));
  auto w = QsLine(5, 0x10, {{0, 0}, {10, 0}, {10, 10}});
  w->Arrow = 5;
  w->ArrowFlag = 1;
  w->FillType = 2;
  w->Memo = {3, u"m\r\nx"};
  set->AddElm(std::move(w));
  set->AddElm(QsSpot(11, 0x20, 139.5, 35.25));
  auto s = QsSpot(12, 0x21, 1, 2);
  s->Memo.Text = u"memo";
  s->Open = 1;
  set->AddElm(std::move(s));
  auto t = QsPinned<QShapeT>(91, 0x30);
  t->Text = u"Hi & bye";
  t->ColorBk = 0x00FF00;
  t->Align = 5;
  set->AddElm(std::move(t));
  auto t2 = QsPinned<QShapeT>(92, 0x31);
  set->AddElm(std::move(t2));
  auto p = QsPinned<QShapePat>(81, 0x40);
  p->RenderID = 5;
  p->Size = 2.5;
  set->AddElm(std::move(p));
  auto p2 = QsPinned<QShapePat>(82, 0x41);
  // A memo type without text is enough for the memo child to be written.
  p2->Memo.Type = 4;
  set->AddElm(std::move(p2));
  return set;
}

// Width and Alpha have two decimals, while coordinates and the pattern's Size drop trailing zeros.
// Colours are written red, green, blue from a packed value with red in the low byte, so 0x00FF00
// gives 0,255,0. Identities and times are hexadecimal. The two spaces that end the first line's
// start tag stand where the second line has its arrow and fill attributes.
const char* const kSampleGolden =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<KvtQShape>\r\n"
    "\t<Title>A&lt;B</Title>\r\n"
    "\t<QShapeV Type=\"1\" uID=\"ABC\" uTm=\"100\" LineType=\"0\" Width=\"1.00\" Color=\"0,0,255\" Fix=\"1\" Hide=\"0\" "
    "Alpha=\"1.00\"  >\r\n"
    "\t\t<POS>\r\n"
    "\t\t\t1,2, 3.5,4\r\n"
    "\t\t</POS>\r\n"
    "\t</QShapeV>\r\n"
    "\t<QShapeV Type=\"5\" uID=\"10\" uTm=\"100\" LineType=\"0\" Width=\"1.00\" Color=\"0,0,255\" Fix=\"1\" Hide=\"0\" "
    "Alpha=\"1.00\" Arrow=\"5.00\" ArrowFlag=\"1\" FillColor=\"255,0,0\" FillType=\"2\">\r\n"
    "\t\t<POS>\r\n"
    "\t\t\t0,0, 10,0, 10,10\r\n"
    "\t\t</POS>\r\n"
    "\t\t<QShapeMemo Type=\"3\">m\r\nx</QShapeMemo>\r\n"
    "\t</QShapeV>\r\n"
    "\t<QShapeS Type=\"11\" uID=\"20\" uTm=\"100\" Pos=\"139.5 35.25\" Color=\"255,0,0\" Fix=\"1\" Hide=\"0\" Open=\"0\" "
    "Size=\"5.00\" />\r\n"
    "\t<QShapeS Type=\"12\" uID=\"21\" uTm=\"100\" Pos=\"1 2\" Color=\"255,0,0\" Fix=\"1\" Hide=\"0\" Open=\"1\" "
    "Size=\"5.00\">\r\n"
    "\t\t<QShapeMemo Type=\"0\">memo</QShapeMemo>\r\n"
    "\t</QShapeS>\r\n"
    "\t<QShapeT Type=\"91\" uID=\"30\" uTm=\"100\" Pos=\"0 0\" Color=\"255,0,0\" ColorBk=\"0,255,0\" Fix=\"1\" Hide=\"0\" "
    "Height=\"5.00\" BkMode=\"0\" Align=\"5\">\r\n"
    "\t\t<QShapeText>Hi &amp; bye</QShapeText>\r\n"
    "\t</QShapeT>\r\n"
    "\t<QShapeT Type=\"92\" uID=\"31\" uTm=\"100\" Pos=\"0 0\" Color=\"255,0,0\" Fix=\"1\" Hide=\"0\" Height=\"5.00\" "
    "BkMode=\"0\" Align=\"0\">\r\n"
    "\t</QShapeT>\r\n"
    "\t<QShapePat Type=\"81\" uID=\"40\" uTm=\"100\" Pos=\"0 0\" Fix=\"1\" Hide=\"0\" RenderID=\"5\" Size=\"2.5\" />\r\n"
    "\t<QShapePat Type=\"82\" uID=\"41\" uTm=\"100\" Pos=\"0 0\" Fix=\"1\" Hide=\"0\" RenderID=\"0\" Size=\"0\">\r\n"
    "\t\t<QShapeMemo Type=\"4\"></QShapeMemo>\r\n"
    "\t</QShapePat>\r\n"
    "</KvtQShape>\r\n";

}  // namespace

TEST(QShapeXml, WritesEachClassAsItsTableGives) {
  auto set = SampleSet();
  EXPECT_EQ(QsWrittenBody(*set), kSampleGolden);
}

TEST(QShapeXml, CoordLineOnlyWithAType) {
  KvtQShape set;
  set.SetTitle(u"t");
  EXPECT_EQ(QsWrittenBody(set), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<KvtQShape>\r\n\t<Title>t</Title>\r\n</KvtQShape>\r\n");
  // Type switches the Coord line on; until it is set the line is absent, as the exact text above
  // shows. Zone is left alone and still written as 0.
  set.Type = 1;
  set.Kei = 9;
  set.Std = 1;
  EXPECT_NE(QsWrittenBody(set).find("\t<Coord Std=\"1\" Type=\"1\" Kei=\"9\" Zone=\"0\"/>\r\n"), std::string::npos);
}

TEST(QShapeXml, GeneratedOnCommentEndsTheDocument) {
  KvtQShape set;
  HxMemFile file;
  ASSERT_TRUE(set.WriteBinary(&file, nullptr, nullptr));
  const std::string text(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  const size_t at = text.find("</KvtQShape>\r\n<!-- Generated on ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 6), " -->\r\n");
}

TEST(QShapeXml, ReadWriteReadIsIdentical) {
  auto set = SampleSet();
  const std::string first = QsWrittenBody(*set);
  auto again = QsReadSet(first);
  EXPECT_EQ(again->GetTitle(), u"A<B");
  EXPECT_EQ(again->GetElmCount(), set->GetElmCount());
  EXPECT_FALSE(again->IsModified());
  EXPECT_EQ(QsWrittenBody(*again), first);
  auto dup = KvtQShape::Duplicate(*set);
  ASSERT_TRUE(dup);
  EXPECT_EQ(QsWrittenBody(*dup), first);
}

// Decimal triples are red, green, blue. Bare hex digits are the packed value itself, so ff0000 is
// blue. A hash with six digits is in red-green-blue order and gets swapped: #0000FF gives
// 0xFF0000. The letter case of the attribute name does not matter.
TEST(QShapeXml, ColourForms) {
  struct Case {
    const char* attribute;
    uint32_t packed;
  } cases[] = {
      {"Color=\"255,0,0\"", 0x0000FF}, {"color=\"ff\"", 0x0000FF}, {"color=\"ff0000\"", 0xFF0000},
      {"COLOR=\"0,255,0\"", 0x00FF00}, {"color=\"#x1f\"", 0x1F},   {"Color=\"#0000FF\"", 0xFF0000},
  };
  for (const Case& c : cases) {
    auto set = QsReadSet(Doc(std::string("<QShapeS Type=\"11\" ") + c.attribute + " Pos=\"1 2\"/>"));
    ASSERT_EQ(set->GetElmCount(), 1) << c.attribute;
    EXPECT_EQ(static_cast<QShapeS*>(set->GetElm(1))->Color, c.packed) << c.attribute;
  }
  // The sign is kept, the z characters are passed over and the g adds nothing: the result is
  // -0x12, or 0xFFFFFFEE as an unsigned value.
  auto v = QsReadSet(Doc("<QShapeV Type=\"4\" fillcolor=\"-zz12g\" Points=\"0 0 1 1\"/>"));
  EXPECT_EQ(static_cast<QShapeV*>(v->GetElm(1))->FillColor, static_cast<uint32_t>(-0x12));
}

TEST(QShapeXml, TypeDefaultsAndLiveness) {
  // Texts and patterns without a Type take 91 and 81. Lines and spots have no such default and
  // stay dead, as does a typed line with a single point.
  auto set = QsReadSet(Doc("<QShapeT Pos=\"1 2\" Text=\"a\"/><QShapePat Pos=\"3 4\"/><QShapeV Points=\"0 0 1 1\"/>"
                         "<QShapeS Pos=\"1 1\"/><QShapeV Type=\"1\" Points=\"5 5\"/>"));
  // Dead elements keep their place in the numbering, so this count is 5 while CountElements gives
  // 2.
  ASSERT_EQ(set->GetElmCount(), 5);
  EXPECT_EQ(set->GetElm(1)->Type, 91);
  EXPECT_EQ(set->GetElm(2)->Type, 81);
  EXPECT_EQ(set->GetElm(3), nullptr);
  EXPECT_EQ(set->GetElm(4), nullptr);
  EXPECT_EQ(set->GetElm(5), nullptr);
  EXPECT_EQ(set->CountElements(), 2);
  const std::string written = QsWrittenBody(*set);
  EXPECT_EQ(written.find("QShapeV"), std::string::npos);
  EXPECT_EQ(written.find("QShapeS"), std::string::npos);
}

TEST(QShapeXml, PointsAttributeThenChildrenInOrder) {
  // The attribute's point comes first, then those of the POS children in document order; a memo
  // between them does not interrupt the sequence. Each x is its expected index plus one, so the
  // loop checks the order too.
  auto set = QsReadSet(Doc("<QShapeV Type=\"1\" Points=\"1 1\"><POS>2,2 3,3</POS><QShapeMemo>a</QShapeMemo>"
                         "<Pos>4 4</Pos></QShapeV>"));
  const auto* v = static_cast<QShapeV*>(set->GetElm(1));
  ASSERT_TRUE(v);
  ASSERT_EQ(v->Points.size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(v->Points[k].x, k + 1);
  EXPECT_EQ(v->Memo.Text, u"a");
}

TEST(QShapeXml, LoneLineFeedsBecomeCrLf) {
  // The attribute uses a character reference because XML turns a literal line feed there into a
  // space. The memo holds a lone line feed and a full pair, and the pair must not be doubled.
  auto set = QsReadSet(Doc("<QShapeT Text=\"a&#10;b\"><QShapeMemo Type=\"2\">x\ny\r\nz</QShapeMemo></QShapeT>"));
  const auto* t = static_cast<QShapeT*>(set->GetElm(1));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Text, u"a\r\nb");
  EXPECT_EQ(t->Memo.Text, u"x\r\ny\r\nz");
  EXPECT_EQ(t->Memo.Type, 2);
}

TEST(QShapeXml, MissingIdentityTakesNewOnes) {
  // The pin must exist before the read, which is when uTm is taken from the clock. As the clock
  // stands still and the elements are alike, the differing uIDs cannot come from time or content
  // alone.
  QsClockPin pin;
  auto set = QsReadSet(Doc("<QShapeS Type=\"11\" Pos=\"1 1\"/><QShapeS Type=\"11\" Pos=\"1 1\"/>"));
  EXPECT_NE(set->GetElm(1)->uID, set->GetElm(2)->uID);
  EXPECT_EQ(set->GetElm(1)->uTm, QsPinnedClock());
}

TEST(QShapeXml, ValuesThatAreNoNumbersLeaveTheElementDead) {
  // 1e300 and 1e40 are valid doubles but lie beyond the float range of about 3.4e38. Such elements
  // still count but are dead, and the good spot after them shows that reading goes on.
  auto set = QsReadSet(Doc("<QShapeS Type=\"11\" Size=\"1e300\"/><QShapeV Type=\"1\" Arrow=\"1e40\" Points=\"0 0 1 1\"/>"
                         "<QShapeT Height=\"1e300\"/><QShapeV Type=\"1\" Width=\"-1e300\" Points=\"0 0 1 1\"/>"
                         "<QShapeS Type=\"11\" Pos=\"1 1\"/>"));
  EXPECT_EQ(set->GetElmCount(), 5);
  EXPECT_EQ(set->CountElements(), 1);
  EXPECT_TRUE(set->GetElm(5));
}

TEST(QShapeXml, QueryDocumentOfOneElement) {
  auto s = QsSpot(11, 0x20, 1234.5, 678);
  HxMemFile file;
  const _FRECT box{1, 2, 3.25, 4.125};
  // The element is written without the KvtQShape root, two tabs deep, with the box as its QSRect
  // child. The result is 1 here and 0 below, where no element is passed.
  ASSERT_EQ(QShapeWriteXmlDocument(s.get(), nullptr, box, &file), 1);
  const std::string text(reinterpret_cast<const char*>(file.GetBufferPtr()), file.GetLength());
  EXPECT_EQ(text,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "\t\t<QShapeS Type=\"11\" uID=\"20\" uTm=\"100\" Pos=\"1234.5 678\" Color=\"255,0,0\" Fix=\"1\" Hide=\"0\" "
            "Open=\"0\" Size=\"5.00\">\r\n"
            "\t\t\t<QSRect>1,2,3.25,4.125</QSRect>\r\n"
            "\t\t</QShapeS>\r\n");
  EXPECT_EQ(QShapeWriteXmlDocument(nullptr, nullptr, box, &file), 0);
}

// ---- the binary element record ---------------------------------------------------------------

namespace {
std::vector<uint8_t> RecordOf(const QShapeElm& e) {
  std::vector<uint8_t> b;
  e.AppendRecord(b);
  return b;
}
}  // namespace

TEST(QShapeRecord, RoundTripsEveryClassWithHideAndOpen) {
  auto set = SampleSet();
  for (int i = 1; i <= set->GetElmCount(); ++i) {
    QShapeElm* e = set->GetElm(i);
    // Hide and Open close the record, so nonzero values make a trailer lost in reading show up in
    // the byte comparison.
    e->Hide = 1;
    if (e->IsS()) static_cast<QShapeS*>(e)->Open = 7;
    const std::vector<uint8_t> bytes = RecordOf(*e);
    auto back = e->NewSame();
    ASSERT_EQ(back->ReadRecord(bytes.data(), bytes.size()), 1) << i;
    EXPECT_EQ(RecordOf(*back), bytes) << i;
    EXPECT_EQ(back->Hide, 1);
    EXPECT_EQ(QsElementXml(*back), QsElementXml(*e));
    // Clone keeps the uID, whereas AddElmCopy gives its copy a new one.
    auto clone = QShapeElm::Clone(e);
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->uID, e->uID);
    EXPECT_EQ(QsElementXml(*clone), QsElementXml(*e));
  }
}

TEST(QShapeRecord, FieldLayout) {
  // The uID's bytes all differ, so 08 at offset 4 and 01 at offset 11 prove that the least
  // significant byte comes first. Fields follow without padding: uTm at 12, Fix at 20, memo type
  // at 21, memo length at 25, memo text at 29 with two bytes per unit.
  auto s = QsSpot(11, 0x0102030405060708, 1, 2);
  s->uTm = 9;
  s->Memo = {5, u"ab"};
  const std::vector<uint8_t> b = RecordOf(*s);
  // 4 + 8 + 8 + 1 + 4 + 4 + 2*2, then Size 4, Color 4, Pos 24, then Hide 1 and Open 4.
  ASSERT_EQ(b.size(), 33u + 32u + 5u);
  EXPECT_EQ(b[0], 11);
  EXPECT_EQ(b[4], 0x08);
  EXPECT_EQ(b[11], 0x01);
  EXPECT_EQ(b[12], 9);
  EXPECT_EQ(b[20], 1);                  // Fix
  EXPECT_EQ(b[21], 5);                  // memo Type
  EXPECT_EQ(b[25], 2);                  // memo length
  EXPECT_EQ(b[29], 'a');
  EXPECT_EQ(b[31], 'b');
}

TEST(QShapeRecord, RecordWithoutTrailerReadsHideAndOpenZero) {
  auto s = QsSpot(11, 1, 1, 2);
  s->Hide = 1;
  s->Open = 1;
  std::vector<uint8_t> b = RecordOf(*s);
  b.resize(b.size() - 5);
  QShapeS back;
  // Preset to nonzero, so the zeros checked below must come from ReadRecord and not from the
  // constructor.
  back.Hide = 1;
  back.Open = 3;
  ASSERT_EQ(back.ReadRecord(b.data(), b.size()), 1);
  EXPECT_EQ(back.Hide, 0);
  EXPECT_EQ(back.Open, 0);
  EXPECT_EQ(back.Pos.y, 2);
}

TEST(QShapeRecord, TruncatedOrLyingRecordsFail) {
  auto t = QsPinned<QShapeT>(91, 1);
  t->Text = u"hello";
  const std::vector<uint8_t> b = RecordOf(*t);
  for (size_t cut = 0; cut < b.size() - 1; ++cut) {
    QShapeT back;
    const int ok = back.ReadRecord(b.data(), cut);
    // Only the trailer (Hide) may be missing.
    EXPECT_EQ(ok, cut == b.size() - 1 ? 1 : 0) << cut;
  }
  // A text length past the bytes present, a negative one, one past the cap.
  for (int32_t n : {1000, -1, kQShapeMaxText + 1}) {
    std::vector<uint8_t> lie = b;
    std::memcpy(lie.data() + 25, &n, 4);  // the memo length
    QShapeT back;
    EXPECT_EQ(back.ReadRecord(lie.data(), lie.size()), 0) << n;
  }
  // A memo of 8,000 units and more is carried.
  t->Memo.Text.assign(9000, u'x');
  const std::vector<uint8_t> big = RecordOf(*t);
  QShapeT back;
  ASSERT_EQ(back.ReadRecord(big.data(), big.size()), 1);
  EXPECT_EQ(back.Memo.Text.size(), 9000u);
}

TEST(QShapeRecord, PointCountsBelowZeroGiveNoPoints) {
  auto v = QsLine(1, 1, {});
  std::vector<uint8_t> b = RecordOf(*v);
  const int32_t minus = -5;
  // Without points the record ends in the four-byte count and the one-byte Hide, so the count
  // starts five bytes before the end. A negative count passes as no points, whereas a negative
  // text length fails the whole record.
  std::memcpy(b.data() + b.size() - 1 - 4, &minus, 4);
  QShapeV back;
  ASSERT_EQ(back.ReadRecord(b.data(), b.size()), 1);
  EXPECT_TRUE(back.Points.empty());
}

TEST(QShapeRecord, CopyConstructorTakesNewIdentityAndShowsTheCopy) {
  auto s = QsSpot(13, 77, 5, 6);
  s->Hide = 1;
  s->Size = 3;
  KvtQShape set;
  // The copy is shown although its source is hidden, while uTm, Size and Type carry over.
  ASSERT_EQ(set.AddElmCopy(*s), 1);
  const auto* copy = static_cast<QShapeS*>(set.GetElm(1));
  EXPECT_NE(copy->uID, 77);
  EXPECT_EQ(copy->uTm, s->uTm);
  EXPECT_EQ(copy->Hide, 0);
  EXPECT_EQ(copy->Size, 3);
  EXPECT_EQ(copy->Type, 13);
}
