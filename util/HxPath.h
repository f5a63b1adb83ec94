// String operations on stored (Windows-form) paths: splitting into drive,
// folder, name and extension (UNC- and surrogate-aware), the absolute form,
// combining a stored relative path with its document's path, relative paths,
// the module's folder, temporary names and small path texts. Paths stay in
// their stored form here; util/HxOsPath.h turns them into Linux paths.
#pragma once

#include "util/HxArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Units of one path-part buffer (a part holds at most 4095 units and a NUL).
constexpr int HX_PATH_PART = 4096;

// Fills whichever part buffers are given (each of HX_PATH_PART units).
void HxSplitPath(const char16_t* path, char16_t* drive, char16_t* folder, char16_t* name, char16_t* extension);

// The four parts of a path, split at construction.
class HxPathParts {
public:
  explicit HxPathParts(const char16_t* path = nullptr);
  ~HxPathParts();
  HxPathParts(const HxPathParts&) = delete;
  HxPathParts& operator=(const HxPathParts&) = delete;

  // 0 for a null path (the parts are emptied), else 1.
  int Split(const char16_t* path);

  const char16_t* Drive() const { return m_buffer.get(); }
  const char16_t* Folder() const { return m_buffer.get() + HX_PATH_PART; }
  const char16_t* Name() const { return m_buffer.get() + 2 * HX_PATH_PART; }
  const char16_t* Extension() const { return m_buffer.get() + 3 * HX_PATH_PART; }

  std::u16string GetFolder() const;                        // drive + folder
  std::u16string GetFileName() const;                      // name + extension
  std::u16string WithName(const char16_t* name) const;     // drive + folder + name + extension
  std::u16string WithExtension(const char16_t* ext) const; // drive + folder + name + ext

private:
  std::unique_ptr<char16_t[]> m_buffer;  // four parts of HX_PATH_PART units
};

// The path made absolute against the folder of base (a file path, or a folder
// ending with a separator). A path with drive and folder, or a Linux path
// beginning with a single "/", is already absolute. As on Windows, a rooted
// path without a drive ("\x") takes the drive of base and ".." never climbs
// above the root of a drive or share. A base of this system's own file system
// that lies inside a mapped folder (util/HxOsPath.h) has that folder for its
// root; elsewhere a rooted path without a drive is returned unchanged (the
// operating-system layer refuses it).
std::u16string HxCombinePath(const char16_t* path, const char16_t* base);
// `rest` (either separator) below a folder of this system, its "." and ".."
// resolved without ever leaving the folder; "/" separators.
std::u16string HxBelowFolder(std::u16string_view folder, std::u16string_view rest);

// The relative path from `from` to `to` without leading ".\"; `to` unchanged
// when `from` is empty or the two share no root (another drive, say).
std::u16string HxRelativePath(const char16_t* from, int fromIsFolder, const char16_t* to, int toIsFolder);

// The absolute form of a path handed to the operating-system layer. A path
// beginning with "\\?\" keeps its prefix and is normalised all the same ("."
// and ".." resolved below its drive or share); one beginning with "\\UNC"
// comes back unchanged. Linux has no length limit, so no "\\?\" prefix is
// added.
std::u16string HxLongPath(const char16_t* path);

// 0 null or empty, 2 "http:"/"https:", 3 "ftp:", 4 "file:", 1 a file path.
int HxUrlScheme(const char16_t* path);

// The module path is set once at start-up.
void HxSetModulePath(const char16_t* path);
// Folder of the module file (of the host program when useHost is set or no
// module path was stored) + name (the module's own name when null) + extension.
std::u16string HxModulePath(const char16_t* name, const char16_t* extension, int useHost);

// 1 for a ".tmp" extension (case ignored) or a file directly in the temporary folder.
int HxIsTempName(const char16_t* path);

// Appends "\" to a non-empty text that does not end with one; 1 when it did.
int HxAppendBackslash(std::u16string& text);
// Same in place; the buffer needs room for one more unit.
char16_t* HxAppendBackslashBuffer(char16_t* buffer);

// Appends the non-empty texts between backslashes (double-quoted pieces keep
// theirs); returns the array's size.
int HxSplitFolders(const char16_t* path, CStringArray& folders);
// "\a\b\" gives "\a", "\b", "\"; "a\b\" gives "a", "\b", "\".
void HxFolderSegments(const char16_t* folder, CStringArray& segments);

// %NAME% expanded into buffer; returns buffer's text, or path itself when the
// path is null or empty or the expansion fails.
const char16_t* HxExpandEnv(const char16_t* path, std::u16string& buffer);
// The expansion into out (size units): the units needed including the NUL, or
// 0 (out emptied for a null or empty path). out first receives a copy of path.
int HxExpandEnvBuffer(const char16_t* path, char16_t* out, int size);

std::u16string HxQuoteIfSpaced(const char16_t* text);
std::u16string HxStripQuotes(const char16_t* text);

// The name under which a byte range of a file is asked of a project's data
// source: "%s%s%s$%I64X$%X%s" of drive, folder, name, offset, length, extension.
std::u16string HxRangeName(const std::u16string& path, uint64_t offset, uint32_t length);
// The range name taken apart again; 0 when the name is not one.
int HxParseRangeName(const std::u16string& name, std::u16string* path, uint64_t* offset, uint32_t* length);
