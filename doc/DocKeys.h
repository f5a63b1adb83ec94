// The built-in keys of the document files. Each is a setting in the section
// "DocKeys" whose default is the value this system writes with; a setting
// that is missing, or not of the key's length in ASCII characters, gives the
// default. Read once on first use and cached (set the settings target before
// the first document is read or written).
#pragma once

#include <string>

// Block key of the version-1792 object file header and its blocks
// ("Block1792", 11 characters).
const std::string& DocKeyBlock1792();
// Block key of the version-1538 header and its blocks ("Block1538", 11 characters).
const std::string& DocKeyBlock1538();
// Key of a password-protected 496-byte legacy header ("Legacy", 6 characters).
const std::string& DocKeyLegacy();
// Key of the access record ("Access", 15 characters).
const std::string& DocKeyAccess();
// Password of a signature list written without a cipher ("SignList", 12 characters).
const std::string& DocKeySignList();

// Check text of an enciphered protected project file ("ProtectCheck", 11
// characters): the file's check block must decipher to it.
const std::string& DocKeyProtectCheck();

// The value of key in the section "DocKeys" when it is exactly `length`
// ASCII characters, else the default (for keys added beside these).
std::string DocKeyFromSettings(const char16_t* key, const char* defaultKey, size_t length);
