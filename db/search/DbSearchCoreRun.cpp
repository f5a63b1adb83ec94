// The stored conditions of a table run as one search: list order, AND/OR
// connectors left to right, on one table (selection or flags) or across
// several tables joined on a key field.
#include <algorithm>
#include <cstring>

#include "db/KvtDb.h"
#include "db/search/DbSearchCore.h"
#include "db/search/KvtDbSearch.h"
#include "util/HxProgress.h"

namespace {

// Runs the checked conditions in list order and joins their hits from left to right. RunChain does
// this for one table on byte flags indexed by record number, and both SearchAndMark and
// SearchFlags rest on it; SearchTables joins the key texts of the hits instead, since record
// numbers of different tables cannot be matched. The searching itself goes through RunCondition.
// An inactive condition takes no part, and its AndOr is ignored too.
bool IsActive(const DbSearchKey& k) { return k.KeyCheck != 0 && k.Field >= 0; }

// One condition's search over the candidates (null: every record).
void RunCondition(KvtDb& table, const DbSearchKey& k, int linkKeySearch, const uint8_t* candidates,
                  std::vector<int>& hits) {
  hits.clear();
  hits.reserve(static_cast<size_t>(table.GetRecordCount() / 10 + 1024));
  if (k.RefFlag != 0 && k.RefKey >= 0)
    KvtDbSearchRecords(table, k.Field, k.Mode, nullptr, k.RefKey, candidates, hits, 1);
  else
    KvtDbSearchRecords(table, k.Field, k.Mode, k.Key.c_str(), -1, candidates, hits, linkKeySearch ? 0 : 1);
}

// The chain of active conditions into flags (n + 1 bytes, zeroed by the
// caller); `first` holds the first condition's candidates (null: every record),
// `selection` (may be null) the records an OR may add.
void RunChain(KvtDb& table, const std::vector<DbSearchKey>& keys, int linkKeySearch, uint8_t* flags, uint8_t* work,
              const uint8_t* first, const uint8_t* selection) {
  const int n = table.GetRecordCount();
  const DbSearchKey* previous = nullptr;
  std::vector<int> hits;
  for (const DbSearchKey& k : keys) {
    if (!IsActive(k)) continue;
    const bool isAnd = previous && previous->AndOr != 1;
    if (!previous) {
      if (first)
        std::memcpy(work, first, static_cast<size_t>(n) + 1);
      else
        std::memset(work, 1, static_cast<size_t>(n) + 1);
    } else {
      // After AND only the records hit so far are searched again; after OR only those not hit yet,
      // as far as the selection admits them. With records 1 and 2 of 4 hit, AND searches 1 and 2,
      // OR searches 3 and 4.
      for (int r = 1; r <= n; ++r)
        work[r] = isAnd ? flags[r] : static_cast<uint8_t>(!flags[r] && (!selection || selection[r]));
    }
    work[0] = 0;
    RunCondition(table, k, linkKeySearch, work, hits);
    // The old hits were copied to work, so the flags can be emptied and only records that passed
    // again are set. After OR they stay and new hits are added: A OR B AND C means (A OR B) AND C.
    if (isAnd) std::memset(flags, 0, static_cast<size_t>(n) + 1);
    for (int r : hits)
      if (r >= 1 && r <= n) flags[r] = 1;
    previous = &k;
  }
}

}  // namespace

int DbSearchCore::SearchAndMark(KvtDb& table) {
  const int n = table.GetRecordCount();
  const size_t size = static_cast<size_t>(std::max(n, 0)) + 256;
  std::vector<uint8_t> flags(size, 0), work(size, 0), selection;
  if (MarkedOnly) {
    // Built before ClearMark empties the table's selection further down, because it decides which
    // records may be searched.
    selection.assign(size, 0);
    for (int r : table.Selection())
      if (r >= 1 && r <= n) selection[static_cast<size_t>(r)] = 1;
  }
  RunChain(table, m_keys, LinkKeySearch, flags.data(), work.data(), MarkedOnly ? selection.data() : nullptr,
           MarkedOnly ? selection.data() : nullptr);
  std::vector<int> hits;
  for (int r = 1; r <= n; ++r)
    if (flags[static_cast<size_t>(r)]) hits.push_back(r);
  if (ClearMark) table.ClearSelection();
  if (!hits.empty()) {
    // With MarkedOnly the hits are a subset of the old selection, so replacing narrows it. Without
    // either switch they are added: selection 2, 5 and hits 2, 3 give 2, 3, 5, while the return
    // value is 2, the number of hits.
    if (ClearMark || MarkedOnly) {
      table.SetSelection(hits);
    } else {
      std::vector<int> merged = table.Selection();
      merged.insert(merged.end(), hits.begin(), hits.end());
      std::sort(merged.begin(), merged.end());
      merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
      table.SetSelection(merged);
    }
  }
  return static_cast<int>(hits.size());
}

int DbSearchCore::SearchFlags(KvtDb& table, uint8_t* flags, uint8_t* work) {
  if (!flags || !work) return 0;
  const int n = table.GetRecordCount();
  std::memset(flags, 0, static_cast<size_t>(std::max(n, 0)) + 1);
  RunChain(table, m_keys, LinkKeySearch, flags, work, nullptr, nullptr);
  return 1;
}

int DbSearchCore::SearchTables(const std::vector<KvtDb*>& tables, const std::u16string& keyFieldName,
                               std::set<std::u16string>& result, HxProgress* progress) {
  const int m = static_cast<int>(std::count_if(m_keys.begin(), m_keys.end(), IsActive));
  const DbSearchKey* previous = nullptr;
  int k = 0;
  std::vector<int> hits;
  for (const DbSearchKey& key : m_keys) {
    if (!IsActive(key)) continue;
    if (progress && progress->Step(k, m)) break;
    ++k;
    // A condition without a table is skipped before previous is set, so the next join uses the
    // AndOr of the last condition that was searched.
    if (key.DbID < 0 || key.DbID >= static_cast<int>(tables.size()) || !tables[static_cast<size_t>(key.DbID)])
      continue;
    KvtDb& table = *tables[static_cast<size_t>(key.DbID)];
    RunCondition(table, key, LinkKeySearch, nullptr, hits);
    const int field = table.FindField(keyFieldName.c_str());
    std::set<std::u16string> texts;
    char16_t buffer[256];
    for (int r : hits) {
      buffer[0] = 0;
      if (field >= 0 && table.GetText(field, r, buffer, 256, 0)) texts.insert(buffer);
    }
    // With result {A, B} and texts {B, C}, AND leaves {B} and OR gives {A, B, C}. Texts the caller
    // left in result take part as well, as it is not cleared at the start.
    if (previous && previous->AndOr != 1) {
      std::set<std::u16string> kept;
      for (const std::u16string& t : result)
        if (texts.count(t)) kept.insert(t);
      result.swap(kept);
    } else {
      result.insert(texts.begin(), texts.end());
    }
    previous = &key;
  }
  return static_cast<int>(result.size());
}

namespace {

// The merged list over the entries of `keys`, as far as both reach.
int CopyOver(std::vector<DbSearchKey>& keys, const std::vector<DbSearchKey>& list) {
  // With ten entries and a merged list of twelve, ten are copied and 12 is returned, so a return
  // value above the entry count shows that conditions were cut off.
  for (size_t i = 0; i < keys.size() && i < list.size(); ++i) keys[i] = list[i];
  return static_cast<int>(list.size());
}

}  // namespace

int DbSearchCore::AppendKeys(const DbSearchCore& other) {
  std::vector<DbSearchKey> list;
  for (const DbSearchKey& k : m_keys)
    if (k.KeyCheck) list.push_back(k);
  for (const DbSearchKey& k : other.m_keys) {
    if (!k.KeyCheck) continue;
    if (!list.empty()) list.back().AndOr = k.AndOr;
    list.push_back(k);
  }
  return CopyOver(m_keys, list);
}

// Each condition keeps its own AndOr, so the last checked one of other decides how the first of
// this list is joined.
int DbSearchCore::PrependKeys(const DbSearchCore& other) {
  std::vector<DbSearchKey> list;
  for (const DbSearchKey& k : other.m_keys)
    if (k.KeyCheck) list.push_back(k);
  for (const DbSearchKey& k : m_keys)
    if (k.KeyCheck) list.push_back(k);
  return CopyOver(m_keys, list);
}
