/*
 * Keeps one compiled ICU pattern and runs each match on a short-lived clone of it. SetPattern must
 * have succeeded once before a match call can return 1. IsMatch stores where the first match lies
 * and judges it by m_nMode, while Match takes its mode as an argument and records only whether the
 * engine failed.
 */
#include "util/HxRegExpression.h"

#include "util/HxWideText.h"

#include <unicode/uregex.h>

namespace {

// Match steps (roughly milliseconds) a single match may take before the
// engine gives up: patterns come from users and may backtrack without end.
constexpr int32_t kTimeLimitSteps = 2000;

struct MatcherCloser {
  void operator()(URegularExpression* re) const { uregex_close(re); }
};
using Matcher = std::unique_ptr<URegularExpression, MatcherCloser>;

// A matcher of the compiled pattern over the caller's units (read in place,
// not copied), or null.
Matcher NewMatcher(const URegularExpression* pattern, std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  Matcher m(uregex_clone(pattern, &status));
  if (U_FAILURE(status) || !m) return nullptr;
  // The text must outlive the matcher. An empty view may carry a null data pointer, so a literal
  // stands in for it.
  uregex_setText(m.get(), text.empty() ? u"" : text.data(), static_cast<int32_t>(text.size()), &status);
  uregex_setTimeLimit(m.get(), kTimeLimitSteps, &status);
  // ICU calls do nothing once status holds a failure, so this one check covers both calls above.
  return U_SUCCESS(status) ? std::move(m) : nullptr;
}

}  // namespace

void HxRegExpression::Closer::operator()(URegularExpression* re) const { uregex_close(re); }

HxRegExpression::HxRegExpression(int mode) : m_nMode(mode) {}

HxRegExpression::~HxRegExpression() = default;

int HxRegExpression::SetPattern(std::u16string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  // The engine takes the empty pattern only as a terminated text.
  std::unique_ptr<URegularExpression, Closer> compiled(
      pattern.empty() ? uregex_open(u"", -1, 0, &parseError, &status)
                      : uregex_open(pattern.data(), static_cast<int32_t>(pattern.size()), 0, &parseError, &status));
  if (U_FAILURE(status) || !compiled) return 0;
  m_pPattern = std::move(compiled);
  return 1;
}

int HxRegExpression::SetPattern(const char16_t* pattern) { return SetPattern(HxView(pattern)); }

int HxRegExpression::IsMatch(const char16_t* text) { return IsMatch(HxView(text)); }

int HxRegExpression::IsMatch(std::u16string_view text) {
  m_nMatchStart = 0;
  m_nMatchLength = 0;
  if (!m_pPattern || text.empty()) return 0;
  const Matcher m = NewMatcher(m_pPattern.get(), text);
  if (!m) return 0;
  UErrorCode status = U_ZERO_ERROR;
  if (!uregex_find(m.get(), 0, &status) || U_FAILURE(status)) return 0;
  m_nMatchStart = uregex_start(m.get(), 0, &status);
  m_nMatchLength = uregex_end(m.get(), 0, &status) - m_nMatchStart;
  if (U_FAILURE(status)) return 0;
  // Start and length are already stored here, so they stay set even when the mode then rejects the
  // match.
  if (m_nMode == 0) return 1;
  if (m_nMode == 1) return m_nMatchStart == 0 ? 1 : 0;
  // With the pattern a|ab and the text ab the first match is a, of length 1, so this gives 0;
  // Match with mode 2 lets the engine try the other branch and gives 1.
  return m_nMatchStart == 0 && m_nMatchLength == static_cast<int>(text.size()) ? 1 : 0;
}

int HxRegExpression::Match(std::u16string_view text, int mode) const {
  m_bMatchFailed = false;
  // Having no pattern is an ordinary 0 and not a failure. An empty text does reach the engine
  // here, so a* matches it.
  if (!m_pPattern) return 0;
  const Matcher m = NewMatcher(m_pPattern.get(), text);
  if (!m) {
    m_bMatchFailed = true;
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  bool found;
  if (mode == 0) found = uregex_find(m.get(), 0, &status);
  else if (mode == 1) found = uregex_lookingAt(m.get(), -1, &status);
  else found = uregex_matches(m.get(), -1, &status);
  if (U_FAILURE(status)) m_bMatchFailed = true;
  return found && U_SUCCESS(status) ? 1 : 0;
}
