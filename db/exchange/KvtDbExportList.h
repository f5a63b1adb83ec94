// What the table writers share: the fields and records they write, a cell's
// text, and the "~" file beside the target that is moved into place.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CFile;
class KvtDb;
class KvtDbField;

// Writer flag bits shared by the exports.
enum : unsigned {
  kExportSelected = 0x1,    // the selected records, in selection order
  kExportSkipHidden = 0x2,  // leave out fields hidden in the window
  kExportDisplay = 0x8,     // display texts instead of canonical texts
};

// 1 when a field's values never leave the table through an export (its
// stored values are enciphered).
int KvtDbExportExcluded(const KvtDbField* field);
// The fields to write: the list (indexes of existing fields only) or every
// field, without hidden ones under kExportSkipHidden and without excluded ones.
std::vector<int> KvtDbExportFields(KvtDb& table, const std::vector<int>* list, unsigned flags);
// The records to write: the selection under kExportSelected, else every
// record of the table's current order.
std::vector<int> KvtDbExportRecords(KvtDb& table, unsigned flags);
// A cell's text: the display text under kExportDisplay, else the canonical
// text, at most capacity - 1 units; empty when the value cannot be read.
std::u16string KvtDbCellText(KvtDb& table, int field, int record, unsigned flags, int link, int capacity);

// Writes a target through `write` into a temporary file beside it (the
// system's safe-save name, doc/KvtFileReplace.h) and moves that over the
// target, which keeps its permissions. `write`
// answers 1 when all was written, else 0 with its error code; a file
// exception counts as 103. On failure the target stays untouched and the
// temporary file is removed. Codes: 101 the temporary file cannot be
// created, 111 it cannot be moved into place. A relative name is taken
// against the current folder (HxRoadCallerName).
int KvtDbWriteReplacing(const std::u16string& path, int* error, const std::function<int(CFile& file, int* error)>& write);
