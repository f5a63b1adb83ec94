// The quick-shape members of the newer automation class, called through the
// functions the object binds: texts and files merged into held sets, the
// cached set's file and item locks, export to handles, render parameters
// and their digest, the inquiry on a 1000 x 1000 view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "ServerTestKit.h"
#include "net/NetServers.h"
#include "draw/GdiCanvas.h"
#include "layer/KvtLayer.h"
#include "platform/gdi/Gdi.h"
#include "project/KvtMgr.h"
#include "server/MgrCacheServ.h"
#include "server/QSCache.h"
#include "server/QShapeMethods.h"
#include "shape/QShape.h"
#include "style/RenderParams.h"
#include "style/StyleRecords.h"
#include "util/EngineServices.h"
#include "util/HxFormat.h"
#include "util/HxMemFile.h"
#include "util/HxRecords.h"
#include "util/HxWideText.h"

using servertest::ScopedLog;

namespace {

KvtQShape* QmMakeSet() { return new KvtQShape; }

// Builds one shape element. The uid is hexadecimal text, so "A" is the element that QShapeRemove
// knows as 0xA. Copying char by char is enough here because the format and its arguments are plain
// ASCII.
std::u16string Spot(const char* uid, const char* tm, double x = 1, double y = 2, int type = 11) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "<QShapeS Type=\"%d\" uID=\"%s\" uTm=\"%s\" Pos=\"%g %g\"/>", type, uid, tm, x, y);
  std::u16string out;
  for (const char* p = buf; *p; ++p) out.push_back(static_cast<char16_t>(*p));
  return out;
}

// The XML declaration matters: a UTF-16 text with neither a mark nor "<?xml" is taken for UTF-8
// and yields no element, as PageTextsThatAreRefused shows.
std::u16string Doc(const std::u16string& body) {
  return u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><KvtQShape>" + body + u"</KvtQShape>";
}

// Widens byte by byte without decoding, so it suits ASCII text and not multi-byte UTF-8. The step
// through unsigned char keeps bytes from 0x80 up from being sign-extended into 0xFFxx units.
std::u16string W(const std::string& s) {
  std::u16string out;
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

// Gives each test two holders: cached is bound to a cache entry by path and serial and has a file
// behind it, while alone has a set of its own with neither. Members that need the entry, such as
// QShapeLock, answer 0 on alone.
class QShapeMembers : public ::testing::Test {
protected:
  void SetUp() override {
    // Installed before GetQShapeCache below, so the factory is in place when the cache has to make
    // the set.
    services.Set(&EngineServices::QShapeSets, &QmMakeSet);
    path = dir.WPath("shared.qshp");
    cached.cache = &cache;
    cached.cachedPath = path;
    cached.serial = 7;
    cached.set = cache.GetQShapeCache(path.c_str(), 7);
    // A fatal failure in SetUp keeps the test body from running, so the bodies may use cached.set
    // unchecked.
    ASSERT_NE(cached.set, nullptr);
    QShapeNewStandAlone(alone);
  }
  // Looks the entry up under the same path and serial that SetUp used.
  QSCache* Entry() { return cache.FindQShapeCache(path.c_str(), 7); }

  // Declaration order counts, since members are destroyed in reverse: the holders go before the
  // cache that cached points into, the log before the folder it was given, and the services last.
  EngineServicesScope services;
  HxTestDir dir;
  ScopedLog log{dir};
  MgrCacheServ cache;
  std::u16string path;
  QShapeHolder cached, alone;
};

// Outlives a single test, so a test that uses this clock sets the value itself before it takes a
// lock.
int64_t g_now = 1000;
int64_t QmClock() { return g_now; }

}  // namespace

// The merge mode sits above bit 0 of the flags, so 2, 4 and 6 select modes 1, 2 and 3; bit 0 has
// its own use in PatternIndexesBecomeKeys. The result is the number of elements taken over, 0 when
// the merge turns the element down.
TEST_F(QShapeMembers, MergeModesThroughTheFlags) {
  // The holder only points at this byte; a successful add sets it to 1.
  uint8_t quickShape = 0;
  alone.quickShapeSwitch = &quickShape;
  const std::u16string one = Doc(Spot("A", "10"));
  EXPECT_EQ(QShapeAdd(alone, one, 0), 1);
  EXPECT_EQ(QShapeAdd(alone, one, 0), 1);  // the same text again: a second copy
  EXPECT_EQ(alone.set->GetElmCount(), 2);
  EXPECT_EQ(quickShape, 1);
  // Mode 1 ignores the time stamps: the incoming uTm 5 replaces a stored 10. Of the two copies of
  // A, the first is the one replaced.
  EXPECT_EQ(QShapeAdd(alone, Doc(Spot("A", "5", 9, 9)), 2), 1);  // mode 1: replaced in place
  EXPECT_EQ(static_cast<QShapeS*>(alone.set->GetElm(1))->Pos.x, 9);
  // Equal stamps do not count as newer: against the stored 5 an incoming 5 is refused, and the 6
  // on the next line passes.
  EXPECT_EQ(QShapeAdd(alone, Doc(Spot("A", "5", 7, 7)), 4), 0);  // mode 2: not newer
  EXPECT_EQ(QShapeAdd(alone, Doc(Spot("A", "6", 7, 7)), 4), 1);
  EXPECT_EQ(QShapeAdd(alone, Doc(Spot("A", "6", 3, 3)), 6), 0);  // mode 3 as mode 2
  // A match needs both uID and Type, so this element has no counterpart and brings the count from
  // 2 to 3.
  EXPECT_EQ(QShapeAdd(alone, Doc(Spot("A", "99", 3, 3, 12)), 2), 1);  // another Type: appended
  EXPECT_EQ(alone.set->GetElmCount(), 3);
  // Two of one uID inside one text are both appended.
  EXPECT_EQ(QShapeAdd(alone, Doc(Spot("B", "1") + Spot("B", "2")), 2), 2);
  // A holder without a set answers 0 rather than failing.
  QShapeHolder none;
  EXPECT_EQ(QShapeAdd(none, one, 0), 0);
}

// Each refused text must leave the set as it was. The count near the end proves it: only the one
// accepted document has added a spot by then.
TEST_F(QShapeMembers, PageTextsThatAreRefused) {
  const std::u16string good = Doc(Spot("A", "1"));
  // UTF-16 without a mark and without "<?xml": read as UTF-8, no element.
  EXPECT_EQ(QShapeAdd(alone, u"<KvtQShape>" + Spot("A", "1") + u"</KvtQShape>", 0), 0);
  EXPECT_EQ(QShapeAdd(alone, u"", 0), 0);
  // The shape in this text is well formed, so the document type alone causes the refusal. The
  // lower-case spelling in the next check is refused as well.
  EXPECT_EQ(QShapeAdd(alone, u"<?xml version=\"1.0\"?><!DOCTYPE KvtQShape [<!ENTITY a \"b\">]><KvtQShape>" +
                                 Spot("A", "1") + u"</KvtQShape>",
                      0),
            0);
  EXPECT_EQ(QShapeAdd(alone, u"<?xml version=\"1.0\"?><!doctype KvtQShape><KvtQShape>" + Spot("A", "1") + u"</KvtQShape>", 0), 0);
  // Both texts share the root and 15 wrappers, which makes 1 + 15 = 16 open levels; deep gets one
  // more and reaches 17. The self-closed spot inside is not part of these figures. In deepOk the
  // spot is still found beneath the unknown wrappers.
  std::u16string deep = u"<?xml version=\"1.0\"?><KvtQShape>", deepOk = deep;
  for (int k = 0; k < 15; ++k) deep += u"<g>";
  deepOk = deep;
  deep += u"<g>" + Spot("A", "1") + u"</g>";
  deepOk += Spot("A", "1");
  for (int k = 0; k < 15; ++k) deep += u"</g>", deepOk += u"</g>";
  deep += u"</KvtQShape>";
  deepOk += u"</KvtQShape>";
  EXPECT_EQ(QShapeAdd(alone, deep, 0), 0);  // 17 levels
  EXPECT_EQ(QShapeAdd(alone, deepOk, 0), 1);  // 16 levels
  std::u16string many = u"<?xml version=\"1.0\"?><KvtQShape>";
  // Elements that are no shapes count towards the limit too: 100,000 fillers, the root and the
  // spot make up the total.
  for (int k = 0; k < 100000; ++k) many += u"<x/>";
  many += Spot("A", "1") + u"</KvtQShape>";
  EXPECT_EQ(QShapeAdd(alone, many, 0), 0);  // 100,002 elements
  EXPECT_EQ(alone.set->GetElmCount(), 1);
  // A refusal does not spoil the holder: the next good text is merged as usual.
  EXPECT_EQ(QShapeAdd(alone, good, 0), 1);
}

// Adding to or removing from the cached set writes its file at once. Loading into a fresh set
// checks the file itself and not the copy in memory.
TEST_F(QShapeMembers, CachedSetIsSavedAndReadBack) {
  EXPECT_EQ(QShapeAdd(cached, Doc(Spot("A", "1") + Spot("B", "1")), 0), 2);
  KvtQShape back;
  ASSERT_TRUE(back.LoadFile(path));
  EXPECT_EQ(back.GetElmCount(), 2);
  // The save goes to the set's own path; no second file may appear under this name.
  EXPECT_FALSE(std::filesystem::exists(dir.Path("shared-shared.qshp")));
  EXPECT_EQ(QShapeRemove(cached, 0xA), 1);
  KvtQShape after;
  ASSERT_TRUE(after.LoadFile(path));
  EXPECT_EQ(after.GetElmCount(), 1);
}

// Bit 0 of the flags makes RenderID an index from 0 into the project's pattern table, and the
// merge replaces it by the key of that entry. With keys 10, 20 and 30, index 2 becomes 30. Index 7
// lies past the table and stays 7, and the Type 82 element keeps its 1 instead of becoming 20.
TEST_F(QShapeMembers, PatternIndexesBecomeKeys) {
  KvtMgr project(nullptr, 1);
  auto* rp = new RenderParams;
  // The table takes the set's title, because render parameters are looked up in a project by
  // title.
  rp->SetTitle(alone.set->GetTitle());
  for (int key : {10, 20, 30}) {
    _PNTPAT p;
    // Equal ends make the range a single value, so each entry stands for exactly one key.
    p.Range0 = p.Range1 = key;
    rp->AddPntPats(&p, 1, 1);
  }
  project.AddRenderParams(rp);
  alone.project = &project;
  EXPECT_EQ(QShapeAdd(alone, Doc(u"<QShapePat RenderID=\"2\" Pos=\"1 1\"/><QShapePat RenderID=\"7\" Pos=\"1 1\"/>"
                                 u"<QShapePat Type=\"82\" RenderID=\"1\" Pos=\"1 1\"/>"),
                      1),
            3);
  EXPECT_EQ(static_cast<QShapePat*>(alone.set->GetElm(1))->RenderID, 30);
  EXPECT_EQ(static_cast<QShapePat*>(alone.set->GetElm(2))->RenderID, 7);
  EXPECT_EQ(static_cast<QShapePat*>(alone.set->GetElm(3))->RenderID, 1);
  EXPECT_EQ(QShapeNumPat(alone), 3);
}

// QShapeCom answers the place, counted from 1, that the element had before the command, or 0 for
// an unknown uid. Command 1 takes uid 2 from place 2 to the end and answers 2; command 7 leaves it
// there and answers 5; command 2 brings it to the front and again answers 5, its old place.
TEST_F(QShapeMembers, CommandsMoveByUid) {
  std::u16string body;
  for (const char* uid : {"1", "2", "3", "4", "5"}) body += Spot(uid, "1");
  ASSERT_EQ(QShapeAdd(cached, Doc(body), 0), 5);
  EXPECT_EQ(QShapeCom(cached, 1, 2), 2);
  EXPECT_EQ(cached.set->GetElm(5)->uID, 2);
  EXPECT_EQ(QShapeCom(cached, 7, 2), 5);
  EXPECT_EQ(cached.set->GetElm(5)->uID, 2);
  EXPECT_EQ(QShapeCom(cached, 2, 2), 5);
  EXPECT_EQ(cached.set->GetElm(1)->uID, 2);
  EXPECT_EQ(QShapeCom(cached, 1, 99), 0);
}

TEST_F(QShapeMembers, ItemLocks) {
  g_now = 1000;
  // Set before the first lock, so that the lock's start and its later age are both measured on
  // g_now.
  Entry()->SetClock(&QmClock);
  EXPECT_EQ(QShapeLock(cached, 5, 1), 1);
  // QShapeLock reports a refused lock as -1, where LockItem itself gives 0. Here 0 is the answer
  // for no lock found, an unknown command such as 3, or a holder without a cache entry.
  EXPECT_EQ(QShapeLock(cached, 5, 1), -1);
  EXPECT_EQ(QShapeLock(cached, 5, 0), 1);
  // One past the lock time of 180, so the same uid can be locked anew without an unlock.
  g_now += 181;
  EXPECT_EQ(QShapeLock(cached, 5, 1), 1);
  EXPECT_EQ(QShapeLock(cached, 5, 2), 1);
  EXPECT_EQ(QShapeLock(cached, 5, 2), 0);
  EXPECT_EQ(QShapeLock(cached, 5, 3), 0);
  EXPECT_EQ(QShapeLock(alone, 5, 1), 0);
  // Removing an absent uID drops its lock.
  EXPECT_EQ(QShapeLock(cached, 6, 1), 1);
  // The result counts removed elements, hence 0, yet the lock taken just before is gone when the
  // next line asks for it.
  EXPECT_EQ(QShapeRemove(cached, 6), 0);
  EXPECT_EQ(QShapeLock(cached, 6, 0), 0);
}

// The holder's writeHandle decides which handles are valid and returns how many bytes it took;
// QShapeGetData passes that number on. Without the callback, or with a handle it rejects, the
// answer is 0.
TEST_F(QShapeMembers, DataGoesOnlyToThePagesHandles) {
  ASSERT_EQ(QShapeAdd(alone, Doc(Spot("A", "1")), 0), 1);
  EXPECT_EQ(QShapeGetData(alone, 1), 0);  // no handle rule: nothing written
  std::string got;
  alone.writeHandle = [&](int64_t handle, const void* bytes, size_t n) -> int64_t {
    if (handle != 42) return 0;
    got.assign(static_cast<const char*>(bytes), n);
    return static_cast<int64_t>(n);
  };
  EXPECT_EQ(QShapeGetData(alone, 1), 0);
  EXPECT_TRUE(got.empty());
  const int64_t n = QShapeGetData(alone, 42);
  EXPECT_EQ(n, static_cast<int64_t>(got.size()));
  EXPECT_NE(got.find("<QShapeS Type=\"11\" uID=\"A\""), std::string::npos);
  // After the export the set does not count as modified.
  EXPECT_FALSE(alone.set->IsModified());
}

// The digest needs a project: QShapeSetNew puts the render parameters there and computes the text
// from them. Before that, or with no project at all, the holder keeps whatever text it had, which
// is empty at first.
TEST_F(QShapeMembers, RenderParametersAndTheirDigest) {
  QShapeHolder h;
  EXPECT_EQ(QShapeRenderHash(h), u"");
  EXPECT_EQ(QShapeSetNew(h), 1);
  EXPECT_EQ(QShapeRenderHash(h), u"");  // no project: the previous text
  KvtMgr project(nullptr, 1);
  h.project = &project;
  QShapeSetNew(h);
  const std::u16string hash = QShapeRenderHash(h);
  // Forty upper-case hexadecimal digits, that is 20 bytes.
  ASSERT_EQ(hash.size(), 40u);
  for (char16_t c : hash) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
  RenderParams* rp = project.FindRenderParams(u"クイックシェイプ");
  ASSERT_NE(rp, nullptr);
  EXPECT_EQ(rp->GetPntPatCount(), 4);
  EXPECT_EQ(QShapeNumPat(h), 4);
  // The digest is that of the table's binary form.
  EXPECT_EQ(QShapeRenderDigest(*rp), hash);
  // Without a project a new set computes no digest, so the earlier one must survive unchanged.
  h.project = nullptr;
  QShapeSetNew(h);
  EXPECT_EQ(QShapeRenderHash(h), hash);
}

// The local set comes into being with the first add and is null again after removal, so a second
// removal finds nothing to do. Afterwards the same element with the same stamp is accepted,
// because nothing is left to compare it with.
TEST_F(QShapeMembers, LocalSet) {
  QShapeHolder h;
  EXPECT_EQ(QShapeAddLocal(h, Doc(Spot("A", "5"))), 1);
  EXPECT_EQ(QShapeAddLocal(h, Doc(Spot("A", "5", 3, 3))), 0);  // mode 3: not newer
  EXPECT_EQ(h.local->GetElmCount(), 1);
  EXPECT_NE(QShapeLocalRenderParams(), nullptr);
  QShapeRemoveLocal(h);
  QShapeRemoveLocal(h);
  EXPECT_EQ(h.local, nullptr);
  EXPECT_EQ(QShapeAddLocal(h, Doc(Spot("A", "5"))), 1);
}

TEST_F(QShapeMembers, FilesOverHttpAndLocalPathsInsideTheProject) {
  namespace fs = std::filesystem;
  const fs::path root = dir.Path("www");
  fs::create_directories(root);
  const std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?><KvtQShape><QShapeS Type=\"11\" Pos=\"1 2\"/></KvtQShape>";
  nettest::WriteText(root / "a.qshp", text);
  nettest::Nginx nginx(dir.Path("nginx"), root, nullptr, 0);
  // The HTTP checks below need the running server, so the test stops here if it did not start.
  ASSERT_TRUE(nginx.Up());
  const std::u16string url = W("http://127.0.0.1:" + std::to_string(nginx.StaticPort()) + "/a.qshp");
  EXPECT_EQ(QShapeAddFile(alone, url, 0), 1);
  // The scheme is refused even though the host is the same.
  EXPECT_EQ(QShapeAddFile(alone, W("ftp://127.0.0.1/a.qshp"), 0), 0);
  // Local files: only inside the project's folder tree.
  KvtMgr project(nullptr, 1);
  // The folder of this path, proj, becomes the root that local files must lie under.
  project.SetPathName(dir.WPath("proj/map.kvt"));
  fs::create_directories(dir.Path("proj/sets"));
  nettest::WriteText(dir.Path("proj/sets/b.qshp"), text);
  alone.project = &project;
  EXPECT_EQ(QShapeAddFile(alone, dir.WPath("proj/sets/b.qshp"), 0), 1);
  EXPECT_EQ(QShapeAddFile(alone, dir.WPath("www/a.qshp"), 0), 0);
  // This path begins with the project's folder as text but leads out of it, so the check has to
  // resolve the ".." before comparing.
  EXPECT_EQ(QShapeAddFile(alone, dir.WPath("proj/../www/a.qshp"), 0), 0);
  // One element came over HTTP and one from the project's folder; the refused files added none.
  EXPECT_EQ(alone.set->GetElmCount(), 2);
}

// ---- inquiry ---------------------------------------------------------------------------------

namespace {
// A 1000 x 1000 picture of the map square (0, 0)-(1000, 1000): one unit a pixel.
void UnitView(QShapeHolder& h) {
  // With one map unit to a pixel, the inquiry's pixel distances can be read directly as
  // differences of map coordinates.
  h.affine.SetViewRectNoAngle(HxRotRect(500, 500, 1000, 1000), _FRECT(0, 0, 1000, 1000), 1);
  h.rcOut = _FRECT(0, 0, 1000, 1000);
}
}  // namespace

// Ten millimetres at 96 pixels an inch are 10 / 25.4 * 96 = 37.8 pixels, so a click 10 units off
// the line hits and one 45 off does not. A miss in a set with elements is -1, while an empty set
// gives 0. The uIDs in these tests equal the places in the set, so a positive result fits either.
TEST_F(QShapeMembers, InquiryFindsWithinTenMillimetres) {
  UnitView(alone);
  ASSERT_EQ(QShapeAdd(alone, Doc(u"<QShapeV Type=\"1\" uID=\"1\" Points=\"0 500 1000 500\"/>"), 0), 1);
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(300, 510), kQShapeInquirePixels, nullptr), 1);
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(300, 545), kQShapeInquirePixels, nullptr), -1);
  KvtQShape empty;
  EXPECT_EQ(QShapeHitTest(alone, &empty, _FPOINT(0, 0), kQShapeInquirePixels, nullptr), 0);
}

TEST_F(QShapeMembers, InquiryScoresAndAreas) {
  UnitView(alone);
  ASSERT_EQ(QShapeAdd(alone, Doc(Spot("1", "1", 100, 100) + Spot("2", "1", 120, 100) +
                                 u"<QShapeV Type=\"4\" uID=\"3\" Points=\"400 400 800 400 800 800 400 800\"/>"
                                 u"<QShapeV Type=\"3\" uID=\"4\" Points=\"200 700 260 780\"/>"
                                 u"<QShapeT uID=\"5\" Pos=\"900 100\" Height=\"0.4\" Text=\"tiny\"/>"),
                      0),
            5);
  // The click is 10 units from both spots; on such a tie the later element wins.
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(110, 100), kQShapeInquirePixels, nullptr), 2);
  // Each side of the polygon is 200 units away, far beyond the tolerance, so it is the inside of
  // the area that counts as hit.
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(600, 600), kQShapeInquirePixels, nullptr), 3);
  // The circle is given by its centre and a point on the rim: 60 across and 80 up make the radius
  // 100, which puts (300, 700) exactly on it.
  _FPOINT hit;
  // The rim of the circle (radius 100) clicked: the rim point at distance 0.
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(300, 700), kQShapeInquirePixels, &hit), 4);
  EXPECT_NEAR(hit.x, 300, 1e-9);
  EXPECT_NEAR(hit.y, 700, 1e-9);
  KvtMgr project(nullptr, 1);
  alone.project = &project;
  // A text height of 0.4 millimetres is about 1.5 pixels. Although the click is just one unit
  // right of and below the text's position, a text this small is not found.
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(901, 99), kQShapeInquirePixels, nullptr), -1);
  // A line within the tolerance wins over the polygon round the click.
  ASSERT_EQ(QShapeAdd(alone, Doc(u"<QShapeV Type=\"1\" uID=\"6\" Points=\"400 610 800 610\"/>"), 0), 1);
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(600, 600), kQShapeInquirePixels, nullptr), 6);
}

// A spot with Fix="0" scales with the map, so its reach depends on the ratio of the base layer's
// scale denominator to the holder's.
TEST_F(QShapeMembers, UnfixedSpotsGrowWithTheRatio) {
  UnitView(alone);
  ASSERT_EQ(QShapeAdd(alone, Doc(u"<QShapeS Type=\"11\" uID=\"1\" Fix=\"0\" Size=\"20\" Pos=\"100 100\"/>"), 0), 1);
  // 40 units away: outside the box of 37.8 plus 20 pixels, inside at ratio 2.
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(100, 160), kQShapeInquirePixels, nullptr), -1);
  KvtMgr project(nullptr, 1);
  auto* layer = new KvtLayer;
  layer->SetScaleDenomi(10000);
  project.AddLayer(layer);
  project.SetBaseLayer(0, 1);
  // The ratio is taken from the base layer, so the last check means something only if the layer
  // was really made the base.
  ASSERT_EQ(project.GetBaseLayer(), layer);
  alone.project = &project;
  // 10000 / 5000 gives the ratio 2. The click, 60 units above the spot, was out of reach before
  // and now falls inside the grown box.
  alone.scaleDenomi = 5000;
  EXPECT_EQ(QShapeHitTest(alone, alone.set, _FPOINT(100, 160), kQShapeInquirePixels, nullptr), 1);
}

// A text's box is the extent of the text in the GUI font at the text's
// pixel height, as the picture's canvas measures it, hanging down and to
// the right of its position.
TEST_F(QShapeMembers, InquiryTextBoxesAreTheTextsExtent) {
  UnitView(alone);
  KvtMgr project(nullptr, 1);
  alone.project = &project;
  // The heights round to 11, 21 and 46 pixels, and one text mixes Latin with Japanese characters,
  // so the extent cannot come from a fixed width per character.
  const struct {
    const char16_t* text;
    double height;  // millimetres
  } texts[] = {{u"abc", 3}, {u"Tokyo \u99c5\u524d", 5.5}, {u"W", 12.25}};
  HDC dc = CreateCompatibleDC(nullptr);
  for (const auto& t : texts) {
    // Emptied from the front on each round, so the text added next is the only element the inquiry
    // can find.
    KvtQShape* set = alone.set;
    while (set->GetElmCount() > 0) set->RemoveElm(1, 1);
    char buf[120];
    std::snprintf(buf, sizeof buf, "<QShapeT uID=\"1\" Fix=\"1\" Pos=\"300 700\" Height=\"%g\" Text=\"", t.height);
    // The wide text is joined on after the narrow buffer is widened, because snprintf could not
    // carry its Japanese characters.
    ASSERT_EQ(QShapeAdd(alone, Doc(W(buf) + t.text + u"\"/>"), 0), 1);
    LOGFONTW lf = PaintCanvas::GuiFont();
    // Width 0 leaves the proportions to the font, and a negative height asks for the character
    // height rather than the cell height. For 3 millimetres it is -11.
    lf.lfWidth = 0;
    lf.lfHeight = HxRound(-(t.height / 25.4 * 96));
    const SIZE extent = GdiCanvas(dc).TextRunExtent(FaceOf(lf), t.text);
    ASSERT_GT(extent.cx, 0);
    // One unit right of and below the position, which is inside the box since the text hangs down
    // from there.
    const std::u16string line = QShapeInquire(alone, 301, 699);
    // The box is the last tab-separated field of the answer.
    const size_t tab = line.rfind(u'\t');
    ASSERT_NE(tab, std::u16string::npos) << HxUtf8FromU16(line);
    double r[4] = {0, 0, 0, 0};
    ASSERT_EQ(std::sscanf(HxUtf8FromU16(line.substr(tab + 1)).c_str(), "%lf,%lf,%lf,%lf", &r[0], &r[1], &r[2], &r[3]), 4);
    EXPECT_NEAR(r[0], 300, 1e-6);
    // Map y grows upwards, so the lower edge is the position minus the text's height and the upper
    // edge is the position itself.
    EXPECT_NEAR(r[1], 700 - extent.cy, 1e-6);
    EXPECT_NEAR(r[2], 300 + extent.cx, 1e-6);
    EXPECT_NEAR(r[3], 700, 1e-6);
  }
  DeleteDC(dc);
}

TEST_F(QShapeMembers, InquiryAnswers) {
  UnitView(alone);
  // The answer shows uTm in local time, so a fixed zone is needed for stamp 0 to read 1970/01/01
  // 00:00; tzset makes the change take effect.
  setenv("TZ", "UTC", 1);
  tzset();
  ASSERT_EQ(QShapeAdd(alone, Doc(u"<QShapeS Type=\"11\" uID=\"AB\" uTm=\"0\" Size=\"4\" Pos=\"100 100\"/>"), 0), 1);
  EXPECT_EQ(QShapeInquire(alone, 500, 500), u"");
  const std::u16string line = QShapeInquire(alone, 101, 100);
  // Size 4 spans 5 millimetres: 18.9 pixels.
  const double half = 4 * 96 / 25.4 * 1.25 / 2;
  // Half of 18.9 is about 9.45, so the box runs from roughly 90.55 to 109.45 on both axes.
  char rect[120];
  std::snprintf(rect, sizeof rect, "\t%.8f,%.8f,%.8f,%.8f", 100 - half, 100 - half, 100 + half, 100 + half);
  EXPECT_EQ(line, u"11\tAB\t1970/01/01 00:00\t\t100.000000000 100.000000000\t0000ff\t1\t0\t4.00" + W(rect));
  std::string xml;
  alone.writeHandle = [&](int64_t, const void* bytes, size_t n) -> int64_t {
    xml.assign(static_cast<const char*>(bytes), n);
    return static_cast<int64_t>(n);
  };
  // The callback accepts any handle here. What it receives must match, byte for byte, the document
  // written directly for the same element and box.
  const int64_t n = QShapeInquireXml(alone, 3, 101, 100);
  EXPECT_EQ(n, static_cast<int64_t>(xml.size()));
  HxMemFile expected;
  _FRECT box(100 - half, 100 - half, 100 + half, 100 + half);
  QShapeWriteXmlDocument(alone.set->GetElm(1), nullptr, box, &expected);
  EXPECT_EQ(xml, std::string(reinterpret_cast<const char*>(expected.GetBufferPtr()), expected.GetLength()));
  EXPECT_EQ(QShapeInquireXml(alone, 3, 500, 500), 0);
  // The zone belongs to the whole process, so it is taken back before other tests run.
  unsetenv("TZ");
  tzset();
}

// The object's log lines of each member, with their levels.
TEST_F(QShapeMembers, MembersWriteTheirLogLines) {
  std::vector<std::pair<int, std::u16string>> lines;
  // Both holders log into one list, since the lock cases need the cached set and the others use h.
  auto into = [&](int level, const std::u16string& text) { lines.emplace_back(level, text); };
  cached.log = into;
  QShapeHolder h;
  h.log = into;
  KvtMgr project(nullptr, 1);
  h.project = &project;
  const std::u16string one = Doc(Spot("A", "1"));
  using Lines = std::vector<std::pair<int, std::u16string>>;
  // The cases run in order on the same holders and build on each other: the second new set skips
  // the resource line because the first left the parameters in the project, and "lock again" needs
  // the lock before it. The expected lines are functions because the digest is known only after
  // the call. A refused lock is logged as res:0 although QShapeLock returns -1.
  const struct {
    const char* what;
    std::function<void()> call;
    std::function<Lines()> expected;
  } cases[] = {
      {"setQShapeNew", [&] { QShapeSetNew(h); },
       [&] {
         return Lines{{20, u"setQShapeNew"},
                      {20, u"__NewQShape::QShape stand alone"},
                      {20, u"QShapeRender from resource"},
                      {20, u"QShapeRender HASH:" + QShapeRenderHash(h)}};
       }},
      {"setQShapeNew, parameters in the project", [&] { QShapeSetNew(h); },
       [&] {
         return Lines{{20, u"setQShapeNew"},
                      {20, u"__NewQShape::QShape stand alone"},
                      {20, u"QShapeRender HASH:" + QShapeRenderHash(h)}};
       }},
      {"addQShape", [&] { QShapeAdd(h, one, 0); },
       [&] {
         // nLen counts bytes, two for each UTF-16 unit.
         return Lines{{25, u"addQShape::" + one},
                      {25, HxFormat(u"addQShape nLen=%d Elm=1", static_cast<int>(one.size() * 2))}};
       }},
      {"addQShape without elements", [&] { QShapeAdd(h, Doc(u""), 0); },
       [&] {
         // A document without shapes still logs its text and a count of 0, unlike the empty text
         // in the next case, which logs nothing.
         return Lines{{25, u"addQShape::" + Doc(u"")},
                      {25, HxFormat(u"addQShape nLen=%d Elm=0", static_cast<int>(Doc(u"").size() * 2))}};
       }},
      {"addQShape of an empty text", [&] { QShapeAdd(h, u"", 0); }, [] { return Lines{}; }},
      {"addQShapeLocal", [&] { QShapeAddLocal(h, one); },
       [&] {
         return Lines{{25, u"addQShapeLocal::" + one},
                      {25, HxFormat(u"addQShapeLocal nLen=%d Elm=1", static_cast<int>(one.size() * 2))}};
       }},
      {"lock", [&] { QShapeLock(cached, 0xAB, 1); }, [] { return Lines{{25, u"LockItem(AB) res:1"}}; }},
      {"lock again", [&] { QShapeLock(cached, 0xAB, 1); }, [] { return Lines{{25, u"LockItem(AB) res:0"}}; }},
      {"query", [&] { QShapeLock(cached, 0xAB, 0); }, [] { return Lines{}; }},
      {"unlock", [&] { QShapeLock(cached, 0xAB, 2); }, [] { return Lines{{25, u"UnlockItem(AB) res:1"}}; }},
      {"unlock again", [&] { QShapeLock(cached, 0xAB, 2); }, [] { return Lines{{25, u"UnlockItem(AB) res:0"}}; }},
      {"getQShapeData to a handle that is not the page's", [&] { QShapeGetData(h, 12345); },
       [] { return Lines{{25, u"getQShapeData 0 byte"}}; }},
  };
  for (const auto& c : cases) {
    // Cleared before each call, so a case is compared with its own lines alone.
    lines.clear();
    c.call();
    EXPECT_EQ(lines, c.expected()) << c.what;
  }
  // The bytes a page's handle took.
  h.writeHandle = [](int64_t, const void*, size_t n) { return static_cast<int64_t>(n); };
  lines.clear();
  const int64_t n = QShapeGetData(h, 1);
  // Must be above 0, or the line would be the same as the one for a rejected handle.
  ASSERT_GT(n, 0);
  EXPECT_EQ(lines, (Lines{{25, HxFormat(u"getQShapeData %u byte", static_cast<unsigned>(n))}}));
}
