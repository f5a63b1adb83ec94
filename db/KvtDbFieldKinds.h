// Small tests of a field definition that the table code asks everywhere:
// live calculated and rank fields, virtual and stored links, columns.
#pragma once

#include "db/KvtDbField.h"

// Calculated (kinds 1 and 3) and evaluated on every read (not frozen).
inline bool DbIsLiveCalc(const KvtDbField* f) { return (f->CalcKind == 1 || f->CalcKind == 3) && f->CalcTrigger == 0; }
inline bool DbIsFrozenCalc(const KvtDbField* f) { return (f->CalcKind == 1 || f->CalcKind == 3) && f->CalcTrigger != 0; }
inline bool DbIsRank(const KvtDbField* f) { return f->CalcKind == 2; }
// The link status of a link that takes its key from another field (no column).
inline int DbVirtualLink(const KvtDbField* f) { return (f->Link.Mode & 1) ? f->Link.Status : 0; }
// The link status of a link whose field stores the key.
inline int DbStoredLink(const KvtDbField* f) { return (f->Link.Mode & 1) ? 0 : f->Link.Status; }
// Neither a virtual link nor a live calculated or rank field.
inline bool DbIsPlainStored(const KvtDbField* f) { return !DbVirtualLink(f) && !DbIsLiveCalc(f) && !DbIsRank(f); }
inline bool DbHasColumn(const KvtDbField* f) { return f->GetValueSize() > 0; }
// The base type in which the field's cells are read: a stored link field
// holds its key (String or Integer) whatever its type says.
inline int DbCellBaseType(const KvtDbField* f) { return DbStoredLink(f) ? f->GetStorageType() : f->GetBaseType(); }
