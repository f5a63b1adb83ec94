// The one-line forwarders of KvtDb: the members that code outside db/ calls
// by name, each handing the table to its operation in the folder of its
// concept. Code in db/ calls the operations directly.
#include "db/KvtDb.h"

#include <utility>

#include "db/edit/KvtDbAutoNumber.h"
#include "db/edit/KvtDbChangeMarks.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbRecordsDiffer.h"
#include "db/edit/KvtDbSetText.h"
#include "db/edit/KvtDbSetValue.h"
#include "db/edit/KvtDbUndo.h"
#include "db/exchange/KvtDbDbfExport.h"
#include "db/exchange/KvtDbDbfImport.h"
#include "db/exchange/KvtDbExcelXml.h"
#include "db/exchange/KvtDbFieldRetype.h"
#include "db/exchange/KvtDbHtmlTableFile.h"
#include "db/exchange/KvtDbJoinTable.h"
#include "db/exchange/KvtDbMultiUserSave.h"
#include "db/exchange/KvtDbRankFields.h"
#include "db/exchange/KvtDbSideRecord.h"
#include "db/exchange/KvtDbTextExport.h"
#include "db/exchange/KvtDbTextImport.h"
#include "db/io/KvtDbFile.h"
#include "db/io/KvtDbFileLoad.h"
#include "db/io/KvtDbNestedTable.h"
#include "db/io/KvtDbOldLegacy.h"
#include "db/io/KvtDbOldest.h"
#include "db/io/KvtDbPackedRecord.h"
#include "db/io/KvtDbRead.h"
#include "db/io/KvtDbWindow.h"
#include "db/io/KvtDbXml.h"
#include "db/io/KvtDbXmlRead.h"
#include "db/link/KvtDbAdoLink.h"
#include "db/link/KvtDbBulkLink.h"
#include "db/link/KvtDbDaoLink.h"
#include "db/link/KvtDbLinkState.h"
#include "db/link/KvtDbLinks.h"
#include "db/link/KvtDbOdbcExport.h"
#include "db/link/KvtDbRefresh.h"
#include "db/search/KvtDbCompare.h"
#include "db/search/KvtDbDistinctValues.h"
#include "db/search/KvtDbFind.h"
#include "db/search/KvtDbSearch.h"
#include "db/search/KvtDbSort.h"

// db/link/: outside-database links, link indexes, the refresh
int KvtDb::AdoRefresh(int force, DbErrorInfo* err) { return ::AdoRefresh(*this, force, err); }
KvtDb* KvtDb::OpenOutsideTable(const std::u16string& kind, const std::u16string& server, const std::u16string& database,
                               const std::u16string& source, const std::u16string& user, const std::u16string& password,
                               std::u16string* error) {
  // The argument list equals the member's own, since no table is passed. Without the leading ::
  // this would still compile and call itself without end.
  return ::OpenOutsideTable(kind, server, database, source, user, password, error);
}
int KvtDb::FindLinkedRecord(int field, int record, int* next) {
  return ::FindLinkedRecord(*this, field, record, next);
}
// Returning a void call is valid C++. It stops compiling if the operation ever gets a result, so a
// new result cannot go unnoticed here. The other void forwarders work the same way.
void KvtDb::ClearLinkIndex(int field) { return ::ClearLinkIndex(*this, field); }
int KvtDb::BuildLinkIndex(int field, HxProgress* progress) {
  return ::BuildLinkIndex(*this, field, progress);
}
// Takes the same arguments as AdoRefresh, so a caller can treat both kinds of link alike.
int KvtDb::DaoRefresh(int force, DbErrorInfo* err) { return ::DaoRefresh(*this, force, err); }
// db/io/: table files, older forms, XML, packed records, record windows, nested tables
BOOL KvtDb::WriteNdv(CFile* file, int* error, HxProgress* progress, unsigned flags) {
  // Inside a member, the plain name would find the member first and hide the free function, so the
  // :: is needed here too.
  return ::WriteNdv(*this, file, error, progress, flags);
}
BOOL KvtDb::WriteBinary(CFile* file, int* error, HxProgress* progress) {
  return ::WriteBinary(*this, file, error, progress);
}
// Takes a path, while ReadNdv, ReadBinary, ReadLegacy and ReadOldest work on a CFile that the
// caller supplies.
BOOL KvtDb::LoadFile(const std::u16string& path, int* error, HxProgress* progress) {
  return ::LoadFile(*this, path, error, progress);
}
BOOL KvtDb::Save(const std::u16string& path, int* error, HxProgress* progress) {
  return ::Save(*this, path, error, progress);
}
// Here flags come before error and progress, whereas WriteNdv has them last. generation and error
// are both int pointers, so swapping them would go unnoticed by the compiler.
BOOL KvtDb::SaveFile(const std::u16string& path, int* generation, unsigned flags, int* error, HxProgress* progress) {
  return ::SaveFile(*this, path, generation, flags, error, progress);
}
BOOL KvtDb::LoadDeferred(int mode, HxProgress* progress) { return ::LoadDeferred(*this, mode, progress); }
BOOL KvtDb::ReadInfo(CFile* file, int* error) { return ::ReadInfo(*this, file, error); }
// The variant of ReadInfo for callers that have a path and no CFile.
BOOL KvtDb::ReadInfoFromPath(const std::u16string& path, int* error) {
  return ::ReadInfoFromPath(*this, path, error);
}
// The raw pointer goes straight to the caller; nothing is kept or freed at this level. The same
// holds for CopyLive and OpenNestedTable.
KvtDb* KvtDb::Dup(int mode) { return ::Dup(*this, mode); }
BOOL KvtDb::WriteSelectedRecords(CFile* file) { return ::WriteSelectedRecords(*this, file); }
KvtDb* KvtDb::CopyLive() { return ::CopyLive(*this); }
// The flags are a signed int in the readers and unsigned in WriteNdv and SaveFile.
BOOL KvtDb::ReadLegacy(CFile* file, int* error, HxProgress* progress, int flags) {
  return ::ReadLegacy(*this, file, error, progress, flags);
}
BOOL KvtDb::ReadOldest(CFile* file, int* error, HxProgress* progress) {
  return ::ReadOldest(*this, file, error, progress);
}
// fields is a pointer to a list and is passed on untested, null included. The untyped block
// returned is what the caller must keep track of, as no size comes with it.
void* KvtDb::PackRecord(int record, const std::vector<int>* fields) {
  return ::PackRecord(*this, record, fields);
}
// Hands over the pointer alone. A caller that knows how many bytes the block has can use the
// overload below, which passes the length along.
int KvtDb::UnpackRecord(int record, const void* block) { return ::UnpackRecord(*this, record, block); }
// Chosen by the third argument, an int there being widened to 64 bits.
int KvtDb::UnpackRecord(int record, const void* block, int64_t length) {
  return ::UnpackRecord(*this, record, block, length);
}
BOOL KvtDb::ReadNdv(CFile* file, int* error, HxProgress* progress, int flags) {
  return ::ReadNdv(*this, file, error, progress, flags);
}
BOOL KvtDb::ReadBinary(CFile* file, int* error, HxProgress* progress) {
  return ::ReadBinary(*this, file, error, progress);
}
BOOL KvtDb::WriteXmlBody(HxXmlWriter* w, int d, HxProgress* progress) {
  return ::WriteXmlBody(*this, w, d, progress);
}
// The table goes first in the operation's arguments, followed by element and parser in the
// member's order.
int KvtDb::OnXmlElement(COXParserElement* element, KvtBaseParser* parser) {
  return ::OnXmlElement(*this, element, parser);
}
void KvtDb::OnXmlClose(KvtBaseParser* arg0) { return ::OnXmlClose(*this, arg0); }
// The table itself is not passed, so the operation learns of it only what the arguments say.
// parentId, field and record are all int, and the compiler will not catch a wrong order.
void KvtDb::InitParentCell(KvtDbParentCell& cell, int parentId, int field, int record, const uint8_t* digest) {
  return ::InitParentCell(cell, parentId, field, record, digest);
}
KvtDb* KvtDb::OpenNestedTable(int field, int record, int depth) {
  return ::OpenNestedTable(*this, field, record, depth);
}
// Takes no cell or target, so a caller cannot choose here where the table is written.
int KvtDb::WriteBackToParent() { return ::WriteBackToParent(*this); }

int KvtDb::ImportDbf(const std::u16string& path, int* error, HxProgress* progress) {
  return ::ImportDbf(*this, path, error, progress);
}
int KvtDb::SetMultiUser(const std::u16string& path) { return ::SetMultiUser(*this, path); }
int KvtDb::SetRankDef(int field, const KvtDbRankDef& definition) {
  return ::SetRankDef(*this, field, definition);
}
// Being const, this passes the table on as const; the definition reference is where the answer
// goes.
int KvtDb::GetRankDef(int field, KvtDbRankDef& definition) const {
  return ::GetRankDef(*this, field, definition);
}
// Not const, unlike GetRankDef, so it cannot be called through a const table.
int KvtDb::GetRankValue(int field, int record) { return ::GetRankValue(*this, field, record); }
int KvtDb::ExpandKeyValueField(int field, int flags) {
  return ::ExpandKeyValueField(*this, field, flags);
}
// row belongs to this table and sourceRow to source. The source table stands before its row here,
// but after it in CopyRecordKeepStamp.
int KvtDb::CopySideRecord(int row, KvtDb* source, int sourceRow, const std::vector<int>& map, int timeColumn,
                          int sourceTimeColumn, int status, int oldId) {
  return ::CopySideRecord(*this, row, source, sourceRow, map, timeColumn, sourceTimeColumn, status,
                                            oldId);
}
// stamp is a plain pointer and is passed on untested.
int KvtDb::CopyRecordKeepStamp(int row, int sourceRow, KvtDb* source, const std::vector<int>& map, int32_t* stamp) {
  return ::CopyRecordKeepStamp(*this, row, sourceRow, source, map, stamp);
}
// window is untyped, so the compiler accepts any object pointer here.
int KvtDb::CopyToClipboard(void* window, int header, int link, unsigned flags, const std::vector<int>* fields,
                           HxProgress* progress) {
  return ::CopyToClipboard(*this, window, header, link, flags, fields, progress);
}
int KvtDb::ImportText(const std::u16string& path, int header, int* error, HxProgress* progress) {
  return ::ImportText(*this, path, header, error, progress);
}
// db/search/: comparison, sort and permutation, find next, key lookups
int KvtDb::FindNextInField(KvtDb* table, int& record, int field, int forward, const char16_t* text, int caseSensitive,
                           int followLinks, int selectedOnly, int whole) {
  // Works on the table given as an argument and not on this one. record is passed by reference, so
  // the operation can move it, while field is a plain value and stays the caller's own.
  return ::FindNextInField(table, record, field, forward, text, caseSensitive, followLinks,
                                           selectedOnly, whole);
}
int KvtDb::FindNextAnyInField(KvtDb* table, int& record, int field, int forward,
                              const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                              int selectedOnly, int whole) {
  // Same arguments as FindNextInField, except that a list of texts replaces the single one.
  return ::FindNextAnyInField(table, record, field, forward, texts, caseSensitive, followLinks,
                                              selectedOnly, whole);
}
int KvtDb::FindNextInRecords(KvtDb* table, int& record, int& field, int forward, const char16_t* text,
                             int caseSensitive, int followLinks, int selectedOnly, int whole) {
  // Here field is a reference as well as record, so a search across fields can report both parts
  // of the position. The caller needs a variable for each.
  return ::FindNextInRecords(table, record, field, forward, text, caseSensitive, followLinks,
                                             selectedOnly, whole);
}
int KvtDb::FindNextAnyInRecords(KvtDb* table, int& record, int& field, int forward,
                                const std::vector<std::u16string>& texts, int caseSensitive, int followLinks,
                                int selectedOnly, int whole) {
  return ::FindNextAnyInRecords(table, record, field, forward, texts, caseSensitive, followLinks,
                                                selectedOnly, whole);
}
// result is the caller's array, passed by reference; the int returned is whatever the operation
// gives.
int KvtDb::FindByIntCompare(KvtDb* table, int field, int value, int kind, HxArray<int>& result) {
  return ::FindByIntCompare(table, field, value, kind, result);
}
// The bytes at keyValue carry no type of their own, which is why keyField goes along with them.
int KvtDb::FindByKeyValue(KvtDb* table, int field, const KvtDbField* keyField, const void* keyValue,
                          HxArray<int>& result, unsigned flags) {
  return ::FindByKeyValue(table, field, keyField, keyValue, result, flags);
}
// Both arrays go on as bare pointers without a length, and countAndFlags is passed on undivided.
int KvtDb::SortRecords(KvtDb* table, const int* keyFields, const int* descending, int countAndFlags) {
  return ::SortRecords(table, keyFields, descending, countAndFlags);
}
int KvtDb::PermuteRecords(KvtDb* table, int first, int last, const int* order) {
  return ::PermuteRecords(table, first, last, order);
}
// The two values are untyped bytes, so baseType must say how to read them. In the type table a
// Degree, code 6, has base type 4.
int KvtDb::CompareValues(const void* a, const void* b, int baseType) {
  return ::CompareValues(a, b, baseType);
}
int KvtDb::CompareRecords(int a, int b) { return ::CompareRecords(*this, a, b); }
int KvtDb::CompareRecordsByFields(int a, int b, const std::vector<int>& fields) {
  return ::CompareRecordsByFields(*this, a, b, fields);
}
// Takes a second table, while CompareRecords passes only this one.
int KvtDb::CompareRecordsWith(int a, int b, KvtDb* other) {
  return ::CompareRecordsWith(*this, a, b, other);
}
int KvtDb::SearchRecords(int field, int modeCode, const char16_t* key, int refField, const uint8_t* candidates,
                         std::vector<int>& result, int followLinks) {
  // The one operation here whose name differs from its member, so it needs no :: to be found.
  return KvtDbSearchRecords(*this, field, modeCode, key, refField, candidates, result, followLinks);
}

// db/edit/: fields, records, cells, change marks, auto-numbers, undo
void KvtDb::RenumberIntColumn(int32_t* column, int n) { return ::RenumberIntColumn(column, n); }
// Works on a bare column, like its int and double counterparts. The element type must match the
// storage: 4 bytes for int32_t, 8 for int64_t and double. n is all the operation is told about the
// column's length.
void KvtDb::RenumberInt64Column(int64_t* column, int n) { return ::RenumberInt64Column(column, n); }
void KvtDb::RenumberRealColumn(double* column, int n) { return ::RenumberRealColumn(column, n); }
void KvtDb::NumberRecord(int row) { return ::NumberRecord(*this, row); }
// Takes no row, whereas NumberRecord is given a single one.
void KvtDb::RenumberAutoFields() { return ::RenumberAutoFields(*this); }
int KvtDb::AddField(int type, int align, int charSize) {
  return ::AddField(*this, type, align, charSize);
}
int KvtDb::AddFieldNamed(int type, const char16_t* name, int align, int charSize) {
  return ::AddFieldNamed(*this, type, name, align, charSize);
}
// The definition is passed as a pointer to const and remains the caller's, in contrast to
// InsertField.
int KvtDb::AddFieldCopy(const KvtDbField* definition) { return ::AddFieldCopy(*this, definition); }
int KvtDb::AddFieldFromTemplate(const KvtDbFieldTemplate& record) {
  return ::AddFieldFromTemplate(*this, record);
}
// A named parameter is an lvalue and a unique_ptr cannot be copied, hence the move. The caller has
// given up the field whatever the result: if the operation does not keep it, it is destroyed.
int KvtDb::InsertField(std::unique_ptr<KvtDbField> owned) { return ::InsertField(*this, std::move(owned)); }
int KvtDb::ChangeField(int index, const KvtDbField* definition, HxProgress* progress) {
  return ::ChangeField(*this, index, definition, progress);
}
int KvtDb::DeleteField(int index) { return ::DeleteField(*this, index); }
int KvtDb::SetRecordCount(int n) { return ::SetRecordCount(*this, n); }
int KvtDb::Reserve(int row) { return ::Reserve(*this, row); }
int KvtDb::ReserveMore(int n) { return ::ReserveMore(*this, n); }
int KvtDb::ClearRecord(int row) { return ::ClearRecord(*this, row); }
int KvtDb::InitRecord(int row, int source, int number) {
  return ::InitRecord(*this, row, source, number);
}
// Target comes before source in all the copying members. The third argument here is a number of
// options, but in CopyRecord it is a table pointer, where a literal 0 would also compile and mean
// null.
int KvtDb::CopyRecordEx(int target, int source, int options) {
  return ::CopyRecordEx(*this, target, source, options);
}
int KvtDb::CopyRecord(int target, int source, KvtDb* sourceTable) {
  return ::CopyRecord(*this, target, source, sourceTable);
}
// The map has the type that BuildFieldMap fills in, so the result of that call can be passed
// straight on.
int KvtDb::CopyRecordMapped(int target, int source, KvtDb* sourceTable, const std::vector<int>& map) {
  return ::CopyRecordMapped(*this, target, source, sourceTable, map);
}
// const on this side: building the map goes through a const reference to the table, though
// sourceTable is not const.
int KvtDb::BuildFieldMap(KvtDb* sourceTable, std::vector<int>& map) const {
  return ::BuildFieldMap(*this, sourceTable, map);
}
int KvtDb::AddRecords(int count, int templ) { return ::AddRecords(*this, count, templ); }
// keep is a bare pointer, and n is the only length the operation gets for it.
int KvtDb::KeepRecords(const uint8_t* keep, int n) { return ::KeepRecords(*this, keep, n); }
int KvtDb::HasData(int row) { return ::HasData(*this, row); }
int KvtDb::RecordsDifferOn(int a, int b, const std::vector<int>& fields) {
  return ::RecordsDifferOn(*this, a, b, fields);
}
int KvtDb::SetText(int field, int record, const char16_t* text, int flags) {
  return ::SetText(*this, field, record, text, flags);
}
// No length goes with bytes, so the caller must supply as many as the field's value takes.
// SetBlobBytes is the member that passes a length.
int KvtDb::SetRawValue(int field, int record, const void* bytes, int flags) {
  return ::SetRawValue(*this, field, record, bytes, flags);
}
int KvtDb::SetInt(int field, int record, int value) { return ::SetInt(*this, field, record, value); }
// The setters have separate names instead of being overloads, so the caller picks the width.
// 3000000000 is above the int limit of 2147483647 and needs this one, not SetInt.
int KvtDb::SetInt64(int field, int record, int64_t value) {
  return ::SetInt64(*this, field, record, value);
}
int KvtDb::SetDouble(int field, int record, double value) {
  return ::SetDouble(*this, field, record, value);
}
// bytes and length must belong together, as both are passed on unchanged.
int KvtDb::SetBlobBytes(int field, int record, const void* bytes, int length, int flags) {
  return ::SetBlobBytes(*this, field, record, bytes, length, flags);
}
void KvtDb::PushUndo(int field, int record, int flags) { return ::PushUndo(*this, field, record, flags); }
int KvtDb::EnableUndo(int flag) { return ::EnableUndo(*this, flag); }
// options is unsigned and goes through unchanged, as do the flags of the other members.
void KvtDb::Refresh(unsigned options) { return ::Refresh(*this, options); }
