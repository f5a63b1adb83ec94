// The binary image of a display mode: round trips, section flags, the older
// and the oldest forms written by tests/fixtures/make_dispmode_fixtures.py,
// and damaged images.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "doc/DocError.h"
#include "project/KvtDispMode.h"
#include "util/HxMemFile.h"
#include "util/HxSysInfo.h"

namespace {

// Reads a whole fixture from the project folder under KVT_TEST_DATA, or under the current
// directory if that is unset or empty. A missing file is reported with its path and gives an empty
// vector; the test goes on from there.
std::vector<uint8_t> Fixture(const std::string& name) {
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::string path = std::string(root && *root ? root : ".") + "/project/" + name;
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the mode with the sections chosen by flags. The write time is pinned to a fixed value,
// since images are compared byte by byte, and released with -1 before returning. The check in
// between does not end the function, so a failed write releases the pin as well.
std::vector<uint8_t> Image(KvtDispMode& mode, unsigned flags) {
  KvtDispModePinWriteTime(1700000000);
  HxMemFile file;
  EXPECT_TRUE(mode.WriteImage(&file, flags));
  KvtDispModePinWriteTime(-1);
  return std::vector<uint8_t>(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
}

// bytes is taken by value, so the file has a buffer of its own that lives until the read is over
// and the caller's image stays as it was. error may be null.
int ReadImageBytes(KvtDispMode& mode, std::vector<uint8_t> bytes, int* error, unsigned flags = kDispModeAll) {
  HxMemFile file(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  return mode.ReadImage(&file, error, nullptr, flags);
}

// Drops the Skip marks and keeps the codes in drawing order.
std::vector<uint16_t> Codes(const KvtDispMode& mode) {
  std::vector<_KvtPaintDrawOrder> order;
  mode.GetDrawOrder(order);
  std::vector<uint16_t> codes;
  for (const _KvtPaintDrawOrder& e : order) codes.push_back(e.ID);
  return codes;
}

// A display mode with three layer records (fields in two kinds, display
// records and background images marked) and a 20-entry order.
void Fill(KvtDispMode& mode) {
  mode.SetTitle(u"Survey");
  mode.GetModeRecord()->Grid = 1;
  mode.GetModeRecord()->BackProject = 2;
  mode.GetModeRecord()->GridSpace = _FPOINT(250.5, 125.25, 0);
  mode.GetModeRecord()->Background.PolAttrib = 1;
  // The values depend on i, so a mix-up of records shows: the last one has ID 12, title \Base\L2,
  // LDShape[2] 9 and background level 5.
  for (int i = 0; i < 3; ++i) {
    LayerDispMode r;
    r.m_nLayerId = 10 + i;
    r.m_strTitle = u"\\Base\\L" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    r.m_nStatus = 1 + i % 2;
    r.m_strRender = {u"N", u"A & <B>", u"P", u"T", u"M"};
    r.Disp(1, 1).LDShape[2] = static_cast<BYTE>(7 + i);
    r.Disp(1, 1).Font.lfHeight = -12;
    r.m_BkImage.Disp = 1;
    r.m_BkImage.Level = static_cast<BYTE>(3 + i);
    r.PolFillLevel = 2;
    r.TextInScreen = 1;
    r.NoAttrInq = 1;
    r.m_ScaleDispControl.Ctrl = 1;
    r.m_ScaleDispControl.MinDenomi = 50000.0f;
    // Fields go into kinds 1 and 3 and the other three stay empty, so the image must keep the
    // lists of the kinds apart. RenderKey is 1 in kind 3 only.
    for (int k : {1, 3}) {
      LayerDispField f;
      f.Name = u"F\"" + std::u16string(1, static_cast<char16_t>(u'a' + k));
      f.DispKeyF = 1;
      f.RenderKey = static_cast<uint8_t>(k == 3);
      f.Type = 7;
      f.Order = k;
      r.m_Fields[static_cast<size_t>(k)].push_back(f);
    }
    mode.AddLayerDispMode(r);
  }
  std::vector<_KvtPaintDrawOrder> order;
  // Codes 100 to 119, with Skip set at each third entry from the first on.
  for (int i = 0; i < 20; ++i) order.push_back({static_cast<uint8_t>(i % 3 == 0), 0, static_cast<uint16_t>(100 + i)});
  mode.SetDrawOrder(order);
}

}  // namespace

TEST(DispModeImage, WriteReadWriteGivesTheSameBytes) {
  KvtDispMode mode;
  Fill(mode);
  const std::vector<uint8_t> first = Image(mode, kDispModeAll);
  KvtDispMode back;
  // error starts at -1, so a 0 after the call shows that the reader set it.
  int error = -1;
  ASSERT_EQ(ReadImageBytes(back, first, &error), 1);
  EXPECT_EQ(error, 0);
  // The second image covers what the field checks below leave out: anything lost or changed in
  // reading would alter its bytes.
  EXPECT_EQ(Image(back, kDispModeAll), first);
  ASSERT_EQ(back.GetLayerDispCount(), 3);
  const LayerDispMode& r = *back.GetLayerDispMode(2);
  EXPECT_EQ(r.m_strTitle, u"\\Base\\L2");
  EXPECT_EQ(r.m_strRender[4], u"M");
  EXPECT_EQ(r.Disp(1, 1).LDShape[2], 9);
  EXPECT_EQ(r.m_BkImage.Level, 5);
  EXPECT_EQ(r.NoAttrInq, 1);
  EXPECT_EQ(r.m_ScaleDispControl.MinDenomi, 50000.0f);
  ASSERT_EQ(r.m_Fields[3].size(), 1u);
  EXPECT_EQ(r.m_Fields[3][0].RenderKey, 1);
  EXPECT_EQ(back.GetModeRecord()->GridSpace.x, 250.5);
  EXPECT_EQ(back.GetModeRecord()->BackProject, 2);
  EXPECT_EQ(Codes(back).size(), 20u);
  EXPECT_EQ(back.IsModified(), 0);
}

TEST(DispModeImage, SectionFlagsLeaveOutTheRecords) {
  KvtDispMode mode;
  Fill(mode);
  KvtDispMode back;
  // Only the writer gets the narrow flag; the reader asks for all sections. The missing records
  // are thus a matter of the image, and title and mode record come through although no flag names
  // them.
  ASSERT_EQ(ReadImageBytes(back, Image(mode, kDispModeDrawOrder), nullptr), 1);
  EXPECT_EQ(back.GetTitle(), u"Survey");
  EXPECT_EQ(std::memcmp(back.GetModeRecord(), mode.GetModeRecord(), 520), 0);
  EXPECT_EQ(Codes(back), Codes(mode));
  EXPECT_EQ(back.GetLayerDispCount(), 0);
}

TEST(DispModeImage, EmptyListsWriteZeroDescriptorsAndClearTheReader) {
  KvtDispMode empty;
  const std::vector<uint8_t> bytes = Image(empty, kDispModeAll);
  KvtDispMode probe;
  HxMemFile file;
  // The head follows the header: the per-layer (48) and order (64) descriptors are zero.
  const std::vector<uint8_t> header = Image(probe, 0);
  // Counted from the end: 272 bytes of head, 520 of mode record and 20 of title make 812, and what
  // stands before them is the file header. This holds only for a default mode, which has no
  // records or order behind these parts.
  const size_t headAt = header.size() - 520 - 272 - 4 - 2 * 8;  // title "Standard" is 4 + 16 bytes
  // Guards the iterators below, which reach up to 80 bytes into the head.
  ASSERT_GT(bytes.size(), headAt + 80);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(headAt) + 48, bytes.begin() + static_cast<long>(headAt) + 80),
            std::vector<uint8_t>(32, 0));
  // Starts with three records and 20 order entries, so empty lists afterwards show that the reader
  // clears them and does not just leave them alone.
  KvtDispMode full;
  Fill(full);
  ASSERT_EQ(ReadImageBytes(full, bytes, nullptr), 1);
  EXPECT_EQ(full.GetLayerDispCount(), 0);
  EXPECT_TRUE(Codes(full).empty());
}

TEST(DispModeImage, ModeRecordOfAnotherLengthIsNotTaken) {
  KvtDispMode mode;
  mode.GetModeRecord()->Grid = 1;
  std::vector<uint8_t> bytes = Image(mode, kDispModeAll);
  // D1's length is at head offset 32; the head is the 272 bytes after the header.
  KvtDispMode plain;
  const std::vector<uint8_t> reference = Image(plain, kDispModeAll);
  const size_t headAt = reference.size() - 520 - 272 - 20;
  int32_t length;
  // Reading 520 first proves that the offset really hits the length, before it is overwritten.
  std::memcpy(&length, bytes.data() + headAt + 32, 4);
  ASSERT_EQ(length, 520);
  length = 300;
  std::memcpy(bytes.data() + headAt + 32, &length, 4);
  KvtDispMode back;
  // The image holds Grid 1 and the reader holds GridType 9. If the record were taken, Grid would
  // be 1 and GridType would lose its 9; both staying as they were shows that the whole record is
  // passed over while the read still succeeds.
  back.GetModeRecord()->GridType = 9;
  ASSERT_EQ(ReadImageBytes(back, bytes, nullptr), 1);
  EXPECT_EQ(back.GetModeRecord()->GridType, 9);
  EXPECT_EQ(back.GetModeRecord()->Grid, 0);
}

TEST(DispModeImage, CurrentFixtureReadsToItsRecords) {
  KvtDispMode mode;
  int error = -1;
  ASSERT_EQ(ReadImageBytes(mode, Fixture("current.pdm"), &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(mode.GetTitle(), u"Roads view");
  EXPECT_EQ(mode.GetModeRecord()->Grid, 1);
  EXPECT_EQ(mode.GetModeRecord()->GridType, 7);
  EXPECT_EQ(mode.GetModeRecord()->GridSpace.y, 200.0);
  ASSERT_EQ(mode.GetLayerDispCount(), 1);
  const LayerDispMode& r = *mode.GetLayerDispMode(0);
  EXPECT_EQ(r.m_nLayerId, 42);
  EXPECT_EQ(r.m_strTitle, u"\\Base\\Roads");
  EXPECT_EQ(r.m_nStatus, 2);
  EXPECT_EQ(r.PolFillLevel, 3);
  EXPECT_EQ(r.NoAttrInq, 1);
  EXPECT_EQ(r.NoTextAlign, 1);
  EXPECT_EQ(r.m_ScaleDispControl.MinDenomi, 5000.0f);
  EXPECT_EQ(r.m_strRender, (std::array<std::u16string, 5>{u"NodeStyle", u"ArcStyle", u"PolStyle", u"PntStyle", u"MeshStyle"}));
  EXPECT_EQ(r.m_BkImage.Disp, 1);
  EXPECT_EQ(r.m_BkImage.Level, 4);
  // Each of the ten display records has its own number, 10 times the kind plus bk plus 1, so a
  // swapped kind or bk shows. Kind 3 with bk 1 has 32.
  for (int k = 0; k < 5; ++k)
    for (int bk = 0; bk < 2; ++bk) EXPECT_EQ(r.Disp(k, bk).LDShape[0], 10 * k + bk + 1);
  ASSERT_EQ(r.m_Fields[1].size(), 2u);
  EXPECT_EQ(r.m_Fields[1][1].Name, u"Width");
  EXPECT_EQ(r.m_Fields[1][1].RenderSubKey, 2);
  EXPECT_EQ(r.m_Fields[1][1].Order, 1);
  // The order comes back as it stands in the image, with codes that need not be adjacent.
  EXPECT_EQ(Codes(mode), (std::vector<uint16_t>{2, 101, 999}));
  std::vector<_KvtPaintDrawOrder> order;
  mode.GetDrawOrder(order);
  EXPECT_EQ(order[0].Skip, 1);
}

TEST(DispModeImage, OlderFixtureReadsFourKinds) {
  KvtDispMode mode;
  int error = -1;
  ASSERT_EQ(ReadImageBytes(mode, Fixture("older.pdm"), &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(mode.GetTitle(), u"Roads view");
  ASSERT_EQ(mode.GetLayerDispCount(), 1);
  const LayerDispMode& r = *mode.GetLayerDispMode(0);
  EXPECT_EQ(r.m_strTitle, u"\\Base\\Roads");
  // This form has no fifth kind: its render name stays empty and its display record keeps 0. Kind
  // 3, the last one present, has 32 by the same numbering as in the current fixture.
  EXPECT_TRUE(r.m_strRender[4].empty());
  EXPECT_EQ(r.Disp(3, 1).LDShape[0], 32);
  EXPECT_EQ(r.Disp(4, 0).LDShape[0], 0);
  ASSERT_EQ(r.m_Fields[1].size(), 2u);
  EXPECT_EQ(r.m_Fields[1][0].Name, u"Name");
  EXPECT_EQ(Codes(mode).size(), 3u);
}

TEST(DispModeImage, OldestFormsReadToTheirRecords) {
  {
    KvtDispMode mode;
    mode.SetDrawOrder({{0, 0, 5}});  // the oldest forms carry none: the reader empties it
    int error = -1;
    ASSERT_EQ(ReadImageBytes(mode, Fixture("form_a.pdm"), &error), 1);
    std::vector<_KvtPaintDrawOrder> order;
    mode.GetDrawOrder(order);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mode.GetTitle(), u"Old view");
    // The mode record's version and the format version are separate numbers: 6 here and 500 below.
    EXPECT_EQ(mode.GetModeRecord()->Version, 6);
    EXPECT_EQ(mode.GetModeRecord()->Grid, 1);
    EXPECT_EQ(mode.GetModeRecord()->GridType, 0);  // byte 36 is not taken
    EXPECT_EQ(mode.GetModeRecord()->TileMode, 0);  // byte 26 is not taken
    EXPECT_EQ(mode.GetModeRecord()->GridSpace.x, 10.0);
    EXPECT_EQ(mode.GetFormatVersion(), 500);
    ASSERT_EQ(mode.GetLayerDispCount(), 1);
    const LayerDispMode& r = *mode.GetLayerDispMode(0);
    EXPECT_EQ(r.m_nLayerId, 9);
    EXPECT_EQ(r.m_strTitle, u"Roads");
    EXPECT_EQ(r.m_strRender[1], u"A");
    EXPECT_EQ(r.m_nStatus, 1);
    EXPECT_EQ(r.PolFillLevel, 4);
    EXPECT_EQ(r.m_BkImage.Level, 2);
    EXPECT_EQ(r.m_ScaleDispControl.MinDenomi, 2500.0f);
    // Kind 2 with bk 1, numbered 10 * 2 + 1 + 1 = 22. The older display record is taken over field
    // by field, so flags, font and colour are checked one at a time.
    const LayerDisp& d = r.Disp(2, 1);
    EXPECT_EQ(d.LDShape[0], 22);
    EXPECT_EQ(d.Horzontal, 1);
    EXPECT_EQ(d.NoGdiplus, 0);
    EXPECT_EQ(d.NoMark, 1);
    EXPECT_EQ(d.Font.lfHeight, -16);
    EXPECT_EQ(std::u16string(d.Font.lfFaceName), u"Arial");
    EXPECT_EQ(d.FontColor, 0xFF);
    ASSERT_EQ(r.m_Fields[1].size(), 1u);
    EXPECT_EQ(r.m_Fields[1][0].Name, u"Name");
    EXPECT_EQ(r.m_Fields[1][0].Type, 7);
    EXPECT_TRUE(Codes(mode).empty());
  }
  {
    KvtDispMode mode;
    ASSERT_EQ(ReadImageBytes(mode, Fixture("form_a_mode300.pdm"), nullptr), 1);
    EXPECT_EQ(mode.GetModeRecord()->Version, 5);
    EXPECT_EQ(mode.GetModeRecord()->Grid, 0);
  }
  {
    KvtDispMode mode;
    // An entry set beforehand, so that an empty order afterwards is the reader's doing.
    mode.SetDrawOrder({{0, 0, 5}});
    int error = -1;
    ASSERT_EQ(ReadImageBytes(mode, Fixture("form_b.pdm"), &error), 1);
    std::vector<_KvtPaintDrawOrder> order;
    mode.GetDrawOrder(order);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(error, 0);
    EXPECT_EQ(mode.GetTitle(), u"B view");
    EXPECT_EQ(mode.GetFormatVersion(), 400);
    EXPECT_EQ(mode.GetModeRecord()->Grid, 1);
    EXPECT_EQ(mode.GetModeRecord()->Union, 0);
    EXPECT_EQ(mode.GetModeRecord()->Background.Pnt, 1);
    EXPECT_EQ(mode.GetModeRecord()->GridSpace.y, 6.0);
    EXPECT_EQ(mode.GetModeRecord()->Version, 5);
    ASSERT_EQ(mode.GetLayerDispCount(), 2);
    // Titles in this form are plain names without a path, and the first record's layer ID reads as
    // 0.
    EXPECT_EQ(mode.GetLayerDispMode(0)->m_strTitle, u"Rivers");
    EXPECT_EQ(mode.GetLayerDispMode(0)->m_nStatus, 0);
    EXPECT_EQ(mode.GetLayerDispMode(0)->m_nLayerId, 0);
    ASSERT_EQ(mode.GetLayerDispMode(0)->m_Fields[3].size(), 1u);
    EXPECT_EQ(mode.GetLayerDispMode(0)->m_Fields[3][0].Order, 3);
    EXPECT_EQ(mode.GetLayerDispMode(1)->m_strTitle, u"Lakes");
    EXPECT_EQ(mode.GetLayerDispMode(1)->m_BkImage.Level, 3);
  }
}

TEST(DispModeImage, RecordBlockWithThreeKindsFillsThoseOnly) {
  LayerDispMode r;
  // Each kind gets a number other than 0 and one field, so a 0 or an empty list after reading
  // means that the kind was not filled.
  for (int k = 0; k < 5; ++k) {
    r.Disp(k, 0).LDShape[0] = static_cast<BYTE>(k + 1);
    LayerDispField f;
    f.Name = u"F";
    r.m_Fields[static_cast<size_t>(k)].push_back(f);
  }
  HxMemFile file;
  r.Write(&file);
  std::vector<uint8_t> bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
  const int32_t three = 3;
  // The bytes of all five kinds stay in the block and only the count is lowered. The reader must
  // go by the count, not by what the block still holds.
  std::memcpy(bytes.data() + 160 + 4, &three, 4);  // D6's count
  HxMemFile in(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  LayerDispMode back;
  ASSERT_EQ(back.Read(&in, static_cast<int>(bytes.size())), 1);
  for (int k = 0; k < 5; ++k) {
    // Kinds 0 to 2 have 1, 2 and 3; kinds 3 and 4 keep the values of a new record.
    EXPECT_EQ(back.Disp(k, 0).LDShape[0], k < 3 ? k + 1 : 0) << k;
    EXPECT_EQ(back.m_Fields[static_cast<size_t>(k)].size(), k < 3 ? 1u : 0u) << k;
  }
}

TEST(DispModeImage, FieldBlockOfAnotherHeadGoesToTheOlderReader) {
  LayerDispField f;
  f.Name = u"Name";
  HxMemFile file;
  f.Write(&file);
  std::vector<uint8_t> bytes(file.GetBufferPtr(), file.GetBufferPtr() + file.GetLength());
  // Changes the low byte of the head's size, so the block no longer has the 48-byte head that Read
  // takes itself.
  bytes[0] = 40;
  HxMemFile in(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  LayerDispField back;
  EXPECT_EQ(back.Read(&in, 48), 0);  // the older reader rejects the same head
  // With 48 in place the older reader takes a block written in the current form, name included. A
  // new file object is made so that reading starts at the first byte.
  bytes[0] = 48;
  HxMemFile again(bytes.data(), static_cast<unsigned>(bytes.size()), 0, FALSE);
  EXPECT_EQ(back.ReadV6(&again, 48), 1);
  EXPECT_EQ(back.Name, u"Name");
}

TEST(DispModeImage, DamagedImagesGiveTheirCodes) {
  KvtDispMode mode;
  Fill(mode);
  const std::vector<uint8_t> good = Image(mode, kDispModeAll);
  KvtDispMode plain;
  // Taken from a default mode, whose parts after the header have known sizes. The filled mode has
  // another title and further data behind them, but its header is equally long.
  const size_t headAt = Image(plain, kDispModeAll).size() - 520 - 272 - 20;
  struct Case {
    const char* what;
    size_t at;       // offset from the head start
    int32_t value;
    int result;
    int error;
  };
  // A wrong head size ends the read, since nothing after it can be located. The other cases damage
  // a single part, and the read succeeds without that part being fatal.
  const Case cases[] = {
      {"head size", 0, 271, 0, KvtErrBadBlock},
      {"record count", 48 + 4, 0x7FFFFFFF, 1, 0},
      {"record table offset", 48 + 8, 0x7FFFFFF0, 1, 0},
      {"order count", 64 + 4, 0x7FFFFFFF, 1, 0},
      {"order offset", 64 + 8, -5, 1, 0},
      {"title length", 16, 0x7FFFFFFF, 1, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    // Four bytes are written in each case. The table offset is eight bytes long, as its reading
    // further down shows, so there only the low half changes.
    std::memcpy(bytes.data() + headAt + c.at, &c.value, 4);
    KvtDispMode back;
    int error = -1;
    EXPECT_EQ(ReadImageBytes(back, bytes, &error), c.result) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // Cut short in the head: 102.
  std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(headAt) + 100);
  KvtDispMode back;
  int error = -1;
  EXPECT_EQ(ReadImageBytes(back, cut, &error), 0);
  EXPECT_EQ(error, KvtErrRead);
  // Records pointing past the end, or at each other, are left out.
  std::vector<uint8_t> bytes = good;
  int64_t tableAt;
  // Follows the descriptor of the layer records to their table. The offset is read from the image,
  // as the table's place depends on what was written before it.
  std::memcpy(&tableAt, bytes.data() + headAt + 48 + 8, 8);
  // 1 << 30 lies far behind the end of this small image. It replaces the place of the first record
  // in the table, which costs that record alone: two of three remain and the result is still 1.
  const int64_t far = 1 << 30;
  std::memcpy(bytes.data() + tableAt + 8, &far, 8);
  KvtDispMode partial;
  ASSERT_EQ(ReadImageBytes(partial, bytes, &error), 1);
  EXPECT_EQ(partial.GetLayerDispCount(), 2);
}

TEST(DispModeImage, RandomMutationsReadInBoundedTime) {
  KvtDispMode mode;
  Fill(mode);
  const std::vector<uint8_t> good = Image(mode, kDispModeAll);
  // A fixed seed gives the same sequence of changes in each run, so a failing round can be
  // repeated.
  std::mt19937 random(27);
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = good;
    // The same byte may be hit twice or get its old value back, so a round changes up to eight
    // bytes.
    for (int n = 0; n < 8; ++n) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
    KvtDispMode back;
    int error = 0;
    ReadImageBytes(back, bytes, &error);
    // The read's result is left unchecked, because a changed byte may or may not spoil the image.
    // What must hold in both cases is that no more records come out than the three written.
    EXPECT_LE(back.GetLayerDispCount(), 3);
  }
}
