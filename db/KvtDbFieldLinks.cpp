// The field's calls into the chart and note definitions, the pools, the date
// texts and the memo summaries.
#include "db/KvtDbFieldLinks.h"

#include "db/BlobPool.h"
#include "db/KvtChartDef.h"
#include "db/KvtDbDateText.h"
#include "db/KvtDbField.h"
#include "db/KvtNoteDef.h"
#include "db/StringPool.h"
#include "util/HxMemFile.h"

void KvtChartDefDeleter::operator()(KvtChartDef* p) const { delete p; }
void KvtNoteDefDeleter::operator()(KvtNoteDef* p) const { delete p; }
void StringPoolDeleter::operator()(StringPool* p) const { delete p; }
void BlobPoolDeleter::operator()(BlobPool* p) const { delete p; }

namespace {
// A definition read from bytes through its own block reader; null when refused.
template <typename Def>
Def* ReadFromBytes(const uint8_t* bytes, int length) {
  if (!bytes || length <= 0) return nullptr;
  CMemFile file(const_cast<BYTE*>(bytes), static_cast<unsigned>(length));
  auto* def = new Def;
  const int ok = def->Read(&file, length);
  file.Detach();
  if (ok) return def;
  delete def;
  return nullptr;
}

template <typename Def>
Def* CopyOf(const Def* source) {
  if (!source) return nullptr;
  auto* def = new Def;
  def->CopyFrom(*source);
  return def;
}
}  // namespace

// The block writers are not const: they write from a copy.
bool FieldChartIsValid(const KvtChartDef* def) { return def && def->IsValid(); }
void FieldChartWrite(const KvtChartDef* def, CFile* file) {
  if (def) KvtChartDef(*def).Write(file);
}
KvtChartDef* FieldChartRead(const uint8_t* bytes, int length) { return ReadFromBytes<KvtChartDef>(bytes, length); }
KvtChartDef* FieldChartCopy(const KvtChartDef* def) { return CopyOf(def); }
bool FieldNoteIsValid(const KvtNoteDef* def) { return def && def->IsValid(); }
void FieldNoteWrite(const KvtNoteDef* def, CFile* file) {
  if (def) KvtNoteDef(*def).Write(file);
}
KvtNoteDef* FieldNoteRead(const uint8_t* bytes, int length) { return ReadFromBytes<KvtNoteDef>(bytes, length); }
KvtNoteDef* FieldNoteCopy(const KvtNoteDef* def) { return CopyOf(def); }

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
