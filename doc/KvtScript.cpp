#include "doc/KvtScript.h"

#include <cstring>

#include "doc/BlockFile.h"
#include "doc/KvtSectionTable.h"
#include "util/HxConf.h"
#include "util/HxFileBase.h"
#include "util/HxScript.h"
#include "util/HxWideText.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

std::vector<std::u16string> SplitComponents(const std::u16string& path, size_t from) {
  std::vector<std::u16string> parts;
  std::u16string part;
  for (size_t i = from; i <= path.size(); ++i) {
    if (i == path.size() || IsSeparator(path[i])) {
      if (!part.empty() && part != u".") parts.push_back(part);
      part.clear();
    } else {
      part.push_back(path[i]);
    }
  }
  return parts;
}

// Length of the root of an absolute stored path ("C:", "\", "\\server"), 0
// for a relative one.
size_t RootLength(const std::u16string& path) {
  if (path.size() >= 2 && path[1] == u':') return 2;
  if (!path.empty() && IsSeparator(path[0])) return 1;
  return 0;
}

// The components of `path` below `folder` when path lies under it
// (separators and ASCII case aside); false otherwise.
bool RelativeUnder(const std::u16string& path, const std::u16string& folder, std::vector<std::u16string>& rest) {
  const std::vector<std::u16string> p = SplitComponents(path, 0);
  const std::vector<std::u16string> f = SplitComponents(folder, 0);
  if (p.size() <= f.size() || RootLength(path) == 0) return false;
  if (RootLength(folder) == 0 || (path[0] == u'/') != (folder[0] == u'/')) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (!HxEqualsNoCase(p[i], f[i])) return false;
  rest.assign(p.begin() + static_cast<std::ptrdiff_t>(f.size()), p.end());
  return true;
}

bool IsPlainComponent(const std::u16string& part) {
  return !part.empty() && part != u".." && part.find(u':') == std::u16string::npos;
}

std::u16string Join(const std::u16string& folder, const std::vector<std::u16string>& parts) {
  const char16_t sep = folder.find(u'\\') == std::u16string::npos && folder.find(u'/') != std::u16string::npos
                           ? u'/'
                           : u'\\';
  std::u16string out = folder;
  if (!out.empty() && !IsSeparator(out.back())) out.push_back(sep);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out.push_back(sep);
    out += parts[i];
  }
  return out;
}

}  // namespace

std::vector<std::u16string> KvtScriptPathCandidates(const std::u16string& storedPath, const std::u16string& basePath) {
  std::vector<std::u16string> out;
  // The folder of the base: itself when it ends with a separator, else the
  // folder of the file it names.
  size_t cut = basePath.size();
  while (cut > 0 && !IsSeparator(basePath[cut - 1])) --cut;
  const std::u16string baseFolder = basePath.substr(0, cut);
  if (baseFolder.empty() || storedPath.empty()) return out;
  std::vector<std::u16string> rel;
  bool usable = RootLength(storedPath) == 0 ? (rel = SplitComponents(storedPath, 0), true)
                                              : RelativeUnder(storedPath, baseFolder, rel);
  for (const std::u16string& part : rel) usable = usable && IsPlainComponent(part);
  if (usable && !rel.empty()) out.push_back(Join(baseFolder, rel));
  const std::vector<std::u16string> all = SplitComponents(storedPath, RootLength(storedPath));
  if (!all.empty() && IsPlainComponent(all.back())) {
    std::u16string bare = Join(baseFolder, {all.back()});
    if (out.empty() || out.front() != bare) out.push_back(std::move(bare));
  }
  return out;
}

// ---- text and events ---------------------------------------------------------------

int KvtScript::SetScript(const char16_t* text, int flags) {
  int changed = 0;
  const std::u16string value = text ? text : u"";
  if (value != m_strScript) {
    m_strScript = value;
    changed = 1;
  }
  m_nScriptFlags = flags;
  if (changed) m_bExternalUnread = false;
  return changed;
}

int KvtScript::GetScriptEvent(int number) const {
  auto it = m_mapScriptEvent.find(number);
  return it == m_mapScriptEvent.end() ? 0 : it->second;
}

int KvtScript::SetScriptEvent(int number, int value) {
  if (GetScriptEvent(number) == value) return 0;
  m_mapScriptEvent[number] = value;
  return 1;
}

void KvtScript::Clear() {
  m_strScript.clear();
  m_nScriptFlags = 0;
  m_bScriptExternal = 0;
  m_strScriptPath.clear();
  m_mapScriptEvent.clear();
  m_bExternalUnread = false;
}

// ---- section ------------------------------------------------------------------------------

BOOL KvtScript::WriteScriptSection(CFile* file) {
  if (!file) return 0;
  uint8_t head[kHeadSize] = {};
  KvtSetEntryI32(head, 0, kHeadSize);
  KvtSetEntryI32(head, 4, static_cast<int32_t>(m_strScript.size()));
  KvtSetEntryI32(head, 8, m_nScriptFlags);
  KvtSetEntryI32(head, 12, static_cast<int32_t>(m_mapScriptEvent.size()));

  int external = 0;
  if (m_bScriptExternal && !m_strScriptPath.empty()) {
    if (m_bExternalUnread) {
      external = 1;  // keep the reference; the file was never read, so never replaced
    } else {
      int flags = m_nScriptFlags ? HXSCRIPT_SCRAMBLE : 0;
      if (HxConfGetInt(u"SystemEnvMgr", u"ScriptUTF8", 0)) flags |= HXSCRIPT_UTF8;
      external = HxSaveScriptFile(m_strScriptPath.c_str(), m_strScript.c_str(), flags) ? 1 : 0;
    }
  }
  KvtSetEntryI32(head, 16, external);
  file->Write(head, sizeof head);
  if (external)
    WriteFileString(file, m_strScriptPath, 0);
  else
    WriteFileString(file, m_strScript, m_nScriptFlags ? kBlockScrambled : 0);

  if (!m_mapScriptEvent.empty()) {
    std::vector<uint8_t> pairs(m_mapScriptEvent.size() * 8);
    size_t at = 0;
    for (const auto& [number, value] : m_mapScriptEvent) {
      KvtSetEntryI32(pairs.data(), static_cast<int>(at), number);
      KvtSetEntryI32(pairs.data(), static_cast<int>(at + 4), value);
      at += 8;
    }
    file->Write(pairs.data(), static_cast<unsigned>(pairs.size()));
  }
  return 1;
}

BOOL KvtScript::ReadScriptSection(CFile* file, const char16_t* baseFolder, std::u16string* scriptPath) {
  if (!file) return 0;
  const uint64_t start = file->GetPosition();
  uint8_t head[kHeadSize];
  if (!DocReadExact(file, head, sizeof head) || KvtEntryI32(head, 0) != kHeadSize) {
    file->Seek(static_cast<int64_t>(start), CFile::begin);
    return ReadScriptSectionV6(file);
  }
  m_nScriptFlags = KvtEntryI32(head, 8);
  BOOL result;
  if (KvtEntryI32(head, 16) < 1) {
    result = ReadFileString(file, m_strScript, m_nScriptFlags ? kBlockScrambled : 0) > 0;
    m_bScriptExternal = 0;
    m_strScriptPath.clear();
    m_bExternalUnread = false;
  } else {
    std::u16string stored;
    ReadFileString(file, stored, 0);
    if (scriptPath) *scriptPath = stored;
    result = LoadExternal(stored, baseFolder);
  }
  ReadEvents(file, KvtEntryI32(head, 12));
  return result;
}

int KvtScript::LoadExternal(const std::u16string& storedPath, const char16_t* baseFolder) {
  const std::vector<std::u16string> candidates =
      KvtScriptPathCandidates(storedPath, baseFolder ? std::u16string(baseFolder) : std::u16string());
  m_bScriptExternal = 1;
  m_strScriptPath = candidates.empty() ? storedPath : candidates.front();
  m_bExternalUnread = true;
  for (const std::u16string& path : candidates) {
    std::u16string text;
    int scrambled = 0;
    if (!HxLoadScriptFile(path.c_str(), text, &scrambled)) continue;
    m_strScript = std::move(text);
    m_nScriptFlags += scrambled;
    m_strScriptPath = path;
    m_bExternalUnread = false;
    return 1;
  }
  return 0;
}

void KvtScript::ReadEvents(CFile* file, int32_t count) {
  if (count < 1) return;
  const uint64_t bytes = static_cast<uint64_t>(count) * 8;
  if (bytes > DocRemaining(file)) return;
  std::vector<uint8_t> pairs(bytes);
  if (!DocReadExact(file, pairs.data(), bytes)) return;
  m_mapScriptEvent.clear();
  for (int32_t i = 0; i < count; ++i)
    m_mapScriptEvent.emplace(KvtEntryI32(pairs.data(), i * 8), KvtEntryI32(pairs.data(), i * 8 + 4));
}
