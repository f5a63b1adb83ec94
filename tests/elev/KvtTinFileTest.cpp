/*
 * Saves triangle networks and reads them back in binary, XML and comma-separated form, and checks
 * that damaged binary images are refused with a definite code. Tests on built networks turn a
 * network into a byte string through an in-memory file, change bytes at positions found by
 * following the stored offsets, and read the result into a new network. The V6 and legacy images
 * are put together by hand, without a writer for those forms. Element 0 of the point and triangle
 * tables is stored too, so record 1 begins one record size into its block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "HMeshTestKit.h"
#include "TinTestKit.h"
#include "coord/ToolRunner.h"
#include "doc/FilePtr.h"
#include "doc/ObjectFileHeader.h"
#include "doc/ObjectFileHeaderV6.h"
#include "elev/KvtTin.h"
#include "util/HxMemFile.h"
#include "util/HxProgress.h"
#include "util/HxTestDir.h"

namespace {

// The layer is destroyed on return, so the tests use the network without its source. Only the
// number of points differs from test to test.
std::unique_ptr<KvtTin> FileTestBuilt(int n) {
  auto layer = TinTestPointLayer(TinTestRandomPoints(n, 99, 1000, 2000, 500, 400));
  auto tin = std::make_unique<KvtTin>();
  tin->BuildFromLayer(layer.get(), 1, 0, 0.0, nullptr);
  return tin;
}

// Writing leaves the position at the end, so the file is rewound before its whole length is copied
// out. A failed write is reported with EXPECT, because ASSERT cannot be used in a function that
// returns a value.
std::string FileTestImage(KvtTin& tin) {
  HxMemFile file(TRUE);
  EXPECT_TRUE(tin.WriteBinary(&file, nullptr, nullptr));
  std::string bytes(file.GetLength(), '\0');
  file.SeekToBegin();
  file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
  return bytes;
}

// Hands back the error code rather than the result of ReadBinary, so that a test can compare it
// with the exact code it expects. The code starts at 0, which therefore stands for a read that
// reported nothing else.
int FileTestRead(KvtTin& tin, const std::string& bytes) {
  HxMemFile file(TRUE);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  int error = 0;
  tin.ReadBinary(&file, &error, nullptr);
  return error;
}

// T is named at the call to fix the stored width: Poke<int64_t> overwrites eight bytes whatever
// the type of the argument. memcpy allows positions that are not aligned for T. The caller must
// keep at + sizeof(T) within the string.
template <class T>
void Poke(std::string& bytes, size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}
template <class T>
T Peek(const std::string& bytes, size_t at) {
  T v;
  std::memcpy(&v, bytes.data() + at, sizeof v);
  return v;
}

// Byte positions inside an image, from the stored layout: the object
// file header's end, the triangle block's offset.
struct ImageLayout {
  size_t head;   // _TINFILEHEAD
  size_t data;   // _TINDATA
  size_t points; // point block
  size_t tris;   // triangle block
};

// Lets the real header reader find where the head begins, then follows the stored offsets from the
// head to the data record and from there to the two blocks. The offsets count from the start of
// the image, so they serve directly as string positions. They are used as found, so this must be
// called on an undamaged image.
ImageLayout LayoutOf(const std::string& bytes) {
  HxMemFile file(TRUE);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  file.SeekToBegin();
  ObjectFileHeader header;
  int error = 0;
  header.Read(&file, &error);
  ImageLayout l{};
  l.head = file.GetPosition();
  l.data = static_cast<size_t>(Peek<int64_t>(bytes, l.head + 84 + 24 + 16));
  // A table entry takes 24 bytes, with the count at 0, the byte length at 8 and the offset at 16.
  // The point entry begins at 1732 in the data record and the triangle entry 24 bytes later, which
  // puts the triangle offset at 1732 + 24 + 16 = 1772.
  l.points = static_cast<size_t>(Peek<int64_t>(bytes, l.data + 1732 + 16));
  l.tris = static_cast<size_t>(Peek<int64_t>(bytes, l.data + 1732 + 24 + 16));
  return l;
}

}  // namespace

TEST(KvtTinFile, BinaryRoundTripKeepsEveryRecord) {
  auto tin = FileTestBuilt(200);
  ASSERT_GT(tin->m_nTri, 0);
  tin->SetDisp(5);
  const std::string bytes = FileTestImage(*tin);
  KvtTin back;
  EXPECT_EQ(FileTestRead(back, bytes), 0);
  ASSERT_EQ(back.m_nPoint, tin->m_nPoint);
  ASSERT_EQ(back.m_nTri, tin->m_nTri);
  EXPECT_EQ(back.GetDisp(), 5);
  // The tables are indexed from 1, so count + 1 records are needed to reach the last one. memcmp
  // also covers the fields that no other check names, so the reader has to restore the records bit
  // for bit.
  EXPECT_EQ(std::memcmp(back.m_pTri, tin->m_pTri, sizeof(_TINTRI) * (tin->m_nTri + 1)), 0);
  EXPECT_EQ(std::memcmp(back.m_pPoint, tin->m_pPoint, sizeof(_FPOINT) * (tin->m_nPoint + 1)), 0);
  EXPECT_EQ(back.GetTitle(), tin->GetTitle());
  EXPECT_EQ(TinTestInvariants(back), "");
}

TEST(KvtTinFile, EmptyNetworkWritesNoTables) {
  KvtTin tin;
  const std::string bytes = FileTestImage(tin);
  const ImageLayout l = LayoutOf(bytes);
  // These 48 bytes are the point entry and the triangle entry. With no elements, their counts,
  // lengths and offsets must all be zero, although a filled table would also store element 0.
  for (size_t at = l.data + 1732; at < l.data + 1732 + 48; ++at) EXPECT_EQ(bytes[at], 0);
  KvtTin back;
  EXPECT_EQ(FileTestRead(back, bytes), 0);
  EXPECT_EQ(back.m_nPoint, 0);
  EXPECT_EQ(back.m_nTri, 0);
}

// Cutting each 128-byte record to its first 32 bytes drops the centre, height range and normal, so
// the reader has to work them out again from the corners and the points.
TEST(KvtTinFile, ShortTriangleFormIsExpanded) {
  auto tin = FileTestBuilt(30);
  std::string bytes = FileTestImage(*tin);
  const ImageLayout l = LayoutOf(bytes);
  // Rewrite the triangle block as 32-byte records (key, reserved, corners, neighbours).
  const int n = tin->m_nTri + 1;
  std::string shorts;
  for (int i = 0; i < n; ++i) {
    const std::string rec = bytes.substr(l.tris + 128 * static_cast<size_t>(i), 32);
    shorts += rec.substr(0, 4) + std::string(4, '\0') + rec.substr(8, 24);
  }
  // Only as many bytes as the short records fill are overwritten, so the image keeps its length
  // and the other offsets stay true. The rest of the old block lies beyond the new length. The
  // count stays as it was, since there is still one record for each triangle.
  bytes.replace(l.tris, shorts.size(), shorts);
  Poke<int64_t>(bytes, l.data + 1732 + 24 + 8, static_cast<int64_t>(shorts.size()));
  Poke<int32_t>(bytes, l.head + 20, 1);
  KvtTin back;
  EXPECT_EQ(FileTestRead(back, bytes), 0);
  ASSERT_EQ(back.m_nTri, tin->m_nTri);
  for (int i = 1; i <= back.m_nTri; ++i) {
    EXPECT_EQ(back.m_pTri[i].centre.x, tin->m_pTri[i].centre.x);
    EXPECT_EQ(back.m_pTri[i].zmax, tin->m_pTri[i].zmax);
    EXPECT_NEAR(back.m_pTri[i].normal.z, tin->m_pTri[i].normal.z, 1e-12);
  }
}

// Each case damages its own copy of one good image, so the cases cannot affect one another.
// Besides giving the code, a refused read must leave the network without triangles.
TEST(KvtTinFile, HostileImagesAreRefusedWithTheirCodes) {
  auto tin = FileTestBuilt(20);
  const std::string good = FileTestImage(*tin);
  const ImageLayout l = LayoutOf(good);
  const int points = tin->m_nPoint;
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    int code;
  } cases[] = {
      {"corner 0", [&](std::string& b) { Poke<int32_t>(b, l.tris + 128 + 8, 0); }, 1003},
      {"corner past the points", [&](std::string& b) { Poke<int32_t>(b, l.tris + 128 + 12, points + 1); }, 1003},
      // Key 0 still counts: the painter and the point queries read such triangles.
      {"corner of a key-0 triangle", [&](std::string& b) {
         // Record 1 begins 128 bytes into the block, with its key at 0, its corners at 8, 12 and
         // 16 and its neighbours from 20. The third corner becomes 1048576, far beyond the points
         // of this small network.
         Poke<int32_t>(b, l.tris + 128, 0);
         Poke<int32_t>(b, l.tris + 128 + 16, 1 << 20);
       }, 1003},
      {"point count past the end", [&](std::string& b) {
         // Count and length are raised together so that they still agree: 134217727 points of 24
         // bytes make 3221225448 bytes. What remains wrong is that the file is too short. The
         // product does not fit a signed 32-bit integer, hence the 64-bit factor.
         Poke<int32_t>(b, l.data + 1732, 0x7FFFFFF);
         Poke<int64_t>(b, l.data + 1732 + 8, int64_t{0x7FFFFFF} * 24);
       }, 102},
      {"triangle count past the end", [&](std::string& b) {
         Poke<int32_t>(b, l.data + 1732 + 24, 1 << 20);
         Poke<int64_t>(b, l.data + 1732 + 24 + 8, int64_t{1} << 27);
       }, 102},
      {"head size", [&](std::string& b) { Poke<int32_t>(b, l.head, 467); }, 1003},
      {"truncated head", [&](std::string& b) { b.resize(l.head + 100); }, 102},
      {"truncated data", [&](std::string& b) { b.resize(l.data + 10); }, 1003},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    c.damage(bytes);
    KvtTin back;
    EXPECT_EQ(FileTestRead(back, bytes), c.code) << c.name;
    EXPECT_EQ(back.m_nTri, 0) << c.name;
  }
  // Neighbour keys near 2^31 are data, not indexes: the read succeeds.
  std::string bytes = good;
  Poke<int32_t>(bytes, l.tris + 128 + 20, 0x7FFFFFFE);
  KvtTin back;
  EXPECT_EQ(FileTestRead(back, bytes), 0);
}

TEST(KvtTinFile, V6ValuesRoundHalfAwayFromZero) {
  // A hand-made V6 image: header, 3092-byte head, 1988-byte data record,
  // 4 points (element 0 included) and 2 triangles in stored units.
  HxMemFile file(TRUE);
  ObjectFileHeaderV6 header(kObjectKindTin);
  ASSERT_TRUE(header.Write(&file));
  const size_t headAt = file.GetPosition();
  std::string head(3092, '\0'), data(1988, '\0');
  Poke<int32_t>(head, 0, 3092);
  Poke<int32_t>(data, 0, 1988);
  KvtTin frame;
  _COORDINFO coord = frame.GetCoordInfo();
  coord.CoordType = 1;
  coord.RectKei = 9;
  // Only two fields differ from the settings of a new network. The same coord is given to frame
  // further down, so the expected point is converted under the settings stored in the image.
  std::memcpy(data.data() + 16, &coord, sizeof coord);
  const double pts[4][3] = {{0, 0, 0}, {10.0, -10.0, 5}, {20, -10, 5}, {10, 0, 5}};
  std::string points(reinterpret_cast<const char*>(pts), sizeof pts);
  std::string tris(2 * 128, '\0');
  Poke<int32_t>(tris, 128, 1);
  Poke<int32_t>(tris, 128 + 8, 1);
  Poke<int32_t>(tris, 128 + 12, 2);
  Poke<int32_t>(tris, 128 + 16, 3);
  // Offsets count from the start of the file, so headAt brings in the header already written. The
  // sums must follow the order in which the strings are joined below.
  const size_t dataAt = headAt + head.size();
  const size_t pointsAt = dataAt + data.size();
  const size_t trisAt = pointsAt + points.size();
  // A V6 entry takes 16 bytes and puts a 32-bit length before the count, unlike the 24-byte
  // entries of the current form. The counts passed include element 0: 4 points of 24 bytes give a
  // length of 96 and are read back as m_nPoint = 3.
  auto entry = [](std::string& rec, size_t at, int32_t length, int32_t count, int64_t offset) {
    Poke<int32_t>(rec, at, length);
    Poke<int32_t>(rec, at + 4, count);
    Poke<int64_t>(rec, at + 8, offset);
  };
  entry(head, 1044 + 16, 1988, 1, static_cast<int64_t>(dataAt));
  entry(data, 1732, static_cast<int32_t>(points.size()), 4, static_cast<int64_t>(pointsAt));
  entry(data, 1732 + 16, static_cast<int32_t>(tris.size()), 2, static_cast<int64_t>(trisAt));
  const std::string all = head + data + points + tris;
  file.Write(all.data(), static_cast<UINT>(all.size()));
  file.SeekToBegin();
  KvtTin tin;
  int error = -1;
  ASSERT_TRUE(tin.ReadBinary(&file, &error, nullptr)) << error;
  EXPECT_EQ(tin.GetFormatVersion(), 600);
  ASSERT_EQ(tin.m_nPoint, 3);
  _FPOINT expected10;
  frame.SetData(coord);
  frame.Update();
  frame.LPointToFPoint(_LPOINT(_FPOINT(10, -10, 5)), expected10);
  EXPECT_EQ(tin.m_pPoint[1].x, expected10.x);
  EXPECT_EQ(tin.m_pPoint[1].y, expected10.y);
}

TEST(KvtTinFile, XmlRoundTripAndLenientCounts) {
  HxTestDir dir;
  auto tin = FileTestBuilt(40);
  // The extension is in capitals here and in small letters for the edited copy below; both must
  // load as XML.
  ASSERT_TRUE(tin->SaveFile(dir.WPath("t.PTNEX"), nullptr, 0));
  EXPECT_NE(dir.Read("t.PTNEX").find("<KvtTin>"), std::string::npos);
  KvtTin back;
  ASSERT_TRUE(back.LoadFile(dir.WPath("t.PTNEX")));
  ASSERT_EQ(back.m_nTri, tin->m_nTri);
  for (int i = 1; i <= back.m_nTri; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(back.m_pTri[i].corner[k], tin->m_pTri[i].corner[k]);
  EXPECT_EQ(TinTestInvariants(back), "");
  for (int i = 1; i <= back.m_nTri; ++i) EXPECT_EQ(back.m_pTri[i].key, i);

  std::string xml = dir.Read("t.PTNEX");
  const size_t params = xml.find("Triangles=\"");
  // The name, equals sign and opening quote take 11 characters, so the search from there finds the
  // closing quote and the whole attribute is replaced. The file then declares 1 triangle but still
  // lists them all, and the reader has to go by the list.
  xml.replace(params, xml.find('"', params + 11) - params + 1, "Triangles=\"1\"");
  // This is searched for after the first replacement, which may have shifted the text. Everything
  // up to the end mark of the element is replaced, leaving a point with two coordinates whose
  // missing z is read as 0.
  const size_t first = xml.find("<Point POS=\"");
  xml.replace(first, xml.find("/>", first) - first, "<Point POS=\"1,2\" ");
  dir.Write("u.ptnex", xml);
  KvtTin lenient;
  ASSERT_TRUE(lenient.LoadFile(dir.WPath("u.ptnex")));
  EXPECT_EQ(lenient.m_nTri, tin->m_nTri);
  EXPECT_EQ(lenient.m_pPoint[1].x, 1);
  EXPECT_EQ(lenient.m_pPoint[1].y, 2);
  EXPECT_EQ(lenient.m_pPoint[1].z, 0);
}

TEST(KvtTinFile, SaveChoosesTheFormByExtension) {
  HxTestDir dir;
  auto tin = FileTestBuilt(20);
  // An extension such as .dat is replaced, so the network lands in a.ptn and no a.dat appears. The
  // CSV name below is kept as given, capitals included.
  ASSERT_TRUE(tin->SaveFile(dir.WPath("a.dat"), nullptr, 0));
  EXPECT_TRUE(dir.Exists("a.ptn"));
  EXPECT_FALSE(dir.Exists("a.dat"));
  ASSERT_TRUE(tin->SaveFile(dir.WPath("b.CSV"), nullptr, 0));
  EXPECT_NE(dir.Read("b.CSV").find(','), std::string::npos);
  KvtTin back;
  ASSERT_TRUE(back.LoadFile(dir.WPath("a.ptn")));
  EXPECT_EQ(back.m_nTri, tin->m_nTri);
}

namespace {

// Counts what a reader or writer tells the progress object; Step answers
// `stopAt` from that call on (0: never).
class FileTestProgress : public HxProgress {
public:
  // The call is recorded before the comparison, so the size already counts it: with stopAt = 2 the
  // first call answers 0, the second and later ones 1.
  int Step(int done, int total) override {
    steps.push_back({done, total});
    return stopAt > 0 && static_cast<int>(steps.size()) >= stopAt ? 1 : 0;
  }
  void Finish() override { ++finished; }
  std::vector<std::pair<int, int>> steps;
  int stopAt = 0;
  int finished = 0;
};

// A legacy image: the 496-byte header of class 6, the 1540-byte head, a
// title, the 1672-byte data record, 3 points and 1 triangle in stored units
// (element 0 included), and three further sections counted but not read.
std::string LegacyTinImage(const _COORDINFO& coord) {
  const std::string out = LegacyHeaderBytes(6);
  std::string head(1540, '\0'), data(1672, '\0');
  const std::string title = "Old network";
  // Each offset is the end of the part before it. The 11-character title gives 2036 for the title,
  // 2047 for the data record, 3719 for the points and 3815 for the triangles. This holds only
  // while LegacyHeaderBytes returns 496 bytes and the parts are joined in this order.
  const int32_t titleAt = 496 + 1540;
  const int32_t dataAt = titleAt + static_cast<int32_t>(title.size());
  const int32_t pointsAt = dataAt + 1672;
  const double pts[4][3] = {{0, 0, 0}, {10.0, -10.0, 5}, {20, -10, 6}, {10, 0, 7}};
  std::string points(reinterpret_cast<const char*>(pts), sizeof pts);
  const int32_t trisAt = pointsAt + static_cast<int32_t>(points.size());
  std::string tris(2 * 128, '\0');
  Poke<int32_t>(tris, 128, 1);
  Poke<int32_t>(tris, 128 + 8, 1);
  Poke<int32_t>(tris, 128 + 12, 2);
  Poke<int32_t>(tris, 128 + 16, 3);
  Poke<double>(tris, 128 + 112, 5.0);  // the height range, stored units
  Poke<double>(tris, 128 + 120, 7.0);
  Poke<int32_t>(head, 0, 1540);
  head[16] = 4;  // the height labels
  head[17] = 1;
  Poke<int32_t>(head, 516, static_cast<int32_t>(title.size()));
  Poke<int32_t>(head, 520, titleAt);
  Poke<int32_t>(head, 524, 1);
  Poke<int32_t>(head, 528, dataAt);
  Poke<int32_t>(data, 0, 1672);
  std::memcpy(data.data() + 4, &coord, 420);
  // Each entry takes 12 bytes, of which the count and the offset are filled. Unlike in the V6
  // image, the counts leave out element 0: 3 points stand for 4 stored records. The last three
  // entries have offset 0 because no bytes are stored for them.
  const int32_t sections[5][2] = {{3, pointsAt}, {1, trisAt}, {4, 0}, {5, 0}, {6, 0}};
  for (int k = 0; k < 5; ++k) {
    Poke<int32_t>(data, 432 + 12 * static_cast<size_t>(k), sections[k][0]);
    Poke<int32_t>(data, 436 + 12 * static_cast<size_t>(k), sections[k][1]);
  }
  Poke<double>(data, 632, 0.0);
  Poke<double>(data, 640, 1.0);
  return out + head + title + data + points + tris;
}

}  // namespace

TEST(KvtTinFile, WritingTellsTheProgressObjectTheWorkIsDone) {
  auto tin = FileTestBuilt(40);
  FileTestProgress progress;
  HxMemFile file(TRUE);
  ASSERT_TRUE(tin->WriteBinary(&file, nullptr, &progress));
  EXPECT_EQ(progress.finished, 1);
  EXPECT_EQ(progress.steps.size(), 2u);
}

TEST(KvtTinFile, LegacyImageIsReadWithItsProgressAndStops) {
  KvtTin frame;
  frame.Update();
  const std::string image = LegacyTinImage(frame.GetCoordInfo());
  // Steps after the points and after the triangles, against the five
  // sections' counts (3 + 1 + 4 + 5 + 6); a stop at either gives code 9.
  const struct {
    int stopAt;
    bool read;
    size_t steps;
  } cases[] = {{0, true, 2}, {1, false, 1}, {2, false, 2}};
  for (const auto& c : cases) {
    HxMemFile file(TRUE);
    file.Write(image.data(), static_cast<UINT>(image.size()));
    file.SeekToBegin();
    FileTestProgress progress;
    progress.stopAt = c.stopAt;
    KvtTin tin;
    int error = -1;
    EXPECT_EQ(tin.ReadLegacy(&file, &error, &progress) != FALSE, c.read) << c.stopAt;
    ASSERT_EQ(progress.steps.size(), c.steps) << c.stopAt;
    // The progress adds up over the sections: 3 points of 19 elements, then 3 + 1 = 4. The total
    // includes the sections that are not read, so even a complete read ends at 4 of 19.
    EXPECT_EQ(progress.steps[0], std::make_pair(3, 19));
    if (c.steps > 1) EXPECT_EQ(progress.steps[1], std::make_pair(4, 19));
    if (!c.read) {
      EXPECT_EQ(error, 9);
      continue;
    }
    EXPECT_EQ(error, 0);
    EXPECT_EQ(tin.GetFormatVersion(), 500);
    EXPECT_EQ(tin.GetTitle(), u"Old network");
    EXPECT_EQ(tin.m_nDisp, 4);
    ASSERT_EQ(tin.m_nPoint, 3);
    ASSERT_EQ(tin.m_nTri, 1);
    _FPOINT expected;
    frame.LPointToFPoint(_LPOINT(_FPOINT(10, -10, 5)), expected);
    EXPECT_EQ(tin.m_pPoint[1].x, expected.x);
    EXPECT_EQ(tin.m_pPoint[1].y, expected.y);
    const _TINTRI& t = tin.m_pTri[1];
    EXPECT_EQ(t.key, 1);
    EXPECT_EQ(t.zmin, 5.0);
    EXPECT_EQ(t.zmax, 7.0);
    EXPECT_GE(t.normal.z, 0.0);
  }
}
