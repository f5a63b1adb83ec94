// The positioning check: walked in steps of at most 1 GiB, back at 0 after,
// nothing written; a file system's size limit (a seek that raises, or a file
// object that answers the failed position) fails it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "util/HxFile.h"
#include "util/HxFileTemp.h"
#include "util/HxOpenFile.h"
#include "util/HxWideText.h"

namespace {

// A file whose file system holds at most `limit` bytes; every seek is noted.
class LimitedFile : public CFile {
public:
  LimitedFile(uint64_t limit, bool raises) : m_limit(limit), m_raises(raises) {}
  uint64_t GetPosition() const override { return m_at; }
  uint64_t Seek(int64_t offset, unsigned from) override {
    const uint64_t to = from == current ? m_at + uint64_t(offset) : uint64_t(offset);
    steps.push_back(to - (from == current ? m_at : 0));
    if (to > m_limit) {
      if (m_raises) CFileException::Throw(CFileException::badSeek);
      return ~0ull;
    }
    return m_at = to;
  }
  std::vector<uint64_t> steps;

private:
  uint64_t m_limit;
  bool m_raises;
  uint64_t m_at = 0;
};

constexpr uint64_t kGiB = 0x40000000;

}  // namespace

TEST(HxFileCheckSeekRange, StepsOfAtMostOneGibAndBackToTheStart) {
  struct Case {
    uint64_t limit, size;
    bool raises;
    int ok;
    size_t seeks;  // the first to 0, the steps, the last to 0
  } cases[] = {
      {~0ull >> 2, 0, true, 1, 2},
      {~0ull >> 2, 5 * kGiB + 7, true, 1, 8},
      {~0ull >> 2, 2 * kGiB, false, 1, 4},
      {4 * kGiB - 1, 4 * kGiB, true, 0, 6},   // FAT's 4 GiB: the fourth step fails
      {4 * kGiB - 1, 4 * kGiB, false, 0, 6},  // the same answered as a failed position
      {4 * kGiB - 1, 4 * kGiB - 1, true, 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.size);
    LimitedFile f(c.limit, c.raises);
    EXPECT_EQ(HxFileCheckSeekRange(&f, c.size), c.ok);
    EXPECT_EQ(f.GetPosition(), 0u);
    ASSERT_EQ(f.steps.size(), c.seeks);
    for (size_t i = 1; i + 1 < f.steps.size(); ++i) EXPECT_LE(f.steps[i], kGiB);
  }
  EXPECT_EQ(HxFileCheckSeekRange(nullptr, 10), 0);
}

TEST(HxFileCheckSeekRange, ARealFileIsNotGrown) {
  const std::u16string path = HxMakeTempFile(u"seek-range-", u".bin");
  {
    std::unique_ptr<HxFile> f(HxCreateHxFile(path.c_str(), 2));
    ASSERT_TRUE(f);
    f->Write("abc", 3);
    EXPECT_EQ(HxFileCheckSeekRange(f.get(), 3 * kGiB + 5), 1);
    EXPECT_EQ(f->GetPosition(), 0u);
    f->Flush();
    EXPECT_EQ(f->GetLength(), 3u);
  }
  std::remove(HxUtf8FromU16(path).c_str());
}
