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

void KvtDb::SetAdoLink(const KvtDbAdoLink& link, int active, int kept) {
  m_AdoLink = link;
  m_bLinkActive = active;
  m_bLinkDefined = kept;
  m_bLinkWritable = KvtDbLinkSteps::GetAdoTableName(*this);
  SetModified(TRUE);
}

void KvtDb::SetDaoLink(const KvtDbDaoLink& link, int active, int kept) {
  m_DaoLink = link;
  m_bLinkActive = active;
  m_bLinkDefined = kept;
  m_bLinkWritable = KvtDbLinkSteps::GetDaoTableName(*this);
  SetModified(TRUE);
}

CMemFile* KvtDb::GetLinkSchema(int evenWhenEmpty) {
  m_LinkBuffer.SeekToBegin();
  if (m_LinkBuffer.GetLength() == 0 && !evenWhenEmpty) return nullptr;
  return &m_LinkBuffer;
}

void KvtDb::SetLinkActive(int active) {
  if (m_bLinkActive == active) return;
  m_bLinkActive = active;
  m_bLinkWritable = KvtDbLinkSteps::GetLinkTableName(*this);
  SetModified(TRUE);
}
