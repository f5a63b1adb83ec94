// KvtDb: the state that the ODBC and ADO-style links of a table share.
#include "db/KvtDb.h"
#include "db/link/KvtDbLinkSteps.h"

int KvtDbLinkSteps::GetAdoTableName(const KvtDb& dbTable, std::u16string* name) {
  if (dbTable.m_AdoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = dbTable.m_AdoLink.TableName;
  return 1;
}

int KvtDbLinkSteps::GetDaoTableName(const KvtDb& dbTable, std::u16string* name) {
  if (dbTable.m_DaoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = dbTable.m_DaoLink.TableName;
  return 1;
}

int KvtDbLinkSteps::GetLinkTableName(const KvtDb& dbTable, std::u16string* name) {
  if (!dbTable.m_bLinkActive) return 0;
  return KvtDbLinkSteps::GetAdoTableName(dbTable, name) || KvtDbLinkSteps::GetDaoTableName(dbTable, name) ? 1 : 0;
}

void KvtDbLinkSteps::SetAdoLink(KvtDb& table, const KvtDbAdoLink& link, int active, int kept) {
  table.m_AdoLink = link;
  table.m_bLinkActive = active;
  table.m_bLinkDefined = kept;
  table.m_bLinkWritable = KvtDbLinkSteps::GetAdoTableName(table);
  table.SetModified(TRUE);
}

void KvtDbLinkSteps::SetDaoLink(KvtDb& table, const KvtDbDaoLink& link, int active, int kept) {
  table.m_DaoLink = link;
  table.m_bLinkActive = active;
  table.m_bLinkDefined = kept;
  table.m_bLinkWritable = KvtDbLinkSteps::GetDaoTableName(table);
  table.SetModified(TRUE);
}

CMemFile* KvtDbLinkSteps::GetLinkSchema(KvtDb& table, int evenWhenEmpty) {
  table.m_LinkBuffer.SeekToBegin();
  if (table.m_LinkBuffer.GetLength() == 0 && !evenWhenEmpty) return nullptr;
  return &table.m_LinkBuffer;
}

void KvtDbLinkSteps::SetLinkActive(KvtDb& table, int active) {
  if (table.m_bLinkActive == active) return;
  table.m_bLinkActive = active;
  table.m_bLinkWritable = KvtDbLinkSteps::GetLinkTableName(table);
  table.SetModified(TRUE);
}
