// The canonical texts as the search reads them without copies. The degree
// group's text modes (1, 2, 3 and 5) compare each value's canonical text read
// back by the angle parser: the search must find exactly the records that
// writing the text and parsing it back would give, for keys and for a
// reference field, on random angles and on the ones whose seconds sit on a
// rounding tie or next to the 60-seconds carry. The numeric group views the
// stored texts: the view must be the copied text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "util/HxAngle.h"

namespace {

constexpr int kDegreeRecords = 3000;

double DegreeSample(std::mt19937_64& random, int r) {
  std::uniform_real_distribution<double> wide(-360, 360);
  switch (r % 4) {
    case 0: return wide(random);
    case 1: return static_cast<double>(static_cast<int>(random() % (720 << 12)) - (360 << 12)) / (1 << 12);
    case 2: {
      // Next to a carry of the seconds into the minutes.
      double x = static_cast<double>(random() % 360) + 59 / 60.0 + 59.9995 / 3600;
      for (int k = static_cast<int>(random() % 12); k > 0; --k) x = std::nextafter(x, 0.0);
      return random() % 2 ? x : -x;
    }
    default: return static_cast<double>(random() % 40) / 8;  // many records share a value
  }
}

// The degree text of the record read back, and the key read back, compared by the mode.
bool DegreeModeHolds(int m, double v, double k) {
  switch (m) {
    case 1: return v >= k;
    case 2: return v == k;
    case 3: return v <= k;
    case 5: return v != k;
    default: return false;
  }
}

double ReadBackOfText(KvtDb& t, int field, int record) {
  return HxParseDegrees(t.GetTextString(field, record).c_str());
}

}  // namespace

TEST(KvtDbSearch, DegreeTextModesFindWhatTheParsedTextsGive) {
  KvtDb t;
  ASSERT_TRUE(t.AddFieldNamed(kFtDegree, u"d", 0, 16));
  ASSERT_TRUE(t.AddFieldNamed(kFtDegree, u"ref", 0, 16));
  ASSERT_EQ(t.SetRecordCount(kDegreeRecords), 1);
  std::mt19937_64 random(77);
  for (int r = 1; r <= kDegreeRecords; ++r) {
    if (r % 97 == 0) continue;  // never set: the stored zero
    t.SetDouble(0, r, DegreeSample(random, r));
    t.SetDouble(1, r, r % 3 ? DegreeSample(random, r) : t.GetDouble(0, r));
  }
  t.SetDouble(0, 1, 135.0 + 30.0 / 60 + 15.5 / 3600);  // shown as 135:30:15.500
  // Each record's value as the search reads it: its text parsed back.
  std::vector<double> values(kDegreeRecords + 1), references(kDegreeRecords + 1);
  for (int r = 1; r <= kDegreeRecords; ++r) {
    values[r] = ReadBackOfText(t, 0, r);
    references[r] = ReadBackOfText(t, 1, r);
    double fast = 0;
    ASSERT_EQ(t.GetTextDegreesEx(0, r, &fast, 1), 1);
    ASSERT_EQ(std::memcmp(&fast, &values[r], sizeof fast), 0) << r;
  }
  std::vector<int> shown;
  t.SearchRecords(0, 2, u"135:30:15.5", -1, nullptr, shown, 0);
  EXPECT_EQ(shown.at(0), 1);
  // Keys: texts of records (hits for equality), the documented example and random angles.
  std::vector<std::u16string> keys = {u"135:30:15.5", u"-0:00:00", u"1:30", u""};
  for (int r = 1; r <= kDegreeRecords; r += 211) keys.push_back(t.GetTextString(0, r));
  for (int i = 0; i < 6; ++i) keys.push_back(HxDmsText(DegreeSample(random, i), 3 + i % 2));
  for (int m : {1, 2, 3, 5}) {
    for (const std::u16string& key : keys) {
      const double k = HxParseDegrees(key.c_str());
      std::vector<int> expected;
      for (int r = 1; r <= kDegreeRecords; ++r)
        if (DegreeModeHolds(m, values[r], k)) expected.push_back(r);
      std::vector<int> hits = {-5};  // earlier results stay in front
      ASSERT_EQ(t.SearchRecords(0, m, key.c_str(), -1, nullptr, hits, 0), static_cast<int>(expected.size()));
      expected.insert(expected.begin(), -5);
      EXPECT_EQ(hits, expected) << "mode " << m;
    }
    std::vector<int> expected;
    for (int r = 1; r <= kDegreeRecords; ++r)
      if (DegreeModeHolds(m, values[r], references[r])) expected.push_back(r);
    std::vector<int> hits;
    t.SearchRecords(0, m, nullptr, 1, nullptr, hits, 0);
    EXPECT_EQ(hits, expected) << "mode " << m << " against the reference field";
  }
}

TEST(KvtDbSearch, TextViewsAreTheCopiedTexts) {
  KvtDb t;
  ASSERT_TRUE(t.AddFieldNamed(kFtNumeric, u"n", 0, 16));
  ASSERT_TRUE(t.AddFieldNamed(kFtString, u"s", 0, 16));
  ASSERT_TRUE(t.AddFieldNamed(kFtDegree, u"d", 0, 16));
  ASSERT_TRUE(t.AddFieldNamed(kFtInteger, u"i", 0, 16));
  ASSERT_EQ(t.SetRecordCount(4), 1);
  const std::u16string longText(1500, u'7');
  t.SetText(0, 1, u"12.25");
  t.SetText(0, 2, longText.c_str());
  t.SetText(1, 1, u"\u3042b c");
  t.SetText(1, 3, longText.c_str());
  t.SetDouble(2, 1, -135.5);
  t.SetInt(3, 2, -42);
  for (int field = 0; field < 4; ++field) {
    for (int r = 0; r <= 5; ++r) {  // 0 and 5: no such record
      for (int capacity : {1, 4, 1000, 2000}) {
        std::vector<char16_t> copied(capacity), viewed(capacity);
        const int copiedOk = t.GetTextEx(field, r, copied.data(), capacity, 1);
        std::u16string_view view;
        ASSERT_EQ(t.GetTextViewEx(field, r, viewed.data(), capacity, 1, &view), copiedOk);
        EXPECT_EQ(std::u16string(view), std::u16string(copied.data())) << field << " " << r << " " << capacity;
      }
    }
  }
}
