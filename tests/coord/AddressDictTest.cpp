/*
 * Runs AddressDictionary through building, lookup, nearest search, parsing and its binary, XML and
 * CSV output. Nearly every test starts from the small tree that Build makes, and the expected
 * results and coordinates follow from its blocks, so a change to Build shifts numbers throughout.
 * Tests that need a file write it under a name of their own in the TempPath folder. The binary
 * file is read both ways: whole with Load, and held by Open with cities read on demand.
 */
#include "coord/AddressDict.h"

#include "util/HxFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A file in the test folder, which a fresh build folder may not have yet.
std::u16string TempPath(const char* name) {
  // An unset and an empty variable both fall back to /tmp.
  const char* dir = std::getenv("KVT_TEST_TMP");
  const std::filesystem::path folder(dir && *dir ? dir : "/tmp");
  std::filesystem::create_directories(folder);
  const std::string p = (folder / name).string();
  return std::u16string(p.begin(), p.end());
}

// Keeps the low byte of each unit: exact for ASCII paths, but only a rough label when Japanese
// text goes into a failure message.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Repeated calls with the same chome must land in one chome, which relies on AddChome finding an
// existing entry before it appends.
void AddBlock(GcTown& t, const char16_t* chome, const char16_t* n1, const char16_t* n2, double x, double y) {
  GcBlock* b = t.AddChome(chome)->AddBlock(n1, n2);
  b->x = x;
  b->y = y;
}

// Tokyo with two cities; Osaka with one; a city without towns.
void Build(AddressDictionary& d) {
  // Each pointer is finished with before a sibling is added at its level, so nothing here depends
  // on elements staying in place as a level grows.
  GcPrefecture* tokyo = d.AddPrefecture(u"東京都");
  tokyo->code = 13;
  GcCity* chiyoda = tokyo->AddCity(u"", u"千代田区");
  GcTown* kasumi = chiyoda->AddTown(u"霞が関");
  AddBlock(*kasumi, u"一", u"1", u"1", 100, 200);
  AddBlock(*kasumi, u"一", u"1", u"2", 102, 202);
  AddBlock(*kasumi, u"一", u"3", nullptr, 110, 210);
  AddBlock(*kasumi, u"二", u"121", nullptr, 300, 400);
  AddBlock(*kasumi, u"二", u"129", nullptr, 302, 402);
  GcTown* nagata = chiyoda->AddTown(u"永田町");
  // A block without a chome: lookups reach it with slot 4 empty.
  AddBlock(*nagata, nullptr, u"5", nullptr, 500, 600);
  tokyo->AddCity(u"", u"空市");  // no towns
  GcPrefecture* osaka = d.AddPrefecture(u"大阪府");
  osaka->code = 27;
  GcTown* umeda = osaka->AddCity(u"大阪市", u"北区")->AddTown(u"梅田");
  AddBlock(*umeda, u"一", u"1", nullptr, 1000, 2000);
}

// Slots fill from the front: prefecture, two city names, town, chome, banchi, go. Those not listed
// keep their initial state, and the list must not be longer than the slot array.
AddressParts Parts(std::initializer_list<const char16_t*> slots) {
  AddressParts p;
  int i = 0;
  for (const char16_t* s : slots) p.slot[i++] = s;
  return p;
}

}  // namespace

TEST(AddressDict, buildingFindsOrAppends) {
  AddressDictionary d;
  Build(d);
  EXPECT_EQ(d.AddPrefecture(u"東京都"), &d.Prefectures()[0]);
  EXPECT_EQ(d.AddPrefecture(u""), nullptr);
  GcPrefecture& tokyo = d.Prefectures()[0];
  EXPECT_EQ(tokyo.AddCity(u"", u"千代田区"), &tokyo.cities[0]);
  // A city known by name2 alone takes a name1 given later.
  EXPECT_EQ(tokyo.AddCity(u"東京", u"千代田区"), &tokyo.cities[0]);
  EXPECT_EQ(tokyo.cities[0].name1, u"東京");
  // The name has 17 characters and is kept to its first 15.
  EXPECT_EQ(tokyo.cities[0].AddTown(u"あいうえおかきくけこさしすせそたち")->name, u"あいうえおかきくけこさしすせそ");
  GcChome* c = tokyo.cities[0].towns[0].AddChome(u"十二");
  EXPECT_EQ(c->number, 12);
  EXPECT_EQ(c->AddBlock(u"３", u"四")->n2, 4);
  // Numbers are compared by value: full-width ３ with 四 and half-width 3 with 4 both mean 3 and 4,
  // so the second call finds the block just added.
  EXPECT_EQ(c->AddBlock(u"3", u"4"), &c->blocks[0]);
}

TEST(AddressDict, splitChome) {
  std::u16string name, chome;
  EXPECT_EQ(GcTown::SplitChome(u"霞が関三丁目", name, chome), 3);
  EXPECT_EQ(name, u"霞が関");
  EXPECT_EQ(chome, u"三丁目");
  // With nothing in front of the chome there is no town name to split off, so the result is 1 and
  // not 3.
  EXPECT_EQ(GcTown::SplitChome(u"三丁目", name, chome), 1);
  EXPECT_EQ(GcTown::SplitChome(u"とても長い町の名前ですよね十六文字目", name, chome), 1);
  EXPECT_EQ(name.size(), 15u);
}

TEST(AddressDict, lookupPrecisionTable) {
  AddressDictionary d;
  Build(d);
  // The result tells how closely the address matched: 7 down to the go, 6 the banchi, 5 to 3 a
  // banchi sharing tens, hundreds or thousands, 1 the town alone. For a missing town it is -2, a
  // missing city -1, a missing prefecture 0. The point is the mean of the blocks that matched:
  // banchi 123 shares its tens with 121 and 129, so (300, 400) and (302, 402) give (301, 401).
  const struct {
    AddressParts parts;
    int result;
    double x, y;
  } cases[] = {
      {Parts({u"東京都", u"", u"千代田区", u"霞が関", u"１", u"１", u"２"}), 7, 102, 202},
      {Parts({u"東京都", u"", u"千代田区", u"霞が関", u"１", u"３"}), 6, 110, 210},
      {Parts({u"東京都", u"", u"千代田区", u"霞が関", u"１", u"１", u"９"}), 6, 101, 201},  // go absent
      {Parts({u"東京都", u"", u"千代田区", u"霞が関", u"２", u"１２３"}), 5, 301, 401},     // same tens
      {Parts({u"東京都", u"", u"千代田区", u"霞が関", u"２", u"１５０"}), 4, 301, 401},     // same hundreds
      {Parts({u"東京都", u"", u"千代田区", u"霞が関", u"２"}), 3, 301, 401},  // banchi 0: same thousands
      {Parts({u"東京都", u"", u"千代田区", u"永田町", u"", u"５"}), 6, 500, 600},
      {Parts({u"東京都", u"", u"千代田区", u"霞が関"}), 1, (100 + 102 + 110 + 300 + 302) / 5.0, 1414 / 5.0},
      {Parts({u"", u"大阪市", u"北区", u"梅田", u"１", u"１"}), 6, 1000, 2000},  // no prefecture named
      {Parts({u"東京都", u"", u"港区", u"芝"}), -1, 0, 0},
      {Parts({u"東京都", u"", u"千代田区", u"丸の内"}), -2, 0, 0},
      {Parts({u"北海道", u"", u"札幌市", u"北"}), 0, 0, 0},
  };
  // Each case is copied because Lookup may rewrite the slots it is given.
  for (auto c : cases) {
    _FPOINT xy;
    EXPECT_EQ(d.Lookup(c.parts, xy), c.result) << Narrow(c.parts.slot[3]);
    // Without a match the table's coordinates are only fillers.
    if (c.result > 0) {
      EXPECT_NEAR(xy.x, c.x, 1e-9);
      EXPECT_NEAR(xy.y, c.y, 1e-9);
    }
  }
}

TEST(AddressDict, banchiNamingAChomeIsTakenAsChome) {
  AddressDictionary d;
  Build(d);
  // The chome is empty, the banchi 1 and the go 3. Lookup moves both numbers up one slot, making
  // chome 1, banchi 3, which is the block at (110, 210). The caller's parts are changed to that
  // reading.
  AddressParts p = Parts({u"東京都", u"", u"千代田区", u"霞が関", u"", u"１", u"３"});
  _FPOINT xy;
  EXPECT_EQ(d.Lookup(p, xy), 6);
  EXPECT_EQ(p.slot[4], u"１");
  EXPECT_EQ(p.slot[5], u"３");
  EXPECT_TRUE(p.slot[6].empty());
  EXPECT_EQ(xy.x, 110);
}

TEST(AddressDict, findNearestAndItsCache) {
  AddressDictionary d;
  Build(d);
  AddressMatch m;
  // Blocks 121 and 129 are equally far from (301, 401), the square root of 2 each; the one added
  // first is expected.
  EXPECT_EQ(d.FindNearest(m, _FPOINT(301, 401), _FPOINT(10, 10), 0.0, 0), 1);
  EXPECT_EQ(m.town, u"霞が関");
  EXPECT_EQ(m.chome, 2);
  EXPECT_EQ(m.n1, 121);
  // The search with 0.0 as its fourth argument leaves no remembered prefecture, while the next
  // one, with 5.0, records Osaka's index 1.
  EXPECT_EQ(d.LastPrefecture(), -1);
  EXPECT_EQ(d.FindNearest(m, _FPOINT(1001, 2001), _FPOINT(10, 10), 5.0, 0), 2);
  EXPECT_EQ(d.LastPrefecture(), 1);
  EXPECT_EQ(m.name1, u"大阪市");
  EXPECT_EQ(d.FindNearest(m, _FPOINT(5000, 5000), _FPOINT(10, 10), 5.0, 0), 0);
  EXPECT_EQ(d.FindNearest(m, _FPOINT(1001, 2001), _FPOINT(10, 10), 5.0, 1), 0);  // only Tokyo searched
  std::vector<AddressMatch> list;
  // The box takes in the three blocks of 霞が関 chome 1, at x 100, 102 and 110. With 0 in place of 1
  // the same box gives nothing.
  EXPECT_EQ(d.CollectInBox(list, 1, _FRECT(90, 190, 120, 220)), 3);
  EXPECT_EQ(d.CollectInBox(list, 0, _FRECT(90, 190, 120, 220)), 0);
  // Starts far above the distances in this tree and comes back as the distance found: from (109,
  // 209) to (110, 210) is the square root of 1 + 1.
  double best = 1e10;
  EXPECT_EQ(AddressDictionary::NearestInList(m, list, _FPOINT(109, 209), _FPOINT(5, 5), &best), 1);
  EXPECT_EQ(m.n1, 3);
  EXPECT_NEAR(best, std::sqrt(2.0), 1e-12);
}

TEST(AddressDict, binaryRoundTripFillsFiftySlots) {
  AddressDictionary d;
  Build(d);
  const std::u16string path = TempPath("addr-roundtrip.gc");
  ASSERT_EQ(d.Save(path.c_str()), 1);
  AddressDictionary r;
  ASSERT_EQ(r.Load(path.c_str()), 1);
  // After a round trip the index is the prefecture code, so Tokyo moves from 0 to 13 and Osaka
  // from 1 to 27. Unused slots are there with empty names.
  ASSERT_EQ(r.Prefectures().size(), 50u);
  const GcPrefecture& tokyo = r.Prefectures()[13];
  EXPECT_EQ(tokyo.name, u"東京都");
  EXPECT_EQ(tokyo.code, 13);
  ASSERT_EQ(tokyo.cities.size(), 1u);  // the city without towns is left out
  // Towns are written longer names first, equal lengths in descending order.
  ASSERT_EQ(tokyo.cities[0].towns.size(), 2u);
  EXPECT_EQ(tokyo.cities[0].towns[0].name, u"霞が関");
  EXPECT_EQ(tokyo.cities[0].towns[1].name, u"永田町");
  EXPECT_EQ(r.Prefectures()[27].cities[0].name1, u"大阪市");
  EXPECT_TRUE(r.Prefectures()[0].name.empty());
  AddressParts p = Parts({u"東京都", u"", u"千代田区", u"霞が関", u"１", u"１", u"２"});
  _FPOINT xy;
  EXPECT_EQ(r.Lookup(p, xy), 7);
  EXPECT_EQ(xy.x, 102);
  // Written again it keeps all 50 slots, and one prefecture reads on demand.
  ASSERT_EQ(r.Save(path.c_str()), 1);
  AddressDictionary held;
  ASSERT_EQ(held.Open(path.c_str()), 1);
  // Open lists just the prefectures in use, so Tokyo is at index 0 again, yet LoadPrefecture takes
  // the code 13 and not the index.
  ASSERT_EQ(held.Prefectures().size(), 2u);
  EXPECT_TRUE(held.Prefectures()[0].cities.empty());
  EXPECT_EQ(held.LoadPrefecture(13), 1);
  EXPECT_EQ(held.Prefectures()[0].cities.size(), 1u);
  AddressMatch m;
  // Only Tokyo was loaded by hand; finding 梅田 shows that the search reads the missing cities from
  // the held file itself.
  EXPECT_EQ(held.FindNearest(m, _FPOINT(1000, 2000), _FPOINT(1, 1), 0.0, 0), 1);
  EXPECT_EQ(m.town, u"梅田");
  // Slot 3 exists in the file but holds no prefecture.
  EXPECT_EQ(held.LoadPrefecture(3), 0);
  held.Close();
  EXPECT_TRUE(held.Prefectures().empty());
}

TEST(AddressDict, corruptFilesAreRefusedOrCut) {
  AddressDictionary d;
  Build(d);
  const std::u16string path = TempPath("addr-corrupt.gc");
  ASSERT_EQ(d.Save(path.c_str()), 1);
  std::string bytes;
  {
    // The inner scope closes this stream before the same file is opened for writing.
    std::ifstream in(Narrow(path), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Replaces the whole file; the stream closes on return, so the next Load sees all the bytes.
  auto write = [&](const std::string& b) {
    std::ofstream out(Narrow(path), std::ios::binary | std::ios::trunc);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  };
  AddressDictionary r;
  std::string bad = bytes;
  bad[4] = 1;  // version
  write(bad);
  EXPECT_EQ(r.Load(path.c_str()), 0);
  EXPECT_TRUE(r.Prefectures().empty());
  // The offset table starts at byte 24 with 8 bytes a slot, so 100 bytes end inside it.
  write(bytes.substr(0, 100));  // header cut
  EXPECT_EQ(r.Load(path.c_str()), 0);
  // A huge city count with a matching negation: refused without allocating.
  int64_t off = 0;
  // Slot 13 has its offset at 24 + 13 * 8 = 128. It is copied out because the string's bytes need
  // not be aligned for an int64.
  std::memcpy(&off, bytes.data() + 24 + 13 * 8, 8);
  bad = bytes;
  // The city count is stored at 32 bytes into the prefecture and its negation at 36. This pair
  // agrees, so the check on the negation alone cannot catch it.
  const int32_t huge = 0x7fffffff, neg = -huge;
  std::memcpy(&bad[static_cast<size_t>(off) + 32], &huge, 4);
  std::memcpy(&bad[static_cast<size_t>(off) + 36], &neg, 4);
  write(bad);
  // A bad count costs only its own prefecture: Load still succeeds and Osaka keeps its city.
  ASSERT_EQ(r.Load(path.c_str()), 1);
  EXPECT_TRUE(r.Prefectures()[13].cities.empty());
  EXPECT_EQ(r.Prefectures()[13].name, u"東京都");  // the names before the bad count stay
  EXPECT_EQ(r.Prefectures()[27].cities.size(), 1u);
  // A count whose stored negation would overflow with it: refused the same way.
  bad = bytes;
  const int32_t one = 1, overflowing = 0x7fffffff;
  std::memcpy(&bad[static_cast<size_t>(off) + 32], &one, 4);
  std::memcpy(&bad[static_cast<size_t>(off) + 36], &overflowing, 4);
  write(bad);
  ASSERT_EQ(r.Load(path.c_str()), 1);
  EXPECT_TRUE(r.Prefectures()[13].cities.empty());
  // Truncated in the middle of the blocks and an offset past the end.
  for (size_t cut : {bytes.size() - 5, static_cast<size_t>(off) + 40, size_t{600}}) {
    // These cuts all fall behind the offset table, so unlike the 100-byte file they do not make
    // Load fail.
    write(bytes.substr(0, cut));
    EXPECT_EQ(r.Load(path.c_str()), 1) << cut;
  }
  EXPECT_EQ(r.Load(TempPath("no-such-dictionary.gc").c_str()), 0);
}

namespace {

// Adds shapes that Build lacks: a city with an empty second name, and a town whose address may
// carry a street or a subprefecture before it. It stays apart from Build, whose exact contents
// other tests count.
void AddKyotoAndHokkaido(AddressDictionary& d) {
  GcPrefecture* kyoto = d.AddPrefecture(u"京都府");
  kyoto->code = 26;
  kyoto->AddCity(u"京都市", u"中京区")->AddTown(u"恵比須町")->AddChome(nullptr)->AddBlock(u"123", nullptr);
  kyoto->AddCity(u"宇治市", u"")->AddTown(u"槇島町")->AddChome(nullptr)->AddBlock(u"1", nullptr);
  GcPrefecture* hokkaido = d.AddPrefecture(u"北海道");
  hokkaido->code = 1;
  hokkaido->AddCity(u"上川郡", u"東川町")->AddTown(u"北町")->AddChome(nullptr)->AddBlock(u"1", nullptr);
}

}  // namespace

TEST(AddressDict, parseTable) {
  AddressDictionary d;
  Build(d);
  AddKyotoAndHokkaido(d);
  // These results are not those of Lookup: 1 means the text ended at the town, 4 one bare number,
  // 5 a number with 番地 or a second number after it, 6 chome, banchi and go, and 8 further text,
  // kept in slot 7. With 0 the prefecture slot may still be filled.
  const struct {
    std::u16string text;
    int result;
    std::u16string slots[8];
  } cases[] = {
      {u"東京都千代田区霞が関１丁目２番地３", 6, {u"東京都", u"", u"千代田区", u"霞が関", u"１", u"２", u"３"}},
      {u"東京都千代田区霞ヶ関3-5", 5, {u"東京都", u"", u"千代田区", u"霞が関", u"", u"３", u"５"}},
      {u"東京都千代田区霞ケ関", 1, {u"東京都", u"", u"千代田区", u"霞が関"}},
      {u"東京都千代田区永田町５番地", 5, {u"東京都", u"", u"千代田区", u"永田町", u"", u"５"}},
      {u"東京都千代田区永田町五番地 ビル３階", 8,
       {u"東京都", u"", u"千代田区", u"永田町", u"", u"５", u"", u"ビル３階"}},
      // Without prefecture: the first prefecture whose cities and towns match.
      {u"千代田区霞が関二十三", 4, {u"東京都", u"", u"千代田区", u"霞が関", u"", u"２３"}},
      {u"大阪府大阪市北区梅田一ノ一", 5, {u"大阪府", u"大阪市", u"北区", u"梅田", u"", u"１", u"１"}},
      // Kyoto: street and direction before the town, in hiragana.
      {u"京都府京都市中京区河原町通三条上る恵比須町１２３", 4,
       {u"京都府", u"京都市", u"中京区", u"恵比須町", u"", u"１２３"}},
      {u"京都府京都市中京区河原町通三条東入リ恵比須町", 1, {u"京都府", u"京都市", u"中京区", u"恵比須町"}},
      // A first city name found with none of its second names after it: no
      // later city of another first name (宇治市, which has no second name) is taken.
      {u"京都府京都市槇島町", 0, {u"京都府"}},
      // Hokkaido: the subprefecture before the city is passed over.
      {u"北海道上川支庁上川郡東川町北町1", 4, {u"北海道", u"上川郡", u"東川町", u"北町", u"", u"１"}},
      {u"東京都港区芝", 0, {u"東京都"}},
      {u"", 0, {}},
  };
  for (const auto& c : cases) {
    AddressParts p;
    EXPECT_EQ(d.Parse(c.text.c_str(), p), c.result) << Narrow(c.text);
    // All eight slots are compared, so those a case leaves out must come back empty.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p.slot[i], c.slots[i]) << Narrow(c.text) << " slot " << i;
  }
}

TEST(AddressDict, parsedAddressLooksUp) {
  AddressDictionary d;
  Build(d);
  AddressParts p;
  // Parse gives chome １, banchi １ and go ２, which Lookup can use as they are to reach the block at
  // (102, 202).
  ASSERT_EQ(d.Parse(u"東京都千代田区霞が関一丁目一番地二", p), 6);
  _FPOINT xy;
  EXPECT_EQ(d.Lookup(p, xy), 7);
  EXPECT_EQ(xy.x, 102);
  // A chome written alone reads as a banchi and is taken back as the chome.
  ASSERT_EQ(d.Parse(u"霞が関２丁目", p), 0);  // no city: nothing to start from
  ASSERT_EQ(d.Parse(u"千代田区霞が関２丁目", p), 5);
  EXPECT_EQ(p.slot[5], u"２");
  // Taken as chome 2 the address has no banchi left; 0 shares its thousands with 121 and 129,
  // hence 3.
  EXPECT_EQ(d.Lookup(p, xy), 3);
  EXPECT_EQ(p.slot[4], u"２");
  // Very long input is cut, not overrun.
  const std::u16string longText = u"東京都千代田区霞が関" + std::u16string(3000, u'一');
  EXPECT_GE(d.Parse(longText.c_str(), p), 0);
  EXPECT_LE(p.slot[5].size(), 31u);
}

namespace {

// Binary mode keeps the \r\n line ends that the CSV test looks for.
std::string ReadAll(const std::u16string& path) {
  std::ifstream in(Narrow(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(AddressDict, xmlDumpKeepsCitiesWithoutTowns) {
  AddressDictionary d;
  Build(d);
  // The ampersand makes the dump escape a name.
  d.Prefectures()[0].cities[0].towns[0].name = u"A&B";
  const std::u16string path = TempPath("addr-dump.xml");
  ASSERT_EQ(d.SaveXml(path.c_str()), 1);
  const std::string xml = ReadAll(path);
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("<GC1 Name=\"東京都\" Code=\"13\">"), std::string::npos);
  EXPECT_NE(xml.find("<GC2 Name1=\"\" Name2=\"空市\" Code=\"0\">"), std::string::npos);
  EXPECT_NE(xml.find("<GC3 Name=\"A&amp;B\">"), std::string::npos);
  // The chome was added as 一 but is dumped as its number.
  EXPECT_NE(xml.find("<GC4 Name=\"1\">"), std::string::npos);
  EXPECT_NE(xml.find("<GC5 n1=\"1\" n2=\"2\" x=\"102\" y=\"202\"/>"), std::string::npos);
  // A block without a second number has no n2 attribute, whereas the CSV writes 0 for it.
  EXPECT_NE(xml.find("<GC5 n1=\"3\" x=\"110\" y=\"210\"/>"), std::string::npos);
  EXPECT_NE(xml.find("</GC>"), std::string::npos);
}

TEST(AddressDict, csvExportLinesInCodePage932) {
  AddressDictionary d;
  Build(d);
  // 1000.125 is exact in binary, so the text must show just these digits.
  d.Prefectures()[1].cities[0].towns[0].chomes[0].blocks[0].x = 1000.125;
  // An empty chome and a town without chomes each still take a line, with the fields after them
  // left blank.
  d.Prefectures()[1].cities[0].towns[0].AddChome(u"九");
  d.Prefectures()[1].cities[0].AddTown(u"茶屋町");
  const std::u16string path = TempPath("addr-list.csv");
  ASSERT_EQ(d.ExportCsv(path.c_str()), 1);
  const std::string csv = ReadAll(path);
  // 大阪府 in code page 932 is 91 E5 8D E3 95 7B.
  const std::string osaka = "\x91\xE5\x8D\xE3\x95\x7B";
  EXPECT_NE(csv.find(osaka + ","), std::string::npos);
  EXPECT_NE(csv.find(",1,1,0,1000.125,2000\r\n"), std::string::npos);
  EXPECT_NE(csv.find(",9,,,\r\n"), std::string::npos);
  size_t lines = 0;
  for (char c : csv) lines += c == '\n';
  // The city without towns adds no line.
  EXPECT_EQ(lines, 9u);  // 6 Tokyo blocks, 1 Osaka block, 1 empty chome, 1 town without chomes
  EXPECT_EQ(d.ExportCsv(u"/no/such/dir/x.csv"), 0);
}

TEST(AddressDict, splitCityNamesTable) {
  AddressDictionary d;
  Build(d);
  const GcPrefecture& osaka = d.Prefectures()[1];
  const GcPrefecture& tokyo = d.Prefectures()[0];
  // 3 means both names are known, 2 the second name alone, 1 the first name alone, 0 neither. With
  // 1 the rest of the text becomes name2 although the dictionary lacks it, as 天王寺区 shows.
  const struct {
    const GcPrefecture* p;
    std::u16string text, name1, name2;
    int result;
  } cases[] = {
      {&osaka, u"大阪市北区", u"大阪市", u"北区", 3},
      {&osaka, u"大阪市", u"大阪市", u"", 1},
      {&osaka, u"大阪市天王寺区", u"大阪市", u"天王寺区", 1},
      {&tokyo, u"千代田区", u"", u"千代田区", 2},
      {&tokyo, u"港区", u"", u"", 0},
  };
  for (const auto& c : cases) {
    std::u16string n1, n2;
    EXPECT_EQ(c.p->SplitCityNames(c.text, n1, n2), c.result) << Narrow(c.text);
    EXPECT_EQ(n1, c.name1);
    EXPECT_EQ(n2, c.name2);
  }
}

TEST(AddressDict, levelsTooLargeForTheFileAreNotWritten) {
  AddressDictionary d;
  Build(d);
  d.Prefectures()[0].cities[0].towns[0].chomes[0].blocks.resize(40000);
  const std::u16string path = TempPath("addr-too-large.gc");
  // A file left by an earlier run would fail the last check even when Save wrote nothing.
  std::remove(Narrow(path).c_str());
  EXPECT_EQ(d.Save(path.c_str()), 0);
  EXPECT_FALSE(std::ifstream(Narrow(path)).good());  // no half-written file
}

TEST(AddressDict, heldFileReadsCitiesWhenParsing) {
  AddressDictionary d;
  Build(d);
  const std::u16string path = TempPath("addr-held.gc");
  ASSERT_EQ(d.Save(path.c_str()), 1);
  AddressDictionary held;
  ASSERT_EQ(held.Open(path.c_str()), 1);
  // Confirms that Open read no cities, so the one found after Parse must have been read by Parse.
  ASSERT_TRUE(held.Prefectures()[1].cities.empty());
  AddressParts p;
  EXPECT_EQ(held.Parse(u"大阪府大阪市北区梅田1-1", p), 5);
  EXPECT_EQ(held.Prefectures()[1].cities.size(), 1u);
  _FPOINT xy;
  EXPECT_EQ(held.Lookup(p, xy), 6);
  EXPECT_EQ(xy.x, 1000);
  // A failed Open also lets go of the file held before, so the next load by code finds nothing.
  EXPECT_EQ(held.Open(TempPath("no-such.gc").c_str()), 0);
  EXPECT_EQ(held.LoadPrefecture(27), 0);  // no file held any more
  // This call names its file and needs none held. Code 50 is refused because the slots run from 0
  // to 49.
  EXPECT_EQ(held.LoadPrefectureFile(path.c_str(), 27), 1);
  EXPECT_EQ(held.LoadPrefectureFile(path.c_str(), 50), 0);
}
