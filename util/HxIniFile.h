// INI files with the rules of the Windows profile functions: sections and keys
// compared without regard to case, blanks around keys and values trimmed, a
// value enclosed in matching quotes unquoted. Parsed files are cached by
// modification time; writes replace the file through a temporary file beside
// it and a rename. Files are read as UTF-16 (FF FE mark), UTF-8 or, when the
// bytes are no valid UTF-8, Latin-1; they are written as UTF-8 (UTF-16 files
// stay UTF-16). A file over 4 MB is refused: it reads as empty, is never
// rewritten, and the refusal is logged once.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The value, or nothing when the section or the key is missing.
std::optional<std::u16string> HxIniRead(const std::u16string& file, const std::u16string& section,
                                        const std::u16string& key);
// A null value removes the key. 1 on success.
int HxIniWrite(const std::u16string& file, const std::u16string& section, const std::u16string& key,
               const std::u16string* value);
// Every key of the section with its value as HxIniRead gives it, in the
// order of the file (one look at the file for a reader of many keys).
std::vector<std::pair<std::u16string, std::u16string>> HxIniReadValues(const std::u16string& file,
                                                                       const std::u16string& section);
// "key=value" entries of the section each followed by CR LF; empty when missing.
std::u16string HxIniReadSection(const std::u16string& file, const std::u16string& section);
