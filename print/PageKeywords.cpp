/*
 * Replaces the words between percent signs in a text by their values. ExpandPageKeywords scans the
 * text once and asks PageKeywordValue for each word; that picks a title, a scale or a date from
 * the PageKeywordSource, with dates formatted by the settings' pictures. Values go straight to the
 * output and are not scanned again, so a title holding "%DATE%" is printed as it stands.
 */
#include "print/PageKeywords.h"

#include <cmath>
#include <ctime>

#include "print/PageDateText.h"
#include "util/HxFormat.h"
#include "util/HxTiming.h"
#include "util/HxWideText.h"

namespace {

// Half away from zero, kept inside the range of an int.
int RoundedScale(double scale) {
  // Written so that NaN lands here as well as zero and negative values.
  if (!(scale > 0)) return 0;
  if (scale >= 2147483647.0) return 2147483647;
  return static_cast<int>(std::floor(scale + 0.5));
}

// The moment of the keywords: the source's, else the local time now.
PageDateFields NowOf(const PageKeywordSource& source) {
  return source.now != 0.0 ? PageFieldsOfOleDate(source.now) : PageLocalNow();
}

}  // namespace

std::u16string FormatGroupedInt(int n) {
  if (n <= 0) return {};
  // %03d keeps the zeros inside a group: 1000005 gives "1,000,005".
  if (n >= 1000000) return HxFormat(u"%d,%03d,%03d", n / 1000000, (n % 1000000) / 1000, n % 1000);
  if (n >= 1000) return HxFormat(u"%d,%03d", n / 1000, n % 1000);
  return HxFormat(u"%d", n);
}

std::u16string PageKeywordValue(const std::u16string& keyword, const PageKeywordSource& source) {
  auto is = [&](const char16_t* name) { return HxEqualsNoCase(keyword, name); };
  if (is(u"TITLE")) return source.hasProject ? source.projectTitle : std::u16string();
  if (is(u"PRINTINFOTITLE")) return source.hasLayoutTitle ? source.layoutTitle : std::u16string();
  const bool scale = is(u"SCALE"), current = is(u"CURRENT_SCALE");
  const bool denomi = is(u"SCALEDENOMI"), currentDenomi = is(u"CURRENT_SCALEDENOMI");
  if (scale || current || denomi || currentDenomi) {
    int n = 0;
    // The current scale needs no project. A base scale of 25000 gives "1:25,000" for SCALE and
    // "25,000" for SCALEDENOMI.
    if (current || currentDenomi) n = RoundedScale(source.currentScaleDenomi);
    else if (source.hasProject) n = RoundedScale(source.baseScaleDenomi);
    if (n <= 0) return {};
    const std::u16string grouped = FormatGroupedInt(n);
    return (scale || current) ? u"1:" + grouped : grouped;
  }
  if (is(u"DATE")) return PageLongDateText(NowOf(source));
  if (is(u"TIME")) return PageTimeText(NowOf(source));
  if (is(u"DATETIME")) {
    // Read once, so date and time belong to the same moment even across midnight.
    const PageDateFields now = NowOf(source);
    return PageLongDateText(now) + u" " + PageTimeText(now);
  }
  return keyword;
}

std::u16string ExpandPageKeywords(const std::u16string& text, const PageKeywordSource& source) {
  std::u16string out;
  out.reserve(std::min(text.size(), kPageTextMax));
  size_t i = 0;
  while (i < text.size() && out.size() < kPageTextMax) {
    const char16_t c = text[i];
    if (c != u'%') {
      out.push_back(c);
      ++i;
      continue;
    }
    const size_t close = text.find(u'%', i + 1);
    // A percent sign without a partner is ordinary text: "50% off" stays as it is.
    if (close == std::u16string::npos) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (close == i + 1) {
      out.push_back(u'%');  // "%%"
    } else {
      const std::u16string keyword = text.substr(i + 1, std::min(close - i - 1, kPageKeywordMax));
      out += PageKeywordValue(keyword, source).substr(0, kPageKeywordMax);
    }
    i = close + 1;
  }
  // The loop tests the length before a value is added, so the last value can run past the limit.
  if (out.size() > kPageTextMax) out.resize(kPageTextMax);
  return out;
}
