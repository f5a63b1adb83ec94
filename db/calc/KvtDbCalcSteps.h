// The steps of an attribute table's computed fields that the table's own
// value lookup calls: a formula or rank field without a column evaluated
// into storage the cell reference owns. They need only the table's public
// members; code outside db/ reads such cells through GetData.
#pragma once

#include "db/KvtDb.h"

struct KvtDbCalcSteps {
  // The value of a rank field or live formula field (field and record valid,
  // the field without a column) as the field's type stores it, held by
  // out->pHolder with out->pValue pointing into it; the rest of out is left
  // as the caller filled it. Texts are cut to the computed-text length. 2.
  static int ComputeValue(KvtDb& table, int field, int record, _DBFIELD_DATA* out);
};
