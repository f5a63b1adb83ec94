#include "db/exchange/KvtDbExportList.h"

#include <vector>

#include "db/KvtDb.h"
#include "util/HxFileOps.h"

int KvtDbExportExcluded(const KvtDbField* field) { return field && field->Confidential ? 1 : 0; }

std::vector<int> KvtDbExportFields(KvtDb& table, const std::vector<int>* list, unsigned flags) {
  std::vector<int> all;
  if (!list) {
    for (int i = 0; i < table.GetFieldCount(); ++i) all.push_back(i);
    list = &all;
  }
  std::vector<int> out;
  out.reserve(list->size());
  for (int i : *list) {
    const KvtDbField* f = table.GetField(i);
    if (!f || KvtDbExportExcluded(f)) continue;
    if ((flags & kExportSkipHidden) && f->Hide[0]) continue;
    out.push_back(i);
  }
  return out;
}

std::vector<int> KvtDbExportRecords(KvtDb& table, unsigned flags) {
  std::vector<int> out;
  if (flags & kExportSelected) {
    const int n = table.GetSelectedCount();
    for (int i = 0; i < n; ++i) {
      int record = 0;
      if (table.GetSelectedRecord(i, &record) && record > 0) out.push_back(record);
    }
    return out;
  }
  const int n = table.GetInfo(2);
  out.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    int record = 0;
    if (table.GetValidRecord(i, &record) && record > 0) out.push_back(record);
  }
  return out;
}

std::u16string KvtDbCellText(KvtDb& table, int field, int record, unsigned flags, int link, int capacity) {
  std::vector<char16_t> buffer(static_cast<size_t>(capacity > 1 ? capacity : 2), 0);
  const int n = static_cast<int>(buffer.size());
  const int ok = (flags & kExportDisplay) ? table.GetDispText(field, record, buffer.data(), n, link)
                                          : table.GetText(field, record, buffer.data(), n, link);
  if (!ok) return {};
  buffer[buffer.size() - 1] = 0;
  return std::u16string(buffer.data());
}

std::u16string KvtDbExportTempPath(const std::u16string& path) { return path + u"~"; }

int KvtDbExportCommit(const std::u16string& temp, const std::u16string& path) {
  return HxMoveFile(temp.c_str(), path.c_str()) ? 1 : 0;
}
