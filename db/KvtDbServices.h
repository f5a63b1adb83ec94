// What an attribute table asks of the layers above the table model: the
// field calculation language (formulas and ranks), the project a table
// belongs to, and multi-user tables. The library above sets one
// implementation on the service record at start-up (EngineServices::Db,
// util/EngineServices.h); the members it does not override keep the
// defaults of this base class: formulas are compiled and evaluated by the
// calculation language of db/calc/KvtCalc.h, ranks from the table's own rank
// definitions, no project lookups, projects allow everything, no multi-user
// store.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win/WinTypes.h"

class KvtBase;
class KvtDb;
class KvtMgr;
class KvtDbOwner;
class HxProgress;

// Kinds of the access checks handed to KvtDbServices::ProjectCheck.
enum KvtDbCheck : int {
  kDbCheckEditable = 0,
  kDbCheckEditable2 = 1,
  kDbCheckView = 2,
  kDbCheckEdit = 3,
  kDbCheckEdit2 = 4,
  kDbCheckAdmin = 5,
};

// Record operations that a multi-user table hands over (KvtDbServices::MultiUserOp).
enum KvtDbMultiUserOp : int {
  kDbMuAdd = 1,       // a = count, b = template
  kDbMuInsert = 2,    // a = position, b = count, c = template
  kDbMuDelete = 3,    // a = position, b = count
  kDbMuDeleteSelected = 4,
  kDbMuMove = 5,      // a = to, b = from, c = count
};

// Result kinds of KvtDbServices::CalcFieldValue.
enum : int { kDbCalcNone = 0, kDbCalcNumber = 1, kDbCalcText = 2 };

class KvtDbServices {
public:
  virtual ~KvtDbServices() = default;

  // ---- field calculation ---------------------------------------------------
  // Evaluates the formula of a calculated field for a row: kDbCalcNumber with
  // *number, kDbCalcText with *text, kDbCalcNone when there is no value (the
  // table then reads the number 0).
  virtual int CalcFieldValue(KvtDb& table, int field, int record, double* number, std::u16string* text);
  // The rank of a rank field's reference value for a row.
  virtual int GetRankValue(KvtDb& table, int field, int record);
  // Compiles the formula of a calculated field; 1 when it compiled.
  virtual int CompileCalcField(KvtDb& table, int field);
  // Binds a rank field's definition to the table again.
  virtual void RefreshRankDef(KvtDb& table, int field);

  // ---- projects --------------------------------------------------------------
  // Access check of a project (KvtDbCheck kinds); 1 passes.
  virtual BOOL ProjectCheck(KvtMgr* project, int check, int level);
  // Marks a project modified.
  virtual void MarkProjectModified(KvtMgr* project);
  // A table of the project by path or title (null when none).
  virtual KvtDb* FindDbInProject(KvtMgr* project, const std::u16string& pathOrTitle);
  // A table of the project by title (null when none).
  virtual KvtDb* FindDbByNameInProject(KvtMgr* project, const std::u16string& title);
  // Appends every layer of every project of the process.
  virtual void ListAllLayers(std::vector<KvtDbOwner*>& layers);
  // Calls visit with the layer of every entry in use of every visible slot
  // with entries of every project's slot sets, loading the layers; the
  // progress object (may be null) is told the number of those entries and
  // asked before each entry in use. 0 when it asked to stop, else 1.
  virtual int VisitSlotSetLayers(const std::function<void(KvtDbOwner*)>& visit, HxProgress* progress);
  // Item paths in the project's folders (such as \A\Roads); empty when none.
  virtual std::u16string GetLayerItemPath(KvtBase* layer);
  virtual std::u16string GetTableItemPath(KvtBase* table);
  // A key of the project's key list (empty when none).
  virtual std::u16string GetProjectKeyString(KvtMgr* project, const std::u16string& key);
  // 1 when the layer is the project's current layer.
  virtual int IsProjectBaseLayer(KvtMgr* project, KvtBase* layer);
  // The project's display scale denominator and view rotation (0 without one).
  virtual double GetDispScaleDenomi(KvtMgr* project);
  virtual double GetViewRotation(KvtMgr* project);
  // The project's title and the path of its file (empty without a project).
  virtual std::u16string GetProjectTitle(KvtMgr* project);
  virtual std::u16string GetProjectPath(KvtMgr* project);
  // The table of the element kind (1 arc ... 5 mesh cell) of the project's
  // layer found by folder path or title; null when none.
  virtual KvtDb* FindLayerDbInProject(KvtMgr* project, const std::u16string& layer, int kind);
  // The loaded project of the tree of `from` (itself, its parents and their
  // sub-projects) whose title is `title`; null when none. Projects of other
  // trees are never answered.
  virtual KvtMgr* FindProjectInTree(KvtMgr* from, const std::u16string& title);
  // The name of the project folder that holds the layer (isLayer) or the
  // table; empty when none.
  virtual std::u16string GetItemFolderName(KvtBase* item, int isLayer);
  // The caption of a drawing-style entry: the style named `name` (empty:
  // the one of the table's layer for its kind) and its entry `key` of the
  // kind (1 pen, 3 brush, 2 or 4 point pattern); empty when any is missing.
  virtual std::u16string GetStyleCaption(KvtDb& table, const std::u16string& name, int kind, int key);
  // The page count of a TIFF file or an image document; 0 when unreadable.
  virtual int GetFilePageCount(const std::u16string& path);

  // ---- multi-user tables and outside databases --------------------------------
  // Performs a record operation of a multi-user table; its answer.
  virtual int MultiUserOp(KvtDb& table, int op, int a, int b, int c);
};

// The services of the service record (EngineServices::Db); used unset, a
// failure is reported and the defaults of this base class answer.
KvtDbServices& KvtDbGetServices();
