// The record store of one attribute table as the operations over its
// records see it: the fields and their columns, the record count and
// capacity, the status bytes, the selection, the record window, the undo
// store, the numbering of a batch, the change marks and multi-user state,
// the owner and kind, with the address checks and status steps the
// operations share. RecordStore of a table may change it; RecordStore of a
// const table only reads. The table's links, display settings and search
// state are not here (db/KvtDbStoredSettings.h).
#pragma once

#include <type_traits>

#include "db/KvtDb.h"

template <class Table>
class BasicKvtDbRecordStore {
  static constexpr bool kReadOnly = std::is_const_v<Table>;
  template <class T>
  using Ref = std::conditional_t<kReadOnly, const T&, T&>;

public:
  explicit BasicKvtDbRecordStore(Table& table)
      : fields(table.m_arrFields),
        records(table.m_nRecords),
        capacity(table.m_nCapacity),
        headerRecords(table.m_nHeaderRecords),
        status(table.m_arrStatus),
        valid(table.m_arrValid),
        selection(table.m_selection),
        window(table.m_window),
        undo(table.m_undo),
        numberCache(table.m_arrNumberCache),
        numberBatch(table.m_bNumberBatch),
        numberScanLast(table.m_nNumberScanLast),
        suppressMarks(table.m_bSuppressMarks),
        changeCount(table.m_nChangeCount),
        multiUser(table.m_multiUser),
        owner(table.m_pLayer),
        kind(table.m_nKind),
        m_table(table) {}

  Ref<decltype(KvtDb::m_arrFields)> fields;
  Ref<int> records;
  Ref<int> capacity;
  Ref<int> headerRecords;
  // One status byte per row from row 0.
  Ref<decltype(KvtDb::m_arrStatus)> status;
  Ref<decltype(KvtDb::m_arrValid)> valid;
  Ref<decltype(KvtDb::m_selection)> selection;
  Ref<decltype(KvtDb::m_window)> window;
  Ref<decltype(KvtDb::m_undo)> undo;
  // While records are added in a batch: the last number given per field.
  Ref<decltype(KvtDb::m_arrNumberCache)> numberCache;
  Ref<int> numberBatch;
  Ref<int> numberScanLast;
  Ref<int> suppressMarks;
  Ref<int> changeCount;
  Ref<decltype(KvtDb::m_multiUser)> multiUser;
  // The layer that owns the table (null: none) and the element kind of its rows.
  Ref<KvtDbOwner*> owner;
  Ref<int> kind;

  int IsFieldIndex(int field) const { return m_table.IsFieldIndex(field); }
  int IsAddress(int field, int record) const { return m_table.IsAddress(field, record); }
  // A setter records the old value when its caller asks and recording is on.
  bool WantsUndo(int flags) const { return m_table.WantsUndo(flags); }
  BYTE* StatusAt(int row) const requires(!kReadOnly) { return m_table.StatusAt(row); }
  // Copies the status byte of one row to another (rows 0 and above).
  void CopyStatus(int target, int source) const requires(!kReadOnly) { m_table.CopyStatus(target, source); }
  void DeleteFields() const requires(!kReadOnly) { m_table.DeleteFields(); }

private:
  Table& m_table;
};

using KvtDbRecordStore = BasicKvtDbRecordStore<KvtDb>;
using ConstKvtDbRecordStore = BasicKvtDbRecordStore<const KvtDb>;

inline KvtDbRecordStore RecordStore(KvtDb& table) { return KvtDbRecordStore(table); }
inline ConstKvtDbRecordStore RecordStore(const KvtDb& table) { return ConstKvtDbRecordStore(table); }
