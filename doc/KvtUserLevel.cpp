// User level names and the search of attribute tables by reference text.
#include "doc/KvtUserLevel.h"

#include <atomic>
#include <iterator>

#include "doc/KvtBase.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

namespace {

struct LevelName {
  int level;
  const char16_t* name;
};

constexpr LevelName kLevelNames[] = {
    {0, u"権限なし"},         // no rights
    {10, u"ゲスト"},          // guest
    {20, u"一般ユーザー"},    // ordinary user
    {100, u"パワーユーザー"}, // power user
    {200, u"管理者"},         // administrator
    {255, u"開発者特権"},     // developer
};

std::atomic<const KvtDbRefCatalog*> g_catalog{nullptr};

// The text after the first backslash, or nothing when it holds none.
bool AfterFirstBackslash(const std::u16string& text, std::u16string_view& rest) {
  size_t cut = text.find(u'\\');
  if (cut == std::u16string::npos) return false;
  rest = std::u16string_view(text).substr(cut + 1);
  return true;
}

bool MatchesLayerTable(const KvtDbRefCatalog& catalog, int mode, const std::u16string& text, KvtBase* table,
                       KvtBase* layer) {
  if (!catalog.IsLayerInLiveProject(layer)) return false;
  bool rooted = !text.empty() && text[0] == u'\\';
  std::u16string_view rest;
  switch (mode) {
    case 2: {
      if (!rooted) return false;
      std::u16string byPath = catalog.GetLayerItemPath(layer) + u"\\" + table->GetTitle();
      if (HxEqualsNoCase(text, byPath)) return true;
      return HxEqualsNoCase(text, u"\\" + layer->GetTitle() + u"\\" + table->GetTitle());
    }
    case 4: return !rooted && HxEqualsNoCase(text, table->GetTitle());
    case 6: return !rooted && AfterFirstBackslash(text, rest) && HxEqualsNoCase(rest, table->GetTitle());
    default: return false;
  }
}

bool MatchesFreeTable(const KvtDbRefCatalog& catalog, int mode, const std::u16string& text, KvtBase* table) {
  bool rooted = !text.empty() && text[0] == u'\\';
  std::u16string_view rest;
  switch (mode) {
    case 1: return rooted && HxEqualsNoCase(text, catalog.GetTableItemPath(table));
    case 3: return HxEqualsNoCase(std::u16string_view(text).substr(rooted ? 1 : 0), table->GetTitle());
    case 5: return AfterFirstBackslash(text, rest) && HxEqualsNoCase(rest, table->GetTitle());
    default: return false;
  }
}

}  // namespace

std::u16string UserLevelName(int level) {
  for (const LevelName& entry : kLevelNames)
    if (entry.level == level) return entry.name;
  return HxFormat(u"レベル %d", level);
}

int UserLevelFromName(const std::u16string& text) {
  if (text.empty()) return 0;
  for (const LevelName& entry : kLevelNames)
    if (HxEqualsNoCase(text, entry.name)) return entry.level;
  return HxToInt(text);
}

void KvtSetDbRefCatalog(const KvtDbRefCatalog* catalog) { g_catalog = catalog; }

KvtBase* FindDbByRefMode(int mode, const std::u16string& text, int excludedId) {
  const KvtDbRefCatalog* catalog = g_catalog.load();
  if (!catalog || mode < 1 || mode > 6) return nullptr;
  std::vector<KvtBase*> tables;
  catalog->GetAllTables(tables);
  for (KvtBase* table : tables) {
    if (!table || table->GetId() == excludedId) continue;
    KvtBase* layer = catalog->GetLayerOf(table);
    bool match = layer ? MatchesLayerTable(*catalog, mode, text, table, layer)
                       : MatchesFreeTable(*catalog, mode, text, table);
    if (match) return table;
  }
  return nullptr;
}

KvtBase* FindDbByRef(const std::u16string& text, int excludedId) { return FindDbByRefEx(text, excludedId, 0); }

KvtBase* FindDbByRefEx(const std::u16string& text, int excludedId, int flags) {
  int lastMode = (flags & 1) ? 6 : 4;
  for (int mode = 1; mode <= lastMode; ++mode)
    if (KvtBase* table = FindDbByRefMode(mode, text, excludedId)) return table;
  return nullptr;
}
