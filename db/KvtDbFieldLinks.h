// What the field asks of classes kept in their own files: the chart and note
// definitions, the string and blob pools, date texts and memo summaries.
// Each is one small function here, so that the field's code does not depend
// on how those classes are built.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CFile;
class KvtChartDef;
class KvtNoteDef;
class StringPool;
class BlobPool;

// Owning pointers of the field's parts; their deleters live beside the
// classes, so that holding one needs no more than the declarations above.
struct KvtChartDefDeleter { void operator()(KvtChartDef* p) const; };
struct KvtNoteDefDeleter { void operator()(KvtNoteDef* p) const; };
struct StringPoolDeleter { void operator()(StringPool* p) const; };
struct BlobPoolDeleter { void operator()(BlobPool* p) const; };
using KvtChartDefPtr = std::unique_ptr<KvtChartDef, KvtChartDefDeleter>;
using KvtNoteDefPtr = std::unique_ptr<KvtNoteDef, KvtNoteDefDeleter>;
using StringPoolPtr = std::unique_ptr<StringPool, StringPoolDeleter>;
using BlobPoolPtr = std::unique_ptr<BlobPool, BlobPoolDeleter>;

// Chart and note definitions: validity, block writing, reading a definition
// from bytes (null when the reader refuses them), copying.
bool FieldChartIsValid(const KvtChartDef* def);
void FieldChartWrite(const KvtChartDef* def, CFile* file);
KvtChartDefPtr FieldChartRead(const uint8_t* bytes, int length);
KvtChartDefPtr FieldChartCopy(const KvtChartDef* def);
bool FieldNoteIsValid(const KvtNoteDef* def);
void FieldNoteWrite(const KvtNoteDef* def, CFile* file);
KvtNoteDefPtr FieldNoteRead(const uint8_t* bytes, int length);
KvtNoteDefPtr FieldNoteCopy(const KvtNoteDef* def);

// Pools: a new empty pool, lookups and stores.
StringPoolPtr FieldNewStringPool();
const char16_t* FieldStringAt(const StringPool* pool, uint32_t offset);
uint32_t FieldStringSet(StringPool* pool, uint32_t previous, const char16_t* text);
BlobPoolPtr FieldNewBlobPool();
const void* FieldBlobGet(const BlobPool* pool, uint32_t index, int* length);
uint32_t FieldBlobSet(BlobPool* pool, uint32_t previous, const void* data, int length);

// Display text of a date value in the field's date form.
std::u16string FieldDateText(double value, int type, int typeEx);
// Display summary of a BLOB (dbInDb false) or DbInDb value's memo.
// The length of the blob of `pool` that starts at `data` (0 when it is none).
int FieldBlobLengthAt(const BlobPool* pool, const void* data);
// The display text of a BLOB or DbInDb value: the memo of `length` bytes at `data`.
std::u16string FieldMemoSummary(const void* data, int length, bool dbInDb);
