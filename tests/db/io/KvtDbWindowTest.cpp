// The record window: a table file opened without its records, one record at
// a time in row 0, the first field's column in memory for the finders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

#include "../NdvTestTable.h"
#include "db/KvtDbFieldType.h"
#include "db/io/KvtDbFileCircle.h"
#include "db/io/KvtDbWindow.h"
#include "util/HxFileTemp.h"
#include "util/HxOsPath.h"

using namespace ndvtest;

namespace {

class WindowFile {
public:
  explicit WindowFile(KvtDb& t) : path(HxMakeTempFile(u"ndvwin", u".ndv")) {
    int error = 0;
    EXPECT_EQ(t.Save(path, &error), TRUE) << error;
  }
  ~WindowFile() { std::remove(HxOsPath(path).c_str()); }
  std::u16string path;
};

int32_t Int(const KvtDb& t, int field, int row) { return *static_cast<const int32_t*>(t.GetField(field)->GetSlot(row)); }

}  // namespace

TEST(KvtDbWindow, HundredThousandRecordsOneAtATime) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.InsertField(new KvtDbField(kFtInteger));
  t.SetRecordCount(100000);
  for (int r = 0; r <= 100000; ++r) {
    *static_cast<int32_t*>(t.GetField(0)->GetSlot(r)) = r * 3;
    *static_cast<int32_t*>(t.GetField(1)->GetSlot(r)) = r + 1000000;
  }
  *static_cast<int32_t*>(t.GetField(1)->GetSlot(-2)) = -222;
  WindowFile file(t);

  KvtDb w;
  int error = 0;
  ASSERT_EQ(OpenRecordWindow(w, file.path, &error), 1) << error;
  EXPECT_EQ(w.HasRecordWindow(), 1);
  EXPECT_EQ(w.GetRecordCount(), 100000);
  EXPECT_EQ(w.IsModified(), FALSE);
  EXPECT_EQ(Int(w, 1, -2), -222);
  // Only the first field holds every row.
  EXPECT_EQ(w.GetField(1)->GetSlot(5), nullptr);
  EXPECT_EQ(Int(w, 0, 77777), 77777 * 3);

  for (int k : {1, 54321, 100000, 0}) {
    ASSERT_EQ(w.LoadWindowRecord(k), 1) << k;
    EXPECT_EQ(w.GetWindowRecord(), k);
    EXPECT_EQ(Int(w, 1, 0), k + 1000000);
  }
  EXPECT_EQ(w.LoadWindowRecord(-1), 0);
  EXPECT_EQ(w.LoadWindowRecord(100001), 0);
  EXPECT_EQ(w.GetWindowRecord(), 0);

  ASSERT_EQ(FindWindowRecordByInt(w, 3 * 4321), 1);
  EXPECT_EQ(w.GetWindowRecord(), 4321);
  EXPECT_EQ(FindWindowRecordByInt(w, 1), 0);
}

TEST(KvtDbWindow, TextAndCircleCellsOfLaterRecords) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtString));
  t.InsertField(new KvtDbField(kFtCircle));
  t.SetRecordCount(3);
  const char16_t* names[] = {u"", u"one", u"two", u"three"};
  for (int r = 0; r <= 3; ++r) {
    t.GetField(0)->SetStringValue(r, names[r]);
    uint8_t record[kCircleFileSize];
    Pattern(record, sizeof record, r);
    const int32_t head = kCircleFileSize;
    std::memcpy(record, &head, 4);
    CircleFileToCell(record, static_cast<uint8_t*>(t.GetField(1)->GetSlot(r)));
  }
  WindowFile file(t);
  KvtDb w;
  int error = 0;
  ASSERT_EQ(OpenRecordWindow(w, file.path, &error), 1) << error;
  ASSERT_EQ(FindWindowRecordByText(w, u"three"), 1);
  EXPECT_EQ(w.GetWindowRecord(), 3);
  // Circle cells of records after 0 come from their own 480-byte records.
  EXPECT_EQ(std::memcmp(w.GetField(1)->GetSlot(0), t.GetField(1)->GetSlot(3), kCircleSize), 0);
  EXPECT_EQ(w.LoadWindowRecord(2), 1);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(w.GetField(0)->GetValuePtr(0))), u"two");
  EXPECT_EQ(std::memcmp(w.GetField(1)->GetSlot(0), t.GetField(1)->GetSlot(2), kCircleSize), 0);
  EXPECT_EQ(FindWindowRecordByText(w, u"four"), 0);
  EXPECT_EQ(FindWindowRecordByText(w, nullptr), 0);
}

TEST(KvtDbWindow, FieldsWithoutRecordsOpen) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  WindowFile file(t);
  KvtDb w;
  int error = 0;
  ASSERT_EQ(OpenRecordWindow(w, file.path, &error), 1);
  EXPECT_EQ(w.LoadWindowRecord(0), 1);
  EXPECT_EQ(w.LoadWindowRecord(1), 0);
}

// A file that does not read gives 102, an older table form 1002 and a table
// head of another size 1003; a refused file leaves the table without a window.
TEST(KvtDbWindow, FilesThatAreNotCurrentTablesAreRefused) {
  KvtDb w;
  int error = 0;
  EXPECT_EQ(OpenRecordWindow(w, u"/nonexistent/t.ndv", &error), 0);
  EXPECT_EQ(error, KvtErrRead);
  EXPECT_EQ(w.HasRecordWindow(), 0);

  const auto bytesOf = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const char* root = std::getenv("KVT_TEST_DATA");
  const std::vector<uint8_t> older = bytesOf(std::string(root && *root ? root : ".") + "/doc/header1538.bin");
  ASSERT_FALSE(older.empty());
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.SetRecordCount(3);
  const WindowFile current(t);
  const std::vector<uint8_t> image = bytesOf(HxOsPath(current.path));
  uint32_t headerTotal = 0;
  ASSERT_GT(image.size(), 20u);
  std::memcpy(&headerTotal, image.data() + 16, 4);
  const size_t tableHead = headerTotal + 8;  // the header image and its checksum
  ASSERT_GT(image.size(), tableHead + 4);

  std::vector<uint8_t> otherHeadSize = image;
  const int32_t size1635 = 1635;
  std::memcpy(otherHeadSize.data() + tableHead, &size1635, 4);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int error;
  } cases[] = {
      {"version-1538 table", older, KvtErrUnsupported},
      {"header only", std::vector<uint8_t>(image.begin(), image.begin() + static_cast<long>(tableHead)), KvtErrRead},
      {"short header", std::vector<uint8_t>(image.begin(), image.begin() + 40), KvtErrRead},
      {"table head of 1635 bytes", otherHeadSize, KvtErrBadBlock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string path = HxMakeTempFile(u"ndvwin", u".ndv");
    {
      std::ofstream out(HxOsPath(path), std::ios::binary);
      out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    KvtDb refused;
    error = 0;
    EXPECT_EQ(OpenRecordWindow(refused, path, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(refused.HasRecordWindow(), 0);
    std::remove(HxOsPath(path).c_str());
  }
}

// The record in row 0 is not read again: once the file is cut short, asking
// the held record still answers while any other record fails.
TEST(KvtDbWindow, TheHeldRecordIsNotReadAgain) {
  KvtDb t;
  t.InsertField(new KvtDbField(kFtInteger));
  t.InsertField(new KvtDbField(kFtInteger));
  t.SetRecordCount(20);
  for (int r = 0; r <= 20; ++r) *static_cast<int32_t*>(t.GetField(1)->GetSlot(r)) = 500 + r;
  WindowFile file(t);
  KvtDb w;
  int error = 0;
  ASSERT_EQ(OpenRecordWindow(w, file.path, &error), 1) << error;
  ASSERT_EQ(w.LoadWindowRecord(7), 1);
  std::filesystem::resize_file(HxOsPath(file.path), 700);
  EXPECT_EQ(w.LoadWindowRecord(7), 1);
  EXPECT_EQ(Int(w, 1, 0), 507);
  EXPECT_EQ(w.LoadWindowRecord(8), 0);
  EXPECT_EQ(w.GetWindowRecord(), 7);
}

// Null cells answer null through the window, for records beyond the first
// rows too: a record's null bytes come with its values.
TEST(KvtDbWindow, NullCellsOfAnyRecordAnswerNull) {
  KvtDb t;
  auto* nullable = new KvtDbField(kFtInteger);
  nullable->Nullable = 1;
  t.InsertField(new KvtDbField(kFtInteger));
  t.InsertField(nullable);
  t.SetRecordCount(40);
  for (int r = 0; r <= 40; ++r) {
    *static_cast<int32_t*>(t.GetField(0)->GetSlot(r)) = r;
    *static_cast<int32_t*>(t.GetField(1)->GetSlot(r)) = 100 + r;
  }
  for (int r : {3, 18, 40}) t.GetField(1)->SetNull(r, 1);
  WindowFile file(t);
  KvtDb w;
  int error = 0;
  ASSERT_EQ(OpenRecordWindow(w, file.path, &error), 1) << error;
  for (int r : {3, 18, 40, 2, 17, 39, 3}) {
    _DBFIELD_DATA cell{};
    ASSERT_GT(w.GetData(1, r, &cell, 1), 0) << r;
    EXPECT_EQ(cell.byNull, (r == 3 || r == 18 || r == 40) ? 1 : 0) << r;
    EXPECT_EQ(Int(w, 1, 0), 100 + r) << r;
  }
}

// The finders read the first field as the number getters do: a Real rounds
// half away from zero (its null, a NaN, reads as 0), an Integer64 is cut to
// its low 32 bits for the int finder, a text reads by its leading digits.
TEST(KvtDbWindow, FindersReadTheFirstFieldAsTheNumberGetters) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Key {
    int64_t key;
    bool wide;  // FindWindowRecordByInt64, else FindWindowRecordByInt
    int record;  // 0: none
  };
  const struct {
    const char* what;
    int type;
    std::vector<std::u16string> texts;  // records 1.. as SetText takes them
    std::vector<double> reals;          // or as SetDouble takes them
    std::vector<Key> keys;
  } cases[] = {
      {"Real", kFtReal, {}, {1e300, nan, 2.7, -2.5},
       {{3, false, 3}, {-3, false, 4}, {3, true, 3}, {2, false, 0}, {0, false, 1}}},
      {"Integer64", kFtInteger64, {u"4294967301", u"5"}, {}, {{5, false, 1}, {5, true, 2}, {4294967301, true, 1}}},
      {"String", kFtString, {u"x", u"12abc", u"12"}, {}, {{12, false, 2}, {0, false, 1}, {13, true, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KvtDb t;
    t.InsertField(new KvtDbField(c.type));
    const int n = static_cast<int>(std::max(c.texts.size(), c.reals.size()));
    t.AddRecords(n, -1);
    for (int r = 1; r <= n; ++r) {
      if (!c.reals.empty()) t.SetDouble(0, r, c.reals[static_cast<size_t>(r - 1)]);
      else t.SetText(0, r, c.texts[static_cast<size_t>(r - 1)].c_str());
    }
    WindowFile file(t);
    KvtDb w;
    int error = 0;
    ASSERT_EQ(OpenRecordWindow(w, file.path, &error), 1) << error;
    for (const Key& k : c.keys) {
      SCOPED_TRACE(k.key);
      const int found = k.wide ? FindWindowRecordByInt64(w, k.key) : FindWindowRecordByInt(w, static_cast<int>(k.key));
      EXPECT_EQ(found, k.record ? 1 : 0);
      if (k.record) EXPECT_EQ(w.GetWindowRecord(), k.record);
    }
  }
}
