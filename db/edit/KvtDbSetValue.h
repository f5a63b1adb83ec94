// KvtDb: cells set from raw bytes, from numbers and from blobs, and the
// rebuild of a text column's string pool when the pool refuses a text.
#pragma once

#include <cstdint>

#include "db/KvtDb.h"

int RebuildStringPool(KvtDb& table, KvtDbField* field);
int StoreString(KvtDb& table, KvtDbField* field, int record, const char16_t* text);
int SetRawValue(KvtDb& table, int field, int record, const void* bytes, int flags = 0);
// Whether two texts (neither null) are the same.
bool TextsEqual(const char16_t* a, const char16_t* b);
// SetRawValue's step for a text cell (the cell there): 0 when it holds the
// text already or the text is refused, else the text stored, unmarked.
int SetTextCell(KvtDb& table, KvtDbField* f, int field, int record, const char16_t* text, int flags);
int SetNumber(KvtDb& table, int field, int record, int source, int64_t i, double d);
int SetInt(KvtDb& table, int field, int record, int value);
int SetInt64(KvtDb& table, int field, int record, int64_t value);
int SetDouble(KvtDb& table, int field, int record, double value);
// Stores a blob into a fresh slot of the field's pool (null or 0: no blob).
void StoreBlob(KvtDb& table, KvtDbField* field, int record, const void* bytes, int length);
int SetBlobBytes(KvtDb& table, int field, int record, const void* bytes, int length, int flags = 0);
int SetBlob(KvtDb& table, int field, int record, const KvtDbBlobView* view, int flags = 0);
int SetBlobFromDocument(KvtDb& table, int field, int record, KvtBase* document, int flags = 0);
