// Page keywords: a word between two percent signs in a text drawn on a map
// or a printed page ("%TITLE%", "%SCALE%", "%DATE%" ...) is replaced by its
// value when the text is drawn. Used by the credit text of maps and the
// texts of print frames. The values of a project come from its caller, as
// the project library stands above this one.
#pragma once

#include <string>

// What the keywords of one text are expanded against.
struct PageKeywordSource {
  bool hasProject = false;
  std::u16string projectTitle;
  // The scale denominator of the project's base layer frame; 0 without one.
  double baseScaleDenomi = 0.0;
  double currentScaleDenomi = 0.0;
  bool hasLayoutTitle = false;
  std::u16string layoutTitle;
  // The moment of %DATE%, %TIME% and %DATETIME% as an OLE date; 0 reads the clock.
  double now = 0.0;
};

// Results are cut at 9,999 characters, keyword names and values at 3,999;
// "%%" gives one "%".
constexpr size_t kPageTextMax = 9999;
constexpr size_t kPageKeywordMax = 3999;

std::u16string ExpandPageKeywords(const std::u16string& text, const PageKeywordSource& source);
// The value of one keyword (its own name when it names nothing).
std::u16string PageKeywordValue(const std::u16string& keyword, const PageKeywordSource& source);
// n with commas between groups of three digits ("1,234,567"); empty for n <= 0.
std::u16string FormatGroupedInt(int n);
