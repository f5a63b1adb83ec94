// KvtDb: the state that the ODBC and ADO-style links of a table share.
#include "db/KvtDb.h"
#include "db/KvtDbStoredSettings.h"
#include "db/link/KvtDbLinkSteps.h"

int KvtDbLinkSteps::GetAdoTableName(const KvtDb& dbTable, std::u16string* name) {
  if (DbStoredSettings(dbTable).adoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = DbStoredSettings(dbTable).adoLink.TableName;
  return 1;
}

int KvtDbLinkSteps::GetDaoTableName(const KvtDb& dbTable, std::u16string* name) {
  if (DbStoredSettings(dbTable).daoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = DbStoredSettings(dbTable).daoLink.TableName;
  return 1;
}

int KvtDbLinkSteps::GetLinkTableName(const KvtDb& dbTable, std::u16string* name) {
  if (!DbStoredSettings(dbTable).linkActive) return 0;
  return KvtDbLinkSteps::GetAdoTableName(dbTable, name) || KvtDbLinkSteps::GetDaoTableName(dbTable, name) ? 1 : 0;
}

void KvtDbLinkSteps::SetAdoLink(KvtDb& table, const KvtDbAdoLink& link, int active, int kept) {
  DbStoredSettings(table).adoLink = link;
  DbStoredSettings(table).linkActive = active;
  DbStoredSettings(table).linkDefined = kept;
  DbStoredSettings(table).linkWritable = KvtDbLinkSteps::GetAdoTableName(table);
  table.SetModified(TRUE);
}

void KvtDbLinkSteps::SetDaoLink(KvtDb& table, const KvtDbDaoLink& link, int active, int kept) {
  DbStoredSettings(table).daoLink = link;
  DbStoredSettings(table).linkActive = active;
  DbStoredSettings(table).linkDefined = kept;
  DbStoredSettings(table).linkWritable = KvtDbLinkSteps::GetDaoTableName(table);
  table.SetModified(TRUE);
}

CMemFile* KvtDbLinkSteps::GetLinkSchema(KvtDb& table, int evenWhenEmpty) {
  DbStoredSettings(table).linkBuffer.SeekToBegin();
  if (DbStoredSettings(table).linkBuffer.GetLength() == 0 && !evenWhenEmpty) return nullptr;
  return &DbStoredSettings(table).linkBuffer;
}

void KvtDbLinkSteps::SetLinkActive(KvtDb& table, int active) {
  if (DbStoredSettings(table).linkActive == active) return;
  DbStoredSettings(table).linkActive = active;
  DbStoredSettings(table).linkWritable = KvtDbLinkSteps::GetLinkTableName(table);
  table.SetModified(TRUE);
}
