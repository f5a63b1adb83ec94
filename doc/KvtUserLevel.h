// User access levels by name, and the search of the process's attribute
// tables by a reference text (a project-tree path or a title), with which a
// field that links to another table finds it.
#pragma once

#include <string>
#include <vector>

class KvtBase;

// The name of a level ("管理者" for 200), or "レベル %d" for a level without one.
std::u16string UserLevelName(int level);
// 0 for an empty text; the level whose name equals the text (ASCII case
// ignored); otherwise the text read as a decimal number (0 without digits).
int UserLevelFromName(const std::u16string& text);

// What the table search needs to know of tables, their layers and projects.
// The attribute-table class installs it (KvtSetDbRefCatalog).
class KvtDbRefCatalog {
public:
  virtual ~KvtDbRefCatalog() = default;
  // Appends every live table in the tables' registry order (a copy taken
  // under the registry's lock).
  virtual void GetAllTables(std::vector<KvtBase*>& tables) const = 0;
  // The layer that owns the table; null for a table of its own.
  virtual KvtBase* GetLayerOf(KvtBase* table) const = 0;
  // The layer is still registered and its project is set and alive.
  virtual bool IsLayerInLiveProject(KvtBase* layer) const = 0;
  // The layer's item path in its project's layer folders ("\A\Roads");
  // empty when no folder holds it.
  virtual std::u16string GetLayerItemPath(KvtBase* layer) const = 0;
  // A table's item path in its project's table folders; empty when the table
  // has no project or no folder holds it.
  virtual std::u16string GetTableItemPath(KvtBase* table) const = 0;
};

// Installed once at start-up; null removes it (every search then finds nothing).
void KvtSetDbRefCatalog(const KvtDbRefCatalog* catalog);

// Lookup modes of a reference text:
//  1 free tables of a project by item path ("\A\Owners")
//  2 tables of layers by the layer's item path or "\layer" and "\table"
//  3 free tables by title, one leading backslash dropped
//  4 tables of layers by title (text without a leading backslash)
//  5 free tables by the part after the first backslash
//  6 tables of layers likewise (text without a leading backslash)
// The first table in registry order that matches, never the one with
// `excludedId`; null when none.
KvtBase* FindDbByRefMode(int mode, const std::u16string& text, int excludedId);
// Modes 1 to 4 in turn.
KvtBase* FindDbByRef(const std::u16string& text, int excludedId);
// Modes 1 to 4, or 1 to 6 when flags bit 0 is set.
KvtBase* FindDbByRefEx(const std::u16string& text, int excludedId, int flags);
