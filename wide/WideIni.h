// What the INI forms of the catalogue and the slot set share: values read
// with a bounded length, sections written anew, texts with blanks quoted.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wideini {

// Values longer than this are cut.
constexpr size_t kMaxValue = 8000;

std::optional<std::u16string> Read(const std::u16string& file, const std::u16string& section, const char16_t* key);
void Write(const std::u16string& file, const std::u16string& section, const char16_t* key, const std::u16string& v);
// Every key of the section removed, so that the section is written anew.
void ClearSection(const std::u16string& file, const std::u16string& section);
// A line's fields split at blanks and tabs, a double-quoted field kept
// whole; at most 20.
std::vector<std::u16string> Fields(std::u16string text);
// The text between double quotes when it holds a blank.
std::u16string Quote(const std::u16string& text);

}  // namespace wideini
