// Record sort and permutation of an attribute table: the comparison of two
// records on one field, the stable sort by up to twenty keys (a layer's table
// has its layer reorder the elements, which moves the records along), and
// the move of a run of records into a given order with every stored column,
// the selection and the multi-user states.
//
// Each sort carries its own comparison context: the keys, and a collator
// of the root locale at tertiary strength made for the call (ICU collators
// are not shared between threads), so concurrent sorts never see each
// other's keys and need no lock.
#include <unicode/ucol.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbMultiUser.h"
#include "db/KvtDbOwner.h"
#include "db/edit/KvtDbUndo.h"
#include "db/link/KvtDbRefresh.h"
#include "db/search/KvtDbSort.h"

namespace {

constexpr int kMaxSortKeys = 20;
constexpr int kTextRoom = 4096;

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using SortCollator = std::unique_ptr<UCollator, CollatorCloser>;

// The root locale's collator ("" names the root).
SortCollator MakeSortCollator() {
  UErrorCode status = U_ZERO_ERROR;
  SortCollator c(ucol_open("", &status));
  if (U_FAILURE(status) || !c) return nullptr;
  ucol_setStrength(c.get(), UCOL_TERTIARY);
  return c;
}

template <class T>
int CompareOrdered(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles in a total order: a value that is not a number follows every
// number and equals another such value, so that a sort stays well-defined.
int CompareDoubleTotal(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return CompareOrdered(a, b);
}

// How one field's values compare.
enum class SortKeyClass { kNone, kText, kInt, kInt64, kDouble, kBytes };

struct SortFieldKey {
  SortKeyClass cls = SortKeyClass::kNone;
  bool getters = false;  // calculated, ranked or actively linked: read as the getters give it
  int size = 0;          // bytes of a value compared byte for byte
};

SortFieldKey ClassifySortField(KvtDb& table, int field) {
  SortFieldKey k;
  const KvtDbField* f = table.GetField(field);
  if (!f) return k;
  const int base = GetBaseTypeOfCode(f->Type);
  k.getters = table.IsCalcField(field) || table.GetFieldLinkMode(field);
  if (k.getters) {
    switch (base) {
      case 0: k.cls = SortKeyClass::kText; break;
      case 1: k.cls = SortKeyClass::kInt; break;
      case 3: k.cls = SortKeyClass::kInt64; break;
      case 4: case 8: case 16: k.cls = SortKeyClass::kDouble; break;
      default: break;
    }
    return k;
  }
  int stored = base;
  if (table.GetFieldLinkModeInactive(field)) stored = f->Type == 0 ? 0 : 1;
  switch (stored) {
    case 0: k.cls = SortKeyClass::kText; break;
    case 1: k.cls = SortKeyClass::kInt; break;
    case 3: k.cls = SortKeyClass::kInt64; break;
    case 4: case 16: case 8: k.cls = SortKeyClass::kDouble; break;
    case 30: case 31: break;
    default:
      k.cls = SortKeyClass::kBytes;
      k.size = f->GetValueSize();
      if (k.size <= 0) k.cls = SortKeyClass::kNone;
      break;
  }
  return k;
}

// The comparison context of one call.
class RecordComparer {
public:
  explicit RecordComparer(KvtDb& table) : m_table(table) {}

  int Compare(int a, int b, int field) {
    const SortFieldKey k = ClassifySortField(m_table, field);
    switch (k.cls) {
      case SortKeyClass::kNone: return 0;
      case SortKeyClass::kText: return CompareTexts(Text(field, a, k, m_a), Text(field, b, k, m_b));
      case SortKeyClass::kInt: return CompareOrdered(m_table.GetInt(field, a, k.getters ? 1 : 0), m_table.GetInt(field, b, k.getters ? 1 : 0));
      case SortKeyClass::kInt64:
        return CompareOrdered(m_table.GetInt64(field, a, k.getters ? 1 : 0), m_table.GetInt64(field, b, k.getters ? 1 : 0));
      case SortKeyClass::kDouble:
        return CompareDoubleTotal(m_table.GetDouble(field, a, k.getters ? 1 : 0), m_table.GetDouble(field, b, k.getters ? 1 : 0));
      case SortKeyClass::kBytes: {
        const void* va = m_table.GetRawValue(field, a, 0);
        const void* vb = m_table.GetRawValue(field, b, 0);
        if (!va || !vb) return 0;
        const int c = std::memcmp(va, vb, static_cast<size_t>(k.size));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      }
    }
    return 0;
  }

  // The text of a record's value, as the locale comparison takes it.
  const std::u16string& Text(int field, int record, const SortFieldKey& k, std::u16string& out) {
    out.assign(kTextRoom, u'\0');
    if (!m_table.GetText(field, record, out.data(), kTextRoom, k.getters ? 1 : 0)) out[0] = 0;
    out.resize(std::char_traits<char16_t>::length(out.data()));
    return out;
  }
  int CompareTexts(const std::u16string& a, const std::u16string& b) {
    if (!m_collator) m_collator = MakeSortCollator();
    if (!m_collator) return 0;
    const UCollationResult r = ucol_strcoll(m_collator.get(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                                            static_cast<int32_t>(b.size()));
    return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }
  UCollator* Collator() {
    if (!m_collator) m_collator = MakeSortCollator();
    return m_collator.get();
  }

private:
  KvtDb& m_table;
  SortCollator m_collator;
  std::u16string m_a, m_b;
};

// One sort key read once per record: the values the comparison of the key
// would read, in a form that compares the same way (texts as collation
// keys, whose byte order is the collator's order).
struct SortColumn {
  SortFieldKey key;
  bool descending = false;
  std::vector<int64_t> ints;
  std::vector<double> doubles;
  std::vector<std::string> texts;
  std::vector<const void*> bytes;

  int Compare(int a, int b) const {
    int c = 0;
    switch (key.cls) {
      case SortKeyClass::kNone: return 0;
      case SortKeyClass::kText: {
        const int r = texts[static_cast<size_t>(a)].compare(texts[static_cast<size_t>(b)]);
        c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        break;
      }
      case SortKeyClass::kInt:
      case SortKeyClass::kInt64: c = CompareOrdered(ints[static_cast<size_t>(a)], ints[static_cast<size_t>(b)]); break;
      case SortKeyClass::kDouble: c = CompareDoubleTotal(doubles[static_cast<size_t>(a)], doubles[static_cast<size_t>(b)]); break;
      case SortKeyClass::kBytes: {
        const void* va = bytes[static_cast<size_t>(a)];
        const void* vb = bytes[static_cast<size_t>(b)];
        if (!va || !vb) return 0;
        const int r = std::memcmp(va, vb, static_cast<size_t>(key.size));
        c = r < 0 ? -1 : (r > 0 ? 1 : 0);
        break;
      }
    }
    return descending ? -c : c;
  }
};

void ReadSortColumn(KvtDb& table, RecordComparer& cmp, int field, int n, SortColumn& col) {
  col.key = ClassifySortField(table, field);
  const int depth = col.key.getters ? 1 : 0;
  const size_t rows = static_cast<size_t>(n) + 1;
  switch (col.key.cls) {
    case SortKeyClass::kNone: break;
    case SortKeyClass::kInt:
    case SortKeyClass::kInt64:
      col.ints.resize(rows);
      for (int r = 1; r <= n; ++r)
        col.ints[static_cast<size_t>(r)] =
            col.key.cls == SortKeyClass::kInt ? table.GetInt(field, r, depth) : table.GetInt64(field, r, depth);
      break;
    case SortKeyClass::kDouble:
      col.doubles.resize(rows);
      for (int r = 1; r <= n; ++r) col.doubles[static_cast<size_t>(r)] = table.GetDouble(field, r, depth);
      break;
    case SortKeyClass::kBytes:
      col.bytes.resize(rows);
      for (int r = 1; r <= n; ++r) col.bytes[static_cast<size_t>(r)] = table.GetRawValue(field, r, 0);
      break;
    case SortKeyClass::kText: {
      col.texts.resize(rows);
      UCollator* c = cmp.Collator();
      std::u16string text;
      std::vector<uint8_t> buf(256);
      for (int r = 1; r <= n; ++r) {
        cmp.Text(field, r, col.key, text);
        if (!c) continue;  // without a collator every text compares equal
        const int32_t len = static_cast<int32_t>(text.size());
        int32_t need = ucol_getSortKey(c, text.data(), len, buf.data(), static_cast<int32_t>(buf.size()));
        if (need > static_cast<int32_t>(buf.size())) {
          buf.resize(static_cast<size_t>(need));
          need = ucol_getSortKey(c, text.data(), len, buf.data(), need);
        }
        // The key ends in a zero byte, which is left off.
        if (need > 0) col.texts[static_cast<size_t>(r)].assign(reinterpret_cast<const char*>(buf.data()), need - 1);
      }
      break;
    }
  }
}

}  // namespace

int CompareRecordsOnField(KvtDb& table, int a, int b, int field) {
  RecordComparer cmp(table);
  return cmp.Compare(a, b, field);
}

int SortRecords(KvtDb* table, const int* keyFields, const int* descending, int countAndFlags) {
  if (!table) return 0;
  const int k = countAndFlags & 0xFFFFFF;
  KvtDbOwner* owner = table->GetLayer();
  if (!(countAndFlags & 0x1000000) && owner && owner->IsChangeTracking()) return 0;
  const int n = table->GetRecordCount();
  std::vector<int> order(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i + 1;

  const int keys = keyFields ? std::min(k, kMaxSortKeys) : 0;
  RecordComparer cmp(*table);
  std::vector<SortColumn> columns(static_cast<size_t>(keys));
  for (int i = 0; i < keys; ++i) {
    ReadSortColumn(*table, cmp, keyFields[i], n, columns[static_cast<size_t>(i)]);
    columns[static_cast<size_t>(i)].descending = descending && descending[i] != 0;
  }
  // Ties go to the lower record number, so the order is total and stable.
  if (keys == 1 && (columns[0].key.cls == SortKeyClass::kInt || columns[0].key.cls == SortKeyClass::kInt64)) {
    // One integer key: the values travel with their record numbers.
    std::vector<std::pair<int64_t, int>> pairs(order.size());
    for (size_t i = 0; i < order.size(); ++i) pairs[i] = {columns[0].ints[static_cast<size_t>(order[i])], order[i]};
    if (columns[0].descending)
      std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
      });
    else
      std::sort(pairs.begin(), pairs.end());
    for (size_t i = 0; i < order.size(); ++i) order[i] = pairs[i].second;
  } else {
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      for (const SortColumn& col : columns)
        if (const int c = col.Compare(a, b)) return c < 0;
      return a < b;
    });
  }

  if (owner) {
    const int kind = table->GetKind();
    if (kind >= 1 && kind <= 4 && n > 0) owner->ReorderElements(kind, 1, n, order.data());
    owner->ResetProjectUndo();
    ClearUndo(*table);
  } else if (n > 0) {
    PermuteRecordsChecked(*table, 1, n, order.data());
  }
  Refresh(*table, 0xFFFF);
  return 1;
}

int PermuteRecordsChecked(KvtDb& table, int first, int last, const int* order) {
  const int capacity = table.GetInfo(3);
  if (first < 0 || last < first || last >= capacity) return 0;
  if (table.GetLayer()) return 1;
  return PermuteRecords(&table, first, last, order);
}

int PermuteRecords(KvtDb* table, int first, int last, const int* order) {
  if (!table || !order) return 0;
  const int capacity = table->GetInfo(3);
  if (first < 0 || last < first || last >= capacity) return 0;
  const int n = last - first + 1;
  // Every entry must name a row of the table before anything moves.
  for (int i = 0; i < n; ++i)
    if (order[i] < 0 || order[i] >= capacity) return 0;

  // The selection follows its records.
  std::vector<int> inverse(static_cast<size_t>(capacity), -1);
  for (int i = 0; i < n; ++i) inverse[static_cast<size_t>(order[i])] = i;
  std::vector<int> selection = table->Selection();
  bool moved = false;
  for (int& r : selection)
    if (r >= first && r <= last && inverse[static_cast<size_t>(r)] >= 0) {
      r = first + inverse[static_cast<size_t>(r)];
      moved = true;
    }
  if (moved) {
    std::sort(selection.begin(), selection.end());
    table->SetSelection(selection);
  }

  for (int f = 0; f < table->GetFieldCount(); ++f) {
    KvtDbField* field = table->GetField(f);
    const int size = field ? field->GetValueSize() : 0;
    if (size <= 0) continue;
    std::vector<uint8_t> aside(static_cast<size_t>(n) * static_cast<size_t>(size));
    std::vector<uint8_t> nulls(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      if (const void* slot = field->GetSlot(order[i]))
        std::memcpy(aside.data() + static_cast<size_t>(i) * size, slot, static_cast<size_t>(size));
      nulls[static_cast<size_t>(i)] = static_cast<uint8_t>(field->IsNull(order[i]));
    }
    for (int i = 0; i < n; ++i) {
      if (void* slot = field->GetSlot(first + i))
        std::memcpy(slot, aside.data() + static_cast<size_t>(i) * size, static_cast<size_t>(size));
      if (field->IsNullable()) field->SetNull(first + i, nulls[static_cast<size_t>(i)]);
    }
  }

  if (table->IsMultiUser()) {
    std::vector<TableRecordLogEntry>& states = table->GetMultiUserStates();
    if (static_cast<int>(states.size()) > last) {
      std::vector<TableRecordLogEntry> aside(static_cast<size_t>(n));
      for (int i = 0; i < n; ++i)
        if (order[i] < static_cast<int>(states.size())) aside[static_cast<size_t>(i)] = states[static_cast<size_t>(order[i])];
      for (int i = 0; i < n; ++i) states[static_cast<size_t>(first + i)] = aside[static_cast<size_t>(i)];
    }
  }
  table->SetModified(TRUE);
  return 1;
}
