// KvtDb: reading table images of the legacy form (496-byte header, 1116-byte
// head, narrow texts; read only). Images not in this form go on to the
// oldest reader.
#pragma once

#include "db/KvtDb.h"

BOOL ReadLegacy(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags);
