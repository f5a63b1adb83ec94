// KvtDb: the attribute table. A document that holds an ordered list of field
// definitions, each with its column of fixed-size value cells, records 1 ..
// record count beside row 0 and the special rows -1 .. -16, per-row status
// bytes, a selection, the undo store of value changes, and links into other
// tables. A table either belongs to a layer (which answers for its rows
// through KvtDbOwner) or is free. Every table is registered process-wide by
// its ID (one lock); a table itself is used by one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "doc/KvtBase.h"
#include "doc/KvtIdRegistry.h"
#include "db/KvtDbField.h"
#include "db/KvtDbMultiUser.h"
#include "db/io/KvtDbRecordWindow.h"
#include "db/KvtDbSelection.h"
#include "db/KvtDbUndoStore.h"
#include "db/KvtMemo.h"
#include "util/HxMemFile.h"

class CHxDatabase;
class CRecordsetEx;
class DbErrorInfo;
class DbSearchCore;
class KvtAdoRecordset;
struct KvtDbNdvHead;
class KvtDb;
class KvtDbOwner;
template <class T>
class HxArray;

// The comparisons of FindByIntCompare: the record's value d against the given value.
enum KvtDbIntCompare : int { kDbIntAtMost = 1, kDbIntEqual = 2, kDbIntAtLeast = 3, kDbIntDiffers = 4 };

// The lowest row that table operations accept (the columns keep 20 special
// rows in memory; the files and the operations use 16).
constexpr int kDbFirstRow = -16;

// A resolved attribute cell. `pValue` points at the stored value (or at a
// shared zero block for a field without a column); a computed value (formula,
// rank) is owned by `pHolder`, so the reference stays valid as long as any
// copy of it lives.
struct _DBFIELD_DATA {
  KvtDb* pDb = nullptr;
  KvtDbField* pField = nullptr;
  const void* pValue = nullptr;
  BYTE byNull = 0;
  int nRecord = 0;
  int nField = -1;
  std::shared_ptr<const void> pHolder;
};
using KvtDbDataList = std::vector<_DBFIELD_DATA>;

// A view of blob bytes (not owning).
struct KvtDbBlobView {
  const uint8_t* pData = nullptr;
  int nLength = 0;
};

// The typed blob record of blob cells (a media memo, db/KvtMemo.h): a 12-byte
// head and its payload.
constexpr int32_t kDbBlobMagic = static_cast<int32_t>(kMemoMagic);
constexpr int32_t kDbBlobKindTable = kMemoTable;  // a nested table's binary image
constexpr int kDbBlobHeadSize = kMemoHeadBytes;

// The cell a nested table was opened from.
struct KvtDbParentCell {
  int nParentId = 0;
  int nField = 0;
  int nRecord = 0;
  uint8_t digest[20] = {};  // SHA-1 of the cell's bytes when it was opened
};

// The kind word of a packed record block.
constexpr int32_t kDbPackedRecordKind = 6221;

// A field of a table of some layer whose link points at a given table.
struct KvtDbLinkRef {
  KvtMgr* pProject = nullptr;
  int nLayerId = 0;
  int nKind = 0;
  int nField = 0;
  DBLink link;  // copy of the link definition (without its link index)
};

// Outside-database link definitions (kept and stored; the links themselves
// belong to the database-link code).
// What an outside-database link opens (KvtDbDaoLink::Mode, KvtDbAdoLink::Mode):
// none, a table, a query (SQL text) or a stored procedure (ADO-style only).
enum KvtDbLinkMode { kDbLinkNone = 0, kDbLinkTable = 1, kDbLinkQuery = 2, kDbLinkProcedure = 3 };

struct KvtDbDaoLink {
  int Mode = kDbLinkNone;
  std::u16string Title, Path, Connect, SQL, TableName, QueryName;
};
struct KvtDbAdoLink {
  int Mode = kDbLinkNone;
  int Value = 0;
  std::u16string Connect, User, Password, TableName, SQL, ProcName;
};

// The link index of a field: element 0 counts the records with a linked
// record, element i is the linked record of record i (0: none).
class KvtDbLinkIndexArray : public KvtDbLinkIndex {
public:
  std::vector<int32_t> entries;
};

// Sizes of the computed-value texts (settings "SystemEnvMgr" DbCalcStrLen and
// DbCalcRoundNum, read once per process).
struct KvtDbCalcRing {
  int nTextLength = 1024;  // units per text
  int nSlots = 64;
};
const KvtDbCalcRing& KvtDbCalcRingSettings();
// The rule of the two settings, for given values.
KvtDbCalcRing KvtDbCalcRingFrom(int strLen, int roundNum);

class KvtDb : public KvtBase {
  KVT_DECLARE_DYNCREATE(KvtDb)

public:
  KvtDb();
  ~KvtDb() override;

  // ---- registry ------------------------------------------------------------------
  static KvtDb* FindById(int id);
  static int IsRegistered(const KvtDb* table);
  static int GetTableCount();
  static int GetAllTables(std::vector<KvtDb*>& tables);
  static KvtIdRegistry<KvtDb>& GetRegistry();

  // ---- overrides of the document base ---------------------------------------------
  void SetId(int id) override;
  void SetModified(BOOL modified) override;
  BOOL IsEditable(int level) const override;
  BOOL IsEditable2(int level) const override;
  BOOL CheckViewLevel(int level) const override;
  BOOL CheckEditLevel(int level) const override;
  BOOL CheckEditLevel2(int level) const override;
  BOOL CheckAdminLevel(int level) const override;
  void SetVisible(BOOL visible) override;
  void OnXmlStart(COXParserElement* /*element*/, KvtBaseParser* /*parser*/) override {}
  void OnXmlEnd(COXParserElement* /*element*/, KvtBaseParser* /*parser*/) override {}

  // ---- table properties --------------------------------------------------------------
  void SetLayer(KvtDbOwner* layer, int kind);
  KvtDbOwner* GetLayer() const { return m_pLayer; }
  int GetKind() const { return m_nKind; }
  int GetLockField() const { return m_nLockField; }
  void SetLockField(int value);
  int GetDispMode() const { return m_nDispMode; }
  void SetDispMode(int mode) { m_nDispMode = mode; }
  int GetDisplayOption() const { return m_nDispOption; }
  void SetDisplayOption(int option) { m_nDispOption = option; }
  const LOGFONTW& GetFont() const { return m_lfFont; }
  void SetFont(const LOGFONTW& font);
  int GetFontFlag() const { return m_nFontFlag; }
  void SetFontFlag(int flag) { m_nFontFlag = flag; }
  int GetFontValue1() const { return m_nFontValue[0]; }
  int GetFontValue2() const { return m_nFontValue[1]; }
  void SetFontValue1(int value);
  void SetFontValue2(int value);
  int GetOptionValue() const { return m_nOptionValue > 0 ? m_nOptionValue : 100; }
  void SetOptionValue(int value);
  DbSearchCore* GetSearchOptions() const { return m_pSearch.get(); }
  void SetSearchOptions(std::unique_ptr<DbSearchCore> core);
  int HasFields() const { return m_arrFields.empty() ? 0 : 1; }
  int CanEdit(int level) const;
  int CanEditValues(int level) const;
  int CanEditStructure(int level) const;
  int GetInfo(int kind);
  int64_t GetUniqueStamp() const { return m_nUniqueStamp; }

  // Outside-database link state.
  int IsLinkActive() const { return m_bLinkActive; }
  // The active flag alone, as the table file readers store it.
  void PutLinkActive(int active) { m_bLinkActive = active; }
  int IsLinkDefined() const { return m_bLinkDefined; }
  // Whether the link is kept with the table while it is not active (the
  // outside converter restores it after saving the table without it).
  int IsLinkKept() const { return m_bLinkDefined; }
  void SetLinkDefined(int defined) { m_bLinkDefined = defined; }
  int GetLinkRefreshState() const { return m_nLinkRefreshState; }
  void SetLinkRefreshState(int state) { m_nLinkRefreshState = state; }
  int IsLinkWritable() const { return m_bLinkWritable; }
  void SetLinkWritable(int writable) { m_bLinkWritable = writable; }
  KvtDbDaoLink& GetDaoLink() { return m_DaoLink; }
  KvtDbAdoLink& GetAdoLink() { return m_AdoLink; }
  CMemFile& GetLinkBuffer() { return m_LinkBuffer; }

  // Which link is in use.
  // An ADO-style link with a mode wins over the ODBC ("DAO") link.
  int IsAdoLinked() const { return m_bLinkActive && m_AdoLink.Mode != kDbLinkNone; }
  int IsAdoLinkKept() const { return m_bLinkDefined && m_AdoLink.Mode != kDbLinkNone; }
  int IsDaoLinked() const { return m_bLinkActive && !IsAdoLinked(); }
  int IsDaoLinkKept() const { return m_bLinkDefined && !IsAdoLinkKept(); }
  // Set by a successful refresh and never cleared.
  int IsLinkFresh() const { return m_nLinkRefreshState; }
  // Clears the change marks of the records (after a refresh or a write-back).
  void ClearMarks() { ClearStatus(); }

  // Pair map (first int in the high half of the key).
  int GetPairValue(int first, int second, int* value) const;
  void SetPairValue(int first, int second, int value);
  void RemovePairValue(int first, int second);
  void ClearPairMap() { m_mapPairs.clear(); }
  const std::map<int64_t, int>& GetPairMap() const { return m_mapPairs; }

  // Nested tables (opened and written back by db/io/KvtDbNestedTable.cpp).
  void SetParentCell(const KvtDbParentCell& cell) { m_pParentCell = std::make_unique<KvtDbParentCell>(cell); }
  const KvtDbParentCell* GetParentCell() const { return m_pParentCell.get(); }
  int IsNestedTable() const { return m_pParentCell ? 1 : 0; }

  // Multi-user mode.
  int IsMultiUser() const { return m_multiUser.IsOn(); }
  void SetMultiUser(int mode) { m_multiUser.SetOn(mode); }
  std::vector<TableRecordLogEntry>& GetMultiUserStates() { return m_multiUser.Log(); }
  int64_t NextRecordId() { return m_multiUser.NextRecordId(); }
  // 1 when the table is multi-user, or its layer saves by merging into a
  // shared file or tracks changes.
  int IsSharedTable() const;

  // Record window.
  int HasRecordWindow() const { return m_window.IsOpen(); }
  int LoadWindowRecord(int record) { return m_window.Load(*this, record); }
  // Null closes the window.
  void SetWindowReader(std::unique_ptr<KvtDbWindowReader> reader) { m_window.SetReader(std::move(reader)); }
  int GetWindowRecord() const { return m_window.GetRecord(); }
  void SetWindowRecord(int record) { m_window.SetRecord(record); }
  std::vector<int64_t>& GetWindowOffsets() { return m_window.Offsets(); }
  std::vector<int64_t>& GetWindowNullOffsets() { return m_window.NullOffsets(); }

  // ---- copies -------------------------------------------------------------------------
  // What Dup copies: the structure (fields and display rows), the whole
  // table, or the selected valid records. The caller owns the copy.
  enum DupMode { kDupStructure = 0, kDupWhole = 1, kDupSelected = 2 };
  void VisitField(int /*index*/) {}

  // ---- fields ---------------------------------------------------------------------------
  int GetFieldCount() const { return static_cast<int>(m_arrFields.size()); }
  KvtDbField* GetField(int index) const;
  int FindField(const char16_t* name) const;
  // Clears `out` and appends the index of every field whose name equals
  // `name` ignoring case; answers the field count.
  int FindFieldsByName(const char16_t* name, std::vector<int>& out) const;
  const char16_t* GetFieldName(int index) const;
  int SetFieldName(int index, const char16_t* name);
  int ResolveField(int index, _DBFIELD_DATA* reference, int depth);
  int GetFieldType(int index, int base, int depth);
  // The chart fields (type Chart after following links) switched on for the
  // display set (0 the current layer, 1 the others), in field order, with
  // their references resolved through links (depth 10); their number.
  int GetChartFields(int set, std::vector<int>* fields, std::vector<_DBFIELD_DATA>* refs);
  int GetFieldTypeEx(int index);
  int GetFieldLinkStatus(int index) const;
  int GetFieldLinkMode(int index) const;
  int GetFieldLinkModeInactive(int index) const;
  int IsCalcField(int index) const;
  int ListFields(int view, std::vector<int>& list, int level, int options) const;
  int ListFieldsSorted(int view, std::set<int>& set, int level) const;
  // Findings in the order repeated, repeated apart from case, space, symbol, empty.
  int CheckFieldNames(int counts[5], std::u16string texts[5]) const;
  int CheckFieldNamesEx(std::vector<int> lists[5]) const;

  // Forwards to InsertField(std::unique_ptr): takes ownership of the definition.
  int InsertField(KvtDbField* definition) { return InsertField(std::unique_ptr<KvtDbField>(definition)); }

  // ---- records, status bytes, selection ------------------------------------------------
  int GetRecordCount() const { return m_nRecords; }
  int GetCapacity() const { return m_nCapacity; }
  int GetHeaderRecordCount() const { return m_nHeaderRecords; }
  void SetHeaderRecordCount(int n) { m_nHeaderRecords = n; }
  int IsRowValid(int row) const { return row >= kDbFirstRow && row < m_nCapacity; }

  int IsRecordValid(int record);
  int GetValidRecord(int i, int* record) const;
  int IndexOfValidRecord(int record, int* index) const;
  const std::vector<int>& GetValidList() const { return m_arrValid; }
  // Rebuilds the valid-record list from the layer or the multi-user states.
  void RebuildValidRecords();

  int GetSelectedCount() const { return m_selection.GetCount(); }
  int GetSelectedRecord(int i, int* record) const { return m_selection.GetRecord(i, record, m_nRecords); }
  int IsSelected(int record) const { return m_selection.Contains(record, m_nRecords); }
  int FindSelected(int record, int* position) const { return m_selection.Find(record, position, m_nRecords); }
  void GetSelection(std::vector<int>& out) const { out = m_selection.Records(); }
  void GetSelectionVector(std::vector<int>& out) const { out = m_selection.Records(); }
  const std::vector<int>& Selection() const { return m_selection.Records(); }
  void SetSelection(const std::vector<int>& records) { m_selection.Set(records); }
  void SetSelectionVector(const std::vector<int>& records) { SetSelection(records); }
  void ClearSelection() { m_selection.Clear(); }
  int AddSelected(int record, int normalise) { return m_selection.Add(record, normalise); }
  int RemoveSelected(int record) { return m_selection.Remove(record); }
  void NormaliseSelection() { m_selection.Normalise(); }
  int SelectChanged(int add);
  int GetSelectionChangeCount() const { return m_selection.GetChangeCount(); }

  void ClearStatus();
  int GetStatus(int row) const;
  const std::vector<BYTE>& GetStatusBytes() const { return m_arrStatus; }







  // ---- reading values ------------------------------------------------------------------------
  int GetData(int field, int record, _DBFIELD_DATA* out, int depth);
  int GetDataList(int field, int record, KvtDbDataList* list, int depth);
  const void* GetRawValue(int field, int record, int followMap, KvtDbField** fieldOut = nullptr);
  int GetText(int field, int record, char16_t* buffer, int capacity, int follow);
  int GetTextEx(int field, int record, char16_t* buffer, int capacity, int depth);
  // What HxParseDegrees reads from the text of GetTextEx (0 for an empty
  // text); a Degree value is read back without writing its text. 0 when
  // GetTextEx fails.
  int GetTextDegreesEx(int field, int record, double* degrees, int depth);
  // The text of GetTextEx, cut to capacity - 1 units, as a view: of the stored
  // text where the cell keeps it as it is (String and Numeric values), else
  // of buffer. 0 when GetTextEx fails.
  int GetTextViewEx(int field, int record, char16_t* buffer, int capacity, int depth, std::u16string_view* text);
  int GetDispText(int field, int record, char16_t* buffer, int capacity, int follow,
                  const char16_t* separator = nullptr);
  int GetDispTextEx(int field, int record, char16_t* buffer, int capacity, int depth,
                    const char16_t* separator = nullptr);
  int GetTextJoined(int field, int record, char16_t* buffer, int capacity, int follow);
  int GetTextJoinedEx(int field, int record, char16_t* buffer, int capacity, int depth);
  int GetTextList(int field, int record, std::vector<std::u16string>* list);
  int GetSearchText(int field, int record, char16_t* buffer, int capacity, int follow);
  int GetSearchTextEx(int field, int record, char16_t* buffer, int capacity, int depth);
  // Conveniences over GetTextEx and GetDispTextEx (empty on failure).
  std::u16string GetTextString(int field, int record, int depth = 1);
  std::u16string GetDispTextString(int field, int record, int depth = 0);
  int GetInt(int field, int record, int depth = 1);
  int64_t GetInt64(int field, int record, int depth = 1);
  double GetDouble(int field, int record, int depth = 1);
  COLORREF GetColor(int field, int record, int depth = 1);
  int GetBlob(int field, int record, KvtDbBlobView* view, int depth);


  // ---- change marks, time stamps, undo -------------------------------------------------
  int GetChangeCount() const { return m_nChangeCount; }
  void ResetChangeCount() { m_nChangeCount = 0; }
  int GetUndoDepth() const { return m_undo.GetDepth(); }
  void SetUndoDepth(int depth) { m_undo.SetDepth(depth); }
  void PushRedo(int field, int record, int flags) { PushUndo(field, record, flags | 1); }
  const std::vector<KvtDbUndoRecord>& GetUndoList() const { return m_undo.UndoList(); }
  const std::vector<KvtDbUndoRecord>& GetRedoList() const { return m_undo.RedoList(); }
  const std::vector<int>& GetUndoSteps() const { return m_undo.UndoSteps(); }
  const std::vector<int>& GetRedoSteps() const { return m_undo.RedoSteps(); }

  // ---- key texts and menu fields ------------------------------------------------------------
  int GetKeyText(int record, char16_t* buffer, int capacity);
  int CountMenuFields() const;
  int MenuFieldToIndex(int n) const;
  int IndexToMenuField(int index) const;

  // ---- linked records -------------------------------------------------------------------------
  // 1 when the field has a link index.
  int HasLinkIndex(int field) const;

  // ==== one-line forwarders ===========================================================
  // The members below are the table's named operations as code outside db/
  // calls them; each is a one-line forwarder (db/KvtDbForward.cpp) to the free
  // operation of the same name, declared in the header beside the file of its
  // concept (db/edit/KvtDbRecords.h, db/io/KvtDbFileLoad.h, ...). Code in db/
  // calls the operations directly, and so does any caller of an operation
  // that has no member here (the link settings, exports and bulk paths of
  // db/link/, the file exports, joins and multi-user saving of db/exchange/,
  // the record and field moves of db/edit/).

  // ---- db/link/: outside-database links, link indexes, the refresh ----
  // The ODBC link: read the linked table or query again (always when forced).
  int DaoRefresh(int force, DbErrorInfo* err);
  // The ADO-style link: the same through the ADO facade over ODBC.
  int AdoRefresh(int force, DbErrorInfo* err);
  // A new table from an outside source (null on failure, the reason in `error`).
  static KvtDb* OpenOutsideTable(const std::u16string& kind, const std::u16string& server,
                                 const std::u16string& database, const std::u16string& source,
                                 const std::u16string& user, const std::u16string& password, std::u16string* error);
  void Refresh(unsigned options);
  int FindLinkedRecord(int field, int record, int* next = nullptr);
  int BuildLinkIndex(int field, HxProgress* progress);
  void ClearLinkIndex(int field);

  // ---- db/io/: table files, older forms, XML, packed records, record windows, nested tables ----
  // The XML form (the <KvtDb> element of a ".ndvex" file and of larger documents).
  BOOL WriteXmlBody(HxXmlWriter* writer, int depth, HxProgress* progress) override;
  int OnXmlElement(COXParserElement* element, KvtBaseParser* parser) override;
  void OnXmlClose(KvtBaseParser* parser) override;
  // Nested tables.
  static void InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest);
  int WriteBackToParent();
  BOOL ReadBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL WriteBinary(CFile* file, int* error, HxProgress* progress) override;
  BOOL LoadFile(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL Save(const std::u16string& path, int* error = nullptr, HxProgress* progress = nullptr) override;
  BOOL SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error = nullptr,
                HxProgress* progress = nullptr) override;
  BOOL LoadDeferred(int mode, HxProgress* progress) override;
  BOOL WriteNdv(CFile* file, int* error, HxProgress* progress, unsigned flags);
  BOOL ReadNdv(CFile* file, int* error, HxProgress* progress, int flags);
  BOOL ReadLegacy(CFile* file, int* error, HxProgress* progress, int flags);
  BOOL ReadOldest(CFile* file, int* error, HxProgress* progress);
  BOOL ReadInfo(CFile* file, int* error);
  BOOL ReadInfoFromPath(const std::u16string& path, int* error);
  KvtDb* Dup(int mode);
  BOOL WriteSelectedRecords(CFile* file);
  KvtDb* OpenNestedTable(int field, int record, int depth);
  // A packed record block (free with std::free), null when no field has bytes.
  void* PackRecord(int record, const std::vector<int>* fields);
  int UnpackRecord(int record, const void* block);
  // The same for a block received from outside: used only when it holds at
  // least a head, carries the magic 6221 and its stated size fits `length`.
  int UnpackRecord(int record, const void* block, int64_t length);
  KvtDb* CopyLive();

  // ---- db/exchange/: dBASE, text, HTML and spreadsheet files, ranks, joins, retyping, multi-user saving ----
  // A path: the table becomes multi-user (a log entry per row, ids = row
  // numbers) and is saved there; 0 when that save fails. Empty: ordinary
  // again, deleted rows removed. 1 otherwise.
  int SetMultiUser(const std::u16string& path);
  // Row `row` of this side table from the source row through the field map,
  // change marks silenced; skipped when both time columns are 0 or above and
  // this table's time is the later. Then the last field takes the status and
  // the one before it the old ID, each only when 0 or above. 1 copied.
  int CopySideRecord(int row, KvtDb* source, int sourceRow, const std::vector<int>& map, int timeColumn,
                     int sourceTimeColumn, int status, int oldId);
  // CopyRecord through the field map, then *stamp (the element's TM word,
  // which the copy's change marks rewrite) restored to its value before.
  int CopyRecordKeepStamp(int row, int sourceRow, KvtDb* source, const std::vector<int>& map, int32_t* stamp);
  // Field lists are field indexes in output order; null takes every field.
  // dBASE files (value flags: 0x1 follow links, 0x10 values in UTF-8; flags:
  // 0x1 selected records, 0x2 leave out fields hidden in the window).
  int ImportDbf(const std::u16string& path, int* error, HxProgress* progress);
  // Delimited text with its type file ("<path>t").
  int ImportText(const std::u16string& path, int header, int* error, HxProgress* progress);
  // TAB-separated text on the process's clipboard (the window is not used).
  int CopyToClipboard(void* window, int header, int link, unsigned flags, const std::vector<int>* fields,
                      HxProgress* progress);
  int SetRankDef(int field, const KvtDbRankDef& definition);
  int GetRankDef(int field, KvtDbRankDef& definition) const;
  int GetRankValue(int field, int record);
  // Splits a field of name=value lists into one field per name; the number of names.
  int ExpandKeyValueField(int field, int flags);

  // ---- db/search/: comparison, sort and permutation, find next, key lookups ----
  int CompareRecords(int a, int b);
  int CompareRecordsByFields(int a, int b, const std::vector<int>& fields);
  int CompareRecordsWith(int a, int b, KvtDb* other);
  // Forwards to KvtDbSearchRecords (db/search/KvtDbSearch.h); match modes are KvtDbMatch codes.
  int SearchRecords(int field, int modeCode, const char16_t* key, int refField, const uint8_t* candidates,
                    std::vector<int>& result, int followLinks);
  // Orders the records by up to 20 keys (the low 24 bits of countAndFlags;
  // descending[i] non-zero: descending), equal records keeping their order,
  // texts in the root locale's collation. A layer's table has the layer put
  // its elements of the kind in that order (the records move with them); a
  // layer in change tracking refuses (0) unless bit 24 is set. 1 sorted.
  static int SortRecords(KvtDb* table, const int* keyFields, const int* descending, int countAndFlags);
  // Rows first .. last take the rows order[0 .. n - 1] with every stored
  // column, the selection and the multi-user states. 0 for a range outside
  // the row capacity or an order naming a row outside it; else 1.
  static int PermuteRecords(KvtDb* table, int first, int last, const int* order);
  // Steps from `record` forwards (up to the record count) or backwards (down
  // to 1) to the first record whose value text holds the search text (with
  // `whole`, equals it); a one-field search decodes the text's escapes
  // (\n, \r, \t, \\) first. 1 with record (and field) at the hit; 0 with
  // record past the last (forwards) or at 0 (backwards).
  static int FindNextInField(KvtDb* table, int& record, int field, int forward, const char16_t* text,
                             int caseSensitive, int followLinks, int selectedOnly, int whole);
  static int FindNextInRecords(KvtDb* table, int& record, int& field, int forward, const char16_t* text,
                               int caseSensitive, int followLinks, int selectedOnly, int whole);
  // The same with several texts: the position (from 1) of the first text
  // that matches the hit, 0 when none matches.
  static int FindNextAnyInField(KvtDb* table, int& record, int field, int forward,
                                const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                int selectedOnly, int whole);
  static int FindNextAnyInRecords(KvtDb* table, int& record, int& field, int forward,
                                  const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                  int selectedOnly, int whole);
  // The live records whose integer value d compares with the value (kind a
  // KvtDbIntCompare: d <= value, equal, d >= value, different). The result's size.
  static int FindByIntCompare(KvtDb* table, int field, int value, int kind, HxArray<int>& result);
  // The records whose field equals a stored value of keyField (another type
  // or table); flags bit 0: stop at the first (1). The result's size.
  static int FindByKeyValue(KvtDb* table, int field, const KvtDbField* keyField, const void* keyValue,
                            HxArray<int>& result, unsigned flags);
  static int CompareValues(const void* a, const void* b, int baseType);

  // ---- db/edit/: fields, records, cells, change marks, auto-numbers, undo ----
  int AddField(int type, int align, int charSize);
  int AddFieldNamed(int type, const char16_t* name, int align, int charSize);
  int AddFieldCopy(const KvtDbField* definition);
  int AddFieldFromTemplate(const KvtDbFieldTemplate& record);
  // Appends the definition as the last field (it is dropped when this answers 0).
  int InsertField(std::unique_ptr<KvtDbField> definition);
  int ChangeField(int index, const KvtDbField* definition, HxProgress* progress);
  int DeleteField(int index);
  int SetRecordCount(int n);
  int Reserve(int row);
  int ReserveMore(int n);
  int ClearRecord(int row);
  int InitRecord(int row, int source, int number);
  int CopyRecordEx(int target, int source, int options);
  int CopyRecord(int target, int source, KvtDb* sourceTable);
  int CopyRecordMapped(int target, int source, KvtDb* sourceTable, const std::vector<int>& map);
  int BuildFieldMap(KvtDb* sourceTable, std::vector<int>& map) const;
  int HasData(int row);
  int AddRecords(int count, int templ);
  // Keeps the records whose byte is 1, in order (one byte per record from record 1).
  // Keeps the records r (1 <= r <= n) whose keep[r] is 1, in order (keep[0]
  // is not read); the selection is renumbered with them.
  int KeepRecords(const uint8_t* keep, int n);
  // 1 when the text of a listed field (up to 256 characters) differs between rows a and b.
  int RecordsDifferOn(int a, int b, const std::vector<int>& fields);
  void NumberRecord(int row);
  void RenumberAutoFields();
  // Columns hold rows 0 .. n + 1.
  static void RenumberIntColumn(int32_t* column, int n);
  static void RenumberInt64Column(int64_t* column, int n);
  static void RenumberRealColumn(double* column, int n);
  int SetText(int field, int record, const char16_t* text, int flags = 0);
  int SetRawValue(int field, int record, const void* bytes, int flags = 0);
  int SetInt(int field, int record, int value);
  int SetInt64(int field, int record, int64_t value);
  int SetDouble(int field, int record, double value);
  int SetBlobBytes(int field, int record, const void* bytes, int length, int flags = 0);
  int EnableUndo(int flag);
  void PushUndo(int field, int record, int flags);

private:
  void DeleteFields();
  // The access rule shared by the level checks: owner layer, then project, then own.
  BOOL CheckOwners(int check, int level) const;
  BYTE* StatusAt(int row) {
    return row >= 0 && static_cast<size_t>(row) < m_arrStatus.size() ? &m_arrStatus[static_cast<size_t>(row)] : nullptr;
  }
  // Copies the status byte of one row to another (rows 0 and above).
  void CopyStatus(int target, int source) {
    BYTE* t = StatusAt(target);
    BYTE* s = StatusAt(source);
    if (t) *t = s ? *s : 0;
  }
  // A setter records the old value when its caller asks and recording is on
  // (EnableUndo switches the setters' recording off; undo and redo still work).
  bool WantsUndo(int flags) const { return (flags & kDbSetUndo) && m_undo.IsRecording(); }
  int IsFieldIndex(int field) const { return field >= 0 && field < GetFieldCount(); }
  int IsAddress(int field, int record) const { return IsFieldIndex(field) && IsRowValid(record); }
  // The cell's own reference (steps shared by GetData and GetDataList): 0 bad
  // address, 1 or 2 final, -1 when a link is to be followed (depth updated).
  int FillCell(int field, int record, _DBFIELD_DATA* out, int* depth);

  KvtDbOwner* m_pLayer = nullptr;
  int m_nKind = 0;
  std::unique_ptr<KvtDbParentCell> m_pParentCell;
  std::vector<std::unique_ptr<KvtDbField>> m_arrFields;
  int m_nLockField = 0;
  int m_nRecords = 0;
  int m_nCapacity = 1;
  int m_nHeaderRecords = 0;
  int m_nDispMode = 0;
  int m_nDispOption = 0;
  LOGFONTW m_lfFont{};
  int m_nFontFlag = 0;
  int m_nFontValue[2] = {0, 0};
  KvtDbSelection m_selection;
  std::vector<int> m_arrValid;
  std::vector<BYTE> m_arrStatus;
  int m_bLinkActive = 0;
  int m_bLinkDefined = 0;
  int m_nLinkRefreshState = 0;
  int m_bLinkWritable = 0;
  KvtDbDaoLink m_DaoLink;
  KvtDbAdoLink m_AdoLink;
  CMemFile m_LinkBuffer{1024};
  std::unique_ptr<DbSearchCore> m_pSearch;
  int m_bLinkGuard = 0;
  KvtDbUndoStore m_undo;
  int m_nOptionValue = 100;
  std::map<int64_t, int> m_mapPairs;
  KvtDbRecordWindow m_window;
  int m_bSuppressMarks = 0;
  int m_nChangeCount = 0;
  KvtDbMultiUser m_multiUser;
  int64_t m_nUniqueStamp = 0;
  // Computed values handed out as raw pointers (GetRawValue), kept for the
  // next slot-count computed values.
  std::vector<std::shared_ptr<const void>> m_arrRawRing;
  size_t m_nRawRing = 0;
  // While records are added in a batch: the last number given per field
  // (the largest of its column), so that each new record is numbered in
  // constant time. Empty outside a batch.
  std::vector<std::vector<uint8_t>> m_arrNumberCache;
  int m_bNumberBatch = 0;
  int m_nNumberScanLast = 0;  // in a batch: the last row the first scan covers
  // The narrow views the operations over a table take (db/KvtDbRecordStore.h,
  // db/KvtDbStoredSettings.h).
  template <class>
  friend class BasicKvtDbRecordStore;
  template <class>
  friend struct BasicKvtDbStoredSettings;
};

 // A document's binary image wrapped as a typed blob record of kind 4; empty
// when the document cannot write it.
std::vector<uint8_t> KvtDbWrapTableImage(KvtBase* document);

// Splits at "RGB(,:)" and reads three integers: red | green << 8 | blue << 16.
// 0 (and colour 0) with fewer than three tokens.
int ParseRgbText(const char16_t* text, COLORREF* color);
// Locale order of texts (-1, 0, 1) and the strict "sorts before" of it.
int CompareTextLocale(const char16_t* a, const char16_t* b);
bool LessTextLocale(const std::u16string& a, const std::u16string& b);
int CompareFieldOrder(const KvtDbField* a, const KvtDbField* b);
int CompareInt(const int* a, const int* b);
struct _FPOINT2D;
// Orders points by x, ascending.
int ComparePointX(const _FPOINT2D* a, const _FPOINT2D* b);
// Replaces every "-" and ":" with "_"; 1 when something was replaced.
int ReplaceDashColon(char16_t* text);
