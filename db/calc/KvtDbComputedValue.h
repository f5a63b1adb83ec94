// Computed cells of an attribute table: rank and live formula values turned
// into the bytes of the field's type, in storage the cell reference owns.
#pragma once

#include "db/KvtDb.h"

// The value of a rank field or live formula field (field and record valid,
// the field without a column) as the field's type stores it, held by
// out->pHolder with out->pValue pointing into it; the rest of out is left
// as the caller filled it. Texts are cut to the computed-text length. 2.
int ComputeValue(KvtDb& table, int field, int record, _DBFIELD_DATA* out);
