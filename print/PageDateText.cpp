/*
 * Turns a moment, the clock's or an OLE date, into calendar fields and writes those fields out
 * through a format picture. PageLocalNow and PageFieldsOfOleDate fill a PageDateFields;
 * PageLongDateText and PageTimeText fetch their picture from the settings and hand both to
 * FormatDatePicture. Month and weekday names come from fixed English tables.
 */
#include "print/PageDateText.h"

#include <cmath>
#include <ctime>

#include "util/HxConf.h"
#include "util/HxFormat.h"
#include "util/HxLocalTime.h"

namespace {

const char16_t* const kMonths[12] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                     u"July",    u"August",   u"September", u"October", u"November", u"December"};
const char16_t* const kDays[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

std::u16string Number(int v, int width) { return width == 2 ? HxFormat(u"%02d", v) : HxFormat(u"%d", v); }

// The days from 1970-01-01 to a civil date and back (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day last. For 1899-12-30, era is 4, yoe 299,
  // doy 304 and doe 109511, giving 584388 + 109511 - 719468 = -25569.
  y -= m <= 2;
  // Rounds towards minus infinity, so yoe stays within 0 to 399 for negative years too.
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<long long>(yoe) + era * 400 + (m <= 2));
}

}  // namespace

PageDateFields PageLocalNow() {
  struct tm t {};
  PageDateFields f;
  // Without local fields the defaults come back: 1899-12-30, a Saturday, at midnight.
  if (!HxLocalFields(std::time(nullptr), t)) return f;
  f.year = t.tm_year + 1900, f.month = t.tm_mon + 1, f.day = t.tm_mday;
  f.hour = t.tm_hour, f.minute = t.tm_min, f.second = t.tm_sec, f.weekday = t.tm_wday;
  return f;
}

PageDateFields PageFieldsOfOleDate(double oleDate) {
  PageDateFields f;
  // Bounds the value before the cast to long long, and the year to some 8,200 either side of 1899.
  if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3e6) return f;
  const double days = std::floor(oleDate);
  long long seconds = std::llround((oleDate - days) * 86400.0);
  long long day = static_cast<long long>(days) + DaysFromCivil(1899, 12, 30);
  // Rounding can reach a full day: a fraction of 0.999999 is 86399.91 seconds, rounds to 86400 and
  // becomes 00:00:00 of the next day.
  if (seconds >= 86400) seconds -= 86400, ++day;
  CivilFromDays(day, f.year, f.month, f.day);
  f.hour = static_cast<int>(seconds / 3600), f.minute = static_cast<int>(seconds / 60 % 60);
  f.second = static_cast<int>(seconds % 60);
  // 11 is Thursday's 4 plus 7, which keeps the sum positive when day % 7 is negative: day -25569
  // gives -5 + 11 = 6, Saturday.
  f.weekday = static_cast<int>(((day % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  return f;
}

std::u16string FormatDatePicture(const std::u16string& picture, const PageDateFields& f) {
  std::u16string out;
  size_t i = 0;
  while (i < picture.size()) {
    const char16_t c = picture[i];
    // Quoted text is copied up to the closing quote, or to the end of the picture without one;
    // 'o''clock' gives o'clock.
    if (c == u'\'') {
      size_t j = i + 1;
      while (j < picture.size()) {
        if (picture[j] == u'\'' && j + 1 < picture.size() && picture[j + 1] == u'\'') {
          out += u'\'';
          j += 2;
        } else if (picture[j] == u'\'') {
          break;
        } else {
          out += picture[j++];
        }
      }
      i = j + 1;
      continue;
    }
    // A run of one letter is a single field and its length picks the form: for March 5, "MMM d"
    // gives "Mar 5" and "MM/dd" gives "03/05".
    size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == c) ++n;
    const int w = n >= 2 ? 2 : 1;
    switch (c) {
      case u'y': out += n <= 2 ? Number(f.year % 100, w) : Number(f.year, 1); break;
      case u'M':
        // Adding 11 before % 12 turns month 1 into index 0 and stays inside the table for month 0
        // as well.
        out += n <= 2 ? Number(f.month, w) : n == 3 ? std::u16string(kMonths[(f.month + 11) % 12]).substr(0, 3)
                                                    : std::u16string(kMonths[(f.month + 11) % 12]);
        break;
      case u'd':
        out += n <= 2 ? Number(f.day, w) : n == 3 ? std::u16string(kDays[f.weekday % 7]).substr(0, 3)
                                                  : std::u16string(kDays[f.weekday % 7]);
        break;
      case u'H': out += Number(f.hour, w); break;
      case u'h': out += Number(f.hour % 12 == 0 ? 12 : f.hour % 12, w); break;
      case u'm': out += Number(f.minute, w); break;
      case u's': out += Number(f.second, w); break;
      case u't': out += n == 1 ? std::u16string(f.hour < 12 ? u"A" : u"P") : std::u16string(f.hour < 12 ? u"AM" : u"PM"); break;
      default: out.append(n, c); break;
    }
    i += n;
  }
  return out;
}

namespace {

// An empty or missing setting keeps the default form.
std::u16string FormatSetting(const char16_t* key, const char16_t* fallback) {
  std::u16string picture = HxConfGetString(u"Print", key, fallback);
  return picture.empty() ? std::u16string(fallback) : picture;
}

}  // namespace

std::u16string PageLongDateText(const PageDateFields& fields) {
  return FormatDatePicture(FormatSetting(u"LongDateFormat", kPageLongDateDefault), fields);
}

std::u16string PageTimeText(const PageDateFields& fields) {
  return FormatDatePicture(FormatSetting(u"TimeFormat", kPageTimeDefault), fields);
}
