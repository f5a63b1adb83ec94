// HTML labels on the export device: the device writes text runs, not the
// markup drawer's picture, so a label in the HTML subset goes out as its
// plain text, laid out like any other label.
#pragma once

#include <string>
#include <string_view>

// The plain text of an HTML label: every tag is dropped, a "br" tag (and a
// line feed of the text) breaks the line, a carriage return is dropped; a
// '<' without its closing '>' hides the rest, as on the map picture's
// plain-text path. Character references are kept as written: the markup
// drawer shows them so too.
std::u16string HtmlLabelPlainText(std::u16string_view html);
