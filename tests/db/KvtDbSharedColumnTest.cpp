// A table file whose field directory names one definition thousands of times and
// whose column table points every field at one stored column: the file is
// small, the table it claims is not. The row count is checked against the
// columns' sizes together, so the reader refuses it before making rows; it
// runs in a child whose memory may grow only by a bounded budget.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "NdvTestTable.h"
#include "../util/HxChildLimit.h"
#include "doc/DocError.h"

using namespace ndvtest;

namespace {

// Other files of the program have helpers of these names of their own.
using ndvtest::Image;
using ndvtest::Read;

template <class T>
void AppendRaw(std::vector<uint8_t>& image, const T& value) {
  const auto* p = reinterpret_cast<const uint8_t*>(&value);
  image.insert(image.end(), p, p + sizeof value);
}

// One int field of `rows` rows, then the directory and the column table
// rewritten to name it `fields` times.
std::vector<uint8_t> SharedColumnImage(int fields, int rows) {
  KvtDb t;
  t.InsertField(new KvtDbField(4));
  t.SetRecordCount(rows - 1);
  std::vector<uint8_t> image = Image(t);
  KvtDbNdvHead h = Head(image);
  _FILEPTR definition{};
  std::memcpy(&definition, image.data() + h.entries[kNdvFields].offset, sizeof definition);
  int64_t column = 0;
  std::memcpy(&column, image.data() + h.entries[kNdvRecordsEntry].offset, 8);

  h.entries[kNdvFields].count = fields;
  h.entries[kNdvFields].length = static_cast<int64_t>(fields) * static_cast<int64_t>(sizeof definition);
  h.entries[kNdvFields].offset = static_cast<int64_t>(image.size());
  for (int i = 0; i < fields; ++i) AppendRaw(image, definition);
  h.entries[kNdvRecordsEntry].offset = static_cast<int64_t>(image.size());
  for (int i = 0; i < fields; ++i) AppendRaw(image, column);
  for (int e : {kNdvNulls, kNdvSpecial, kNdvSpecialNulls}) h.entries[e] = _FILEPTR{};
  PutHead(image, h);
  return image;
}

TEST(KvtDbSharedColumn, ColumnsTogetherMustFitInTheFile) {
  KvtDb t;
  t.InsertField(new KvtDbField(4));
  t.InsertField(new KvtDbField(4));
  const int size = t.GetField(0)->GetValueSize();
  ASSERT_GT(size, 0);
  const uint64_t one = static_cast<uint64_t>(size) * 1000;
  EXPECT_TRUE(NdvRowCountFits(t, 1000, 2 * one));
  EXPECT_FALSE(NdvRowCountFits(t, 1000, 2 * one - 1));
  EXPECT_FALSE(NdvRowCountFits(t, 1000, one));  // each column alone would fit
}

TEST(KvtDbSharedColumn, FewFieldsSharingAColumnStillReadWhenTheFileHoldsThem) {
  // Four fields over one column of 100 rows: the file holds four columns' worth.
  const std::vector<uint8_t> image = SharedColumnImage(4, 100);
  KvtDb t;
  int error = -1;
  ASSERT_EQ(Read(t, image, &error), TRUE);
  EXPECT_EQ(t.GetFieldCount(), 4);
  EXPECT_EQ(t.GetRecordCount(), 99);
}

TEST(KvtDbSharedColumn, ThousandsOfFieldsOverOneColumnAreRefused) {
  const std::vector<uint8_t> image = SharedColumnImage(4096, 250000);
  EXPECT_LT(image.size(), 3u << 20);
  const HxChildOutcome run = HxRunWithMemoryBudget([&] {
    KvtDb t;
    int error = 0;
    const BOOL ok = Read(t, image, &error);
    return ok == FALSE && error == KvtErrBadBlock ? 1 : 0;
  });
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
}

// The case measured on a server: 65,535 fields over one column of 100 rows
// and one definition, about 2 MB of file. The directory is refused before a
// field is made, so the child stays far inside a small memory budget.
TEST(KvtDbSharedColumn, SixtyFiveThousandFieldsOverOneDefinitionAreRefusedBeforeAnyFieldIsMade) {
  const std::vector<uint8_t> image = SharedColumnImage(65535, 100);
  EXPECT_LT(image.size(), 3u << 20);
  const HxChildOutcome run = HxRunWithMemoryBudget(
      [&] {
        KvtDb t;
        int error = 0;
        const BOOL ok = Read(t, image, &error);
        return ok == FALSE && error == KvtErrBadBlock && t.GetFieldCount() == 0 ? 1 : 0;
      },
      64ull << 20);
  ASSERT_TRUE(run.finished) << run.how;
  EXPECT_EQ(run.answer, 1);
}

}  // namespace
