// The one-line forwarders of KvtDb: the members that code outside db/ calls
// by name, each handing the table to its operation in the folder of its
// concept. Code in db/ calls the operations directly.
#include "db/KvtDb.h"

#include <utility>

#include "db/edit/KvtDbEditSteps.h"
#include "db/exchange/KvtDbExchangeSteps.h"
#include "db/io/KvtDbFileSteps.h"
#include "db/link/KvtDbLinkSteps.h"
#include "db/search/KvtDbDistinctValues.h"
#include "db/search/KvtDbSearch.h"
#include "db/search/KvtDbSearchSteps.h"

// db/link/KvtDbLinkSteps.h
int KvtDb::AdoRefresh(int force, DbErrorInfo* err) { return KvtDbLinkSteps::AdoRefresh(*this, force, err); }
int KvtDb::AdoLoadQuery(const std::u16string& connect, const std::u16string& user, const std::u16string& password,
                        const std::u16string& sql, DbErrorInfo* err) {
  return KvtDbLinkSteps::AdoLoadQuery(*this, connect, user, password, sql, err);
}
int KvtDb::AdoWriteBack(DbErrorInfo* err) { return KvtDbLinkSteps::AdoWriteBack(*this, err); }
KvtDb* KvtDb::OpenOutsideTable(const std::u16string& kind, const std::u16string& server, const std::u16string& database,
                               const std::u16string& source, const std::u16string& user, const std::u16string& password,
                               std::u16string* error) {
  return KvtDbLinkSteps::OpenOutsideTable(kind, server, database, source, user, password, error);
}
int KvtDb::BulkRefresh(std::u16string* message, const std::u16string& folder) {
  return KvtDbLinkSteps::BulkRefresh(*this, message, folder);
}
int KvtDb::BulkUpdate(std::u16string* message, const std::u16string& folder) {
  return KvtDbLinkSteps::BulkUpdate(*this, message, folder);
}
void KvtDb::SetAdoLink(const KvtDbAdoLink& link, int active, int kept) {
  return KvtDbLinkSteps::SetAdoLink(*this, link, active, kept);
}
void KvtDb::SetDaoLink(const KvtDbDaoLink& link, int active, int kept) {
  return KvtDbLinkSteps::SetDaoLink(*this, link, active, kept);
}
CMemFile* KvtDb::GetLinkSchema(int evenWhenEmpty) { return KvtDbLinkSteps::GetLinkSchema(*this, evenWhenEmpty); }
void KvtDb::SetLinkActive(int active) { return KvtDbLinkSteps::SetLinkActive(*this, active); }
std::u16string KvtDb::BuildColumnDefs(int followLinks, int flags, const std::vector<int>* fields,
                                      const std::u16string& dbms) {
  return KvtDbLinkSteps::BuildColumnDefs(*this, followLinks, flags, fields, dbms);
}
int KvtDb::ExportToAdoTable(const std::u16string& connect, const std::u16string& user, const std::u16string& password,
                            const std::u16string& table, DbErrorInfo* err, int followLinks, int flags,
                            const std::vector<int>* fields) {
  return KvtDbLinkSteps::ExportToAdoTable(*this, connect, user, password, table, err, followLinks, flags, fields);
}
int KvtDb::AdoExportQuery(const std::u16string& connect, const std::u16string& user, const std::u16string& password,
                          const std::u16string& sql, DbErrorInfo* err, int followLinks, int flags) {
  return KvtDbLinkSteps::AdoExportQuery(*this, connect, user, password, sql, err, followLinks, flags);
}
int KvtDb::AdoExportProcedure(const std::u16string& connect, const std::u16string& user, const std::u16string& password,
                              const std::u16string& procedure, DbErrorInfo* err, int followLinks, int flags) {
  return KvtDbLinkSteps::AdoExportProcedure(*this, connect, user, password, procedure, err, followLinks, flags);
}
int KvtDb::WriteBackToLink(std::u16string* message) { return KvtDbLinkSteps::WriteBackToLink(*this, message); }
int KvtDb::UpsertOutsideRows(const std::u16string& kind, const std::u16string& server, const std::u16string& database,
                             const std::u16string& table, const std::vector<int>& fields,
                             const std::vector<int>& records, std::u16string* message) {
  return KvtDbLinkSteps::UpsertOutsideRows(*this, kind, server, database, table, fields, records, message);
}
int KvtDb::FindLinkedRecord(int field, int record, int* next) {
  return KvtDbLinkSteps::FindLinkedRecord(*this, field, record, next);
}
void KvtDb::ClearLinkIndex(int field) { return KvtDbLinkSteps::ClearLinkIndex(*this, field); }
int KvtDb::BuildLinkIndex(int field, HxProgress* progress) {
  return KvtDbLinkSteps::BuildLinkIndex(*this, field, progress);
}
int KvtDb::DaoRefresh(int force, DbErrorInfo* err) { return KvtDbLinkSteps::DaoRefresh(*this, force, err); }
int KvtDb::ExportToOdbc(const std::u16string& file, const std::u16string& connect, const std::u16string& table,
                        int followLinks, int flags, const std::vector<int>* fields, DbErrorInfo* err) {
  return KvtDbLinkSteps::ExportToOdbc(*this, file, connect, table, followLinks, flags, fields, err);
}

// db/io/KvtDbFileSteps.h
BOOL KvtDb::WriteNdv(CFile* file, int* error, HxProgress* progress, unsigned flags) {
  return KvtDbFileSteps::WriteNdv(*this, file, error, progress, flags);
}
BOOL KvtDb::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return KvtDbFileSteps::WriteBinary(*this, file, error, progress);
}
BOOL KvtDb::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  return KvtDbFileSteps::LoadFile(*this, path, error, progress);
}
BOOL KvtDb::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return KvtDbFileSteps::Save(*this, path, error, progress);
}
BOOL KvtDb::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error, HxProgress* progress) {
  return KvtDbFileSteps::SaveFile(*this, path, generation, flags, error, progress);
}
BOOL KvtDb::LoadDeferred(int mode, HxProgress* progress) { return KvtDbFileSteps::LoadDeferred(*this, mode, progress); }
BOOL KvtDb::ReadInfo(CFile* file, int* error) { return KvtDbFileSteps::ReadInfo(*this, file, error); }
BOOL KvtDb::ReadInfoFromPath(const std::u16string& path, int* error) {
  return KvtDbFileSteps::ReadInfoFromPath(*this, path, error);
}
KvtDb* KvtDb::Dup(int mode) { return KvtDbFileSteps::Dup(*this, mode); }
BOOL KvtDb::WriteSelectedRecords(CFile* file) { return KvtDbFileSteps::WriteSelectedRecords(*this, file); }
KvtDb* KvtDb::CopyLive() { return KvtDbFileSteps::CopyLive(*this); }
BOOL KvtDb::ReadLegacy(CFile* file, int* error, HxProgress* progress, int flags) {
  return KvtDbFileSteps::ReadLegacy(*this, file, error, progress, flags);
}
BOOL KvtDb::ReadOldest(CFile* file, int* error, HxProgress* progress) {
  return KvtDbFileSteps::ReadOldest(*this, file, error, progress);
}
void* KvtDb::PackRecord(int record, const std::vector<int>* fields) {
  return KvtDbFileSteps::PackRecord(*this, record, fields);
}
int KvtDb::UnpackRecord(int record, const void* block) { return KvtDbFileSteps::UnpackRecord(*this, record, block); }
int KvtDb::UnpackRecord(int record, const void* block, int64_t length) {
  return KvtDbFileSteps::UnpackRecord(*this, record, block, length);
}
BOOL KvtDb::ReadNdv(CFile* file, int* error, HxProgress* progress, int flags) {
  return KvtDbFileSteps::ReadNdv(*this, file, error, progress, flags);
}
BOOL KvtDb::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  return KvtDbFileSteps::ReadBinary(*this, file, error, progress);
}
int KvtDb::OpenRecordWindow(const std::u16string& path, int* error) {
  return KvtDbFileSteps::OpenRecordWindow(*this, path, error);
}
int KvtDb::FindWindowRecordByInt(int key) { return KvtDbFileSteps::FindWindowRecordByInt(*this, key); }
int KvtDb::FindWindowRecordByText(const char16_t* text) { return KvtDbFileSteps::FindWindowRecordByText(*this, text); }
BOOL KvtDb::WriteXmlBody(HxXmlWriter* w, int d, HxProgress* progress) {
  return KvtDbFileSteps::WriteXmlBody(*this, w, d, progress);
}
int KvtDb::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  return KvtDbFileSteps::OnXmlElement(*this, element, parser);
}
void KvtDb::OnXmlClose(KvtBaseParser* arg0) { return KvtDbFileSteps::OnXmlClose(*this, arg0); }
void KvtDb::InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest) {
  return KvtDbFileSteps::InitParentCell(cell, parentId, field, record, digest);
}
KvtDb* KvtDb::OpenNestedTable(int field, int record, int depth) {
  return KvtDbFileSteps::OpenNestedTable(*this, field, record, depth);
}
int KvtDb::WriteBackToParent() { return KvtDbFileSteps::WriteBackToParent(*this); }

// db/exchange/KvtDbExchangeSteps.h
int KvtDb::ExportDbf(const std::u16string& path, unsigned valueFlags, unsigned flags, const std::vector<int>* fields,
                     int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ExportDbf(*this, path, valueFlags, flags, fields, error, progress);
}
int KvtDb::ImportDbf(const std::u16string& path, int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ImportDbf(*this, path, error, progress);
}
int KvtDb::ExportExcelXmlFile(const std::u16string& path, int link, unsigned flags, const std::vector<int>* fields,
                              int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ExportExcelXmlFile(*this, path, link, flags, fields, error, progress);
}
int KvtDb::ExportExcelXml(CFile* file, int link, unsigned flags, const std::vector<int>* fields, int* error,
                          HxProgress* progress) {
  return KvtDbExchangeSteps::ExportExcelXml(*this, file, link, flags, fields, error, progress);
}
int KvtDb::FindFieldFuzzy(const char16_t* name, double* score) const {
  return KvtDbExchangeSteps::FindFieldFuzzy(*this, name, score);
}
int KvtDb::TextFieldToNumber(int field, const char16_t* allowed) {
  return KvtDbExchangeSteps::TextFieldToNumber(*this, field, allowed);
}
int KvtDb::ConvertNumericTexts(const char16_t* allowed) {
  return KvtDbExchangeSteps::ConvertNumericTexts(*this, allowed);
}
int KvtDb::ConvertIntegralReals() { return KvtDbExchangeSteps::ConvertIntegralReals(*this); }
int KvtDb::WriteHtmlTable(const std::u16string& path, const char16_t* caption, unsigned flags,
                          const std::vector<int>* fields) {
  return KvtDbExchangeSteps::WriteHtmlTable(*this, path, caption, flags, fields);
}
int KvtDb::JoinTable(KvtDb* source, const std::vector<int>& keys, const std::vector<int>& sourceKeys,
                     const std::vector<int>& options, const std::vector<int>& fields, HxProgress* progress) {
  return KvtDbExchangeSteps::JoinTable(*this, source, keys, sourceKeys, options, fields, progress);
}
TableRecordLogEntry* KvtDb::GetRecordLogEntry(int record) {
  return KvtDbExchangeSteps::GetRecordLogEntry(*this, record);
}
int KvtDb::SetMultiUser(const std::u16string& path) { return KvtDbExchangeSteps::SetMultiUser(*this, path); }
int KvtDb::MultiUserSave(const std::u16string& path, int* generations, int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::MultiUserSave(*this, path, generations, error, progress);
}
int KvtDb::IsRankField(int field) const { return KvtDbExchangeSteps::IsRankField(*this, field); }
int KvtDb::HasRankDef(int field) const { return KvtDbExchangeSteps::HasRankDef(*this, field); }
int KvtDb::SetRankDef(int field, const KvtDbRankDef& definition) {
  return KvtDbExchangeSteps::SetRankDef(*this, field, definition);
}
int KvtDb::GetRankDef(int field, KvtDbRankDef& definition) const {
  return KvtDbExchangeSteps::GetRankDef(*this, field, definition);
}
int KvtDb::ResolveRankRef(int field) { return KvtDbExchangeSteps::ResolveRankRef(*this, field); }
int KvtDb::GetRankValue(int field, int record) { return KvtDbExchangeSteps::GetRankValue(*this, field, record); }
int KvtDb::JoinFields(int keyField, KvtDb* other, int otherKeyField, const std::vector<int>& fields, int reserved,
                      HxProgress* progress) {
  return KvtDbExchangeSteps::JoinFields(*this, keyField, other, otherKeyField, fields, reserved, progress);
}
int KvtDb::ExpandKeyValueField(int field, int flags) {
  return KvtDbExchangeSteps::ExpandKeyValueField(*this, field, flags);
}
int KvtDb::CopySideRecord(int row, KvtDb* source, int sourceRow, const std::vector<int>& map, int timeColumn,
                          int sourceTimeColumn, int status, int oldId) {
  return KvtDbExchangeSteps::CopySideRecord(*this, row, source, sourceRow, map, timeColumn, sourceTimeColumn, status,
                                            oldId);
}
int KvtDb::CopyRecordKeepStamp(int row, int sourceRow, KvtDb* source, const std::vector<int>& map, int32_t* stamp) {
  return KvtDbExchangeSteps::CopyRecordKeepStamp(*this, row, sourceRow, source, map, stamp);
}
int KvtDb::ExportCsvFile(const std::u16string& path, int header, int link, unsigned flags,
                         const std::vector<int>* fields, int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ExportCsvFile(*this, path, header, link, flags, fields, error, progress);
}
int KvtDb::ExportCsv(CFile* file, CFile* typeFile, int header, int link, unsigned flags, const std::vector<int>* fields,
                     int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ExportCsv(*this, file, typeFile, header, link, flags, fields, error, progress);
}
int KvtDb::CopyToClipboard(void* window, int header, int link, unsigned flags, const std::vector<int>* fields,
                           HxProgress* progress) {
  return KvtDbExchangeSteps::CopyToClipboard(*this, window, header, link, flags, fields, progress);
}
int KvtDb::ExportHtmlTable(std::u16string& text, int header, int link, unsigned flags, const std::vector<int>* fields,
                           HxProgress* progress) {
  return KvtDbExchangeSteps::ExportHtmlTable(*this, text, header, link, flags, fields, progress);
}
int KvtDb::ImportText(const std::u16string& path, int header, int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ImportText(*this, path, header, error, progress);
}
int KvtDb::ImportTextFromFile(CFile* file, int header, int* error, HxProgress* progress) {
  return KvtDbExchangeSteps::ImportTextFromFile(*this, file, header, error, progress);
}

// db/search/KvtDbSearchSteps.h
int KvtDb::FindNextInField(KvtDb* table, int& record, int field, int forward, const char16_t* text, int caseSensitive,
                           int followLinks, int selectedOnly, int whole) {
  return KvtDbSearchSteps::FindNextInField(table, record, field, forward, text, caseSensitive, followLinks,
                                           selectedOnly, whole);
}
int KvtDb::FindNextAnyInField(KvtDb* table, int& record, int field, int forward,
                              const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                              int selectedOnly, int whole) {
  return KvtDbSearchSteps::FindNextAnyInField(table, record, field, forward, texts, caseSensitive, followLinks,
                                              selectedOnly, whole);
}
int KvtDb::FindNextInRecords(KvtDb* table, int& record, int& field, int forward, const char16_t* text,
                             int caseSensitive, int followLinks, int selectedOnly, int whole) {
  return KvtDbSearchSteps::FindNextInRecords(table, record, field, forward, text, caseSensitive, followLinks,
                                             selectedOnly, whole);
}
int KvtDb::FindNextAnyInRecords(KvtDb* table, int& record, int& field, int forward,
                                const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                int selectedOnly, int whole) {
  return KvtDbSearchSteps::FindNextAnyInRecords(table, record, field, forward, texts, caseSensitive, followLinks,
                                                selectedOnly, whole);
}
int KvtDb::FindByIntCompare(KvtDb* table, int field, int value, int kind, HxArray<int>& result) {
  return KvtDbSearchSteps::FindByIntCompare(table, field, value, kind, result);
}
int KvtDb::FindByKeyValue(KvtDb* table, int field, const KvtDbField* keyField, const void* keyValue,
                          HxArray<int>& result, unsigned flags) {
  return KvtDbSearchSteps::FindByKeyValue(table, field, keyField, keyValue, result, flags);
}
int KvtDb::CompareRecordsOnField(int a, int b, int field) {
  return KvtDbSearchSteps::CompareRecordsOnField(*this, a, b, field);
}
int KvtDb::SortRecords(KvtDb* table, const int* keyFields, const int* descending, int countAndFlags) {
  return KvtDbSearchSteps::SortRecords(table, keyFields, descending, countAndFlags);
}
int KvtDb::PermuteRecordsChecked(int first, int last, const int* order) {
  return KvtDbSearchSteps::PermuteRecordsChecked(*this, first, last, order);
}
int KvtDb::PermuteRecords(KvtDb* table, int first, int last, const int* order) {
  return KvtDbSearchSteps::PermuteRecords(table, first, last, order);
}
int KvtDb::CompareValues(const void* a, const void* b, int baseType) {
  return KvtDbSearchSteps::CompareValues(a, b, baseType);
}
int KvtDb::CompareRecords(int a, int b) { return KvtDbSearchSteps::CompareRecords(*this, a, b); }
int KvtDb::CompareRecordsByFields(int a, int b, const std::vector<int>& fields) {
  return KvtDbSearchSteps::CompareRecordsByFields(*this, a, b, fields);
}
int KvtDb::CompareRecordsWith(int a, int b, KvtDb* other) {
  return KvtDbSearchSteps::CompareRecordsWith(*this, a, b, other);
}
int KvtDb::SearchRecords(int field, int modeCode, const char16_t* key, int refField, const uint8_t* candidates,
                         std::vector<int>& result, int followLinks) {
  return KvtDbSearchRecords(*this, field, modeCode, key, refField, candidates, result, followLinks);
}

int KvtDb::GetDistinctValues(int field, int follow, std::vector<std::u16string>* out, int maxCount,
                             HxProgress* progress) {
  return KvtDbGetDistinctValues(*this, field, follow, out, maxCount, progress);
}

// db/edit/KvtDbEditSteps.h
void KvtDb::RenumberIntColumn(int32_t* column, int n) { return KvtDbEditSteps::RenumberIntColumn(column, n); }
void KvtDb::RenumberInt64Column(int64_t* column, int n) { return KvtDbEditSteps::RenumberInt64Column(column, n); }
void KvtDb::RenumberRealColumn(double* column, int n) { return KvtDbEditSteps::RenumberRealColumn(column, n); }
void KvtDb::NumberRecord(int row) { return KvtDbEditSteps::NumberRecord(*this, row); }
void KvtDb::RenumberAutoFields() { return KvtDbEditSteps::RenumberAutoFields(*this); }
int KvtDb::SuppressChangeMarks(int suppress) { return KvtDbEditSteps::SuppressChangeMarks(*this, suppress); }
int KvtDb::AddField(int type, int align, int charSize) {
  return KvtDbEditSteps::AddField(*this, type, align, charSize);
}
int KvtDb::AddFieldNamed(int type, const char16_t* name, int align, int charSize) {
  return KvtDbEditSteps::AddFieldNamed(*this, type, name, align, charSize);
}
int KvtDb::AddFieldCopy(const KvtDbField* definition) { return KvtDbEditSteps::AddFieldCopy(*this, definition); }
int KvtDb::AddFieldFromTemplate(const KvtDbFieldTemplate& record) {
  return KvtDbEditSteps::AddFieldFromTemplate(*this, record);
}
int KvtDb::InsertField(std::unique_ptr<KvtDbField> owned) { return KvtDbEditSteps::InsertField(*this, std::move(owned)); }
void KvtDb::RemoveAllFields() { return KvtDbEditSteps::RemoveAllFields(*this); }
int KvtDb::ChangeField(int index, const KvtDbField* definition, HxProgress* progress) {
  return KvtDbEditSteps::ChangeField(*this, index, definition, progress);
}
int KvtDb::_DeleteField(int index) { return KvtDbEditSteps::_DeleteField(*this, index); }
int KvtDb::DeleteField(int index) { return KvtDbEditSteps::DeleteField(*this, index); }
int KvtDb::MoveField(int to, int from) { return KvtDbEditSteps::MoveField(*this, to, from); }
int KvtDb::DuplicateField(int position, int source) { return KvtDbEditSteps::DuplicateField(*this, position, source); }
int KvtDb::RecalcStoredField(int index, HxProgress* progress) {
  return KvtDbEditSteps::RecalcStoredField(*this, index, progress);
}
int KvtDb::RecalcStoredFields(HxProgress* progress) { return KvtDbEditSteps::RecalcStoredFields(*this, progress); }
int KvtDb::CopyFieldValues(int target, int source, int options) {
  return KvtDbEditSteps::CopyFieldValues(*this, target, source, options);
}
int KvtDb::SetRecordCount(int n) { return KvtDbEditSteps::SetRecordCount(*this, n); }
int KvtDb::Reserve(int row) { return KvtDbEditSteps::Reserve(*this, row); }
int KvtDb::ReserveMore(int n) { return KvtDbEditSteps::ReserveMore(*this, n); }
int KvtDb::ClearRecord(int row) { return KvtDbEditSteps::ClearRecord(*this, row); }
int KvtDb::InitRecord(int row, int source, int number) {
  return KvtDbEditSteps::InitRecord(*this, row, source, number);
}
int KvtDb::CopyRecordEx(int target, int source, int options) {
  return KvtDbEditSteps::CopyRecordEx(*this, target, source, options);
}
int KvtDb::CopyRecord(int target, int source, KvtDb* sourceTable) {
  return KvtDbEditSteps::CopyRecord(*this, target, source, sourceTable);
}
int KvtDb::CopyRecordMapped(int target, int source, KvtDb* sourceTable, const std::vector<int>& map) {
  return KvtDbEditSteps::CopyRecordMapped(*this, target, source, sourceTable, map);
}
int KvtDb::BuildFieldMap(KvtDb* sourceTable, std::vector<int>& map) const {
  return KvtDbEditSteps::BuildFieldMap(*this, sourceTable, map);
}
int KvtDb::AddRecords(int count, int templ) { return KvtDbEditSteps::AddRecords(*this, count, templ); }
int KvtDb::InsertRecords(int position, int count, int templ) {
  return KvtDbEditSteps::InsertRecords(*this, position, count, templ);
}
int KvtDb::DeleteRecords(int position, int count) { return KvtDbEditSteps::DeleteRecords(*this, position, count); }
int KvtDb::DeleteSelected() { return KvtDbEditSteps::DeleteSelected(*this); }
int KvtDb::KeepRecords(const uint8_t* keep, int n) { return KvtDbEditSteps::KeepRecords(*this, keep, n); }
int KvtDb::MoveRecords(int to, int from, int count) { return KvtDbEditSteps::MoveRecords(*this, to, from, count); }
int KvtDb::HasData(int row) { return KvtDbEditSteps::HasData(*this, row); }
int KvtDb::RecordsDifferOn(int a, int b, const std::vector<int>& fields) {
  return KvtDbEditSteps::RecordsDifferOn(*this, a, b, fields);
}
int KvtDb::SetText(int field, int record, const char16_t* text, int flags) {
  return KvtDbEditSteps::SetText(*this, field, record, text, flags);
}
int KvtDb::SetRawValue(int field, int record, const void* bytes, int flags) {
  return KvtDbEditSteps::SetRawValue(*this, field, record, bytes, flags);
}
int KvtDb::SetInt(int field, int record, int value) { return KvtDbEditSteps::SetInt(*this, field, record, value); }
int KvtDb::SetInt64(int field, int record, int64_t value) {
  return KvtDbEditSteps::SetInt64(*this, field, record, value);
}
int KvtDb::SetDouble(int field, int record, double value) {
  return KvtDbEditSteps::SetDouble(*this, field, record, value);
}
int KvtDb::SetBlobBytes(int field, int record, const void* bytes, int length, int flags) {
  return KvtDbEditSteps::SetBlobBytes(*this, field, record, bytes, length, flags);
}
void KvtDb::PushUndo(int field, int record, int flags) { return KvtDbEditSteps::PushUndo(*this, field, record, flags); }
int KvtDb::BeginUndoStep() { return KvtDbEditSteps::BeginUndoStep(*this); }
int KvtDb::EnableUndo(int flag) { return KvtDbEditSteps::EnableUndo(*this, flag); }
int KvtDb::Undo(int perform, int* record, int* field, std::vector<std::u16string>* texts) {
  return KvtDbEditSteps::Undo(*this, perform, record, field, texts);
}
int KvtDb::Redo(int perform, int* record, int* field, std::vector<std::u16string>* texts) {
  return KvtDbEditSteps::Redo(*this, perform, record, field, texts);
}
int KvtDb::DescribeUndo(std::vector<std::u16string>* texts) { return KvtDbEditSteps::DescribeUndo(*this, texts); }
int KvtDb::DescribeRedo(std::vector<std::u16string>* texts) { return KvtDbEditSteps::DescribeRedo(*this, texts); }

// db/link/KvtDbLinkSteps.h
void KvtDb::RefreshField(int index) { return KvtDbLinkSteps::RefreshField(*this, index); }
int KvtDb::LinkToTable(KvtDb* linked, int index) { return KvtDbLinkSteps::LinkToTable(*this, linked, index); }
void KvtDb::Refresh(unsigned options) { return KvtDbLinkSteps::Refresh(*this, options); }
