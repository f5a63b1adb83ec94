// KvtDb: finding the linked record of a record (the record of the linked
// table whose key field holds this record's key, narrowed by sub keys), and
// the link index that remembers it per record, and the fields of other tables
// that link to this one.
#include <map>
#include <string>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbRecordStore.h"
#include "db/link/KvtDbLinks.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbServices.h"
#include "db/KvtDbSettings.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

// Finds the record of a linked table that matches a record's key, by scanning or through an index
// kept in the field's Link.LinkIndex. SearchLinkKey scans one key, FindLinkRecords adds the sub
// keys, and FindLinkedRecord tries the index before it falls back to them. BuildLinkIndex computes
// that index in one pass over the table, and ClearLinkIndex drops it. CollectLinkRefs and
// FindLinkRefs look the other way, for fields elsewhere that link to this table.
enum KeyKind { kKeyNone = -1, kKeyText = 0, kKeyInt = 1, kKeyInt64 = 3 };

// TakeValue cuts the texts of both sides to this length, so keys that differ only beyond it count
// as equal.
constexpr size_t kKeyTextUnits = 2047;

// Only the member that kind selects is current: when a KeyValue is reused, the other one keeps its
// old content. TakeValue sets kind even when it fails, so its return value, not kind, tells
// whether there is a key.
struct KeyValue {
  int kind = kKeyNone;
  std::u16string text;
  int64_t number = 0;
};

int KindOfStorage(int storage) {
  return storage == kFtString ? kKeyText : storage == kFtInteger ? kKeyInt : storage == kFtInteger64 ? kKeyInt64 : kKeyNone;
}

int KindOfField(const KvtDbField* f) {
  // Calculated and rank fields are classed by their base type, which matches the GetRawValue call
  // that OwnKey and LinkedKey use to read them.
  return KindOfStorage(DbIsLiveCalc(f) || DbIsRank(f) ? f->GetBaseType() : f->GetStorageType());
}

// Reads a value of the kind at `value` (a text or an integer cell).
bool TakeValue(int kind, const void* value, KeyValue& out) {
  out.kind = kind;
  if (!value || kind == kKeyNone) return false;
  if (kind == kKeyText) {
    out.text.assign(HxView(static_cast<const char16_t*>(value)).substr(0, kKeyTextUnits));
  } else {
    out.number = kind == kKeyInt ? RecGet<int32_t>(value, 0) : RecGet<int64_t>(value, 0);
  }
  return true;
}

// This record's key (false when it has none).
bool OwnKey(KvtDb& table, int field, int record, KeyValue& key) {
  KvtDbField* f = table.GetField(field);
  if (!f) return false;
  if (DbIsLiveCalc(f) || DbIsRank(f) || record < 0) {
    const void* v = table.GetRawValue(field, record, 0);
    return TakeValue(KindOfStorage(f->GetBaseType()), v, key);
  }
  if (DbVirtualLink(f)) {
    _DBFIELD_DATA d;
    if (table.GetData(field, record, &d, 10) != 2 || !d.pValue || !d.pField) return false;
    // A virtual link's value comes from another field, so the kind must be that field's and not
    // the kind of f.
    return TakeValue(KindOfField(d.pField), d.pValue, key);
  }
  return TakeValue(KindOfField(f), f->GetValuePtr(record), key);
}

// The linked table's key of record j (false when it has none).
bool LinkedKey(KvtDb& linked, int field, int record, KeyValue& value) {
  KvtDbField* f = linked.GetField(field);
  if (!f) return false;
  if (DbIsLiveCalc(f) || DbIsRank(f)) return TakeValue(KindOfField(f), linked.GetRawValue(field, record, 0), value);
  const int kind = KindOfField(f);
  if (kind == kKeyText && !f->Strings) return false;
  return TakeValue(kind, f->GetValuePtr(record), value);
}

int64_t TextAsInt(const std::u16string& t, int kind) {
  return kind == kKeyInt ? static_cast<int64_t>(HxToInt(t)) : HxToInt64(t);
}

bool KeysEqual(const KeyValue& key, const KeyValue& v) {
  // Texts match exactly, case included, and an empty key matches only an empty one. With mixed
  // kinds the text is converted to the number type of the other side, so the text "12" equals the
  // number 12. The first-character test merely spares a full comparison.
  if (key.kind == kKeyText && v.kind == kKeyText)
    return !key.text.empty() ? (!v.text.empty() && key.text[0] == v.text[0] && key.text == v.text) : v.text.empty();
  if (key.kind == kKeyText) return TextAsInt(key.text, v.kind) == v.number;
  if (v.kind == kKeyText) return TextAsInt(v.text, key.kind) == key.number;
  return key.number == v.number;
}

int LinkIndexMode() { return KvtDbGetSettings().linkIndexMode; }

// Null when the field has no index or one of another class; callers then scan.
KvtDbLinkIndexArray* IndexOf(const KvtDbField* f) { return dynamic_cast<KvtDbLinkIndexArray*>(f->Link.LinkIndex.get()); }

}  // namespace

int SearchLinkKey(KvtDb& dbTable, int ownField, int linkedField, int record, int first, int last,
                                  int* next, KvtDb* linked) {
  if (next) *next = 0;
  if (!linked || !dbTable.GetField(ownField) || !linked->GetField(linkedField)) return 0;
  // A linked table with a record window can be searched by its field 0 only.
  if (linked->HasRecordWindow() && linkedField != 0) return 0;
  KeyValue key;
  if (!OwnKey(dbTable, ownField, record, key)) return 0;
  if (first < 1) first = 1;
  KeyValue v;
  for (int j = first; j <= last; ++j) {
    if (!LinkedKey(*linked, linkedField, j, v) || !KeysEqual(key, v) || !linked->IsRecordValid(j)) continue;
    if (next) {
      int k = j + 1;
      // The run ends at the first readable key that differs; records without a key do not end it.
      // For key 9 over the keys 7, 9, 9, none, 4 the result is record 2 and next is 5. A run that
      // reaches the end gives last + 1.
      for (; k <= last; ++k)
        if (LinkedKey(*linked, linkedField, k, v) && !KeysEqual(key, v)) break;
      *next = k;
    }
    return j;
  }
  return 0;
}

int FindLinkRecords(KvtDb& dbTable, int field, int record, int first, int* next) {
  if (next) *next = 0;
  const KvtDbField* f = dbTable.GetField(field);
  if (!f || f->Link.Status != 2 || record < kDbFirstRow || record > RecordStore(dbTable).records) return 0;
  KvtDb* linked = dbTable.FindById(f->Link.DbId);
  if (!linked) return 0;
  const bool virtualLink = (f->Link.Mode & 1) != 0;
  // A virtual link holds no key itself; its key is read from the field RefFieldIndex names.
  const int own = virtualLink ? f->Link.RefFieldIndex : field;
  bool subKeys = false;
  if (virtualLink)
    for (const DbLinkKey& sub : f->LinkKeys) subKeys = subKeys || sub.InUse;
  // The run of equal keys is needed to narrow it by sub keys.
  int run = 0;
  int r = SearchLinkKey(dbTable, own, f->Link.KeyFieldIndex, record, first, linked->GetRecordCount(),
                                        next || subKeys ? &run : nullptr, linked);
  if (r > 0 && subKeys) {
    for (const DbLinkKey& sub : f->LinkKeys) {
      if (!sub.InUse) continue;
      // Each sub key searches only what the one before it left. If the main run is 10 to 19 (run
      // is 20) and the sub key matches 14 to 16, r becomes 14 and run 17. The bound run - 1 is
      // passed by value, so it survives SearchLinkKey clearing run at its start. The search stays
      // inside the first run, so it counts on equal keys lying next to each other.
      r = SearchLinkKey(dbTable, sub.RefFieldIndex, sub.KeyFieldIndex, record, r, run - 1, &run,
                                        linked);
      if (r <= 0) break;
    }
  }
  if (r <= 0) run = 0;
  if (next) *next = run ? run : (r > 0 ? r + 1 : 0);
  return r > 0 ? r : 0;
}

int FindLinkedRecord(KvtDb& table, int field, int record, int* next) {
  if (next) *next = 0;
  KvtDbField* f = table.GetField(field);
  if (!f || f->Link.Status != 2 || record < kDbFirstRow || record > RecordStore(table).records) return 0;
  KvtDbLinkIndexArray* index = IndexOf(f);
  if (!index || record < 0) return FindLinkRecords(table, field, record, 1, next);
  KvtDb* linked = KvtDb::FindById(f->Link.DbId);
  if (!linked) return 0;
  // Entries are indexed by record number; a record beyond the array, such as one added later,
  // reads as 0, meaning no match known.
  const int entry = static_cast<size_t>(record) < index->entries.size() ? index->entries[static_cast<size_t>(record)] : 0;
  if (entry <= 0 || entry > linked->GetRecordCount()) {
    // In mode 1 a missing entry is the final answer; in other modes the linked table is scanned to
    // make sure.
    if (LinkIndexMode() == 1) return 0;
    return FindLinkRecords(table, field, record, 1, next);
  }
  // Without next the entry is returned as it stands; keys are compared again only when next is
  // wanted.
  if (!next) return entry;
  if (FindLinkRecords(table, field, record, entry, next) == entry) {
    *next = entry + 1;
    return entry;
  }
  // The entry no longer agrees with the keys, so the whole index is dropped and later lookups scan
  // until it is built again.
  ClearLinkIndex(table, field);
  return FindLinkRecords(table, field, record, 1, next);
}

void ClearLinkIndex(KvtDb& table, int field) {
  KvtDbField* f = table.GetField(field);
  if (!f) return;
  f->SetLinkIndex(nullptr);
  f->Link.LinkIndexMarker = 0;
}

// ---- building the index ------------------------------------------------------------------------

namespace {

// Equality of the moving search, by the kinds of the own and the linked key.
bool MovingEqual(KvtDb& own, int ownField, int record, const KeyValue& key, KvtDb& linked, int linkedField, int j,
                 const KeyValue& value, bool hasValue) {
  auto linkedText = [&]() { return linked.GetTextString(linkedField, j, 1); };
  if (key.kind == kKeyInt) {
    // When the linked value could be read as a 64-bit number, both sides are compared at full
    // width instead of going through GetInt.
    if (hasValue && value.kind == kKeyInt64) return key.number == value.number;
    return key.number == linked.GetInt(linkedField, j, 1);
  }
  if (key.kind == kKeyInt64) {
    if (hasValue && (value.kind == kKeyInt || value.kind == kKeyInt64)) return key.number == value.number;
    // A linked value that is neither text nor integer is compared through its display text from
    // GetTextString, converted to a number.
    return key.number == HxToInt64(hasValue && value.kind == kKeyText ? value.text : linkedText());
  }
  if (key.kind == kKeyText) {
    if (hasValue && value.kind == kKeyInt64) return HxToInt64(key.text) == value.number;
    return key.text == (hasValue && value.kind == kKeyText ? value.text : linkedText());
  }
  // Other kinds compare their canonical texts, each cut to 4096 characters.
  constexpr size_t kCanonicalUnits = 4096;
  return own.GetTextString(ownField, record, 1).substr(0, kCanonicalUnits) == linkedText().substr(0, kCanonicalUnits);
}

}  // namespace

int BuildLinkIndex(KvtDb& table, int field, HxProgress* progress) {
  KvtDbField* f = table.GetField(field);
  if (!f || f->Link.Status != 2) return 0;
  const int ownField = (f->Link.Mode & 1) ? f->Link.RefFieldIndex : field;
  const KvtDbField* own = table.GetField(ownField);
  KvtDb* linked = KvtDb::FindById(f->Link.DbId);
  const int linkedField = f->Link.KeyFieldIndex;
  // Leaves before anything is changed, so an existing index survives a refused build.
  if (!own || !linked || !linked->GetField(linkedField) || DbIsLiveCalc(own) || DbIsRank(own)) return 0;
  const int n = RecordStore(table).records, m = linked->GetRecordCount();
  auto built = std::make_unique<KvtDbLinkIndexArray>();
  // Slot 0 is reserved for the count and record i uses slot i, so n records need n + 1 slots: 10
  // records with a capacity of 10 get 11.
  built->entries.assign(static_cast<size_t>(std::max(RecordStore(table).capacity, n + 1)), 0);
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(n)) : 0;
  const int ownKind = KindOfField(own);
  const int linkedKind = KindOfField(linked->GetField(linkedField));
  // Integer and text keys can be looked up in a map; 64-bit and other kinds take the slower search
  // below, which compares pair by pair.
  const bool mapPairs = (ownKind == kKeyInt || ownKind == kKeyText) && (linkedKind == kKeyInt || linkedKind == kKeyText);
  int found = 0;
  KeyValue key, value;
  if (mapPairs) {
    // If either side is an integer, both are mapped as numbers, since a text map would not match
    // "7" with 7.
    const bool byNumber = ownKind == kKeyInt || linkedKind == kKeyInt;
    std::map<int64_t, int> numbers;
    std::map<std::u16string, int> texts;
    for (int j = 1; j <= m; ++j) {
      // The mask thins out the progress calls: a mask of 255 reports at 1, 257, 513 and so on.
      // Reading the linked keys fills the first half of the bar, looking up the own records the
      // second.
      if (progress && (static_cast<unsigned>(j) & mask) == 1) progress->SetValue(0.5 * j / m);
      if (!LinkedKey(*linked, linkedField, j, value)) continue;
      // emplace keeps the first entry of a key, so duplicates resolve to the lowest record: if
      // records 4 and 9 both hold 7, the index points to 4.
      if (byNumber) numbers.emplace(value.kind == kKeyText ? HxToInt(value.text) : value.number, j);
      else texts.emplace(value.text, j);
    }
    for (int i = 1; i <= n; ++i) {
      if (progress && (static_cast<unsigned>(i) & mask) == 1) progress->SetValue(0.5 + 0.5 * i / n);
      if (!OwnKey(table, ownField, i, key)) continue;
      int hit = 0;
      if (byNumber) {
        auto it = numbers.find(key.kind == kKeyText ? HxToInt(key.text) : key.number);
        if (it != numbers.end()) hit = it->second;
      } else {
        auto it = texts.find(key.text);
        if (it != texts.end()) hit = it->second;
      }
      if (hit) {
        built->entries[static_cast<size_t>(i)] = hit;
        ++found;
      }
    }
  } else {
    // The search resumes behind the previous hit and wraps round, which is quick when both tables
    // run in the same order. After a hit at 5 of 8 it tries 6, 7, 8, then 1 to 5. After a miss it
    // starts again at 1. With duplicate linked keys, successive own records can therefore land on
    // different records.
    int start = 0;
    for (int i = 1; i <= n; ++i) {
      if (progress && (static_cast<unsigned>(i) & mask) == 1) progress->Step(i, n);
      if (!OwnKey(table, ownField, i, key)) {
        key = KeyValue{};
        key.kind = kKeyNone;
        // Keys of a known kind that cannot be read are skipped and leave start as it was. Fields
        // of other kinds have no KeyValue at all, so they go on and are compared by text in
        // MovingEqual.
        if (ownKind != kKeyNone) continue;
      }
      auto equalAt = [&](int j) {
        const bool has = LinkedKey(*linked, linkedField, j, value);
        return MovingEqual(table, ownField, i, key, *linked, linkedField, j, value, has);
      };
      int hit = 0;
      for (int j = start + 1; j <= m && !hit; ++j)
        if (equalAt(j)) hit = j;
      for (int j = 1; j <= start && !hit; ++j)
        if (equalAt(j)) hit = j;
      if (hit) {
        built->entries[static_cast<size_t>(i)] = hit;
        ++found;
      }
      start = hit;
    }
  }
  built->entries[0] = found;
  ClearLinkIndex(table, field);
  // Copied before the move below empties built, because the loop over the other fields still needs
  // the entries.
  const std::vector<int32_t> entries = built->entries;
  f->SetLinkIndex(std::move(built));
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    KvtDbField* g = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (i == field || g->Link.Status != 2 || !(g->Link.Mode & 1) || g->Link.RefFieldIndex != f->Link.RefFieldIndex)
      continue;
    ClearLinkIndex(table, i);
    auto copy = std::make_unique<KvtDbLinkIndexArray>();
    copy->entries = entries;
    copy->entries.resize(static_cast<size_t>(RecordStore(table).capacity), 0);
    g->SetLinkIndex(std::move(copy));
  }
  table.SetModified(TRUE);
  return 1;
}

// ---- links that point at this table -----------------------------------------------------------------

void CollectLinkRefs(KvtDb& dbTable, KvtDbOwner* layer, std::vector<KvtDbLinkRef>& list) {
  if (!layer) return;
  static const int kKinds[4] = {2, 1, 3, 4};  // node, arc, polygon, point
  KvtBase* doc = layer->GetOwnerDocument();
  for (int kind : kKinds) {
    KvtDb* table = layer->GetDb(kind);
    if (!table) continue;
    for (int i = 0; i < table->GetFieldCount(); ++i) {
      const KvtDbField* f = table->GetField(i);
      // Only links with status 2 that name this table's id count.
      if (f->Link.Status != 2 || f->Link.DbId != dbTable.GetId()) continue;
      KvtDbLinkRef ref;
      // A layer without a document is still reported, with a null project and layer id 0.
      ref.pProject = doc ? doc->GetMgr() : nullptr;
      ref.nLayerId = doc ? doc->GetId() : 0;
      ref.nKind = kind;
      ref.nField = i;
      ref.link = f->Link;
      list.push_back(ref);
    }
  }
}

int FindLinkRefs(KvtDb& dbTable, std::vector<KvtDbLinkRef>& list, int withCatalogues, HxProgress* progress) {
  std::vector<KvtDbOwner*> layers;
  KvtDbGetServices().ListAllLayers(layers);
  // Results are appended and the list is not cleared first, so entries the caller passed in also
  // make the final result 1.
  for (KvtDbOwner* layer : layers) CollectLinkRefs(dbTable, layer, list);
  // If the visit returns false the result is 0, although the list may already hold links found up
  // to then.
  if (withCatalogues &&
      !KvtDbGetServices().VisitSlotSetLayers([&](KvtDbOwner* layer) { CollectLinkRefs(dbTable, layer, list); },
                                             progress))
    return 0;
  return list.empty() ? 0 : 1;
}
