// Connection strings: quoting values, finding keys, and keeping passwords
// out of texts that are shown or stored.
#pragma once

#include <string>
#include <string_view>

// ASCII case-insensitive equality (keys, keywords).
bool OdbcEqualsNoCase(std::u16string_view a, std::u16string_view b);

// A connection-string value as written after "KEY=": braced when it holds
// ";", "{" or "}" (or begins or ends with a blank), a "}" inside doubled.
std::u16string OdbcQuoteValue(std::u16string_view value);
// "KEY=value" with the value quoted.
std::u16string OdbcPair(std::u16string_view key, std::u16string_view value);

// The connection string with the values of PWD and Password replaced by
// asterisks (for texts that are shown or kept).
std::u16string OdbcMaskPassword(std::u16string_view connect);
// The connection string without its PWD and Password pairs.
std::u16string OdbcDropPassword(std::u16string_view connect);
// The connection string without the pairs of a key (case-insensitive).
std::u16string OdbcDropKey(std::u16string_view connect, std::u16string_view key);
// The value of a key of a connection string (case-insensitive key, braces
// removed); empty when the key does not occur.
std::u16string OdbcConnectValue(std::u16string_view connect, std::u16string_view key);
// Whether a connection string names a key (case-insensitive).
bool OdbcConnectHasKey(std::u16string_view connect, std::u16string_view key);
