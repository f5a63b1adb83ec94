// The key of the blob text that an encoded project script is stored under
// in the XML project description: the setting ProjectXml/ScriptKey, unless
// set here (an empty key goes back to the setting). The same key must write
// and read a document; descriptions written by other programs under other
// keys are not read.
#pragma once

#include <string>

inline constexpr char16_t kPrjXmlScriptKeyDefault[] = u"KvtScrKey";  // nine letters

void KvtPrjSetXmlScriptKey(const std::u16string& key);
std::u16string KvtPrjXmlScriptKey();
