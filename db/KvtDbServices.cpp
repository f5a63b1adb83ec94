// The default answers of the services a table asks of the layers above it,
// and their accessor on the service record.
#include "db/KvtDbServices.h"

#include "db/KvtDb.h"
#include "db/calc/KvtCalc.h"
#include "db/exchange/KvtDbMultiUserSave.h"
#include "db/exchange/KvtDbRankFields.h"
#include "util/EngineServices.h"

int KvtDbServices::CalcFieldValue(KvtDb& table, int field, int record, double* number, std::u16string* text) {
  return KvtCalcFieldValue(table, field, record, number, text);
}

int KvtDbServices::GetRankValue(KvtDb& table, int field, int record) {
  // The leading :: is needed: inside the class the plain name finds this member first, and since
  // the arguments fit, it would call itself without end.
  return ::GetRankValue(table, field, record);
}
int KvtDbServices::CompileCalcField(KvtDb& table, int field) { return KvtCalcCompileField(table, field); }
void KvtDbServices::RefreshRankDef(KvtDb& table, int field) { ::ResolveRankRef(table, field); }
// Passes whatever the check or level, so a table is not held back when no project layer overrides
// this.
BOOL KvtDbServices::ProjectCheck(KvtMgr*, int, int) { return TRUE; }
void KvtDbServices::MarkProjectModified(KvtMgr*) {}
KvtDb* KvtDbServices::FindDbInProject(KvtMgr*, const std::u16string&) { return nullptr; }
KvtDb* KvtDbServices::FindDbByNameInProject(KvtMgr*, const std::u16string&) { return nullptr; }
// Leaves the vector as it came; entries the caller already put there stay.
void KvtDbServices::ListAllLayers(std::vector<KvtDbOwner*>&) {}
// Answers 1 because 0 means the progress object asked to stop; here visit is never called and
// progress is not touched.
int KvtDbServices::VisitSlotSetLayers(const std::function<void(KvtDbOwner*)>&, HxProgress*) { return 1; }
std::u16string KvtDbServices::GetLayerItemPath(KvtBase*) { return {}; }
std::u16string KvtDbServices::GetTableItemPath(KvtBase*) { return {}; }
std::u16string KvtDbServices::GetProjectKeyString(KvtMgr*, const std::u16string&) { return {}; }
int KvtDbServices::IsProjectBaseLayer(KvtMgr*, KvtBase*) { return 0; }
// A caller that divides by the denominator has to test for this 0 first.
double KvtDbServices::GetDispScaleDenomi(KvtMgr*) { return 0.0; }
double KvtDbServices::GetViewRotation(KvtMgr*) { return 0.0; }
std::u16string KvtDbServices::GetProjectTitle(KvtMgr*) { return {}; }
std::u16string KvtDbServices::GetProjectPath(KvtMgr*) { return {}; }
KvtDb* KvtDbServices::FindLayerDbInProject(KvtMgr*, const std::u16string&, int) { return nullptr; }
KvtMgr* KvtDbServices::FindProjectInTree(KvtMgr*, const std::u16string&) { return nullptr; }
std::u16string KvtDbServices::GetItemFolderName(KvtBase*, int) { return {}; }
std::u16string KvtDbServices::GetStyleCaption(KvtDb&, const std::u16string&, int, int) { return {}; }
int KvtDbServices::GetFilePageCount(const std::u16string&) { return 0; }
// The meaning of a, b and c changes with op, and they are passed on in the same order: for
// kDbMuMove, a = 2, b = 7, c = 3 moves three records from 7 to 2. Delete ignores c, and an unknown
// op answers 0 without touching the table.
int KvtDbServices::MultiUserOp(KvtDb& table, int op, int a, int b, int c) {
  switch (op) {
    case kDbMuAdd:
      return ::MultiUserAppend(table, a, b);
    case kDbMuInsert:
      return ::MultiUserInsert(table, a, b, c);
    case kDbMuDelete:
      return ::MultiUserDelete(table, a, b);
    case kDbMuDeleteSelected:
      return ::MultiUserDeleteSelected(table);
    case kDbMuMove:
      return ::MultiUserMove(table, a, b, c);
    default: return 0;
  }
}

KvtDbServices& KvtDbGetServices() {
  // Read anew on each call, so an implementation set later answers from the next call on.
  if (KvtDbServices* services = EngineGetServices().Db) return *services;
  EngineServiceMissing("Db");
  // Built once, when first needed, and kept until the process ends, so the reference stays valid.
  static KvtDbServices defaults;
  return defaults;
}
