#include "util/HxRegExpression.h"

#include "util/HxWideText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace {

// Match steps (roughly milliseconds) a single match may take before the
// engine gives up: patterns come from users and may backtrack without end.
constexpr int32_t kTimeLimitSteps = 2000;

icu::UnicodeString Aliased(std::u16string_view s) {
  // Read-only alias of the caller's units (no copy).
  if (s.empty()) return icu::UnicodeString();
  return icu::UnicodeString(false, s.data(), static_cast<int32_t>(s.size()));
}

std::unique_ptr<icu::RegexMatcher> NewMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> m(pattern.matcher(text, status));
  if (U_FAILURE(status)) return nullptr;
  m->setTimeLimit(kTimeLimitSteps, status);
  return U_SUCCESS(status) ? std::move(m) : nullptr;
}

}  // namespace

HxRegExpression::HxRegExpression(int mode) : m_nMode(mode) {}

HxRegExpression::~HxRegExpression() = default;

int HxRegExpression::SetPattern(std::u16string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(Aliased(pattern), 0, parseError, status));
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
  const icu::UnicodeString str = Aliased(text);
  const std::unique_ptr<icu::RegexMatcher> m = NewMatcher(*m_pPattern, str);
  if (!m) return 0;
  UErrorCode status = U_ZERO_ERROR;
  if (!m->find(0, status) || U_FAILURE(status)) return 0;
  m_nMatchStart = m->start(status);
  m_nMatchLength = m->end(status) - m_nMatchStart;
  if (U_FAILURE(status)) return 0;
  if (m_nMode == 0) return 1;
  if (m_nMode == 1) return m_nMatchStart == 0 ? 1 : 0;
  return m_nMatchStart == 0 && m_nMatchLength == static_cast<int>(text.size()) ? 1 : 0;
}

int HxRegExpression::Match(std::u16string_view text, int mode) const {
  m_bMatchFailed = false;
  if (!m_pPattern) return 0;
  const icu::UnicodeString str = Aliased(text);
  const std::unique_ptr<icu::RegexMatcher> m = NewMatcher(*m_pPattern, str);
  if (!m) {
    m_bMatchFailed = true;
    return 0;
  }
  UErrorCode status = U_ZERO_ERROR;
  bool found;
  if (mode == 0) found = m->find(0, status);
  else if (mode == 1) found = m->lookingAt(status);
  else found = m->matches(status);
  if (U_FAILURE(status)) m_bMatchFailed = true;
  return found && U_SUCCESS(status) ? 1 : 0;
}
