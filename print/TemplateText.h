// Texts of print templates: placeholders between two percent signs (or two
// full-width ones, whose values come out in full-width characters) are
// replaced sheet by sheet with titles, scales, dates, corner coordinates of
// the print area, grid-square codes, attribute values of the map and of the
// key table, and free keys of the project being printed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "print/PageDateText.h"
#include "util/HxRecords.h"

class CoordInfo;
class KvtBase;
class KvtDb;
class KvtLayer;

// What an expansion reads. The project library above this one hands in its
// project (title and key list), its base layer's frame and the look-ups of
// layers by path or title and of tables by title.
struct TemplateTextArgs {
  const KvtBase* project = nullptr;
  const CoordInfo* baseFrame = nullptr;
  std::function<KvtLayer*(const std::u16string&)> findLayer;
  std::function<KvtDb*(const std::u16string&)> findDb;
  double scale = 0.0;
  // The print area: lower left, upper left, upper right, lower right.
  _FPOINT corners[4];
  // Record 0 holds the values of the sheet; may be null.
  KvtDb* keyTable = nullptr;
  std::u16string layoutTitle;
  // The moment of the date keywords; null reads the clock.
  const PageDateFields* now = nullptr;
};

// Limits: keywords and values are cut at 3,999 characters, the expanded
// text at 1,048,575.
constexpr size_t kTemplateTextMax = 1048575;
constexpr size_t kTemplateValueMax = 3999;

std::u16string ExpandTemplateText(const std::u16string& text, const TemplateTextArgs& args);
// 1 with the value of a keyword it knows (possibly empty); 0 with the
// keyword itself as the value.
int ResolvePageKeyword(const std::u16string& keyword, std::u16string& value, const TemplateTextArgs& args);
std::u16string FormatThousands(int n);
int HasCharNoCase(std::u16string_view text, char16_t c);
