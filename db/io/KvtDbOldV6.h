// KvtDb: reading table images of the version-1538 form (read only). Images
// not in this form go on to the legacy reader.
#pragma once

#include "db/KvtDb.h"

// A version-6 table image at the file position (a legacy image is handed to ReadLegacy).
BOOL ReadSections(KvtDb& table, CFile* file, int* error, HxProgress* progress, int flags);
// The same in the version-6 column forms.
BOOL ReadV6Column(KvtDb& table, CFile* file, int field, int first, int count);
BOOL ReadV6SpecialColumn(KvtDb& table, CFile* file, int field, int first, int count);
