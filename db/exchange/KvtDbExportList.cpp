/*
 * Supplies the table writers with their common groundwork. A writer asks for the field indexes and
 * record numbers to put out, then fetches a text per cell, with the same flag bits steering all
 * three choices. The writing itself runs as a callback inside the replacing function, which opens
 * a temporary file, closes it and moves it over the target only after success.
 */
#include "db/exchange/KvtDbExportList.h"

#include <memory>
#include <vector>

#include "db/KvtDb.h"
#include "doc/DocError.h"
#include "doc/KvtFileReplace.h"
#include "util/HxFileOps.h"
#include "util/HxOpenFile.h"
#include "util/HxRoad.h"

int KvtDbExportExcluded(const KvtDbField* field) { return field && field->Confidential ? 1 : 0; }

std::vector<int> KvtDbExportFields(KvtDb& table, const std::vector<int>* list, unsigned flags) {
  std::vector<int> all;
  if (!list) {
    for (int i = 0; i < table.GetFieldCount(); ++i) all.push_back(i);
    // From here both cases share one loop; the order and any repeats of a given list are kept, so
    // {3, 1, 3} stays {3, 1, 3}.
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
      // Positions count from 0 but record numbers from 1, so a lookup that fails or leaves 0 is
      // dropped.
      if (table.GetSelectedRecord(i, &record) && record > 0) out.push_back(record);
    }
    return out;
  }
  const int n = table.GetInfo(2);
  // A negative count cast to size_t would ask for an enormous reservation.
  out.reserve(static_cast<size_t>(n > 0 ? n : 0));
  for (int i = 0; i < n; ++i) {
    int record = 0;
    if (table.GetValidRecord(i, &record) && record > 0) out.push_back(record);
  }
  return out;
}

std::u16string KvtDbCellText(KvtDb& table, int field, int record, unsigned flags, int link, int capacity) {
  // One buffer per thread, grown to the largest capacity asked for.
  thread_local std::vector<char16_t> buffer;
  // At least 2 units leave room for one character and the terminator.
  const int n = capacity > 1 ? capacity : 2;
  if (buffer.size() < static_cast<size_t>(n)) buffer.resize(static_cast<size_t>(n));
  buffer[0] = 0;
  const int ok = (flags & kExportDisplay) ? table.GetDispText(field, record, buffer.data(), n, link)
                                          : table.GetText(field, record, buffer.data(), n, link);
  if (!ok) return {};
  // Ends the text at this call's capacity, since the shared buffer may be larger and hold older
  // text beyond it.
  buffer[static_cast<size_t>(n) - 1] = 0;
  return std::u16string(buffer.data());
}

int KvtDbWriteReplacing(const std::u16string& name, int* error, const std::function<int(CFile& file, int* error)>& write) {
  // The caller's name as the road takes it: a relative one against the
  // current folder, as the imports take theirs.
  const std::u16string path = HxRoadCallerName(name);
  int code = 0;
  // A name only a save makes (never "<name>~", which may be a user's file).
  const std::u16string temp = KvtMakeTempFileFor(path, false);
  std::unique_ptr<CFile> file(temp.empty() ? nullptr : HxOpenWriteFile(temp.c_str()));
  if (!file) {
    if (!temp.empty()) KvtRemoveFile(temp);
    if (error) *error = KvtErrCreate;
    return 0;
  }
  int ok = 0;
  try {
    ok = write(*file, &code);
    // Close belongs inside the try because flushing the last data can still fail.
    file->Close();
  } catch (const CFileException&) {
    file->Abort();
    ok = 0;
    code = KvtErrWriteTable;
  }
  // Windows does not normally rename or delete a file that is still open, so the object goes
  // first.
  file.reset();
  if (ok) {
    // Must precede the move, while the old target still exists to take the permissions from.
    KvtKeepFileAccess(path, temp);
    if (!KvtPlaceFile(temp, path)) ok = 0, code = KvtErrRename;
  }
  if (!ok) KvtRemoveFile(temp);
  if (error) *error = ok ? 0 : code;
  return ok;
}
