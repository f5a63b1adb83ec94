// An attribute table's XML form (".ndvex"): the English field type names and
// the alignment words, and the writer of the table's element.
#pragma once

#include <string>

#include "db/KvtDb.h"

// The English name of a field type code; empty for a code without a name.
const char16_t* FieldTypeName(int code);
// The code of an English type name (without regard to case); 0 (String) for
// a name not in the table.
int FieldTypeFromName(const std::u16string& name);
// "RIGHT" for 2, "CENTER" for 1, "LEFT" otherwise; and back (anything else 0).
const char16_t* AlignName(int value);
int AlignFromName(const std::u16string& word);

// The XML form (the <KvtDb> element of a ".ndvex" file and of larger documents).
BOOL WriteXmlBody(KvtDb& table, HxXmlWriter* writer, int depth, HxProgress* progress);
