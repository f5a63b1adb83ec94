// Text helpers of element texts.
#pragma once

#include <string>

// Turns every backslash followed by the letter n into a line feed, in place;
// a backslash at the very end stays. Returns the text.
std::u16string& UnescapeNewlines(std::u16string& text);
char16_t* UnescapeNewlines(char16_t* text);
