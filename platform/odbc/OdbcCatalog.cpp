// The catalogue record sets.
#include "platform/odbc/OdbcCatalog.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/odbc/HxDatabase.h"
#include "platform/odbc/OdbcText.h"

namespace {
// Opens the driver's table and column lists as ordinary record sets. The Open methods pack their
// four filters and pass them to OpenCatalogue, which checks that the driver offers the function,
// allocates the statement and gives Run a callable that makes the catalogue call. OnRow then
// copies the current row's fields by position into the named members, through helpers that shorten
// text and convert numbers.
constexpr int kTextField = 255;  // characters of a catalogue text field

// A filter as the catalogue function takes it: null, or the text.
struct Filter {
  // Null and empty stay distinct, since ODBC takes a null pointer as no filter but an empty string
  // as a value to match.
  explicit Filter(const char16_t* text) : present(text != nullptr), value(text ? text : u"") {}
  // Points into value, so the Filter must outlive the call that uses it.
  SQLWCHAR* Data() { return present ? OdbcW(value) : nullptr; }
  SQLSMALLINT Length() const { return present ? static_cast<SQLSMALLINT>(value.size()) : 0; }
  bool present;
  std::u16string value;
};

std::u16string TextAt(CRecordsetEx& set, int index) {
  std::u16string text;
  // A result with fewer columns than expected gives empty text for the absent ones.
  if (index >= set.GetODBCFieldCount()) return text;
  set.GetFieldValue(index, text);
  if (text.size() > kTextField) text.resize(kTextField);
  return text;
}

long LongAt(CRecordsetEx& set, int index) {
  const std::u16string text = TextAt(set, index);
  std::string narrow(text.begin(), text.end());
  // Empty or non-numeric text gives 0.
  return std::strtol(narrow.c_str(), nullptr, 10);
}

void CheckFunction(CHxDatabase* db, SQLUSMALLINT function, const char16_t* name) {
  if (!db || !db->IsOpen()) OdbcThrowText(SQL_ERROR, u"The database is not open.");
  if (!db->HasFunction(function)) OdbcThrowText(kOdbcErrNotSupported, std::u16string(u"<::") + name + u"> not supported.");
}
}  // namespace

int CRecordsetEx::OpenCatalogue(int function, const char16_t* const filters[4]) {
  const bool tables = function == 0;
  // Checked before a statement is allocated, so a closed database or absent function throws and
  // leaves nothing to release.
  CheckFunction(m_pDatabase, tables ? SQL_API_SQLTABLES : SQL_API_SQLCOLUMNS, tables ? u"SQLTables" : u"SQLColumns");
  if (!AllocHandle()) return 0;
  // The filters are copied and shared with the callable, so they live as long as it does and do
  // not depend on the caller's pointers.
  auto f = std::make_shared<std::array<Filter, 4>>(
      std::array<Filter, 4>{Filter(filters[0]), Filter(filters[1]), Filter(filters[2]), Filter(filters[3])});
  try {
    Run(
        [f, tables](void* stmt) {
          auto& v = *f;
          SQLRETURN rc;
          do {
            // Both functions take the same argument list; the fourth filter is the table type for
            // one and the column name for the other. While the driver reports SQL_STILL_EXECUTING
            // the call is repeated with the same arguments.
            rc = (tables ? SQLTablesW : SQLColumnsW)(stmt, v[0].Data(), v[0].Length(), v[1].Data(), v[1].Length(),
                                                      v[2].Data(), v[2].Length(), v[3].Data(), v[3].Length());
          } while (rc == SQL_STILL_EXECUTING);
          if (!OdbcOk(rc)) OdbcThrow(SQL_HANDLE_STMT, stmt, rc);
        },
        true);
  } catch (...) {
    // Releases the half-opened record set before the caller sees the exception.
    Close();
    throw;
  }
  return 1;
}

int CTables::Open(const char16_t* qualifier, const char16_t* owner, const char16_t* table, const char16_t* type,
                  int /*openType*/) {
  const char16_t* const filters[4] = {qualifier, owner, table, type};
  return OpenCatalogue(0, filters);
}

void CTables::OnRow() {
  m_strQualifier = TextAt(*this, 0);
  m_strOwner = TextAt(*this, 1);
  m_strName = TextAt(*this, 2);
  m_strType = TextAt(*this, 3);
  m_strRemarks = TextAt(*this, 4);
}

int CColumns::Open(const char16_t* qualifier, const char16_t* owner, const char16_t* table, const char16_t* column,
                   int /*openType*/) {
  const char16_t* const filters[4] = {qualifier, owner, table, column};
  return OpenCatalogue(1, filters);
}

// Indexes count from 0 while ODBC numbers result columns from 1: DATA_TYPE, column 5 of
// SQLColumns, is read at index 4.
void CColumns::OnRow() {
  m_strQualifier = TextAt(*this, 0);
  m_strOwner = TextAt(*this, 1);
  m_strTableName = TextAt(*this, 2);
  m_strColumnName = TextAt(*this, 3);
  m_nDataType = LongAt(*this, 4);
  m_strTypeName = TextAt(*this, 5);
  m_lPrecision = LongAt(*this, 6);
  m_lLength = LongAt(*this, 7);
  m_nScale = LongAt(*this, 8);
  m_nRadix = LongAt(*this, 9);
  m_fNullable = LongAt(*this, 10);
  m_strRemarks = TextAt(*this, 11);
}
