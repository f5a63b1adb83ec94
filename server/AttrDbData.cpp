// Table data by table and field names: link refreshes, reads of all or of
// matching records and writes into records. Names only select tables and
// fields of the project in memory; none of them reaches an outside database.
#include <optional>
#include <vector>

#include "db/DbErrorInfo.h"
#include "db/KvtDb.h"
#include "db/search/KvtDbSearch.h"
#include "project/KvtMgr.h"
#include "server/AttrAnswers.h"
#include "util/HxTokenizer.h"

namespace {

constexpr int kValueSize = 1024;

KvtDb* FindTable(KvtMgr* project, const std::u16string& name) {
  return project && !name.empty() ? project->FindDb(name.c_str()) : nullptr;
}

// Every tab-separated field of the text, as NextField gives them.
std::vector<std::u16string> SplitAtTabs(const std::u16string& text) {
  std::vector<std::u16string> items;
  size_t at = 0;
  while (const std::optional<std::u16string_view> field = NextField(text, u'\t', at)) items.emplace_back(*field);
  return items;
}

std::u16string Value(KvtDb& table, int field, int record, int follow) {
  if (field < 0) return {};
  std::vector<char16_t> buffer(kValueSize + 1, u'\0');
  if (!table.GetText(field, record, buffer.data(), kValueSize, follow)) return {};
  buffer.back() = u'\0';
  return buffer.data();
}

}  // namespace

std::optional<std::u16string_view> NextField(std::u16string_view text, char16_t separator, size_t& position) {
  if (position >= text.size()) return std::nullopt;
  size_t end = text.find(separator, position);
  if (end == std::u16string_view::npos) end = text.size();
  const std::u16string_view field = text.substr(position, end - position);
  position = end + 1;
  return field;
}

int SplitTabList(const std::u16string& text, std::vector<std::u16string>& out) {
  out.clear();
  std::u16string copy = text;
  char16_t* cursor = nullptr;
  for (char16_t* item = HxTokenize(copy.data(), u"\t", &cursor); item; item = HxTokenize(nullptr, u"\t", &cursor))
    out.emplace_back(item);
  return static_cast<int>(out.size());
}

int GetFieldIndexList(KvtDb& table, const std::u16string& text, std::vector<int>& out) {
  std::vector<std::u16string> names;
  SplitTabList(text, names);
  out.clear();
  for (const std::u16string& name : names) out.push_back(table.FindField(name.c_str()));
  return static_cast<int>(out.size());
}

namespace {

// What the driver said, on one line.
std::u16string RefreshReason(const DbErrorInfo& error) {
  std::u16string text = error.m_strDescription.empty() ? error.m_strMessage : error.m_strDescription;
  for (char16_t& c : text)
    if (c == u'\r' || c == u'\n') c = u' ';
  return text.empty() ? u"no reason given" : text;
}

}  // namespace

int DbLinkRefresh(KvtMgr* project, const std::u16string& name, std::u16string* reason) {
  KvtDb* table = FindTable(project, name);
  if (!table) return 0;
  int ok = 0;
  DbErrorInfo error;
  if (table->IsDaoLinked()) ok = table->DaoRefresh(1, &error);
  if (table->IsAdoLinked()) {
    error = DbErrorInfo();
    ok = table->AdoRefresh(1, &error);
  }
  if (!ok && reason && (table->IsDaoLinked() || table->IsAdoLinked())) *reason = RefreshReason(error);
  return ok ? 1 : 0;
}

int DbLinkRefreshEx(KvtMgr* project, const std::u16string& name, const std::u16string& keyField,
                    const std::u16string& keyValue, const std::u16string& fields, const std::u16string& values) {
  KvtDb* table = FindTable(project, name);
  const int key = table ? table->FindField(keyField.c_str()) : -1;
  if (key < 0) return 0;
  std::vector<int> records;
  // Equality for every kind of key field (a plain mode 0 would mean "greater" for numbers).
  const int equal = KvtDbMatchCode(KvtDbMatch::TextEqual, true);
  if (table->SearchRecords(key, equal, keyValue.c_str(), -1, nullptr, records, 1) <= 0) return 0;
  std::vector<int> indexes;
  for (const std::u16string& field : SplitAtTabs(fields)) indexes.push_back(table->FindField(field.c_str()));
  const std::vector<std::u16string> texts = SplitAtTabs(values);
  for (int record : records)
    for (size_t k = 0; k < indexes.size() && k < texts.size(); ++k)
      if (indexes[k] >= 0) table->SetText(indexes[k], record, texts[k].c_str(), 0);
  return static_cast<int>(records.size());
}

std::u16string GetDbData(KvtMgr* project, const std::u16string& name, const std::u16string& fields,
                         const std::u16string& keyFields, const std::u16string& keyValues, int flags) {
  KvtDb* table = FindTable(project, name);
  if (!table) return {};
  std::vector<int> output, keys;
  if (GetFieldIndexList(*table, fields, output) == 0)
    for (int f = 0; f < table->GetFieldCount(); ++f) output.push_back(f);
  GetFieldIndexList(*table, keyFields, keys);
  std::vector<std::u16string> keyTexts;
  SplitTabList(keyValues, keyTexts);
  const int follow = (flags & 0x10) ? 0 : 1;
  const bool filtered = !keys.empty() && keyTexts.size() >= keys.size();
  std::u16string text;
  const int count = table->GetInfo(0);
  for (int record = 1; record <= count; ++record) {
    bool match = true;
    for (size_t c = 0; filtered && match && c < keys.size(); ++c) {
      const std::u16string value = Value(*table, keys[c], record, follow);
      match = (flags & 1) ? value.find(keyTexts[c]) != std::u16string::npos : value == keyTexts[c];
    }
    if (!match) continue;
    for (int f : output) text += Value(*table, f, record, follow) + u"\t";
  }
  if (!text.empty()) text.pop_back();
  return text;
}

int SetDbData(KvtMgr* project, const std::u16string& name, const std::u16string& fields,
              const std::u16string& values, int record) {
  KvtDb* table = FindTable(project, name);
  if (!table) return 0;
  std::vector<int> indexes;
  if (GetFieldIndexList(*table, fields, indexes) == 0)
    for (int f = 0; f < table->GetFieldCount(); ++f) indexes.push_back(f);
  std::vector<std::u16string> texts;
  SplitTabList(values, texts);
  if (record < 1 || record > table->GetInfo(0)) return 1;
  for (size_t k = 0; k < indexes.size() && k < texts.size(); ++k)
    if (indexes[k] >= 0) table->SetText(indexes[k], record, texts[k].c_str(), 0);
  return 1;
}
