// Settings read on many threads while another thread rewrites the file: each
// read answers from one whole version of the file, a reader never sees an
// older version after a newer one, and the last write is what is read at
// the end.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "HxTestDir.h"
#include "util/HxIniFile.h"

namespace {

constexpr int kReaders = 8;
constexpr int kWrites = 120;

// The value of the k-th write: k letters, so that every version of the file
// has its own length.
std::u16string Version(int k) { return std::u16string(static_cast<size_t>(k), u'x'); }

}  // namespace

TEST(HxIniFileThreads, ReadersSideBySideSeeWholeVersionsWhileOneWrites) {
  HxTestDir dir;
  dir.Write("Kvt.ini", "[S]\r\na=x\r\nb=kept\r\n[T]\r\nc=1\r\nd=2\r\n");
  const std::u16string file = dir.WPath("Kvt.ini");
  std::atomic<bool> done{false};
  std::atomic<int> wrong{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < kReaders; ++t) {
    readers.emplace_back([&] {
      size_t last = 0;
      while (!done.load()) {
        const std::u16string a = HxIniRead(file, u"S", u"a").value_or(u"");
        const bool whole = !a.empty() && a == Version(static_cast<int>(a.size()));
        if (!whole || a.size() < last) ++wrong;
        last = a.size();
        if (HxIniRead(file, u"S", u"b").value_or(u"") != u"kept") ++wrong;
        if (HxIniReadSection(file, u"T") != u"c=1\r\nd=2\r\n") ++wrong;
        ++reads;
      }
    });
  }
  int failedWrites = 0;
  for (int k = 2; k <= kWrites; ++k) {
    const std::u16string v = Version(k);
    if (HxIniWrite(file, u"S", u"a", &v) != 1) ++failedWrites;
  }
  // The readers go on a while past the last write.
  const int afterWrites = reads.load();
  while (reads.load() < afterWrites + kReaders * 4) std::this_thread::yield();
  done = true;
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(failedWrites, 0);
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_EQ(HxIniRead(file, u"S", u"a").value_or(u""), Version(kWrites));
}

TEST(HxIniFileThreads, WritersSideBySideLoseNoKey) {
  HxTestDir dir;
  dir.Write("Kvt.ini", "[S]\r\n");
  const std::u16string file = dir.WPath("Kvt.ini");
  constexpr int kWriters = 4, kKeys = 25;
  std::vector<std::thread> writers;
  std::atomic<int> failed{0};
  for (int t = 0; t < kWriters; ++t) {
    writers.emplace_back([&, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::u16string key = u"k" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                   std::u16string(static_cast<size_t>(k + 1), u'_');
        const std::u16string value = u"v" + key;
        if (HxIniWrite(file, u"S", key, &value) != 1) ++failed;
        // Reads in between find the file's cached version as it is.
        if (HxIniRead(file, u"S", key).value_or(u"") != value) ++failed;
      }
    });
  }
  for (std::thread& w : writers) w.join();
  EXPECT_EQ(failed.load(), 0);
  for (int t = 0; t < kWriters; ++t)
    for (int k = 0; k < kKeys; ++k) {
      const std::u16string key = u"k" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                 std::u16string(static_cast<size_t>(k + 1), u'_');
      EXPECT_EQ(HxIniRead(file, u"S", key).value_or(u"-"), u"v" + key);
    }
}
