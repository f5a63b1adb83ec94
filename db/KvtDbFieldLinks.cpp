// The field's calls into the chart and note definitions, the pools, the date
// texts and the memo summaries.
#include "db/KvtDbFieldLinks.h"

#include <memory>

#include "db/BlobPool.h"
#include "db/KvtChartDef.h"
#include "db/KvtDbDateText.h"
#include "db/KvtDbField.h"
#include "db/KvtMemo.h"
#include "db/KvtNoteDef.h"
#include "db/StringPool.h"
#include "util/HxMemFile.h"
#include "util/HxFormat.h"
#include "util/HxPath.h"

// The deleters are defined here because delete needs the complete class to run its destructor, and
// this file includes all four class headers.
void KvtChartDefDeleter::operator()(KvtChartDef* p) const { delete p; }
void KvtNoteDefDeleter::operator()(KvtNoteDef* p) const { delete p; }
void StringPoolDeleter::operator()(StringPool* p) const { delete p; }
void BlobPoolDeleter::operator()(BlobPool* p) const { delete p; }

namespace {
// A definition read from bytes through its own block reader; null when refused.
template <typename Ptr>
Ptr ReadFromBytes(const uint8_t* bytes, int length) {
  using Def = typename Ptr::element_type;
  // Empty or missing bytes give null before a file is set up, which also keeps a negative length
  // from turning into a huge unsigned size.
  if (!bytes || length <= 0) return nullptr;
  // The memory file works directly on the caller's bytes, so they must stay alive until Detach;
  // the cast is there because the constructor takes a non-const pointer.
  CMemFile file(const_cast<BYTE*>(bytes), static_cast<unsigned>(length));
  auto def = std::make_unique<Def>();
  const int ok = def->Read(&file, length);
  file.Detach();
  // On success the object moves from the default deleter to the deleter of Ptr. A refused
  // definition stays with def and is freed on return.
  return ok ? Ptr(def.release()) : nullptr;
}

template <typename Ptr>
Ptr CopyOf(const typename Ptr::element_type* source) {
  using Def = typename Ptr::element_type;
  // A field without a definition copies to a field without one.
  if (!source) return nullptr;
  auto def = std::make_unique<Def>();
  def->CopyFrom(*source);
  return Ptr(def.release());
}
}  // namespace

// The block writers are not const: they write from a copy.
bool FieldChartIsValid(const KvtChartDef* def) { return def && def->IsValid(); }
void FieldChartWrite(const KvtChartDef* def, CFile* file) {
  // A null definition writes nothing at all, so the caller must record a length that agrees with
  // that.
  if (def) KvtChartDef(*def).Write(file);
}
KvtChartDefPtr FieldChartRead(const uint8_t* bytes, int length) { return ReadFromBytes<KvtChartDefPtr>(bytes, length); }
KvtChartDefPtr FieldChartCopy(const KvtChartDef* def) { return CopyOf<KvtChartDefPtr>(def); }
bool FieldNoteIsValid(const KvtNoteDef* def) { return def && def->IsValid(); }
void FieldNoteWrite(const KvtNoteDef* def, CFile* file) {
  if (def) KvtNoteDef(*def).Write(file);
}
KvtNoteDefPtr FieldNoteRead(const uint8_t* bytes, int length) { return ReadFromBytes<KvtNoteDefPtr>(bytes, length); }
KvtNoteDefPtr FieldNoteCopy(const KvtNoteDef* def) { return CopyOf<KvtNoteDefPtr>(def); }

// make_unique yields the default deleter, so the pointer is released and wrapped again in the type
// that carries StringPoolDeleter.
StringPoolPtr FieldNewStringPool() { return StringPoolPtr(std::make_unique<StringPool>().release()); }
const char16_t* FieldStringAt(const StringPool* pool, uint32_t offset) { return pool->At(offset); }
uint32_t FieldStringSet(StringPool* pool, uint32_t previous, const char16_t* text) {
  return pool->Set(previous, text);
}
BlobPoolPtr FieldNewBlobPool() { return BlobPoolPtr(std::make_unique<BlobPool>().release()); }
const void* FieldBlobGet(const BlobPool* pool, uint32_t index, int* length) {
  uint32_t n = 0;
  const uint8_t* data = pool->Get(index, &n);
  // The caller may pass null for length when only the data pointer matters.
  if (length) *length = static_cast<int>(n);
  return data;
}
uint32_t FieldBlobSet(BlobPool* pool, uint32_t previous, const void* data, int length) {
  // An empty value gives index 0 without calling the pool, so previous is not passed on in that
  // case.
  return length > 0 ? pool->Set(previous, data, static_cast<uint32_t>(length)) : 0;
}

std::u16string FieldDateText(double value, int type, int typeEx) {
  return DateTimeToText(static_cast<uint8_t>(type), static_cast<uint8_t>(typeEx), value);
}

int FieldBlobLengthAt(const BlobPool* pool, const void* data) {
  // A field without a blob pool reports length 0.
  return pool ? static_cast<int>(pool->LengthAt(data)) : 0;
}

namespace {

std::u16string FileListSummary(const MediaMemo& memo) {
  CStringArray names;
  HxArray<_FILEPTR_S> entries;
  const int count = MemoListFiles(&memo, names, entries);
  if (count <= 0) return u"blob-file?";
  std::u16string list;
  // Names at most ten files but counts them all: 12 files give "FILE(12):" with ten names and a
  // closing " ...". Each name brings its own leading blank, so a single file reads "FILE: name".
  for (int i = 0; i < count && i < 10; ++i) {
    HxPathParts parts(names[i].c_str());
    list += u" " + parts.GetFileName();
  }
  if (count > 10) list += u" ...";
  return count > 1 ? HxFormat(u"FILE(%d):%s", count, list.c_str()) : HxFormat(u"FILE:%s", list.c_str());
}

// Sound and capture memos are read in information-only mode: nothing is
// written to disk to show them.
std::u16string BlobSummary(const MediaMemo& memo) {
  std::u16string path;
  SYSTEMTIME t{};
  switch (memo.GetKind()) {
    case kMemoFiles:
      return FileListSummary(memo);
    case kMemoSound: {
      int ms = 0;
      if (!MemoGetSound(&memo, path, &t, &ms, 1, nullptr)) return {};
      // Whole seconds, cut and not rounded: 2500 ms shows as 2.
      return HxFormat(u"%04d/%02d/%02d %02d:%02d (%d\u79D2)", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, ms / 1000);
    }
    case kMemoCapture: {
      BITMAPINFOHEADER frame{};
      if (!MemoGetCapture(&memo, path, &t, &frame, 1, nullptr)) return {};
      return HxFormat(u"%04d/%02d/%02d %02d:%02d (%d X %d \u30D4\u30AF\u30BB\u30EB\u79D2)", t.wYear, t.wMonth,
                      t.wDay, t.wHour, t.wMinute, frame.biWidth, frame.biHeight);
    }
    case 3:  // a vector pattern
      return u"VPAT";
    default:
      return u"blob??";
  }
}

std::u16string DbInDbSummary(const MediaMemo& memo) {
  if (memo.GetKind() != kMemoTable) return u"db??";
  std::u16string title;
  int fields = 0, records = 0;
  if (!MemoGetDbInfo(&memo, title, &fields, &records)) return u"db?";
  // The title is cut to 32 UTF-16 units, then the field and record counts follow.
  return HxFormat(u"%s %d X %d", title.substr(0, 32).c_str(), fields, records);
}

}  // namespace

std::u16string FieldMemoSummary(const void* data, int length, bool dbInDb) {
  // The dashes stand for a value with no data, which keeps it distinct from data that could not be
  // understood.
  if (!data || length <= 0) return dbInDb ? u"db--" : u"blob--";
  // A view of the pool's bytes: the memo neither owns nor changes them.
  MediaMemo memo(static_cast<BYTE*>(const_cast<void*>(data)), 0, static_cast<uint64_t>(length));
  if (!memo.IsValid()) return dbInDb ? u"db??" : u"blob??";
  return dbInDb ? DbInDbSummary(memo) : BlobSummary(memo);
}
