// The key list's XML element as the document classes embed it, and the key
// that marks documents read only in part.
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class COXParserObject;
class HxXmlWriter;
class KvtBase;

// <KvtKeyList> with one <KvtKeyListKey> per pair of the document's key list. 1.
BOOL WriteKeyListXml(const KvtBase& document, HxXmlWriter* writer, int depth);
// Appends the pairs of a KvtKeyList or [Root] element to the document's key
// list; 0 for no element.
BOOL ReadKeyListXml(KvtBase& document, const COXParserObject* element);

// The key that marks a document of which only the header was read.
inline constexpr const char16_t* kKvtReadInfoKey = u"@ReadInfo";
