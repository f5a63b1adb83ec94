// KvtDb: joining the fields of another table by key pairs (equal keys,
// address texts made uniform, or the nearest number), and whether a field
// keeps a link index.
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "coord/AddressDictText.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/exchange/KvtDbJoinTable.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {

constexpr int kJoinTextCapacity = 1024;
constexpr int kJoinKeyCapacity = 4096;
// Ends each field's text inside a combined key, so that the two-field keys ab, c and a, bc stay
// different.
constexpr char16_t kJoinKeyEnd = 0x1B;

enum : int { kJoinAddress = 1, kJoinNearest = 2 };

// One key pair: text is set only when both fields are strings, and size is the byte count of the
// destination field's value, which bounds the raw comparison.
struct JoinPair {
  int key = 0, sourceKey = 0, options = 0;
  bool text = false;
  int size = 0;
};

std::u16string TextOf(KvtDb& table, int field, int record, int capacity) {
  std::vector<char16_t> buffer(static_cast<size_t>(capacity), 0);
  table.GetText(field, record, buffer.data(), capacity, 1);
  buffer.back() = 0;
  return buffer.data();
}

// A cell read through its text as a number, or NaN when no number can be read. NaN fails both
// comparisons in NarrowCandidates, which keeps such source records from being chosen as nearest.
double NumberOf(KvtDb& table, int field, int record) {
  const std::u16string text = TextOf(table, field, record, kJoinTextCapacity);
  size_t used = 0;
  const double x = HxStrToD(text, &used);
  return used ? x : NAN;
}

std::u16string AddressOf(const char16_t* text) {
  std::vector<char16_t> out(kJoinTextCapacity, 0);
  NormalizeAddress(text, out.data(), kJoinTextCapacity);
  return out.data();
}

// The stored value of a cell (null when none): its text for text keys.
const void* StoredValue(KvtDb& table, int field, int record) {
  KvtDbField* f = nullptr;
  const void* value = table.GetRawValue(field, record, 0, &f);
  return value && f && !f->IsNull(record) ? value : nullptr;
}

bool SameStored(const JoinPair& p, const void* mine, const void* theirs) {
  if (!theirs) return false;
  if (!p.text) return std::memcmp(mine, theirs, static_cast<size_t>(p.size)) == 0;
  const auto* a = static_cast<const char16_t*>(mine);
  const auto* b = static_cast<const char16_t*>(theirs);
  if (p.options & kJoinAddress) return AddressOf(a) == AddressOf(b);
  return std::u16string_view(a) == std::u16string_view(b);
}

// Narrows the candidates of a destination record by one key pair.
void NarrowCandidates(KvtDb& dest, KvtDb& source, const JoinPair& p, int record, std::vector<int>& candidates) {
  if (p.options & kJoinNearest) {
    const double x = NumberOf(dest, p.key, record);
    // Distances of 5, 2 and 2 first keep the 5, drop it for the first 2 and then add the second,
    // so ties go on to the next pair. A destination without a number gives NaN distances and ends
    // with no candidates.
    double best = 1e30;
    std::vector<int> kept;
    for (int c : candidates) {
      const double d = std::fabs(NumberOf(source, p.sourceKey, c) - x);
      if (d < best) best = d, kept.clear();
      if (d == best) kept.push_back(c);
    }
    candidates.swap(kept);
    return;
  }
  const void* mine = StoredValue(dest, p.key, record);
  // Without a key value here this pair sets no condition and the candidates stay as they are.
  if (!mine) return;
  std::vector<int> kept;
  for (int c : candidates)
    if (SameStored(p, mine, StoredValue(source, p.sourceKey, c))) kept.push_back(c);
  candidates.swap(kept);
}

// The texts of the key fields, each followed by 0x1B.
std::u16string ExactKey(KvtDb& table, const std::vector<int>& fields, int record) {
  std::u16string key;
  for (int f : fields) key.append(TextOf(table, f, record, kJoinKeyCapacity)).push_back(kJoinKeyEnd);
  return key;
}

}  // namespace

int JoinTable(KvtDb& table, KvtDb* source, const std::vector<int>& keys,
                                  const std::vector<int>& sourceKeys, const std::vector<int>& options,
                                  const std::vector<int>& fields, HxProgress* progress) {
  if (!source || keys.empty() || keys.size() != sourceKeys.size()) return 0;
  if (!options.empty() && options.size() != keys.size()) return 0;
  // Every pair is checked before the table is touched: a return of 0 from this loop leaves it
  // without new fields.
  std::vector<JoinPair> pairs;
  bool matchLoosely = false;
  for (size_t i = 0; i < keys.size(); ++i) {
    JoinPair p{keys[i], sourceKeys[i], options.empty() ? 0 : options[i]};
    const KvtDbField* a = table.GetField(p.key);
    const KvtDbField* b = source->GetField(p.sourceKey);
    if (!a || !b) return 0;
    const int ta = table.GetFieldType(p.key, 1, 10), tb = source->GetFieldType(p.sourceKey, 1, 10);
    if (ta != tb && a->GetValueSize() != b->GetValueSize()) return 0;
    p.text = ta == kFtString && tb == kFtString;
    p.size = a->GetValueSize();
    if (!p.text && p.size <= 0 && !(p.options & kJoinNearest)) return 0;
    matchLoosely = matchLoosely || (p.options & (kJoinAddress | kJoinNearest));
    pairs.push_back(p);
  }
  std::vector<std::pair<int, int>> copied;  // (new field here, source field)
  for (int f : fields) {
    const KvtDbField* def = source->GetField(f);
    if (!def || !AddFieldCopy(table, def)) continue;
    // AddFieldCopy appends, so the new field is the last one; a source field that is missing or
    // cannot be added is skipped. Record 0 is copied here because the record loops start at 1.
    copied.emplace_back(table.GetFieldCount() - 1, f);
    CopyRawValue(table, table.GetFieldCount() - 1, 0, *source, f, 0);
  }
  auto copyFrom = [&](int record, int partner) {
    for (const auto& [mine, theirs] : copied)
      CopyRawValue(table, mine, record, *source, theirs, partner);
  };

  const int count = table.GetRecordCount();
  const unsigned mask = progress ? HxProgress::GetStepMask(static_cast<unsigned>(count)) : 0;
  bool cancelled = false;
  // Polls progress on part of the records: a mask of 15, say, would give r = 1, 17, 33. Without
  // progress the mask is 0 and the null pointer is never reached.
  auto stop = [&](int r) {
    cancelled = cancelled || (mask && (static_cast<unsigned>(r) & mask) == 1 && progress->Step(r, count));
    return cancelled;
  };
  std::vector<int> valid;
  for (int r = 1; r <= source->GetRecordCount(); ++r)
    if (source->IsRecordValid(r)) valid.push_back(r);

  // One address or nearest pair sends all pairs through candidate lists, which scans the valid
  // source records for each destination record; equal keys alone use an index.
  if (matchLoosely) {
    std::vector<int> candidates;
    for (int r = 1; r <= count && !stop(r); ++r) {
      if (!table.IsRecordValid(r)) continue;
      candidates = valid;
      for (const JoinPair& p : pairs) NarrowCandidates(table, *source, p, r, candidates);
      // Candidates keep ascending record order, so the lowest source record wins here, whereas the
      // index below keeps the highest.
      if (!candidates.empty()) copyFrom(r, candidates.front());
    }
  } else {
    std::vector<int> sk, dk;
    for (const JoinPair& p : pairs) sk.push_back(p.sourceKey), dk.push_back(p.key);
    std::map<std::u16string, int> index;
    for (int r : valid) index[ExactKey(*source, sk, r)] = r;  // a later record replaces an earlier one
    for (int r = 1; r <= count && !stop(r); ++r) {
      if (!table.IsRecordValid(r)) continue;
      const auto it = index.find(ExactKey(table, dk, r));
      if (it != index.end()) copyFrom(r, it->second);
    }
  }
  // Cancelling leaves the new fields and the values copied so far in the table. A finished join
  // returns 1 even if no record found a partner.
  if (cancelled || (progress && progress->IsCancelled())) return 0;
  return 1;
}
