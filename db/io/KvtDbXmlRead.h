// KvtDb: reading the table's XML form. The document parser hands every
// completed element to OnXmlElement; fields are appended as their FieldDef
// elements complete and records as their Rec elements complete.
#pragma once

#include "db/KvtDb.h"

class COXParserElement;

// A direct child of the <KvtDb> element; 1 when consumed.
int ReadTableChild(KvtDb& table, const COXParserElement* element);
int OnXmlElement(KvtDb& table, COXParserElement* element, KvtBaseParser* parser);
void OnXmlClose(KvtDb& table, KvtBaseParser* parser);
