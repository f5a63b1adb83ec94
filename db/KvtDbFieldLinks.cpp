// The field's calls into the chart and note definitions, the pools, the date
// texts and the memo summaries. Until the chart and note definitions are part
// of the library the field holds neither (nothing can create one), writes
// none and reads none back.
#include "db/KvtDbFieldLinks.h"

#include "db/BlobPool.h"
#include "db/KvtDbDateText.h"
#include "db/KvtDbField.h"
#include "db/StringPool.h"

void KvtChartDefDeleter::operator()(KvtChartDef*) const {}
void KvtNoteDefDeleter::operator()(KvtNoteDef*) const {}
void StringPoolDeleter::operator()(StringPool* p) const { delete p; }
void BlobPoolDeleter::operator()(BlobPool* p) const { delete p; }

bool FieldChartIsValid(const KvtChartDef*) { return false; }
void FieldChartWrite(const KvtChartDef*, CFile*) {}
KvtChartDef* FieldChartRead(const uint8_t*, int) { return nullptr; }
KvtChartDef* FieldChartCopy(const KvtChartDef*) { return nullptr; }
bool FieldNoteIsValid(const KvtNoteDef*) { return false; }
void FieldNoteWrite(const KvtNoteDef*, CFile*) {}
KvtNoteDef* FieldNoteRead(const uint8_t*, int) { return nullptr; }
KvtNoteDef* FieldNoteCopy(const KvtNoteDef*) { return nullptr; }

StringPool* FieldNewStringPool() { return new StringPool; }
const char16_t* FieldStringAt(const StringPool* pool, uint32_t offset) { return pool->At(offset); }
uint32_t FieldStringSet(StringPool* pool, uint32_t previous, const char16_t* text) {
  return pool->Set(previous, text);
}
BlobPool* FieldNewBlobPool() { return new BlobPool; }
const void* FieldBlobGet(const BlobPool* pool, uint32_t index, int* length) {
  uint32_t n = 0;
  const uint8_t* data = pool->Get(index, &n);
  if (length) *length = static_cast<int>(n);
  return data;
}
uint32_t FieldBlobSet(BlobPool* pool, uint32_t previous, const void* data, int length) {
  return length > 0 ? pool->Set(previous, data, static_cast<uint32_t>(length)) : 0;
}

std::u16string FieldDateText(double value, int type, int typeEx) {
  return DateTimeToText(static_cast<uint8_t>(type), static_cast<uint8_t>(typeEx), value);
}

std::u16string FieldMemoSummary(const void*, int, bool dbInDb) { return dbInDb ? u"db??" : u"blob??"; }
