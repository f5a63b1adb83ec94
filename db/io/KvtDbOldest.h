// KvtDb: reading table images of the oldest form (496-byte header, 1376-byte
// head, field records of 1432 or 1832 bytes, offsets that are file
// positions; read only). The end of the reader chain.
#pragma once

#include "db/KvtDb.h"

BOOL ReadOldest(KvtDb& table, CFile* file, int* error, HxProgress* progress);
