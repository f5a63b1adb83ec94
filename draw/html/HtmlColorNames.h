// The colour names of the HTML label drawer: the CSS/SVG colour keywords
// (with the drawer's own spellings and values) and the CSS 2 system colour
// keywords, from a lower-case name to a colour word (red in the low byte).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/win/WinTypes.h"

namespace html {

class HtmlColorNames {
 public:
  // The table filled with every name.
  HtmlColorNames();
  // The shared table of the names (built once; read-only).
  static const HtmlColorNames& Standard();

  std::optional<COLORREF> Find(std::u16string_view name) const;
  // Adds a name or replaces its value.
  void Set(std::u16string_view name, COLORREF color) { m_names[std::u16string(name)] = color; }
  size_t Size() const { return m_names.size(); }

 private:
  std::map<std::u16string, COLORREF, std::less<>> m_names;
};

}  // namespace html
