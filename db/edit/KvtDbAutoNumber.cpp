// KvtDb: auto-number fields. A new record gets the largest number of its
// column plus one; the renumbering pass gives records whose number is 0 or
// repeats an earlier record's number fresh numbers above every existing one.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <type_traits>

#include "db/KvtDb.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbNumberBatch.h"
#include "db/KvtDbRecordStore.h"
#include "db/edit/KvtDbAutoNumber.h"
#include "platform/com/OleDecimal.h"

namespace {

// The number after v. Integer columns wrap as the stored 32- and 64-bit
// values do, so a column that already holds the largest integer goes on from
// the smallest one instead of overflowing.
template <typename T>
T NextNumber(T v) {
  if constexpr (std::is_integral_v<T>)
    return static_cast<T>(static_cast<std::make_unsigned_t<T>>(v) + 1u);
  else
    return v + T{1};
}

// Whether a cell holds a number: a Real cell may hold NaN, which is neither
// a number to count up from, nor 0, nor a repeat of another cell.
template <typename T>
bool IsNumber(T v) {
  if constexpr (std::is_floating_point_v<T>)
    return !std::isnan(v);
  else
    return true;
}

// The largest value of rows 0 .. last of a column of T (rows the field lacks
// and cells that hold no number are skipped).
template <typename T>
T LargestOf(const KvtDbField* f, int last) {
  T best = std::numeric_limits<T>::lowest();
  bool any = false;
  for (int row = 0; row <= last; ++row) {
    const void* cell = f->GetSlot(row);
    if (!cell) continue;
    const T v = RecGet<T>(cell, 0);
    if (!IsNumber(v)) continue;
    if (!any || v > best) best = v;
    any = true;
  }
  return any ? best : T{};
}

DECIMAL LargestDecimal(const KvtDbField* f, int last) {
  DECIMAL best{};
  bool any = false;
  for (int row = 0; row <= last; ++row) {
    const void* cell = f->GetSlot(row);
    if (!cell) continue;
    DECIMAL v;
    std::memcpy(&v, cell, sizeof v);
    if (!any || VarDecCmp(&v, &best) == VARCMP_GT) best = v;
    any = true;
  }
  return best;
}

DECIMAL DecimalPlusOne(const DECIMAL& v) {
  DECIMAL one{}, sum{};
  VarDecFromI4(1, &one);
  if (VarDecAdd(&v, &one, &sum) != S_OK) return v;
  return sum;
}

// The shared pass of the three column kinds: rows 0 .. n + 1 of `column`.
template <typename T>
void RenumberColumn(T* column, int n) {
  if (!column || n < 1) return;
  T m{};
  bool any = false;
  for (int r = 0; r <= n + 1; ++r)
    if (IsNumber(column[r]) && (!any || column[r] > m)) {
      m = column[r];
      any = true;
    }
  std::set<T> seen;
  for (int r = 1; r <= n; ++r) {
    T& v = column[r];
    if (!IsNumber(v)) continue;  // kept as it is
    if (v == T{} || seen.count(v)) {
      m = NextNumber(m);
      v = m;
    } else {
      seen.insert(v);
    }
  }
}

}  // namespace

void RenumberIntColumn(int32_t* column, int n) { RenumberColumn(column, n); }
void RenumberInt64Column(int64_t* column, int n) { RenumberColumn(column, n); }
void RenumberRealColumn(double* column, int n) { RenumberColumn(column, n); }

void NumberRecord(KvtDb& table, int row) {
  if (RecordStore(table).numberBatch) RecordStore(table).numberCache.resize(RecordStore(table).fields.size());
  for (size_t i = 0; i < RecordStore(table).fields.size(); ++i) {
    KvtDbField* f = RecordStore(table).fields[i].get();
    if (!f->AutoNumber) continue;
    void* cell = f->GetSlot(row);
    if (!cell) continue;
    const int size = f->GetValueSize();
    const int last = std::max(RecordStore(table).records + 1,
                              RecordStore(table).numberBatch ? RecordStore(table).numberScanLast : 0);
    // In a batch the number given last is the column's largest value.
    const std::vector<uint8_t>* cached = RecordStore(table).numberBatch && !RecordStore(table).numberCache[i].empty()
                                             ? &RecordStore(table).numberCache[i]
                                             : nullptr;
    if (size == 4 && (f->Type == kFtInteger || f->Type == kFtIntegerZeroForward)) {
      const int32_t m = cached ? RecGet<int32_t>(cached->data(), 0) : LargestOf<int32_t>(f, last);
      RecPut<int32_t>(cell, 0, NextNumber(m));
    } else if (size == 8 && f->Type == kFtInteger64) {
      const int64_t m = cached ? RecGet<int64_t>(cached->data(), 0) : LargestOf<int64_t>(f, last);
      RecPut<int64_t>(cell, 0, NextNumber(m));
    } else if (size == 8 && f->Type == kFtReal) {
      const double m = cached ? RecGet<double>(cached->data(), 0) : LargestOf<double>(f, last);
      const double whole = std::isfinite(m) && std::fabs(m) < 9.2e18 ? std::trunc(m) : 0.0;
      RecPut<double>(cell, 0, static_cast<double>(static_cast<int64_t>(whole) + 1));
    } else if (size == 16 && f->Type == kFtDecimal) {
      DECIMAL m;
      if (cached) std::memcpy(&m, cached->data(), sizeof m);
      else m = LargestDecimal(f, last);
      const DECIMAL next = DecimalPlusOne(m);
      std::memcpy(cell, &next, sizeof next);
    } else {
      continue;
    }
    if (RecordStore(table).numberBatch) {
      const auto* bytes = static_cast<const uint8_t*>(cell);
      RecordStore(table).numberCache[i].assign(bytes, bytes + size);
    }
  }
}

KvtDbNumberBatch::KvtDbNumberBatch(KvtDb& table, int scanLast) : m_table(table) {
  RecordStore(m_table).numberCache.clear();
  RecordStore(m_table).numberBatch = 1;
  RecordStore(m_table).numberScanLast = scanLast;
}

KvtDbNumberBatch::~KvtDbNumberBatch() {
  RecordStore(m_table).numberBatch = 0;
  RecordStore(m_table).numberCache.clear();
}

void RenumberAutoFields(KvtDb& table) {
  const int n = RecordStore(table).records;
  for (const std::unique_ptr<KvtDbField>& f : RecordStore(table).fields) {
    if (!f->AutoNumber) continue;
    const int size = f->GetValueSize();
    // The column must hold rows 0 .. n + 1.
    if (size <= 0 || f->Values.size() < static_cast<size_t>(n + 2) * static_cast<size_t>(size)) continue;
    uint8_t* column = f->Values.data();
    if (size == 4 && (f->Type == kFtInteger || f->Type == kFtIntegerZeroForward)) {
      RenumberIntColumn(reinterpret_cast<int32_t*>(column), n);
    } else if (size == 8 && f->Type == kFtInteger64) {
      RenumberInt64Column(reinterpret_cast<int64_t*>(column), n);
    } else if (size == 8 && f->Type == kFtReal) {
      RenumberRealColumn(reinterpret_cast<double*>(column), n);
    } else if (size == 16 && f->Type == kFtDecimal) {
      DECIMAL m = LargestDecimal(f.get(), n + 1);
      for (int r = 1; r <= n; ++r) {
        void* cell = f->GetSlot(r);
        DECIMAL v;
        std::memcpy(&v, cell, sizeof v);
        if (VarDecCmpR8(&v, 0.0) != VARCMP_EQ) continue;
        m = DecimalPlusOne(m);
        std::memcpy(cell, &m, sizeof m);
      }
    }
  }
}
