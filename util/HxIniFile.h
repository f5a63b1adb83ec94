// INI files with the rules of the Windows profile functions: sections and keys
// compared without regard to case, blanks around keys and values trimmed, a
// value enclosed in matching quotes unquoted. Parsed files are cached by
// modification time; writes replace the file through a temporary file beside
// it and a rename, except that a value changed for one of the same length is
// written in place when that gives the same bytes and the change lies within
// one disk sector. Within a page (HxPageScope) the file is looked at by the
// page's first read and its later reads take what that one found: a change
// made by someone else shows from the next page on, one the page's own thread
// writes at once; outside a page every read looks at the file. Files are read as UTF-16 (FF FE mark), UTF-8 or, when the
// bytes are no valid UTF-8, Latin-1; they are written as UTF-8 (UTF-16 files
// stay UTF-16). A file over 4 MB is refused: it reads as empty, is never
// rewritten, and the refusal is logged once.
// A file is a snapshot: the first version read is taken as it is, and a
// later version replaces it only when it is whole: readable, unchanged while
// read, not empty; one that lacks its final line end or a section with keys
// of the version last read (a file cut short while it is written) only once
// nothing has changed it for 1.5 s. A version that is not whole leaves the
// one in use serving, and the refusal, like every version taken, is noted
// once. A write while the file on disk is refused is not made (0).
#pragma once

#include <cstdint>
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
// Where the notes on settings files go (a version taken or refused, a file
// too large); null: the library's log (HxLog). Set at start-up.
using HxIniNoteSink = void (*)(const std::string& line);
void HxIniSetNoteSink(HxIniNoteSink sink);
// Reads the file again now, as an operator asks (SIGHUP): taken when it is
// readable and not empty, though it may drop a section or lack its final
// line end; otherwise the version in use stays. 1 when the file on disk is
// the version in use afterwards.
int HxIniReload(const std::u16string& file);
// The version of the file that a read takes now: a number of its own for
// every version of every file (never 0); 0 when the name gives no path.
uint64_t HxIniVersion(const std::u16string& file);
// Forgets the version in use of the file: the next read takes the file as it
// is then, as the first read does (a settings target named anew starts
// afresh).
void HxIniForget(const std::u16string& file);
