/*
 * Checks the two stored forms of a height mesh, the binary block and the XML element, by writing a
 * small mesh to a memory file, sometimes altering the result, and reading it back into a fresh
 * mesh. The helpers split this path: some produce bytes or text, others read them, and two lift
 * the header out of a block and put a changed one back, so that a test can spoil one property at a
 * time. The block tests cover the header's rules, sizes that don't fit the data, broken streams
 * and the copy that Dup makes. The XML tests cover the order of coordinates, the sentinels and
 * incomplete rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <zlib.h>

#include "HMeshTestKit.h"
#include "db/KvtDb.h"
#include "elev/KvtHMesh.h"
#include "elev/KvtHMeshBlockHeader.h"
#include "util/HxLog.h"
#include "util/HxMemFile.h"
#include "util/HxXmlFile.h"
#include "util/HxXmlParser.h"
#include "util/HxXmlWriter.h"

namespace {

std::string HMeshBlockBytes(KvtHMesh& mesh, int noCompression) {
  HxMemFile file;
  EXPECT_EQ(mesh.WriteBinary(&file, noCompression), 1);
  return std::string(HxXmlMemBytes(file));
}

// After the write the file position is at the end, so it must go back to the start before reading.
// With withCells 0 only the header's values are taken.
int HMeshReadBlock(KvtHMesh& mesh, const std::string& bytes, int withCells = 1) {
  HxMemFile file;
  file.Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  file.SeekToBegin();
  return mesh.ReadBinary(&file, withCells);
}

// The header stands at the very start of the block. Copying it out avoids reading the struct
// through a char buffer that may not be aligned for it.
KvtHMeshBlockHeader HMeshHeaderOf(const std::string& bytes) {
  KvtHMeshBlockHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  return h;
}

// The block comes in by value, so the caller's bytes stay as they were and can serve the next
// case.
std::string HMeshWithHeader(std::string bytes, const KvtHMeshBlockHeader& h) {
  std::memcpy(bytes.data(), &h, sizeof h);
  return bytes;
}

std::unique_ptr<KvtHMesh> HMeshSample() {
  // The southern row is wholly absent, which the XML form leaves out. Both sentinels occur beside
  // real heights from -5 to 6, so a minimum or maximum that took a sentinel for a height would
  // show.
  auto m = HMeshFromNorthRows({{1, 2, 3}, {kHMeshNoData, -5, 6}, {kHMeshAbsent, kHMeshAbsent, kHMeshAbsent}}, 0.001);
  m->SetTitle(u"survey <a>");
  m->SetKeiUtmZone(9, 54);
  m->SetJgd(2);
  return m;
}

std::vector<int32_t> HMeshCells(const KvtHMesh& m) {
  return std::vector<int32_t>(m.GetData(), m.GetData() + static_cast<size_t>(m.GetWidth()) * m.GetHeight());
}

std::string HMeshXmlText(KvtHMesh& m, bool noData = false) {
  HxMemFile file;
  HxXmlWriter w;
  w.SetFile(&file);
  // The mapping has to be set before WriteXml, which then leaves out the heights.
  if (noData) w.SetMappedId(u"NoData", 1);
  m.WriteXml(&w, 0);
  return std::string(HxXmlMemBytes(file));
}

// Each char is widened to one UTF-16 unit, so the text must be plain ASCII. A parse failure gives
// -1, which keeps it apart from the 0 of a refused element.
int HMeshReadXmlText(KvtHMesh& m, const std::string& text) {
  HxXmlParser parser;
  const std::u16string wide(text.begin(), text.end());
  if (parser.ParseText(wide.c_str()) != 1) return -1;
  return m.ReadXml(parser.GetRoot()->FindElement(u"KvtHMesh"));
}

}  // namespace

TEST(KvtHMeshBlock, RoundTripsCompressedAndRaw) {
  auto m = HMeshSample();
  for (int raw : {0, 1}) {
    const std::string bytes = HMeshBlockBytes(*m, raw);
    const KvtHMeshBlockHeader h = HMeshHeaderOf(bytes);
    EXPECT_EQ(h.HeaderSize, 212);
    // A CompressedLength of 0 marks raw cells, so this field alone tells a reader which form
    // follows.
    EXPECT_EQ(h.CompressedLength != 0, raw == 0);
    EXPECT_EQ(h.CellPtr.count, 9);
    EXPECT_EQ(h.TitlePtr.count, 10);
    // The title's block is a four-byte lead and two bytes per UTF-16 unit: 4 + 2 * 10 = 24 for
    // "survey <a>".
    EXPECT_EQ(int64_t{h.TitlePtr.length}, 4 + 2 * 10);
    KvtHMesh back;
    ASSERT_EQ(HMeshReadBlock(back, bytes), 1);
    EXPECT_EQ(HMeshCells(back), HMeshCells(*m));
    EXPECT_EQ(back.GetTitle(), u"survey <a>");
    EXPECT_EQ(back.GetKei(), 9);
    EXPECT_EQ(back.GetUtmZone(), 54);
    EXPECT_EQ(back.GetDatum(), 2);
    EXPECT_EQ(back.GetHeightFactor(), 0.001);
    EXPECT_EQ(back.GetMin(), -5);
    EXPECT_EQ(back.GetMax(), 6);
  }
}

TEST(KvtHMeshBlock, RawCellsAreTheLittleEndianCellArrayAfterTheTitle) {
  auto m = HMeshFromNorthRows({{0x01020304, -1}});
  const std::string bytes = HMeshBlockBytes(*m, 1);
  const KvtHMeshBlockHeader h = HMeshHeaderOf(bytes);
  ASSERT_EQ(int64_t{h.CellPtr.length}, 8);
  // The length 8 is given to the string explicitly, and the first cell's four different bytes show
  // the order: 0x01020304 starts with 04.
  EXPECT_EQ(bytes.substr(static_cast<size_t>(h.CellPtr.offset), 8), std::string("\x04\x03\x02\x01\xff\xff\xff\xff", 8));
  EXPECT_EQ(static_cast<size_t>(h.CellPtr.offset), 212 + 4 + 2 * m->GetTitle().size());
}

TEST(KvtHMeshBlock, HeaderRulesOnReading) {
  auto m = HMeshSample();
  m->SetTitle(u"");
  m->SetKeiUtmZone(0, 0);
  const std::string bytes = HMeshBlockBytes(*m, 0);
  EXPECT_EQ(int64_t{HMeshHeaderOf(bytes).TitlePtr.offset}, 0) << "an empty title writes no block";
  KvtHMesh back;
  ASSERT_EQ(HMeshReadBlock(back, bytes), 1);
  EXPECT_EQ(back.GetKei(), 9) << "KEI and UTM zone 0/0 read as zone 9";
  EXPECT_EQ(back.GetTitle(), u"");

  KvtHMeshBlockHeader h = HMeshHeaderOf(bytes);
  // One byte less than the 212 of a written header is enough for a refusal.
  h.HeaderSize = 211;
  KvtHMesh refused;
  EXPECT_EQ(HMeshReadBlock(refused, HMeshWithHeader(bytes, h)), 0);

  KvtHMesh headerOnly;
  EXPECT_EQ(HMeshReadBlock(headerOnly, bytes, 0), 1);
  EXPECT_EQ(headerOnly.GetWidth(), 3);
  EXPECT_EQ(headerOnly.GetData(), nullptr);
  // The header alone keeps the cells of a grid of the same size; a grid of
  // another size gives them up, so no array is read as the stored size.
  auto same = HMeshSample();
  const int32_t* kept = same->GetData();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(HMeshReadBlock(*same, bytes, 0), 1);
  EXPECT_EQ(same->GetData(), kept);
  auto other = HMeshFromNorthRows({{1, 2}, {3, 4}});
  EXPECT_EQ(HMeshReadBlock(*other, bytes, 0), 1);
  EXPECT_EQ(other->GetWidth(), 3);
  EXPECT_EQ(other->GetData(), nullptr);
}

TEST(KvtHMeshBlock, HostileHeadersFailWithoutHugeAllocations) {
  auto m = HMeshSample();
  const std::string raw = HMeshBlockBytes(*m, 1), packed = HMeshBlockBytes(*m, 0);
  struct Case { const char* what; const std::string* base; int width, height; int64_t offset; };
  // An offset of -1 leaves the stored one alone. 30000 by 30000 cells would need 3.6 GB, while
  // deflate can expand data by only about 1032 to 1, so a stream of a few dozen bytes can't hold
  // them and the size can be refused before allocating.
  const Case cases[] = {
    {"zero width", &raw, 0, 3, -1},
    {"raw grid larger than the file", &raw, 30000, 30000, -1},
    {"packed grid beyond what the stream can inflate to", &packed, 30000, 30000, -1},
    {"cells past the end", &raw, 3, 3, 1 << 20},
  };
  for (const Case& c : cases) {
    KvtHMeshBlockHeader h = HMeshHeaderOf(*c.base);
    h.Width = c.width;
    h.Height = c.height;
    if (c.offset >= 0) h.CellPtr.offset = c.offset;
    KvtHMesh back;
    EXPECT_EQ(HMeshReadBlock(back, HMeshWithHeader(*c.base, h)), 0) << c.what;
  }
  KvtHMesh truncated;
  // Four bytes are one cell, so just the last cell is missing here; the next call stops within the
  // header itself.
  EXPECT_EQ(HMeshReadBlock(truncated, raw.substr(0, raw.size() - 4)), 0) << "a short raw block fails";
  EXPECT_EQ(HMeshReadBlock(truncated, raw.substr(0, 100)), 0);
}

TEST(KvtHMeshBlock, ABrokenStreamLeavesTheMissingCellsAbsent) {
  auto m = HMeshFromNorthRows({{1, 2, 3, 4}, {5, 6, 7, 8}});
  std::string bytes = HMeshBlockBytes(*m, 0);
  const KvtHMeshBlockHeader h = HMeshHeaderOf(bytes);
  // Replace the stream by one holding only the first two cells.
  const int32_t firstTwo[2] = {m->GetData()[0], m->GetData()[1]};
  // compress takes the buffer's capacity in size and puts the real length there, so the string is
  // cut down only afterwards.
  uLongf size = compressBound(8);
  std::string stream(size, '\0');
  compress(reinterpret_cast<Bytef*>(stream.data()), &size, reinterpret_cast<const Bytef*>(firstTwo), 8);
  stream.resize(size);
  KvtHMeshBlockHeader h2 = h;
  // The stored length has to follow the new stream, while width and height still claim eight
  // cells. The stream itself is valid but ends after two, so cells 2 to 7 must read as absent
  // rather than as leftover memory.
  h2.CompressedLength = static_cast<int64_t>(stream.size());
  std::string shorter = HMeshWithHeader(bytes.substr(0, static_cast<size_t>(h.CellPtr.offset)), h2) + stream;
  KvtHMesh back;
  ASSERT_EQ(HMeshReadBlock(back, shorter), 1);
  EXPECT_EQ(back.GetData()[0], m->GetData()[0]);
  EXPECT_EQ(back.GetData()[1], m->GetData()[1]);
  EXPECT_EQ(back.GetData()[2], kHMeshAbsent);
  EXPECT_EQ(back.GetData()[7], kHMeshAbsent);
}

TEST(KvtHMeshBlock, TableTravelsWithTheBlockAndDupCopiesEverything) {
  auto m = HMeshFromNorthRows({{1, 2}, {3, 4}});
  auto* table = new KvtDb;
  table->AddFieldNamed(1, u"code", 0, 16);
  table->SetRecordCount(4);
  table->SetInt(0, 3, 77);
  // The mesh takes the table along with its new size, and the test leaves its deletion to the
  // mesh. Create is given no cells, so one is set afterwards for the copy to be compared by.
  m->Create(1, _FRECT(0, 0, 2, 2), 1.0, 1.0, nullptr, 2, 2, table);
  m->GetData()[2] = 3;
  m->SetTitle(u"copy me");
  std::unique_ptr<KvtHMesh> copy(m->Dup());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetTitle(), u"copy me");
  EXPECT_EQ(copy->GetData()[2], 3);
  ASSERT_NE(copy->GetDb(), nullptr);
  EXPECT_EQ(copy->GetDb()->GetInt(0, 3), 77);
}

// A copy with the temporary folder at hand leaves no file behind; without one
// it goes through memory, with one line in the log.
TEST(KvtHMeshBlock, DupThroughATemporaryFileOrElseMemory) {
  auto m = HMeshFromNorthRows({{1, 2}, {3, 4}});
  m->SetTitle(u"hill");
  HMeshScratch scratch;
  std::filesystem::create_directory(scratch.Path("tmp"));
  ASSERT_TRUE(HxLogOpen(scratch.WidePath("dup.log").c_str(), 1));
  const char* before = std::getenv("TMPDIR");
  // The value is copied because a later setenv may invalidate the pointer from getenv.
  const std::string saved = before ? before : "";
  setenv("TMPDIR", (scratch.Path("tmp").string() + "/").c_str(), 1);
  std::unique_ptr<KvtHMesh> viaFile(m->Dup());
  // This folder does not exist, so no temporary file can be opened and the second copy has to go
  // through memory.
  setenv("TMPDIR", scratch.Path("missing/folder").string().c_str(), 1);
  std::unique_ptr<KvtHMesh> viaMemory(m->Dup());
  // The environment is put back before the first assertion that can end the test early, so later
  // tests don't inherit the missing folder.
  if (before) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  HxLogClose();
  for (KvtHMesh* copy : {viaFile.get(), viaMemory.get()}) {
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTitle(), u"hill");
    EXPECT_EQ(HMeshCells(*copy), HMeshCells(*m));
  }
  EXPECT_TRUE(std::filesystem::is_empty(scratch.Path("tmp")));
  const std::string log = HMeshReadBytes(scratch.Path("dup.log"));
  EXPECT_NE(log.find("KvtHMesh::Dup(hill) OpenTemp() failed & retry."), std::string::npos) << log;
  // The first and last match being the same means exactly one such line, written by the second
  // copy alone.
  EXPECT_EQ(log.find("failed & retry."), log.rfind("failed & retry.")) << log;
  EXPECT_EQ(log.find("[HxMemFile]"), std::string::npos) << log;
}

TEST(KvtHMeshXml, RoundTripOfAPlaneMesh) {
  auto m = HMeshSample();
  m->SetExtent(_FRECT(-1000.5, 2000.25, -997.5, 2003.25), 1);
  const std::string xml = HMeshXmlText(*m);
  // A plane rectangle is written with the northing first, so y1 = 2000.25 stands before x1 =
  // -1000.5.
  EXPECT_NE(xml.find("<MeshCoord Rect=\"2000.25,-1000.5,2003.25,-997.5\"  CoordType=\"1\" KEI=\"9\" JGD=\"2\" />"),
            std::string::npos) << xml;
  EXPECT_NE(xml.find("<LD N=\"1\">"), std::string::npos);
  EXPECT_EQ(xml.find("<LD N=\"0\">"), std::string::npos) << "a row of absent cells is not written";
  EXPECT_NE(xml.find("-9999,"), std::string::npos);
  EXPECT_NE(xml.find("<Title>survey &lt;a&gt;</Title>"), std::string::npos);
  KvtHMesh back;
  ASSERT_EQ(HMeshReadXmlText(back, xml), 1);
  EXPECT_EQ(HMeshCells(back), HMeshCells(*m));
  EXPECT_EQ(back.Extent().x1, -1000.5);
  EXPECT_EQ(back.Extent().y2, 2003.25);
  EXPECT_EQ(back.GetTitle(), u"survey <a>");
  EXPECT_EQ(back.GetMax(), 6);
}

TEST(KvtHMeshXml, DegreeExtentAndTheSentinelCollision) {
  auto m = HMeshFromNorthRows({{-9998, 12}}, 0.001);
  m->SetExtent(_FRECT(139.5, 35.25, 139.75, 35.5), 2);
  const std::string xml = HMeshXmlText(*m);
  // In degrees the longitude comes first, with its letter, as degrees, minutes and seconds: 139.75
  // becomes E139:45:00.
  EXPECT_NE(xml.find("Rect=\"E139:30:00.00000 N35:15:00.00000,E139:45:00.00000 N35:30:00.00000\""), std::string::npos)
      << xml;
  KvtHMesh back;
  ASSERT_EQ(HMeshReadXmlText(back, xml), 1);
  EXPECT_NEAR(back.Extent().x2, 139.75, 1e-9);
  EXPECT_NEAR(back.Extent().y1, 35.25, 1e-9);
  EXPECT_EQ(back.GetData()[0], kHMeshAbsent) << "a height of -9998 units reads back as absent";
  EXPECT_EQ(back.GetData()[1], 12);
}

TEST(KvtHMeshXml, RowsOutOfRangeShortLongAndWithoutHeights) {
  // The rectangle is y before x, with blanks or commas between, so '0 0,2 3' is 3 wide and 2 high.
  // Row 2 is outside the height and ignored, row 1 loses its fourth value, and row 0 has one value
  // and leaves the others absent. Element names and attributes are found in either case.
  const std::string xml =
      "<KvtHMesh><meshcoord rect='0 0,2 3' CoordType='1'/><DataInfo Width='3' Height='2' HeightFactor='0.5'/>"
      "<HeightData Min='1' Max='9'><LD N='2'>5</LD><ld n='1'>1, 2, 3, 4</ld><LD N='0'>7</LD></HeightData></KvtHMesh>";
  KvtHMesh m;
  ASSERT_EQ(HMeshReadXmlText(m, xml), 1);
  EXPECT_EQ(HMeshCells(m), (std::vector<int32_t>{7, kHMeshAbsent, kHMeshAbsent, 1, 2, 3}));
  EXPECT_EQ(m.Extent().x2, 3.0);

  KvtHMesh incomplete;
  EXPECT_EQ(HMeshReadXmlText(incomplete, "<KvtHMesh><MeshCoord Rect='1,2,3' CoordType='1'/></KvtHMesh>"), 0);

  auto full = HMeshSample();
  KvtHMesh empty;
  // Without the heights the element still gives a mesh of the right size, with all its cells
  // absent.
  ASSERT_EQ(HMeshReadXmlText(empty, HMeshXmlText(*full, true)), 1);
  EXPECT_EQ(empty.GetWidth(), 3);
  for (int32_t c : HMeshCells(empty)) EXPECT_EQ(c, kHMeshAbsent);
}
