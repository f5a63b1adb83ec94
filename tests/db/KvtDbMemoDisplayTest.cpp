// How BLOB and DbInDb cells read as display text: a summary of the memo
// they hold, read without writing anything to disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDb.h"
#include "db/KvtMemo.h"
#include "tests/db/KvtDbTestSupport.h"
#include "tests/util/HxTestDir.h"
#include "util/HxWideText.h"

namespace {

// Formats one cell through its raw value pointer, with no table passed. The 256 is the capacity of
// the buffer in UTF-16 units, and the returned string is built up to the terminator that
// FormatDisplay writes.
std::u16string Shown(KvtDbField& f, int row) {
  char16_t buffer[256];
  KvtDbField::FormatDisplay(nullptr, &f, f.GetValuePtr(row), buffer, 256);
  return buffer;
}

std::string U8(const std::u16string& s) { return HxUtf8FromU16(s); }

TEST(KvtDbMemoDisplay, BlobCellsSummariseTheirMemo) {
  HxTestDir dir;
  dir.Write("roads.txt", "a");
  dir.Write("rivers.csv", "b");
  dir.Write("rec.wav", std::string(100, 'w'));
  KvtDbField f(kFtBlob);
  // The six rows let the test use indexes 1 to 5. Row 5 is never filled, so it stands for the
  // empty cell at the end.
  ASSERT_TRUE(f.ReserveRows(6));

  CStringArray one, two;
  one.Add(dir.WPath("roads.txt"));
  two.Add(dir.WPath("roads.txt"));
  two.Add(dir.WPath("rivers.csv"));
  std::unique_ptr<MediaMemo> m1(MemoFromFiles(one)), m2(MemoFromFiles(two));
  SYSTEMTIME t{};
  t.wYear = 2024, t.wMonth = 3, t.wDay = 5, t.wHour = 7, t.wMinute = 8;
  std::unique_ptr<MediaMemo> sound(MemoFromSound(dir.WPath("rec.wav").c_str(), t, 4500));
  ASSERT_TRUE(m1 && m2 && sound);
  ASSERT_TRUE(f.SetBlobValue(1, m1->GetBlock(), static_cast<int>(m1->GetSize())));
  ASSERT_TRUE(f.SetBlobValue(2, m2->GetBlock(), static_cast<int>(m2->GetSize())));
  ASSERT_TRUE(f.SetBlobValue(3, sound->GetBlock(), static_cast<int>(sound->GetSize())));
  const uint8_t junk[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(f.SetBlobValue(4, junk, 6));

  EXPECT_EQ(U8(Shown(f, 1)), "FILE: roads.txt");
  EXPECT_EQ(U8(Shown(f, 2)), "FILE(2): roads.txt rivers.csv");
  // The length 4500 is shown as 4 whole seconds, with the rest cut off. The other parts of the
  // time are padded to two digits.
  EXPECT_EQ(U8(Shown(f, 3)), "2024/03/05 07:08 (4\u79D2)");
  EXPECT_EQ(U8(Shown(f, 4)), "blob??");
  EXPECT_EQ(U8(Shown(f, 5)), "blob--");
  // Showing a sound memo leaves no file behind in the working folders.
  size_t files = 0;
  // Adding the bool counts one per regular file. The three expected are the inputs written at the
  // start of the test.
  for (const auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
  EXPECT_EQ(files, 3u);
}

TEST(KvtDbMemoDisplay, DbInDbCellsNeedATableMemo) {
  HxTestDir dir;
  dir.Write("a.txt", "a");
  KvtDbField f(kFtDbInDb);
  ASSERT_TRUE(f.ReserveRows(3));
  CStringArray one;
  one.Add(dir.WPath("a.txt"));
  std::unique_ptr<MediaMemo> files(MemoFromFiles(one));
  ASSERT_TRUE(files);
  ASSERT_TRUE(f.SetBlobValue(1, files->GetBlock(), static_cast<int>(files->GetSize())));
  EXPECT_EQ(U8(Shown(f, 1)), "db??");
  EXPECT_EQ(U8(Shown(f, 2)), "db--");
}

}  // namespace

namespace {

TEST(KvtDbMemoDisplay, DbInDbCellsShowTheEmbeddedTable) {
  KvtDb inner;
  inner.SetTitle(u"Roads");
  AddNamed(inner, kFtInteger, u"N");
  AddNamed(inner, kFtString, u"Name");
  inner.AddRecords(3, -1);
  std::unique_ptr<MediaMemo> memo(MemoFromObject(&inner));
  ASSERT_TRUE(memo && memo->IsValid());
  std::u16string title;
  int fields = 0, records = 0;
  ASSERT_EQ(MemoGetDbInfo(memo.get(), title, &fields, &records), 1);
  EXPECT_EQ(title, u"Roads");
  EXPECT_EQ(fields, 2);
  EXPECT_EQ(records, 3);

  KvtDbField f(kFtDbInDb);
  ASSERT_TRUE(f.ReserveRows(2));
  ASSERT_TRUE(f.SetBlobValue(1, memo->GetBlock(), static_cast<int>(memo->GetSize())));
  // The field count comes before the record count: two fields and three records give "2 X 3".
  EXPECT_EQ(U8(Shown(f, 1)), "Roads 2 X 3");
}

}  // namespace
