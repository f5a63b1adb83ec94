// Equality of variant forms of CJK ideographs (剣, 劍, 劔, 剱 ... are one
// character for the attribute search), through a built-in table of 557
// groups of 1,155 characters in U+4E00..U+9FFF.
#pragma once

// 1 when a and b are equal or belong to one group.
int HxSameVariant(char16_t a, char16_t b);
// HxSameVariant of the first characters of two texts; 0 when one is null.
int HxSameVariantText(const char16_t* a, const char16_t* b);
// The representative of c's group (its first member), or c itself.
char16_t HxVariantRepresentative(char16_t c);

// The table: groups of characters separated by one space.
extern const char16_t* const kHxVariantGroups;
