// The element family: binary records, XML forms, extents, typed keys.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shape/EShapeCircle.h"
#include "shape/EShapeEllipse.h"
#include "shape/EShapeGroup.h"
#include "shape/EShapeLine.h"
#include "shape/EShapePoint.h"
#include "shape/EShapeText.h"
#include "shape/KvtEShape.h"
#include "util/HxMemFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes RecordOf(const KvtEShapeElm& elm) {
  HxMemFile file;
  EXPECT_EQ(elm.Write(&file), 1);
  return Bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// Takes the bytes by value, so the file reads a private copy that lives until ReadNew is done.
// ReadNew picks the class from the type in the record and gives null when there is no class for
// it.
std::unique_ptr<KvtEShapeElm> FromRecord(Bytes bytes) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return KvtEShapeElm::ReadNew(&file);
}

// Sets the shared fields to non-zero values, so that one lost in a record shows up. Pairs are
// named k0, k1 and so on with a single digit, so the count should not go above 10. The value holds
// a character outside ASCII to exercise the string encoding.
void Fill(KvtEShapeElm& e, int pairs = 3) {
  e.uID = 0x1A2B;
  e.uTm = 1700000000;
  e.Flags = 5;
  e.Par = 7;
  e.Layer = 3;
  for (int i = 0; i < pairs; ++i)
    e.SetKey((u"k" + std::u16string(1, static_cast<char16_t>(u'0' + i))).c_str(), u"v\u3042", 2);
}

// One element of every class, filled.
std::vector<std::unique_ptr<KvtEShapeElm>> EveryClass(int docId) {
  std::vector<std::unique_ptr<KvtEShapeElm>> out;
  auto line = std::make_unique<KvtEShapeElmLine>(0, 0);
  line->m_Points = {{0, 0, 1}, {10, 5, 2}, {20, -3, 0}};
  out.push_back(std::move(line));
  // A second constructor argument of 1 gives the line type 13, the number HeaderLayoutIsFixed
  // looks for in the record.
  auto arrow = std::make_unique<KvtEShapeElmLine>(0, 1);
  arrow->m_Points = {{0, 0, 0}, {1, 1, 0}};
  out.push_back(std::move(arrow));
  auto area = std::make_unique<KvtEShapeElmArea>(0);
  area->m_Points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0}};
  area->m_Fill.col = MakeAlphaColor(0x80, 1, 2, 3);
  out.push_back(std::move(area));
  auto spline = std::make_unique<KvtEShapeSpline>(0);
  spline->m_Points = {{0, 0, 0}, {1, 2, 0}, {3, 1, 0}, {5, 4, 0}};
  // 0x8001 makes the curve pass through its points, while plain 1 gives a curve merely guided by
  // them; the bounds test compares the two.
  spline->m_nOptions = 0x8001;
  out.push_back(std::move(spline));
  auto cr = std::make_unique<KvtEShapeCirCR>(0);
  cr->m_OnCircle = {3, 4, 0};
  out.push_back(std::move(cr));
  auto p3 = std::make_unique<KvtEShapeCirP3>(0);
  p3->m_P[1] = {2, 0, 0};
  p3->m_P[2] = {0, 2, 0};
  out.push_back(std::move(p3));
  auto arc = std::make_unique<KvtEShapeArcP3>(0);
  arc->m_P[0] = {1, 0, 0};
  arc->m_P[1] = {0, 1, 0};
  arc->m_P[2] = {-1, 0, 0};
  out.push_back(std::move(arc));
  auto fan = std::make_unique<KvtEShapeFan>(0);
  fan->m_P[0] = {1, 0, 0};
  fan->m_P[1] = {0.7071, 0.7071, 0};
  fan->m_P[2] = {0, 1, 0};
  out.push_back(std::move(fan));
  auto ellipse = std::make_unique<KvtEShapeEllipse>(0);
  ellipse->m_P[1] = {2, 0, 0};
  ellipse->m_P[2] = {0, 1, 0};
  ellipse->m_P[3] = {2, 0, 0};
  out.push_back(std::move(ellipse));
  auto earc = std::make_unique<KvtEShapeEllipseArc>(0);
  earc->m_P[1] = {2, 0, 0};
  earc->m_P[2] = {0, 1, 0};
  earc->m_P[3] = {2, 0, 0};
  earc->m_P[4] = {-2, 0, 0};
  earc->m_P[5] = {0, 1, 0};
  out.push_back(std::move(earc));
  auto text = std::make_unique<KvtEShapeText>(0);
  text->pos = {100, 200, 0};
  text->string = u"A<&>\u65e5";
  text->angle[1] = 30;
  out.push_back(std::move(text));
  auto point = std::make_unique<KvtEShapePoint>(0);
  point->pos = {-5, 6, 0};
  point->m_Pack.symbol = 4;
  out.push_back(std::move(point));
  auto group = std::make_unique<KvtEShapeGroup>(docId, 0);
  group->member = {1, 2};
  out.push_back(std::move(group));
  for (auto& e : out) Fill(*e);
  return out;
}

TEST(EShapeRecord, EveryClassWritesReadsAndWritesTheSameBytes) {
  for (auto& elm : EveryClass(0)) {
    SCOPED_TRACE(elm->Type);
    const Bytes first = RecordOf(*elm);
    std::unique_ptr<KvtEShapeElm> back = FromRecord(first);
    ASSERT_TRUE(back);
    const KvtEShapeElm& backElm = *back;
    const KvtEShapeElm& elmRef = *elm;
    // Through references to the base class typeid looks up the dynamic class, so an element of a
    // wrong class fails here even if its type number is right.
    EXPECT_EQ(typeid(backElm), typeid(elmRef));
    EXPECT_EQ(back->uID, 0x1A2Bu);
    EXPECT_EQ(back->uTm, 1700000000);
    EXPECT_EQ(back->Type, elm->Type);
    EXPECT_EQ(back->Flags, 5);
    EXPECT_EQ(back->Layer, 3u);
    // Par and the pairs' flags are not stored.
    EXPECT_EQ(back->Par, 0);
    ASSERT_EQ(back->GetPairs().size(), 3u);
    for (const _EShapePair& p : back->GetPairs()) {
      EXPECT_EQ(p.flags, 0);
      EXPECT_EQ(p.Value, u"v\u3042");
    }
    EXPECT_EQ(RecordOf(*back), first);
  }
}

TEST(EShapeRecord, HeaderLayoutIsFixed) {
  KvtEShapeElmLine line(0, 1);
  line.uID = 0x0102030405060708ull;
  line.Layer = 9;
  line.m_Points = {{1, 2, 3}, {4, 5, 6}};
  const Bytes b = RecordOf(line);
  // 40 bytes of header, 28 of the line's own data, a 4-byte point count, and 2 points of three
  // doubles: 2 * 24 = 48.
  ASSERT_EQ(b.size(), 40u + 28u + 4u + 48u);
  uint64_t uid;
  int32_t type, n;
  uint32_t layer;
  std::memcpy(&uid, b.data(), 8);
  std::memcpy(&type, b.data() + 16, 4);
  // The pair count sits at 28, ahead of the layer at 32. With no pairs the class data follows at
  // 40, which puts the point count at 40 + 28 = 68.
  std::memcpy(&n, b.data() + 28, 4);
  std::memcpy(&layer, b.data() + 32, 4);
  EXPECT_EQ(uid, 0x0102030405060708ull);
  EXPECT_EQ(type, 13);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(layer, 9u);
  int32_t count;
  std::memcpy(&count, b.data() + 68, 4);
  EXPECT_EQ(count, 2);
}

// Overwrites 4 bytes in place, in the byte order of the machine. The caller must keep at + 4
// within the vector, as nothing here checks it.
void PutInt(Bytes& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }

TEST(EShapeRecord, RefusedCounts) {
  KvtEShapeElmLine line(0, 0);
  line.m_Points = {{0, 0, 0}, {1, 1, 0}};
  const Bytes good = RecordOf(line);
  // 257 pairs: the root refuses and the element has none.
  {
    Bytes b = good;
    PutInt(b, 28, 257);
    HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
    KvtEShapeElmLine e(0, 0);
    // This pair is set beforehand to show that a refused read also clears what the element held.
    e.SetKey(u"x", u"y", 0);
    EXPECT_EQ(e.Read(&f), 0);
    EXPECT_TRUE(e.GetPairs().empty());
  }
  // Point counts 0 and 100001 are refused.
  for (int32_t n : {0, 100001, -1}) {
    Bytes b = good;
    PutInt(b, 68, n);
    HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
    KvtEShapeElmLine e(0, 0);
    EXPECT_EQ(e.Read(&f), 0) << n;
    EXPECT_TRUE(e.m_Points.empty());
  }
  // A count that runs past the bytes present fails without reading on.
  {
    Bytes b = good;
    PutInt(b, 68, 3);
    HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
    KvtEShapeElmLine e(0, 0);
    EXPECT_EQ(e.Read(&f), 0);
  }
  // Types without a class make nothing.
  for (int32_t type : {5, 101, 102, 0}) {
    Bytes b = good;
    PutInt(b, 16, type);
    EXPECT_FALSE(FromRecord(b)) << type;
  }
}

TEST(EShapeRecord, ClassDataCutShortFailsTheRead) {
  // Circles, arcs, fans and ellipses whose own bytes end early: the read
  // answers 0, and the factory still gives the element as far as it was read.
  for (const auto& e : EveryClass(0)) {
    const int type = e->Type;
    if (type != 2 && type != 3 && type != 6 && type != 4 && type != 7 && type != 8) continue;
    SCOPED_TRACE(type);
    Bytes cut = RecordOf(*e);
    // Removes the size of one double from the end, which leaves the header and the pairs whole.
    cut.resize(cut.size() - 8);
    std::unique_ptr<KvtEShapeElm> same = e->Clone();
    HxMemFile f(cut.data(), static_cast<unsigned>(cut.size()), 0, FALSE);
    EXPECT_EQ(same->Read(&f), 0);
    // A non-null element from ReadNew is therefore no proof of a complete record; the result of
    // Read is what tells the two apart.
    const std::unique_ptr<KvtEShapeElm> made = FromRecord(cut);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Type, type);
    EXPECT_EQ(made->uID, 0x1A2Bu);
  }
}

TEST(EShapeRecord, HundredThousandPointsAreTaken) {
  KvtEShapeElmLine line(0, 0);
  line.m_Points.resize(100000);
  for (size_t i = 0; i < line.m_Points.size(); ++i) line.m_Points[i] = {double(i), 1, 0};
  auto back = FromRecord(RecordOf(line));
  ASSERT_TRUE(back);
  EXPECT_EQ(static_cast<KvtEShapeElmLine&>(*back).m_Points.size(), 100000u);
}

TEST(EShapeRecord, StringCountAboveTheLimitFailsTheRecord) {
  KvtEShapeText text(0);
  text.string = u"abc";
  text.SetKey(u"n", u"v", 0);
  Bytes b = RecordOf(text);
  // The first pair's name count.
  PutInt(b, 40, 8193);
  HxMemFile f(b.data(), static_cast<unsigned>(b.size()), 0, FALSE);
  KvtEShapeText e(0);
  EXPECT_EQ(e.Read(&f), 0);
  // The text's own count at the end.
  Bytes c = RecordOf(text);
  // The text comes last in the record: 3 characters of 2 bytes after a 4-byte count, so the count
  // starts 10 bytes before the end.
  PutInt(c, c.size() - 3 * 2 - 4, 8193);
  HxMemFile g(c.data(), static_cast<unsigned>(c.size()), 0, FALSE);
  KvtEShapeText t(0);
  EXPECT_EQ(t.Read(&g), 0);
  EXPECT_TRUE(t.string.empty());
}

// ---- extents ---------------------------------------------------------------------------

TEST(EShapeBounds, CirclesArcsEllipsesFansSplines) {
  // GetBounds answers 2 when it gives an extent, 1 for a single position and 0 when there is no
  // geometry to measure.
  _FRECT r;
  KvtEShapeCirCR cr(0);
  cr.m_OnCircle = {3, 4, 0};
  ASSERT_EQ(cr.Recalculate(), 1);
  EXPECT_DOUBLE_EQ(cr.GetRadius(), 5);
  ASSERT_EQ(cr.GetBounds(&r), 2);
  EXPECT_DOUBLE_EQ(r.x1, -5);
  EXPECT_DOUBLE_EQ(r.y1, -5);
  EXPECT_DOUBLE_EQ(r.x2, 5);
  EXPECT_DOUBLE_EQ(r.y2, 5);

  KvtEShapeCirP3 p3(0);
  p3.m_P[1] = {2, 0, 0};
  p3.m_P[2] = {0, 2, 0};
  // GetBounds works out the circle itself when Recalculate has not run yet. The points (0,0),
  // (2,0) and (0,2) give centre (1,1) and radius sqrt(2).
  ASSERT_EQ(p3.GetBounds(&r), 2);
  EXPECT_NEAR(p3.GetCentre().x, 1, 1e-12);
  EXPECT_NEAR(p3.GetCentre().y, 1, 1e-12);
  EXPECT_NEAR(p3.GetRadius(), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(r.x1, 1 - std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(r.y2, 1 + std::sqrt(2.0), 1e-12);
  // Now (0,0), (2,0) and (4,0) lie on one line and no circle passes through them. Recalculate
  // follows the change so that the bounds do not rest on the earlier circle.
  p3.m_P[2] = {4, 0, 0};
  p3.Recalculate();
  EXPECT_EQ(p3.GetBounds(&r), 0);
  // A null rectangle asks just for the kind of extent the class has, so the answer is 2 even while
  // the geometry is missing.
  EXPECT_EQ(p3.GetBounds(nullptr), 2);

  KvtEShapeArcP3 arc(0);
  arc.m_P[0] = {1, 0, 0};
  arc.m_P[1] = {0, 1, 0};
  arc.m_P[2] = {-1, 0, 0};
  ASSERT_EQ(arc.GetBounds(&r), 2);
  EXPECT_NEAR(r.y1, 0, 1e-9);
  EXPECT_NEAR(r.y2, 1, 1e-9);
  EXPECT_NEAR(r.x1, -1, 1e-9);

  KvtEShapeEllipse el(0);
  const double a = 2, s = a / std::sqrt(2.0);
  el.m_P[0] = {10, 10, 0};
  el.m_P[1] = {10 + s, 10 + s, 0};
  el.m_P[2] = {10 - s, 10 + s, 0};
  el.m_P[3] = el.m_P[1];
  ASSERT_EQ(el.GetBounds(&r), 2);
  // The box encloses the turned rectangle around the ellipse, not the curve. Both semi-axes have
  // length 2 and lie at 45 degrees, so a corner is s + s = 2.83 from the centre and the box is
  // 5.66 wide, where the curve alone would need 4.
  EXPECT_NEAR(r.Width(), 2 * std::sqrt(2.0) * a, 1e-9);
  EXPECT_NEAR(r.Height(), 2 * std::sqrt(2.0) * a, 1e-9);
  EXPECT_NEAR((r.x1 + r.x2) / 2, 10, 1e-9);
  // A first semi-axis of 0 has no geometry.
  el.m_P[1] = el.m_P[0];
  el.Recalculate();
  EXPECT_EQ(el.GetBounds(&r), 0);

  KvtEShapeFan fan(0);
  fan.m_P[0] = {11, 10, 0};
  fan.m_P[1] = {10 + std::sqrt(0.5), 10 + std::sqrt(0.5), 0};
  fan.m_P[2] = {10, 11, 0};
  ASSERT_EQ(fan.GetBounds(&r), 2);
  EXPECT_NEAR(r.x1, 10, 1e-9);
  EXPECT_NEAR(r.y1, 10, 1e-9);
  fan.m_P[2] = {12, 10, 0};
  fan.m_P[1] = {11.5, 10, 0};
  fan.Recalculate();
  EXPECT_EQ(fan.GetBounds(&r), 0);

  KvtEShapeSpline sp(0);
  // Three points are too few for a spline; the fourth, pushed below, makes it calculable.
  sp.m_Points = {{0, 0, 0}, {1, 3, 0}, {2, 0, 0}};
  EXPECT_EQ(sp.Recalculate(), 0);
  EXPECT_EQ(sp.GetBounds(&r), 0);
  sp.m_Points.push_back({3, 3, 0});
  sp.m_nOptions = 0x8001;
  ASSERT_EQ(sp.Recalculate(), 1);
  std::vector<_FPOINT> through, guided;
  sp.Interpolate(through);
  // Switched without a Recalculate in between: Interpolate follows m_nOptions as it stands at the
  // call.
  sp.m_nOptions = 1;
  sp.Interpolate(guided);
  // The interpolating curve passes its points; the B-spline does not reach
  // the inner ones.
  bool passes = false;
  for (const _FPOINT& p : through) passes = passes || (std::fabs(p.x - 1) < 1e-9 && std::fabs(p.y - 3) < 1e-9);
  EXPECT_TRUE(passes);
  double nearest = 1e9;
  for (const _FPOINT& p : guided) nearest = std::min(nearest, std::hypot(p.x - 1, p.y - 3));
  EXPECT_GT(nearest, 1e-3);
  // The extent is the curve's, not the control points'.
  sp.m_Points[1].y = 9;
  ASSERT_EQ(sp.Recalculate(), 1);
  ASSERT_EQ(sp.GetBounds(&r), 2);
  sp.Interpolate(guided);
  double top = -1e9;
  for (const _FPOINT& p : guided) top = std::max(top, p.y);
  EXPECT_DOUBLE_EQ(r.y2, top);
  EXPECT_LT(r.y2, 9 - 1e-3);
}

TEST(EShapeBounds, PointLikeClassesAndTypeZero) {
  _FRECT r;
  KvtEShapeText t(0);
  t.pos = {3, 4, 0};
  EXPECT_EQ(t.GetBounds(&r), 1);
  EXPECT_EQ(r.x1, 3);
  EXPECT_EQ(r.x2, 3);
  KvtEShapeElmLine flat(0, 0);
  // Without height the answer is still 2: a flat line has an extent, while the text above has one
  // position and a box of zero size.
  flat.m_Points = {{0, 5, 0}, {10, 5, 0}};
  ASSERT_EQ(flat.GetBounds(&r), 2);
  EXPECT_EQ(r.y1, 5);
  EXPECT_EQ(r.x2, 10);
  KvtEShapeElmLine l(0, 0);
  l.m_Points = {{0, 0, 0}, {1, 1, 0}};
  // Type 0 switches the extent off although the points are there, and a null rectangle then gets 0
  // as well.
  l.Type = 0;
  EXPECT_EQ(l.GetBounds(&r), 0);
  EXPECT_EQ(l.GetBounds(nullptr), 0);
}

// ---- typed keys ------------------------------------------------------------------------------

TEST(EShapeKeys, TypedValues) {
  KvtEShapeText e(0);
  e.SetKeyColor(u"c", 10 | (20 << 8) | (30 << 16), 0);
  EXPECT_EQ(e.GetKey(u"c"), u"RGB(10,20,30)");
  EXPECT_EQ(e.GetKeyColor(u"c", 0), static_cast<COLORREF>(10 | (20 << 8) | (30 << 16)));
  e.SetKeyDouble(u"d", 0.1, 0);
  // Exact equality is possible because the text carries the bytes of the double after its decimal
  // form. A plain decimal such as 2.5 is read too.
  EXPECT_EQ(e.GetKeyDouble(u"d", 7), 0.1);
  EXPECT_EQ(e.GetKey(u"d").rfind(u"0.1", 0), 0u);
  e.SetKey(u"p", u"2.5", 0);
  EXPECT_EQ(e.GetKeyDouble(u"p", 7), 2.5);
  e.SetKey(u"n", u"abc", 0);
  // The default is for absent keys; text that is no number reads as 0.
  EXPECT_EQ(e.GetKeyInt(u"n", 9), 0);
  EXPECT_EQ(e.GetKeyInt(u"absent", 9), 9);
  e.SetKeyInt64(u"i", -1234567890123ll, 0);
  EXPECT_EQ(e.GetKeyInt64(u"i", 0), -1234567890123ll);
  LOGFONTW font{};
  font.lfHeight = -13;
  font.lfFaceName[0] = u'X';
  e.SetKeyFont(u"f", font, 0);
  LOGFONTW back{}, fallback{};
  fallback.lfHeight = 99;
  e.GetKeyFont(back, u"f", fallback);
  EXPECT_EQ(std::memcmp(&back, &font, sizeof font), 0);
  e.GetKeyFont(back, u"c", fallback);
  EXPECT_EQ(back.lfHeight, 99);
  // Colour texts: two numbers read a third part of 0, one number is no colour,
  // parts beyond a byte keep their low byte.
  const struct {
    const char16_t* text;
    COLORREF want;
  } colours[] = {{u"RGB(10,20)", 10 | (20 << 8)}, {u"RGB(5)", 0x777}, {u"RGB(300,1,2)", 44 | (1 << 8) | (2 << 16)},
                 {u"1,2,3", 1 | (2 << 8) | (3 << 16)}, {u"red", 0x777}};
  // 300 does not fit a byte and becomes 300 - 256 = 44. 0x777 is the default and marks the texts
  // refused as colours.
  for (const auto& c : colours) {
    e.SetKey(u"k", c.text, 0);
    EXPECT_EQ(e.GetKeyColor(u"k", 0x777), c.want) << std::u16string(c.text).size();
  }
  e.SetKey(u"k", u"(AAAA)", 0);
  EXPECT_EQ(e.GetKeyDouble(u"k", 7), 7);  // no decimal part before the bytes
  // Built by hand to hold one name twice; the removal takes out the first pair and leaves the
  // second.
  EShapePairs pairs = {{u"a", u"1", 0}, {u"a", u"2", 0}};
  EXPECT_EQ(RemoveEShapePair(pairs, u"a"), 1);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].Value, u"2");
  EXPECT_EQ(SetEShapePair(pairs, u"zz", nullptr, 0), 1);
  EXPECT_EQ(SetEShapePair(pairs, u"", u"v", 0), 0);
}

TEST(EShapeTextSize, LimitsAndZeroHeight) {
  const float size[3] = {0.5f, 1.0f, 2.0f};
  double out[3];
  EShapeTextLimits limits;
  limits.MinTextSize = 2.0;
  limits.MaxTextSize = 50.0;
  // 0.5 mm at scale 1 is under the minimum of 2. With MinTextFix at 0 the text is not enlarged:
  // the result is 0 and the three sizes are zeroed.
  EXPECT_EQ(EShapeTextPixelSize(size, 1.0, 96, &limits, out), 0);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(out[2], 0);
  limits.MinTextFix = 1;
  EXPECT_EQ(EShapeTextPixelSize(size, 1.0, 96, &limits, out), 1);
  // Raised to 2 mm: 2 / 25.4 * 96 = 7.56 pixels. The other sizes grow by the same factor, so
  // out[1] stays twice out[0].
  EXPECT_NEAR(out[0], 2.0 / 25.4 * 96, 1e-9);
  EXPECT_NEAR(out[1], out[0] * 2, 1e-9);
  const float zero[3] = {0.0f, 1.0f, 2.0f};
  // Raised to the minimum, negative as the height was not above 0.
  EXPECT_EQ(EShapeTextPixelSize(zero, 1.0, 96, &limits, out), 0);
  EXPECT_NEAR(out[0], -2.0 / 25.4 * 96, 1e-9);
  limits.MinTextFix = 0;
  EXPECT_EQ(EShapeTextPixelSize(zero, 1.0, 96, &limits, out), 0);
  EXPECT_EQ(out[1], 0);
  // A height of 0 must not turn into 0 / 0 when the other sizes are scaled by it.
  EXPECT_FALSE(std::isnan(out[2]));
  // Without limits just the scale applies: 0.5 * 2 = 1 mm, or 3.78 pixels.
  EXPECT_EQ(EShapeTextPixelSize(size, 2.0, 96, nullptr, out), 1);
  EXPECT_NEAR(out[0], 1.0 / 25.4 * 96, 1e-9);
}

}  // namespace

namespace {

struct KeysReadCase {
  const char* what;
  const char* element;
  int type;
  int flags;
  std::vector<_EShapePair> pairs;
};

}  // namespace

// The shared reader: names in any letter case; a later Keys child of one name
// replaces the earlier one's value and flags; a Keys child without a name adds nothing.
TEST(EShapeXmlCommon, AttributeAndChildNamesAndKeysChildren) {
  // The last two elements leave out Flags and expect 1, while a Keys child without flags expects
  // 0. A replaced pair keeps its first place, so a stays ahead of b.
  const std::vector<KeysReadCase> cases = {
      {"letter case", "<Polyline TYPE=\"13\" FLAGS=\"9\" LAYER=\"0\"><KEYS Name=\"a\" flags=\"2\">A</KEYS>"
                      "<POINTS>0,0,0 1,1,0</POINTS></Polyline>",
       13, 9, {{u"a", u"A", 2}}},
      {"one name twice", "<Polyline Type=\"1\"><Keys Name=\"a\" flags=\"2\">first</Keys><Keys Name=\"b\">B</Keys>"
                         "<Keys Name=\"a\" flags=\"5\">second</Keys><points>0,0,0 1,1,0</points></Polyline>",
       1, 1, {{u"a", u"second", 5}, {u"b", u"B", 0}}},
      {"empty name", "<Polyline Type=\"1\"><Keys Name=\"\" flags=\"2\">x</Keys><Keys flags=\"2\">y</Keys>"
                     "<Keys Name=\"c\">C</Keys><points>0,0,0 1,1,0</points></Polyline>",
       1, 1, {{u"c", u"C", 0}}},
  };
  for (const KeysReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string xml = std::string("<KvtEShape>") + c.element + "</KvtEShape>";
    KvtEShape doc;
    ASSERT_TRUE(doc.ReadXmlText(xml.data(), xml.size()));
    ASSERT_EQ(doc.GetElmCount(), 1);
    const KvtEShapeElm* e = doc.GetElm(1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Type, c.type);
    EXPECT_EQ(e->Flags, c.flags);
    const EShapePairs& got = e->GetPairs();
    ASSERT_EQ(got.size(), c.pairs.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Name, c.pairs[i].Name) << i;
      EXPECT_EQ(got[i].Value, c.pairs[i].Value) << i;
      EXPECT_EQ(got[i].flags, c.pairs[i].flags) << i;
    }
  }
}
