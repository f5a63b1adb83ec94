// KvtDb: the state that the ODBC and ADO-style links of a table share.
#include "db/KvtDb.h"

int KvtDb::GetAdoTableName(std::u16string* name) const {
  if (m_AdoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = m_AdoLink.TableName;
  return 1;
}

int KvtDb::GetDaoTableName(std::u16string* name) const {
  if (m_DaoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = m_DaoLink.TableName;
  return 1;
}

int KvtDb::GetLinkTableName(std::u16string* name) const {
  if (!m_bLinkActive) return 0;
  return GetAdoTableName(name) || GetDaoTableName(name) ? 1 : 0;
}

void KvtDb::SetAdoLink(const KvtDbAdoLink& link, int active, int kept) {
  m_AdoLink = link;
  m_bLinkActive = active;
  m_bLinkDefined = kept;
  m_bLinkWritable = GetAdoTableName();
  SetModified(TRUE);
}

void KvtDb::SetDaoLink(const KvtDbDaoLink& link, int active, int kept) {
  m_DaoLink = link;
  m_bLinkActive = active;
  m_bLinkDefined = kept;
  m_bLinkWritable = GetDaoTableName();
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
  m_bLinkWritable = GetLinkTableName();
  SetModified(TRUE);
}
