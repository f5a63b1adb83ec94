// The key list's XML element as the document classes embed it, and how a
// deferred document finds its owning project's path (the project class
// installs that at start-up; until then deferred paths are used as stored).
#pragma once

#include <string>

#include "platform/win/WinTypes.h"

class COXParserObject;
class HxXmlWriter;
class KvtBase;
class KvtMgr;

// <KvtKeyList> with one <KvtKeyListKey> per pair of the document's key list. 1.
BOOL WriteKeyListXml(const KvtBase& document, HxXmlWriter* writer, int depth);
// Appends the pairs of a KvtKeyList or [Root] element to the document's key
// list; 0 for no element.
BOOL ReadKeyListXml(KvtBase& document, const COXParserObject* element);

// The path that a deferred document's stored path is resolved against: the
// project's path, else the file it was last loaded from (EngineServices::MgrPath).
using KvtMgrPathHook = std::u16string (*)(const KvtMgr* mgr);

// The key that marks a document of which only the header was read.
inline constexpr const char16_t* kKvtReadInfoKey = u"@ReadInfo";
