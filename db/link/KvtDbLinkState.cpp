// KvtDb: the state that the ODBC and ADO-style links of a table share.
#include "db/KvtDb.h"
#include "db/KvtDbStoredSettings.h"
#include "db/link/KvtDbLinkState.h"

// Keeps the ADO and DAO link records in the table's stored settings together with the shared flags
// linkActive, linkDefined and linkWritable. The setters derive linkWritable from the link's mode
// and mark the table modified.
int GetAdoTableName(const KvtDb& dbTable, std::u16string* name) {
  if (DbStoredSettings(dbTable).adoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = DbStoredSettings(dbTable).adoLink.TableName;
  return 1;
}

int GetDaoTableName(const KvtDb& dbTable, std::u16string* name) {
  if (DbStoredSettings(dbTable).daoLink.Mode != kDbLinkTable) return 0;
  if (name) *name = DbStoredSettings(dbTable).daoLink.TableName;
  return 1;
}

int GetLinkTableName(const KvtDb& dbTable, std::u16string* name) {
  if (!DbStoredSettings(dbTable).linkActive) return 0;
  // The ADO link is asked first, so its name wins when both links are in table mode.
  return GetAdoTableName(dbTable, name) || GetDaoTableName(dbTable, name) ? 1 : 0;
}

void SetAdoLink(KvtDb& table, const KvtDbAdoLink& link, int active, int kept) {
  DbStoredSettings(table).adoLink = link;
  DbStoredSettings(table).linkActive = active;
  DbStoredSettings(table).linkDefined = kept;
  // Reads the mode just stored, so the link must be assigned before this line.
  DbStoredSettings(table).linkWritable = GetAdoTableName(table);
  table.SetModified(TRUE);
}

void SetDaoLink(KvtDb& table, const KvtDbDaoLink& link, int active, int kept) {
  DbStoredSettings(table).daoLink = link;
  DbStoredSettings(table).linkActive = active;
  DbStoredSettings(table).linkDefined = kept;
  DbStoredSettings(table).linkWritable = GetDaoTableName(table);
  table.SetModified(TRUE);
}

CMemFile* GetLinkSchema(KvtDb& table, int evenWhenEmpty) {
  // The buffer belongs to the table's settings; callers get a pointer to it and must not free it.
  DbStoredSettings(table).linkBuffer.SeekToBegin();
  if (DbStoredSettings(table).linkBuffer.GetLength() == 0 && !evenWhenEmpty) return nullptr;
  return &DbStoredSettings(table).linkBuffer;
}

void SetLinkActive(KvtDb& table, int active) {
  if (DbStoredSettings(table).linkActive == active) return;
  DbStoredSettings(table).linkActive = active;
  // GetLinkTableName answers 0 while linkActive is 0, so the flag has to be set first.
  DbStoredSettings(table).linkWritable = GetLinkTableName(table);
  table.SetModified(TRUE);
}
