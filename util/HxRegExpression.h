// Regular expressions over UTF-16 text (ICU's engine, whose syntax is that of
// Perl and ECMAScript for everything in common use). HxRegExpression answers
// whether a text matches a pattern anywhere (mode 0), at its start (mode 1)
// or as a whole (any other mode), judged by the first match found, and
// remembers that match's start and length.
#pragma once

#include <memory>
#include <string_view>

struct URegularExpression;

class HxRegExpression {
public:
  explicit HxRegExpression(int mode = 0);
  ~HxRegExpression();
  HxRegExpression(const HxRegExpression&) = delete;
  HxRegExpression& operator=(const HxRegExpression&) = delete;

  // Nonzero when the pattern compiles; a pattern that does not compile
  // leaves the previous one in place.
  int SetPattern(std::u16string_view pattern);
  int SetPattern(const char16_t* pattern);
  int HasPattern() const { return m_pPattern ? 1 : 0; }

  // The first match decides: mode 0 any match, mode 1 a first match at
  // index 0, otherwise a first match covering the whole text. An empty text
  // does not match.
  int IsMatch(const char16_t* text);
  int IsMatch(std::u16string_view text);

  // The standard match kinds without the first-match rule: a search
  // anywhere (mode 0), a match anchored at the start (mode 1), or a match of
  // the whole text (other modes). Errors of the engine (including its time
  // limit on runaway patterns) count as no match.
  int Match(std::u16string_view text, int mode) const;
  // Nonzero when the last Match ended in an error of the engine (its time
  // or stack limit) rather than in an answer.
  int LastMatchFailed() const { return m_bMatchFailed ? 1 : 0; }

  int GetMatchStart() const { return m_nMatchStart; }
  int GetMatchLength() const { return m_nMatchLength; }
  int GetMode() const { return m_nMode; }
  void SetMode(int mode) { m_nMode = mode; }

private:
  int m_nMatchStart = 0;
  int m_nMatchLength = 0;
  int m_nMode = 0;
  mutable bool m_bMatchFailed = false;
  struct Closer {
    void operator()(URegularExpression* re) const;
  };
  // The compiled pattern; each match works on a clone that shares it.
  std::unique_ptr<URegularExpression, Closer> m_pPattern;
};
