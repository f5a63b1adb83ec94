// The script a document carries: its text (stored scrambled when protected),
// optionally kept in a script file of its own beside the document, and the
// events it is enabled for. Documents hold one KvtScript and write it as the
// script section of their image.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class CFile;

class KvtScript {
public:
  enum { kHeadSize = 160, kHeadSizeV6 = 128 };

  const std::u16string& GetScriptText() const { return m_strScript; }
  int GetScriptFlags() const { return m_nScriptFlags; }
  // 1 when the document changed (the caller marks itself modified).
  int SetScript(const char16_t* text, int flags);
  int GetScriptEvent(int number) const;
  int SetScriptEvent(int number, int value);
  const std::map<int, int>& GetScriptEvents() const { return m_mapScriptEvent; }

  const std::u16string& GetScriptPath() const { return m_strScriptPath; }
  void SetScriptPath(const char16_t* path) { m_strScriptPath = path ? path : u""; }
  BOOL IsScriptExternal() const { return m_bScriptExternal; }
  void SetScriptExternal(BOOL external) { m_bScriptExternal = external ? 1 : 0; }

  // 160-byte head, then the script file's path or the text, then the event
  // pairs. With the external flag the script is written to its file first;
  // when that fails the text is stored instead.
  BOOL WriteScriptSection(CFile* file);
  // Reads the section at the file's position (the older 128-byte form too).
  // baseFolder is the document's folder (ending with a separator) or the
  // document's path. A stored script path is looked for only inside that
  // folder: a relative path without "..", an absolute path that lies under
  // the folder, or else the bare file name there. Without a base folder no
  // script file is read. scriptPath (when given) receives the path as stored.
  BOOL ReadScriptSection(CFile* file, const char16_t* baseFolder, std::u16string* scriptPath);
  // The 128-byte form of older images; the file stands at the head.
  BOOL ReadScriptSectionV6(CFile* file);

  void Clear();

private:
  // Reads count event pairs; the event map is replaced only when all arrived.
  void ReadEvents(CFile* file, int32_t count);
  int LoadExternal(const std::u16string& storedPath, const char16_t* baseFolder);

  std::u16string m_strScript;
  int m_nScriptFlags = 0;
  BOOL m_bScriptExternal = 0;
  std::u16string m_strScriptPath;
  std::map<int, int> m_mapScriptEvent;
  // Set when the script file named by a read image could not be read: the
  // file is then not overwritten by a save until a script is set.
  bool m_bExternalUnread = false;
};

// The places inside the folder of basePath where a stored script path may be
// looked for, in order; empty when there is none (see ReadScriptSection).
std::vector<std::u16string> KvtScriptPathCandidates(const std::u16string& storedPath, const std::u16string& basePath);
