// Helpers of the table viewer's lookups (KvtDb::FindNextInField and the
// key lookups): the escapes of a find text and the equality of font values.
#pragma once

#include <string>

// The find text with its escapes decoded: a backslash before n, r or t
// becomes LF, CR or TAB, two backslashes one; before anything else it stays.
std::u16string HxUnescapeFindText(const std::u16string& text);

// Two stored font values (FontFace) are the same key: size, colour and the
// whole font description (weight included, the face name case-sensitive);
// the mark byte and the bytes after it are not compared.
bool KvtFontValueEquals(const void* a, const void* b);
