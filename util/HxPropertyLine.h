// Property lines: a text of lines, each a key immediately followed by its
// value and ended by "\r\n" (the key includes its own separator, "k=" say;
// values never hold CR or LF). Documents keep free-form properties this way.
//
// A key is looked for first at the start of a line; only when no line starts
// with it is it looked for anywhere in the text (so "Name=" never reads the
// value of "LayerName=" when a "Name=" line exists). Removal and the setters
// touch only lines that start with the key.
#pragma once

#include <string>

// 1 when the key was found with a non-empty value; the value (cut to
// capacity - 1 units) is copied to destination.
int HxTextFindValue(const char16_t* key, const std::u16string& text, char16_t* destination, int capacity = 4096);
// Removes the first line of the key with the line end after it; 1 when there was one.
int HxTextRemoveKey(const char16_t* key, std::u16string& text);

std::u16string HxTextGetString(const char16_t* key, const std::u16string& text, const char16_t* defaultValue = nullptr);
// The value read as the C library reads a decimal integer / a number; the
// default when the key has no value.
int HxTextGetInt(const char16_t* key, const std::u16string& text, int defaultValue);
double HxTextGetDouble(const char16_t* key, const std::u16string& text, double defaultValue);

// Removes every line of the key, then appends key + value + "\r\n" (nothing
// appended for a null string value).
void HxTextSetString(const char16_t* key, const char16_t* value, std::u16string& text);
void HxTextSetInt(const char16_t* key, int value, std::u16string& text);
void HxTextSetDouble(const char16_t* key, double value, std::u16string& text);
