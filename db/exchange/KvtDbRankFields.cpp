// KvtDb: rank fields (the rank of another field's value in a table of
// ranges), the field join by one key pair, and the expansion of a field of
// name=value lists into one field per name.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/exchange/KvtDbRankFields.h"
#include "util/HxProgress.h"
#include "util/HxTextMatch.h"
#include "util/HxTokenizer.h"
#include "util/HxWideText.h"

namespace {

constexpr int kKeyValueTextCapacity = 0x100000;

// The rank entries that really exist (the count and the array agree).
size_t RankEntryCount(const KvtDbRankDef& def) {
  const size_t count = def.Head.Count > 0 ? static_cast<size_t>(def.Head.Count) : 0;
  return count < def.Ranks.size() ? count : def.Ranks.size();
}

// The key of a record as bytes: the text of a text key, else the value's
// first `size` bytes; empty when the record has no key value.
std::u16string JoinKey(KvtDb& table, int field, int record, bool text, int size) {
  KvtDbField* f = nullptr;
  const void* value = table.GetRawValue(field, record, 0, &f);
  if (!value || !f || f->IsNull(record)) return {};
  if (text) return std::u16string(static_cast<const char16_t*>(value));
  // A text paired with a non-text key: its first units stand for the bytes.
  if (f->GetBaseType() == kFtString) return std::u16string(static_cast<const char16_t*>(value)).substr(0, size / 2 + 1);
  const char16_t* units = static_cast<const char16_t*>(value);
  std::u16string key(units, static_cast<size_t>(size + 1) / 2);
  if (size % 2) key.back() = static_cast<char16_t>(static_cast<const uint8_t*>(value)[size - 1]);
  return key;
}

}  // namespace

int IsRankField(const KvtDb& table, int field) {
  const KvtDbField* f = table.GetField(field);
  return f && DbIsRank(f) ? 1 : 0;
}

int HasRankDef(const KvtDb& table, int field) {
  const KvtDbField* f = table.GetField(field);
  return f && DbIsRank(f) && f->RankDef && RankEntryCount(*f->RankDef) > 0 ? 1 : 0;
}

int SetRankDef(KvtDb& table, int field, const KvtDbRankDef& definition) {
  KvtDbField* f = table.GetField(field);
  if (!f) return 0;
  f->SetRankDef(definition);
  return 1;
}

int GetRankDef(const KvtDb& table, int field, KvtDbRankDef& definition) {
  const KvtDbField* f = table.GetField(field);
  return f && f->GetRankDef(definition) ? 1 : 0;
}

int ResolveRankRef(KvtDb& table, int field) {
  KvtDbField* f = table.GetField(field);
  if (!f || !DbIsRank(f) || !f->RankDef) return 0;
  KvtDbRankHead& head = f->RankDef->Head;
  head.Ref[255] = 0;
  head.Kept = table.FindField(head.Ref);
  return head.Kept >= 0 ? 1 : 0;
}

int GetRankValue(KvtDb& table, int field, int record) {
  if (!HasRankDef(table, field)) return 0;
  const KvtDbRankDef& def = *table.GetField(field)->RankDef;
  const int ref = def.Head.Kept;
  if (ref < 0 || ref >= table.GetFieldCount() || ref == field) return 0;
  const double x = table.GetDouble(ref, record, 10);
  const size_t n = RankEntryCount(def);
  for (size_t i = 0; i < n; ++i) {
    const _DBFIELD_RANKDEF_RANK& r = def.Ranks[i];
    if (r.Range0 <= x && (x < r.Range1 || (i + 1 == n && x <= r.Range1))) return r.Rank;
  }
  return 0;
}

int JoinFields(KvtDb& dbTable, int keyField, KvtDb* other, int otherKeyField,
                                   const std::vector<int>& fields, int /*reserved*/, HxProgress* progress) {
  if (!other || keyField < 0 || otherKeyField < 0 || fields.empty()) return 0;
  KvtDbField* a = dbTable.GetField(keyField);
  KvtDbField* b = other->GetField(otherKeyField);
  if (!a || !b || dbTable.GetFieldLinkMode(keyField) || other->GetFieldLinkMode(otherKeyField)) return 0;
  if (a->GetBaseType() != b->GetBaseType() && a->GetValueSize() != b->GetValueSize()) return 0;
  const bool text = a->GetBaseType() == kFtString && b->GetBaseType() == kFtString;
  const int size = a->GetValueSize();

  std::vector<std::pair<int, int>> copied;  // (new field here, field of the other table)
  for (int i : fields) {
    const KvtDbField* f = other->GetField(i);
    if (!f || !AddFieldCopy(dbTable, f)) continue;
    copied.emplace_back(dbTable.GetFieldCount() - 1, i);
  }
  if (copied.empty()) return 0;
  for (const auto& [mine, theirs] : copied) CopyRawValue(dbTable, mine, 0, *other, theirs, 0);

  // The first live record of the other table per key: the partner a linear search would find.
  std::unordered_map<std::u16string, int> partners;
  for (int r = 1; r <= other->GetRecordCount(); ++r) {
    if (!other->IsRecordValid(r)) continue;
    const std::u16string key = JoinKey(*other, otherKeyField, r, text, size);
    if (!key.empty()) partners.emplace(key, r);
  }
  const int count = dbTable.GetRecordCount();
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0;
  int found = 0;
  for (int i = 1; i <= count; ++i) {
    if (mask && (static_cast<unsigned>(i) & mask) == 1 && progress->Step(i, count)) break;
    if (!dbTable.IsRecordValid(i)) continue;
    const std::u16string key = JoinKey(dbTable, keyField, i, text, size);
    if (key.empty()) continue;
    const auto it = partners.find(key);
    if (it == partners.end()) continue;
    for (const auto& [mine, theirs] : copied)
      CopyRawValue(dbTable, mine, i, *other, theirs, it->second);
    ++found;
  }
  return found;
}

int ExpandKeyValueField(KvtDb& table, int field, int flags) {
  KvtDbField* f = table.GetField(field);
  if (!f) return 0;
  f->Hide[0] = 1;
  const int before = table.GetFieldCount();
  std::vector<char16_t> buffer(kKeyValueTextCapacity, 0);
  // Cells of a record's text, cut in place: (name, value) of each cell with "=".
  auto pairsOf = [&](int record, std::vector<std::pair<std::u16string, const char16_t*>>& out, std::u16string& text) {
    out.clear();
    buffer[0] = 0;
    table.GetText(field, record, buffer.data(), kKeyValueTextCapacity, 1);
    text = buffer.data();
    char16_t* cursor = nullptr;
    for (char16_t* c = HxCsvTokenize(text.data(), &cursor); c; c = HxCsvTokenize(nullptr, &cursor)) {
      char16_t* eq = c;
      while (*eq && *eq != u'=') ++eq;
      if (!*eq) continue;
      out.emplace_back(std::u16string(c, static_cast<size_t>(eq - c)), eq + 1);
    }
  };
  std::map<std::u16string, int> names;
  std::vector<std::pair<std::u16string, const char16_t*>> pairs;
  std::u16string text;
  for (int r = table.GetRecordCount(); r >= 0; --r) {
    pairsOf(r, pairs, text);
    for (const auto& [name, value] : pairs) {
      if (names.count(name)) continue;
      AddField(table, kFtString, 0, 1);
      const int index = table.GetFieldCount() - 1;
      table.SetFieldName(index, name.c_str());
      if (HxFindNoCase(name.c_str(), u"url") || HxFindNoCase(name.c_str(), u"uri"))
        table.GetField(index)->Flags |= kFieldRelation;
      names.emplace(name, index);
    }
  }
  for (int r = table.GetRecordCount(); r >= 0; --r) {
    pairsOf(r, pairs, text);
    for (const auto& [name, value] : pairs) SetText(table, names[name], r, value);
  }
  if ((flags & 1) && before > 0) MoveField(table, table.GetFieldCount() - 1, before - 1);
  return static_cast<int>(names.size());
}
