// The key of the blob text that an encoded project script is stored under
// in the XML project description: the setting ProjectXml/ScriptKey, unless
// set here (an empty key goes back to the setting). The same key must write
// and read a document; descriptions written by other programs under other
// keys are not read.
#pragma once

#include <string>

// How deep nested projects (pictures holding projects, area maps) are
// written and read; deeper ones are left out.
inline constexpr int kPrjXmlMaxNesting = 5;
// Members (layers, tables, palettes, display modes, pictures) one description
// may hold unless "ProjectXml" "MaxMembers" says otherwise; past it the load fails.
inline constexpr int kPrjXmlDefaultMaxMembers = 10000;

inline constexpr char16_t kPrjXmlScriptKeyDefault[] = u"KvtScrKey";  // nine letters
// The keys under which a network-linked background project's credentials
// are written (settings ProjectXml/CredentialKeyA and CredentialKeyB).
inline constexpr char16_t kPrjXmlCredentialKeyADefault[] = u"KvtCA";       // five letters
inline constexpr char16_t kPrjXmlCredentialKeyBDefault[] = u"KvtCredKey";  // ten letters

void KvtPrjSetXmlScriptKey(const std::u16string& key);
std::u16string KvtPrjXmlScriptKey();
// The <HttpConnect .../> attribute values of credentials: empty for an empty
// text; the user name as blob text under key B; the password as blob text
// under key A, whose UTF-16 bytes are encoded again under key B.
std::u16string KvtPrjXmlEncodeUserName(const std::u16string& user);
std::u16string KvtPrjXmlEncodePassword(const std::u16string& password);
