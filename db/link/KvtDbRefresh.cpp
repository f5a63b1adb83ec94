// KvtDb: re-binding fields after changes (formulas, links into other tables,
// chart and note definitions, auto-number flags) and the table refresh that
// also brings records and selection in line with the owning layer.
#include <algorithm>

#include "db/KvtChartDef.h"
#include "db/KvtDb.h"
#include "db/KvtDbFieldKinds.h"
#include "db/KvtDbFieldType.h"
#include "db/KvtDbOwner.h"
#include "db/KvtDbRecordStore.h"
#include "db/KvtDbServices.h"
#include "db/KvtNoteDef.h"
#include "db/edit/KvtDbRecords.h"
#include "db/link/KvtDbRefresh.h"
#include "doc/KvtUserLevel.h"
#include "util/HxWideText.h"

namespace {

// The table's field names as the note definition binds them.
class TableFieldNames : public KvtFieldNames {
public:
  // Turns the names stored in field definitions back into current field indexes and table ids, and
  // then brings key flags, record count and selection in line. Refresh runs RefreshField over the
  // fields, which passes calculated and rank fields to the services and binds links through
  // LinkToTable. Link.Status carries the outcome: 0 is no link, 1 a link not bound to another
  // field, 2 a bound one. The class here only presents a table's names to a note definition and
  // borrows the table by reference.
  explicit TableFieldNames(const KvtDb& table) : m_table(table) {}
  int GetFieldCount() const override { return m_table.GetFieldCount(); }
  std::u16string GetFieldName(int index) const override {
    const char16_t* name = m_table.GetFieldName(index);
    return name ? std::u16string(name) : std::u16string();
  }

private:
  const KvtDb& m_table;
};

KvtDb* AsTable(KvtBase* doc) {
  return doc && doc->IsKindOf(&KvtDb::classRuntimeKvtDb) ? static_cast<KvtDb*>(doc) : nullptr;
}

bool IsAutoNumberType(int type) {
  return type == kFtInteger || type == kFtIntegerZeroForward || type == kFtInteger64 || type == kFtReal ||
         type == kFtDecimal;
}

// The GetFieldTypeEx values whose RenderSubKey flag survives, by element kind.
bool KeepsSubKey(int kind, int typeEx) {
  switch (kind) {
    case 1:
      return typeEx == 4 || typeEx == 7 || typeEx == 8 || typeEx == 9 || typeEx == 12 || typeEx == 16;
    case 2:
    case 4:
      return typeEx == 4 || typeEx == 7 || typeEx == 8 || typeEx == 9 || typeEx == 12 || typeEx == 13 ||
             typeEx == 14 || typeEx == 16;
    case 3: return typeEx == 12;
    default: return false;
  }
}

}  // namespace

void RefreshField(KvtDb& table, int index) {
  KvtDbField* f = table.GetField(index);
  if (!f) return;
  KvtDbServices& services = KvtDbGetServices();
  if (DbIsLiveCalc(f)) {
    services.CompileCalcField(table, index);
    return;
  }
  if (DbIsRank(f) && f->CalcTrigger == 0) {
    services.RefreshRankDef(table, index);
    return;
  }
  if (f->Link.Status != 0) {
    f->Link.Status = 1;
    const bool virtualLink = (f->Link.Mode & 1) != 0;
    // An incomplete link ends the refresh of this field here, with Status left at 1.
    if (!f->Link.DbName[0] || !f->Link.KeyField[0] || !f->Link.MapField[0] || (virtualLink && !f->Link.RefField[0]))
      return;
    f->Link.RefFieldIndex = virtualLink ? table.FindField(f->Link.RefField) : index;
    const std::u16string name(f->Link.DbName);
    KvtMgr* project = table.GetMgr();
    KvtDb* first = project ? services.FindDbInProject(project, name) : nullptr;
    int status = first ? LinkToTable(table, first, index) : 0;
    // If the project gave no table, the one from FindDbByRefEx is bound. If its table gave 1, that
    // one is tried as well, and after it the project's table by name. A 0 from a table the project
    // did find is final.
    if (status != 2) {
      KvtDb* found = AsTable(FindDbByRefEx(name, table.GetId(), 0));
      if (found && !first) {
        LinkToTable(table, found, index);
      } else if (found && status == 1 && LinkToTable(table, found, index) != 2 && project) {
        if (KvtDb* byName = services.FindDbByNameInProject(project, name))
          LinkToTable(table, byName, index);
      }
    }
  }
  if (f->Type == kFtChart && f->ChartDef && f->ChartDef->IsValid()) {
    KvtChartDef& chart = *f->ChartDef;
    // The index list runs parallel to the name list, so it is resized before it is filled.
    chart.m_nFieldIndex.SetSize(chart.m_strFieldName.GetSize());
    for (int i = 0; i < chart.m_strFieldName.GetSize(); ++i)
      chart.m_nFieldIndex[i] = table.FindField(chart.m_strFieldName[i].c_str());
  }
  if (f->Type == kFtTextAttribB && f->NoteDef) {
    TableFieldNames names(table);
    f->NoteDef->Bind(&names);
  }
  if (f->AutoNumber && !IsAutoNumberType(f->Type)) f->AutoNumber = 0;
}

int LinkToTable(KvtDb& table, KvtDb* linked, int index) {
  KvtDbField* f = table.GetField(index);
  if (!f) return 0;
  DBLink& link = f->Link;
  if (!linked) {
    link.DbId = link.KeyFieldIndex = link.MapFieldIndex = 0;
    if (link.Status != 0) link.Status = 1;
    return 0;
  }
  const int key = linked->FindField(link.KeyField);
  const int map = linked->FindField(link.MapField);
  // The id and indexes are stored before they are checked, so after a failure they can hold a
  // table id and negative indexes; Status tells whether they may be used.
  link.DbId = linked->GetId();
  link.KeyFieldIndex = key;
  link.MapFieldIndex = map;
  const bool virtualLink = (link.Mode & 1) != 0;
  if ((virtualLink && link.RefFieldIndex < 0) || key < 0 || map < 0) {
    link.Status = 1;
    return 0;
  }
  if (virtualLink) {
    // Sub keys count only for a virtual link, and a single one in use that cannot be found rejects
    // the whole link.
    for (DbLinkKey& sub : f->LinkKeys) {
      if (!sub.InUse) continue;
      sub.RefFieldIndex = table.FindField(sub.RefField);
      sub.KeyFieldIndex = linked->FindField(sub.KeyField);
      if (sub.RefFieldIndex < 0 || sub.KeyFieldIndex < 0) {
        link.Status = 1;
        return 0;
      }
    }
  }
  // Loaded only once the names have been found, so a link that fails above does not cause a load.
  if (linked->GetLoadState() == KvtLoadDeferred) linked->LoadDeferred(0, nullptr);
  link.Status = virtualLink && link.RefFieldIndex == index ? 1 : 2;
  return link.Status;
}

void Refresh(KvtDb& table, unsigned options) {
  std::vector<KvtDbField*> integerKeys, otherKeys;
  for (int i = 0; i < table.GetFieldCount(); ++i) {
    // The option skips only the re-binding; key flags, records and selection are still brought up
    // to date.
    if (!(options & 0x10000000u)) RefreshField(table, i);
    KvtDbField* f = RecordStore(table).fields[static_cast<size_t>(i)].get();
    if (f->RenderSubKey &&
        !KeepsSubKey(RecordStore(table).owner ? RecordStore(table).kind : 0, table.GetFieldTypeEx(i)))
      f->RenderSubKey = 0;
    if (!f->RenderMainKey) continue;
    if (f->Type == kFtInteger || f->Type == kFtEnum) {
      f->RenderSubKey = 0;
      integerKeys.push_back(f);
    } else {
      otherKeys.push_back(f);
    }
  }
  if (!integerKeys.empty()) {
    // The last integer or enum key wins. With main keys on integer fields 1 and 4 and text field
    // 6, field 4 stays main, 1 loses both flags and 6 becomes a sub key.
    for (size_t i = 0; i + 1 < integerKeys.size(); ++i) integerKeys[i]->RenderMainKey = integerKeys[i]->RenderSubKey = 0;
    for (KvtDbField* f : otherKeys) {
      f->RenderMainKey = 0;
      f->RenderSubKey = 1;
    }
  }
  if (RecordStore(table).multiUser.IsOn()) table.RebuildValidRecords();
  if (RecordStore(table).owner && RecordStore(table).records > 0) {
    // The count is taken from the owner before the valid records are rebuilt and dead ones leave
    // the selection, as both work on the new count. A table with no records does not get here.
    if (RecordStore(table).kind >= 1 && RecordStore(table).kind <= 5)
      SetRecordCount(table, RecordStore(table).owner->GetElementCount(RecordStore(table).kind));
    table.RebuildValidRecords();
    RecordStore(table).selection.RemoveIf(
        [&](int r) { return !RecordStore(table).owner->IsLive(RecordStore(table).kind, r, 1); });
  }
  RecordStore(table).selection.Validate(RecordStore(table).records);
}
