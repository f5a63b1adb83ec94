// The chart fields of a table for one display set, with their resolved references.
#include "db/KvtDb.h"
#include "db/KvtDbField.h"
#include "db/KvtDbFieldType.h"

namespace {
constexpr int kChartLinkDepth = 10;
}  // namespace

int KvtDb::GetChartFields(int set, std::vector<int>* fields, std::vector<_DBFIELD_DATA>* refs) {
  if (!fields || !refs) return 0;
  fields->clear();
  refs->clear();
  for (int i = 0; i < GetFieldCount(); ++i) {
    const KvtDbField* f = GetField(i);
    if (f && GetFieldType(i, 1, kChartLinkDepth) == kFtChart && (set ? f->DispKeyB : f->DispKeyF)) fields->push_back(i);
  }
  // Resolved from the last to the first; a field whose reference cannot be made is dropped.
  for (size_t k = fields->size(); k-- > 0;) {
    _DBFIELD_DATA ref;
    if (ResolveField((*fields)[k], &ref, kChartLinkDepth) && ref.pField) refs->insert(refs->begin(), ref);
    else fields->erase(fields->begin() + static_cast<std::ptrdiff_t>(k));
  }
  return static_cast<int>(fields->size());
}
