// Lists of print layouts in a file of their own, and the notice a layout
// gives when its modified flag changes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "print/KvtPrintInfo.h"
#include "print/KvtPrintInfoList.h"
#include "tests/print/PictureTestUtil.h"
#include "tests/util/HxNoticeLog.h"
#include "tests/util/HxTestDir.h"
#include "util/HxMemFile.h"

namespace {

using namespace picture_test;

std::vector<std::unique_ptr<KvtPrintInfo>> Layouts(std::initializer_list<const char16_t*> titles) {
  std::vector<std::unique_ptr<KvtPrintInfo>> out;
  int view = 1;
  for (const char16_t* title : titles) {
    auto layout = std::make_unique<KvtPrintInfo>();
    layout->SetTitle(title);
    layout->SetPrintView(view++);
    layout->SetCurType(1);
    layout->Win().ScaleDenomi = 2500.0 * view;
    out.push_back(std::move(layout));
  }
  return out;
}

std::vector<KvtPrintInfo*> Raw(const std::vector<std::unique_ptr<KvtPrintInfo>>& layouts) {
  std::vector<KvtPrintInfo*> out;
  for (const auto& l : layouts) out.push_back(l.get());
  return out;
}

std::vector<uint8_t> ListBytes(const std::vector<std::unique_ptr<KvtPrintInfo>>& layouts) {
  HxMemFile out;
  EXPECT_EQ(WritePrintInfoList(&out, Raw(layouts)), 1);
  const BYTE* p = out.GetBufferPtr();
  return std::vector<uint8_t>(p, p + out.GetLength());
}

int64_t Int64At(const std::vector<uint8_t>& b, size_t offset) {
  int64_t v = 0;
  std::memcpy(&v, b.data() + offset, 8);
  return v;
}

}  // namespace

// The header, the table of one entry a layout and the layouts in list order.
TEST(KvtPrintInfoList, LayoutsComeBackInTheirOrder) {
  const auto layouts = Layouts({u"A4", u"A3 landscape", u"Poster"});
  const std::vector<uint8_t> bytes = ListBytes(layouts);
  ASSERT_GT(bytes.size(), 128u + 3 * 24u);
  EXPECT_EQ(IntAt(bytes, 0), 128);
  EXPECT_EQ(IntAt(bytes, 32), 3);
  EXPECT_EQ(Int64At(bytes, 48), 128);                                        // the table's offset
  EXPECT_EQ(Int64At(bytes, 40), static_cast<int64_t>(bytes.size()) - 128);  // from the table to the end
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(IntAt(bytes, 128 + 24 * i), 1) << i;
    EXPECT_EQ(IntAt(bytes, static_cast<size_t>(Int64At(bytes, 128 + 24 * i + 16))), KvtPrintInfo::kHeaderSize) << i;
  }
  ByteFile in(bytes);
  std::vector<std::unique_ptr<KvtPrintInfo>> back;
  ASSERT_EQ(ReadPrintInfoList(in.file.get(), back), 1);
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(back[i]->GetTitle(), layouts[i]->GetTitle()) << i;
    EXPECT_EQ(back[i]->GetPrintView(), layouts[i]->GetPrintView()) << i;
    EXPECT_EQ(back[i]->Win().ScaleDenomi, layouts[i]->Win().ScaleDenomi) << i;
    EXPECT_EQ(back[i]->IsModified(), FALSE) << i;
  }

  HxTestDir dir;
  ASSERT_EQ(SavePrintInfoList(dir.WPath("layouts.kpl"), Raw(layouts)), 1);
  EXPECT_EQ(dir.Read("layouts.kpl").size(), bytes.size());
  std::vector<std::unique_ptr<KvtPrintInfo>> loaded;
  ASSERT_EQ(LoadPrintInfoList(dir.WPath("layouts.kpl"), loaded), 1);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[2]->GetTitle(), u"Poster");
  EXPECT_EQ(LoadPrintInfoList(dir.WPath("none.kpl"), loaded), 0);
  EXPECT_EQ(SavePrintInfoList(dir.WPath("no/such/folder/l.kpl"), Raw(layouts)), 0);
}

// A layout whose block does not read is left out; a foreign header, a table
// that runs past the file and a list without layouts read nothing.
TEST(KvtPrintInfoList, DamagedListsReadWhatTheyHold) {
  const auto layouts = Layouts({u"first", u"second", u"third"});
  std::vector<uint8_t> bytes = ListBytes(layouts);
  const size_t second = static_cast<size_t>(Int64At(bytes, 128 + 24 + 16));
  PutInt(bytes, second, 421);
  {
    ByteFile in(bytes);
    std::vector<std::unique_ptr<KvtPrintInfo>> back;
    ASSERT_EQ(ReadPrintInfoList(in.file.get(), back), 1);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->GetTitle(), u"first");
    EXPECT_EQ(back[1]->GetTitle(), u"third");
  }
  struct Case {
    const char* name;
    size_t offset;
    int32_t value;
  } cases[] = {{"header size", 0, 129}, {"no layouts", 32, 0}, {"table past the end", 32, 1 << 20}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bad = ListBytes(layouts);
    PutInt(bad, c.offset, c.value);
    ByteFile in(bad);
    std::vector<std::unique_ptr<KvtPrintInfo>> back;
    EXPECT_EQ(ReadPrintInfoList(in.file.get(), back), 0) << c.name;
    EXPECT_TRUE(back.empty()) << c.name;
  }
  // Cut anywhere: never more than the layouts that are whole.
  const std::vector<uint8_t> whole = ListBytes(layouts);
  for (size_t cut = 0; cut < whole.size(); cut += 37) {
    ByteFile in(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut)));
    std::vector<std::unique_ptr<KvtPrintInfo>> back;
    ReadPrintInfoList(in.file.get(), back);
    EXPECT_LE(back.size(), 3u);
  }
}

// A change of the modified flag is told once, with the layout's ID and no owner.
TEST(KvtPrintInfo, AChangedModifiedFlagIsToldOnce) {
  KvtPrintInfo layout;
  layout.SetModified(FALSE);
  std::vector<HxNoticeLog::Notice> notices;
  {
    HxNoticeLog log;
    layout.SetModified(TRUE);
    layout.SetModified(TRUE);
    notices = log.Get();
  }
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].kind, 20u);
  EXPECT_EQ(notices[0].id, static_cast<UINT_PTR>(layout.GetId()));
  EXPECT_EQ(notices[0].owner, 0u);
  EXPECT_EQ(notices[0].code, 1u);
}
