// What the field asks of classes kept in their own files: the chart and note
// definitions, the string and blob pools, date texts and memo summaries.
// Each is one small function here, so that the field's code does not depend
// on how those classes are built.
#pragma once

#include <cstdint>
#include <string>

class CFile;
class KvtChartDef;
class KvtNoteDef;
class StringPool;
class BlobPool;

// Chart and note definitions: validity, block writing, reading a definition
// from bytes (null when the reader refuses them), copying.
bool FieldChartIsValid(const KvtChartDef* def);
void FieldChartWrite(const KvtChartDef* def, CFile* file);
KvtChartDef* FieldChartRead(const uint8_t* bytes, int length);
KvtChartDef* FieldChartCopy(const KvtChartDef* def);
bool FieldNoteIsValid(const KvtNoteDef* def);
void FieldNoteWrite(const KvtNoteDef* def, CFile* file);
KvtNoteDef* FieldNoteRead(const uint8_t* bytes, int length);
KvtNoteDef* FieldNoteCopy(const KvtNoteDef* def);

// Pools: a new empty pool (null when none can be made), lookups and stores.
StringPool* FieldNewStringPool();
const char16_t* FieldStringAt(const StringPool* pool, uint32_t offset);
uint32_t FieldStringSet(StringPool* pool, uint32_t previous, const char16_t* text);
BlobPool* FieldNewBlobPool();
const void* FieldBlobGet(const BlobPool* pool, uint32_t index, int* length);
uint32_t FieldBlobSet(BlobPool* pool, uint32_t previous, const void* data, int length);

// Display text of a date value in the field's date form.
std::u16string FieldDateText(double value, int type, int typeEx);
// Display summary of a BLOB (dbInDb false) or DbInDb value's memo.
// The length of the blob of `pool` that starts at `data` (0 when it is none).
int FieldBlobLengthAt(const BlobPool* pool, const void* data);
// The display text of a BLOB or DbInDb value: the memo of `length` bytes at `data`.
std::u16string FieldMemoSummary(const void* data, int length, bool dbInDb);
