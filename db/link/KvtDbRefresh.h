// KvtDb: re-binding fields after changes (formulas, links into other tables,
// chart and note definitions, auto-number flags) and the table refresh that
// also brings records and selection in line with the owning layer.
#pragma once

#include "db/KvtDb.h"

void RefreshField(KvtDb& table, int index);
int LinkToTable(KvtDb& table, KvtDb* linked, int index);
void Refresh(KvtDb& table, unsigned options);
