// Tables of the HTML label drawer.
#include "draw/html/HtmlDrawer.h"

namespace html {

SIZE CPPHtmlDrawer::LayoutTable(std::u16string_view, const RECT&, bool) { return SIZE{0, 0}; }

SIZE CPPHtmlDrawer::ParseCellAttributes(std::u16string_view, HtmlStyle&) const { return SIZE{1, 1}; }

}  // namespace html
