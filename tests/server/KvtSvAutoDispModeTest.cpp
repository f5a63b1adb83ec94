// "KvtSv1.Auto" drawing with a display mode of its own: switch and value
// overrides land on the Mode-record bytes they name and show in the next
// picture, display modes are chosen by title, per-layer display records are
// edited by place, and the show flags of slots and levels need the project's
// own slots and levels.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AutoTestKit.h"
#include "layer/LayerRecords.h"
#include "platform/com/OleCoerce.h"
#include "project/KvtDispMode.h"
#include "project/KvtDispModeLayer.h"
#include "project/KvtMemberDocs.h"
#include "project/KvtMgr.h"
#include "server/CKvtSvAuto.h"
#include "server/ServerProjects.h"
#include "server/ServerShared.h"

using namespace autotest;

namespace {

// Takes over the returned VARIANT: the text is copied out before VariantClear frees the BSTR, so
// the caller must not use the value again. A result of another type becomes a marker text, which
// fails the comparison with a readable message.
std::u16string TextOf(VARIANT v) {
  std::u16string text = v.vt == VT_BSTR ? std::u16string(v.bstrVal) : u"<not a text>";
  VariantClear(&v);
  return text;
}

// Only the exact VARIANT_TRUE (-1) counts as true; a member answering 1 in boolVal would read as
// false here.
bool BoolOf(VARIANT v) { return v.boolVal == VARIANT_TRUE; }

std::string WorldDir() {
  const char* data = std::getenv("KVT_TEST_DATA");
  return std::string(data ? data : ".") + "/../../samples/world";
}

// Reaches the C++ object behind the page, for state the tests read directly instead of through a
// member called by name.
CKvtSvAuto& Native(AutoObject& page) { return *dynamic_cast<CKvtSvAuto*>(page.object); }

// Bytes of the 520-byte Mode record each switch key sets, by the record's
// published layout: the named switches, then the 84-byte current-layer block
// at 96 and the other-layers block at 180, whose polygon and point groups
// the keys take in the other order.
std::map<int, int> SwitchOffsets() {
  // Keys do not run parallel to bytes: 3 and 21 are neighbours at 18 and 19, while 22 and 23 are
  // crossed, at 30 and 29.
  std::map<int, int> offsets = {{1, 16}, {2, 17}, {3, 18}, {4, 20}, {5, 21}, {6, 22}, {7, 23},
                                {8, 24}, {9, 25}, {21, 19}, {22, 30}, {23, 29}, {24, 32}};
  // Entries 8 to 11 and 12 to 15 are swapped. Key 108 gives 96 + 12 = byte 108, key 112 gives 96 +
  // 8 = byte 104, and key 208 gives 180 + 12 = byte 192.
  const int blockByte[20] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15, 8, 9, 10, 11, 16, 17, 18, 19};
  for (int j = 0; j < 20; ++j) {
    offsets[100 + j] = 96 + blockByte[j];
    offsets[200 + j] = 180 + blockByte[j];
  }
  return offsets;
}

// A source handing every session one project built by the test.
class OneProjectSource : public ServerProjectSource {
public:
  // Registers itself as the server's source for its own lifetime and does not own the project. It
  // must therefore be destroyed before the project, and after the pages that draw on it.
  explicit OneProjectSource(KvtMgr* project) : m_project(project) { ServerSetProjectSource(this); }
  ~OneProjectSource() override { ServerSetProjectSource(nullptr); }
  // The name is ignored, so a page can ask for a file that does not exist and still get the test's
  // project.
  KvtMgr* Acquire(const std::u16string&, uint32_t) override { return m_project; }
  void Release(const std::u16string&, KvtMgr*, uint32_t) override {}

private:
  KvtMgr* m_project;
};

// Slots the base class starts with are removed first, so that exactly the indices 0 and 1 are
// valid.
class TwoSlots : public KvtWaLine {
public:
  TwoSlots() {
    while (GetSlotCount() > 0) RemoveSlot(0, TRUE);
    AddSlot(u"");
    AddSlot(u"");
  }
};

// As with the slots, the set is emptied first, leaving 0 as the one valid level index.
class OneLevel : public KvtWai {
public:
  OneLevel() {
    while (GetLayerCount() > 0) RemoveLayer(0, TRUE);
    AddLayer(new KvtWaiLayer);
  }
};

// Holds only while the view is the whole world, so SetViewRect has to come first. At 360 x 180,
// 134 E and 25 S give x = 314 and y = 115.
uint32_t AustraliaPixel(AutoObject& page) {
  const DecodedPicture picture = PagePicture(page);
  return picture.Pixel(static_cast<int>((134.0 + 180) / 360 * picture.width),
                       static_cast<int>((90 + 25.0) / 180 * picture.height));
}

}  // namespace

TEST(KvtSvAutoDispMode, SwitchKeysLandOnTheirModeRecordBytes) {
  for (const auto& [key, offset] : SwitchOffsets()) {
    for (int value : {5, 1, -1}) {
      uint8_t record[520];
      // The record starts as the opposite of what the switch writes, so the write shows: a
      // positive value must turn a 0 into 1 (5 is stored as 1, too), and -1 must turn 0xFF into 0.
      // Comparing all 520 bytes also catches a write to a wrong place.
      std::memset(record, value == -1 ? 0xFF : 0, sizeof record);
      CKvtSvAuto::ApplyDispOverrides(record, {{key, value}}, {});
      for (int i = 0; i < 520; ++i) {
        const int expected = i == offset ? (value == -1 ? 0 : 1) : (value == -1 ? 0xFF : 0);
        ASSERT_EQ(record[i], expected) << "key " << key << " value " << value << " byte " << i;
      }
    }
  }
  // Value 0 and the keys without a switch change nothing.
  std::map<int, int> none = {{1, 0}, {22, 0}};
  for (int key = 10; key <= 20; ++key) none[key] = 1;
  // 99, 120, 199 and 220 lie just outside the two block ranges, 100 to 119 and 200 to 219.
  for (int key : {0, 25, 50, 99, 120, 199, 220}) none[key] = -1;
  uint8_t record[520], before[520];
  // Neighbouring bytes differ in this pattern, so a stray write or a shifted copy is unlikely to
  // go unnoticed.
  for (int i = 0; i < 520; ++i) record[i] = before[i] = static_cast<uint8_t>(i * 7);
  CKvtSvAuto::ApplyDispOverrides(record, none, {{3, 1.5}, {0, 2.5}});
  EXPECT_EQ(std::memcmp(record, before, sizeof record), 0);
}

TEST(KvtSvAutoDispMode, ValueKeysSetTheGridSpacing) {
  uint8_t record[520] = {};
  CKvtSvAuto::ApplyDispOverrides(record, {}, {{1, 250.0}, {2, -0.5}});
  double first = 0, second = 0;
  // The spacings are doubles inside a byte array, at 48 to 55 and 56 to 63; memcpy reads them
  // without relying on the array's alignment.
  std::memcpy(&first, record + 48, 8);
  std::memcpy(&second, record + 56, 8);
  EXPECT_EQ(first, 250.0);
  EXPECT_EQ(second, -0.5);
  for (int i = 0; i < 520; ++i)
    if (i < 48 || i >= 64) ASSERT_EQ(record[i], 0) << i;
}

// Key 50 sets no byte of the record, yet it is stored and read back. Whole-number and
// floating-point overrides are kept apart: key 1 holds -1 in one and 12.5 in the other. A key not
// set reads 0.
TEST(KvtSvAutoDispMode, OverridesAreStoredReadBackAndReset) {
  LogCapture log;
  AutoObject page;
  EXPECT_EQ(page.Call(u"GetDispMode", {Int(50)}).lVal, 0);
  page.Call(u"SetDispMode", {Int(50), Int(7)});
  page.Call(u"SetDispMode", {Int(1), Int(-1)});
  page.Call(u"SetDispMode2", {Int(1), Num(12.5)});
  EXPECT_EQ(page.Call(u"GetDispMode", {Int(50)}).lVal, 7);
  EXPECT_EQ(page.Call(u"GetDispMode", {Int(1)}).lVal, -1);
  EXPECT_EQ(page.Call(u"GetDispMode2", {Int(1)}).dblVal, 12.5);
  EXPECT_EQ(page.Call(u"GetDispMode2", {Int(2)}).dblVal, 0.0);
  page.Call(u"ResetDispMode");
  EXPECT_EQ(page.Call(u"GetDispMode", {Int(50)}).lVal, 0);
  EXPECT_EQ(page.Call(u"GetDispMode2", {Int(1)}).dblVal, 0.0);
}

TEST(KvtSvAutoDispMode, PolygonFillOffShowsInTheNextPicture) {
  LogCapture log;
  AutoObject page;
  OpenWorldPage(page, WorldDir(), 360, 180);
  page.Call(u"SetViewRect", {Num(-180), Num(-90), Num(180), Num(90)});
  const uint32_t land = AustraliaPixel(page);
  page.Call(u"SetDispMode", {Int(108), Int(-1)});
  const uint32_t unfilled = AustraliaPixel(page);
  EXPECT_NE(unfilled, land);
  page.Call(u"SetDispMode", {Int(108), Int(0)});  // 0 leaves the display mode's own setting
  EXPECT_EQ(AustraliaPixel(page), land);
  // Switched off once more so that the reset has an override to undo.
  page.Call(u"SetDispMode", {Int(108), Int(-1)});
  page.Call(u"ResetDispMode");
  EXPECT_EQ(AustraliaPixel(page), land);
}

TEST(KvtSvAutoDispMode, DisplayModesByTitleAndTheirLayerRecords) {
  LogCapture log;
  // The debug level is shared by the whole server, so it is remembered here and put back once the
  // log lines have been checked.
  const int level = ServerDebugLevel();
  ServerSetDebugLevel(3);
  AutoObject page;
  OpenWorldPage(page, WorldDir(), 200, 100);
  EXPECT_GE(page.Call(u"GetNumOfDispMode").lVal, 1);
  EXPECT_EQ(TextOf(page.Call(u"GetDispModeName", {Int(-1)})), u"World");
  EXPECT_EQ(TextOf(page.Call(u"GetDispModeName", {Int(999)})), u"");
  // The object's own display mode has no layer records before it takes one.
  EXPECT_FALSE(BoolOf(page.Call(u"LayerSetDispMode", {Text(u"World"), Int(3), Int(0), Int(0), Int(1)})));
  EXPECT_FALSE(BoolOf(page.Call(u"SetCurDispMode", {Text(u"Nope")})));
  EXPECT_TRUE(log.Has("\tSetCurDispMode = Nope  ---> NG."));
  ASSERT_TRUE(BoolOf(page.Call(u"SetCurDispMode", {Text(u"World")})));
  EXPECT_TRUE(log.Has("\tSetCurDispMode = World   <World> ---> OK."));
  ServerSetDebugLevel(level);

  // This is the object's own display mode, not a copy for the test: the calls by name below edit
  // it in place, and the checks read the results through the same record pointer.
  KvtDispMode* mode = const_cast<KvtDispMode*>(Native(page).GetObjectDispMode());
  LayerDispMode* record = mode->FindLayerDispMode(u"World");
  ASSERT_NE(record, nullptr);
  // Kind picks the block, with 1 and 2 crossed: 2 is Disp(0), 1 is Disp(1), 3 is Disp(2) and 4 is
  // Disp(3). Back is its second argument. Index picks the place: 12 lands on LDAttrib[2], while 8,
  // 43 and kind 7 are refused. No two accepted cases write the same place, so the results can be
  // checked together after the loop.
  struct Case {
    int kind, back, index, value;
    bool ok;
  } cases[] = {{2, 0, 0, 9, true},  {1, 0, 3, 8, true},   {3, 1, 12, 7, true}, {4, 0, 20, 6, true},
               {3, 0, 21, 5, true}, {3, 0, 30, 4, true},  {3, 0, 34, 0x33, true}, {3, 0, 35, 0x44, true},
               {3, 1, 40, -13, true}, {3, 1, 41, 6, true}, {3, 1, 42, 0x123456, true},
               {3, 0, 8, 1, false}, {3, 0, 43, 1, false}, {7, 0, 0, 1, false}};
  for (const Case& c : cases)
    EXPECT_EQ(BoolOf(page.Call(u"LayerSetDispMode", {Text(u"World"), Int(c.kind), Int(c.back), Int(c.index),
                                                     Int(c.value)})),
              c.ok)
        << c.kind << " " << c.index;
  EXPECT_EQ(record->Disp(0, 0).LDShape[0], 9);     // node: the first block
  EXPECT_EQ(record->Disp(1, 0).LDShape[3], 8);     // arc: the second
  EXPECT_EQ(record->Disp(2, 1).LDAttrib[2], 7);
  EXPECT_EQ(record->Disp(3, 0).Horzontal, 6);
  EXPECT_EQ(record->Disp(2, 0).SizeFix, 5);
  EXPECT_EQ(record->Disp(2, 0).LDExtra[0], 4);
  // Indices 34 and 35 each set one byte of the height: 0x33 the lowest and 0x44 the next, together
  // 0x4433. Index 40, tried on the other record, sets the whole signed value.
  EXPECT_EQ(record->Disp(2, 0).Font.lfHeight & 0xFFFF, 0x4433);
  EXPECT_EQ(record->Disp(2, 1).Font.lfHeight, -13);
  EXPECT_EQ(record->Disp(2, 1).Font.lfWidth, 6);
  EXPECT_EQ(record->Disp(2, 1).FontColor, 0x123456);

  EXPECT_TRUE(BoolOf(page.Call(u"LayerSetDispRender", {Text(u"World"), Int(3), Text(u"Other")})));
  // Kinds count from 1 and the array from 0, so kind 3 is entry 2.
  EXPECT_EQ(record->m_strRender[2], u"Other");
  EXPECT_FALSE(BoolOf(page.Call(u"LayerSetDispRender", {Text(u"World"), Int(5), Text(u"Other")})));
  EXPECT_FALSE(BoolOf(page.Call(u"LayerSetDispRender", {Text(u"Nowhere"), Int(3), Text(u"Other")})));

  // The first field of the name takes the key.
  LayerDispField field;
  field.Name = u"extra";
  record->m_Fields[2].push_back(field);
  record->m_Fields[2].push_back(field);
  // The number after the field name picks what is set: 2 is RenderKey and 1 is DispKeyB; 3 is
  // refused below.
  EXPECT_TRUE(BoolOf(page.Call(u"LayerSetDispField", {Text(u"World"), Int(3), Text(u"extra"), Int(2), Int(11)})));
  EXPECT_TRUE(BoolOf(page.Call(u"LayerSetDispField", {Text(u"World"), Int(3), Text(u"extra"), Int(1), Int(12)})));
  // Counting from the end finds the two added fields whatever the record held before. The second
  // one keeping 0 shows that the search stops at the first match.
  const size_t n = record->m_Fields[2].size();
  EXPECT_EQ(record->m_Fields[2][n - 2].RenderKey, 11);
  EXPECT_EQ(record->m_Fields[2][n - 2].DispKeyB, 12);
  EXPECT_EQ(record->m_Fields[2][n - 1].RenderKey, 0);
  EXPECT_FALSE(BoolOf(page.Call(u"LayerSetDispField", {Text(u"World"), Int(3), Text(u"Name"), Int(0), Int(1)})));
  EXPECT_FALSE(BoolOf(page.Call(u"LayerSetDispField", {Text(u"World"), Int(3), Text(u"name"), Int(3), Int(1)})));
}

TEST(KvtSvAutoDispMode, SlotAndLevelFlagsNeedTheProjectsSlotsAndLevels) {
  LogCapture log;
  // The order of declaration matters: the page is destroyed first, then the source unregisters
  // itself, and the project goes last.
  KvtMgr project(1);
  project.SetWaLine(new TwoSlots);
  project.SetWai(new OneLevel);
  OneProjectSource source(&project);
  AutoObject page;
  page.Put(u"DataFileName", Text(u"any.kvt"));
  EXPECT_TRUE(BoolOf(page.Call(u"SetWvecSlotDispFlag", {Int(1), Int(-1)})));
  EXPECT_EQ(page.Call(u"GetWvecSlotDispFlag", {Int(1)}).lVal, -1);
  // Index 2 is one past the last slot. Reading it gives 0, which a slot could hold as well, so
  // only the setter's FALSE tells that the slot is missing.
  EXPECT_FALSE(BoolOf(page.Call(u"SetWvecSlotDispFlag", {Int(2), Int(1)})));
  EXPECT_EQ(page.Call(u"GetWvecSlotDispFlag", {Int(2)}).lVal, 0);
  // The flag is kept as the number given, 3 here and -1 for the slot above, not reduced to on or
  // off.
  EXPECT_TRUE(BoolOf(page.Call(u"SetWaiLevelDispFlag", {Int(0), Int(3)})));
  EXPECT_EQ(page.Call(u"GetWaiLevelDispFlag", {Int(0)}).lVal, 3);
  EXPECT_FALSE(BoolOf(page.Call(u"SetWaiLevelDispFlag", {Int(-1), Int(3)})));
  EXPECT_EQ(page.Call(u"GetLayerDispFlag", {Int(0)}).lVal, 0);  // no layers
  EXPECT_FALSE(BoolOf(page.Call(u"SetLayerDispFlag", {Int(0), Int(1)})));
}
