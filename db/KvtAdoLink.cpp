// The ADO-style link layer over ODBC.
#include "db/KvtAdoLink.h"

#include "db/KvtDbLinkSql.h"
#include "platform/odbc/OdbcConnect.h"
#include "platform/odbc/RecordsetEx.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

namespace {
constexpr HRESULT kAdoProviderNotFound = static_cast<HRESULT>(0x800A0E7Au);  // adErrProviderNotFound
constexpr HRESULT kAdoOpenFailed = E_FAIL;

// "YYYY-MM-DD hh:mm:ss[.fff]" as ADO renders a date ("%Y/%m/%d %H:%M:%S").
std::u16string RenderDate(const std::u16string& odbc, int adoType) {
  std::u16string s = odbc;
  const size_t dot = s.find(u'.');
  // A timestamp loses its fraction here, so a time part of 10:20:30.250 becomes 10:20:30.
  if (dot != std::u16string::npos && adoType != adDBDate) s.resize(dot);
  // The length test must come before the index reads. Text without dashes at positions 4 and 7
  // keeps its separators.
  if (s.size() >= 10 && s[4] == u'-' && s[7] == u'-') {
    s[4] = u'/';
    s[7] = u'/';
  }
  return s;
}

// Builds the error that MoveFirst and MoveNext throw. The message carries only the low 16 bits of
// the code: E_FAIL, 0x80004005, leaves 0x4005 and reads "IDispatch error #16389".
KvtComError MakeError(HRESULT code, const std::u16string& description, const std::u16string& source) {
  KvtComError e;
  e.code = code;
  e.description = description;
  e.source = source;
  e.message = HxFormat(u"IDispatch error #%d", static_cast<int>(code & 0xFFFF));
  return e;
}
}  // namespace

// The older and newer ODBC codes of a date, a time or a timestamp share one case each. A type not
// listed, such as plain varchar, is taken as adVarChar, so every column gets some type.
int KvtAdoTypeOfSql(int sqlType) {
  switch (sqlType) {
    case kSqlSmallInt: return adSmallInt;
    case kSqlInteger: return adInteger;
    case kSqlTinyInt: return adTinyInt;
    case kSqlBigInt: return adBigInt;
    case kSqlReal: return adSingle;
    case kSqlFloat: case kSqlDouble: return adDouble;
    case kSqlBit: return adBoolean;
    case kSqlNumeric: case kSqlDecimal: return adNumeric;
    case kSqlTypeDate: case kSqlDateTime: return adDBDate;
    case kSqlTypeTime: case kSqlTime: return adDBTime;
    case kSqlTypeTimestamp: case kSqlTimestamp: return adDBTimeStamp;
    case kSqlChar: return adChar;
    case kSqlWChar: return adWChar;
    case kSqlLongVarChar: return adLongVarChar;
    case kSqlWVarChar: return adVarWChar;
    case kSqlWLongVarChar: return adLongVarWChar;
    case kSqlBinary: return adBinary;
    case kSqlVarBinary: return adVarBinary;
    case kSqlLongVarBinary: return adLongVarBinary;
    case kSqlGuid: return adGUID;
    default: return adVarChar;
  }
}

void KvtAdoRenderText(int adoType, std::u16string& text) {
  // Empty text counts as false, and anything but 0 or "false" in any letter case becomes T. A null
  // must therefore not be passed in, or it would read F; OnRow checks for that first.
  if (adoType == adBoolean) text = (text == u"0" || text.empty() || HxEqualsNoCase(text, u"false")) ? u"F" : u"T";
  else if (adoType == adDBDate || adoType == adDBTimeStamp) text = RenderDate(text, adoType);
}

std::u16string KvtAdoBytesText(const std::vector<uint8_t>& bytes) {
  return bytes.empty() ? std::u16string() : u"0x" + OdbcHexText(bytes);
}

// ---- connection ---------------------------------------------------------------------------

void KvtAdoConnection::SetError(HRESULT code, const std::u16string& description) {
  m_nLastCode = code;
  m_strLastDescription = description;
}

bool KvtAdoConnection::Open(const std::u16string& connect, const std::u16string& user, const std::u16string& password) {
  // The old connection is closed before anything is checked, so even a refused provider ends it.
  m_db.Close();
  std::u16string odbc = connect;
  // Taken before the user and password arguments are appended, so error texts show the caller's
  // string only, with its passwords masked.
  m_strSource = OdbcMaskPassword(connect);
  const std::u16string provider = OdbcConnectValue(connect, u"Provider");
  // A string without the key goes on as a plain ODBC one. With the key, only the two MSDASQL
  // spellings pass, and the key is then dropped because it is an OLE DB key and not an ODBC one.
  if (OdbcConnectHasKey(connect, u"Provider")) {
    if (!HxEqualsNoCase(provider, u"MSDASQL") && !HxEqualsNoCase(provider, u"MSDASQL.1")) {
      SetError(kAdoProviderNotFound, u"Provider cannot be found. It may not be properly installed.");
      return false;
    }
    odbc = OdbcDropKey(connect, u"Provider");
  }
  // A semicolon goes in only between two pairs: none is added to an empty string or after one that
  // already ends with it. The password line applies the same test to the result of this one.
  if (!user.empty()) odbc += (odbc.empty() || odbc.back() == u';' ? u"" : u";") + OdbcPair(u"UID", user);
  if (!password.empty()) odbc += (odbc.empty() || odbc.back() == u';' ? u"" : u";") + OdbcPair(u"PWD", password);
  // The timeout has to be set before OpenEx, which is the call it limits; 0 or less leaves the
  // database object's own setting.
  if (m_nTimeout > 0) m_db.SetLoginTimeout(m_nTimeout);
  try {
    if (m_db.OpenEx(odbc, CHxDatabase::noOdbcDialog)) {
      SetError(0, u"");
      return true;
    }
    // OpenEx can also fail by returning false without an exception, so there are no diagnostics to
    // copy.
    SetError(kAdoOpenFailed, u"The connection was not completed.");
  } catch (const CDBException& e) {
    // A refused login keeps its own code so that a caller can tell it from the other failures,
    // which all become E_FAIL.
    SetError(e.m_nRetCode == kOdbcErrLoginRefused ? kOdbcErrLoginRefused : kAdoOpenFailed, e.GetDiagnostics());
  }
  return false;
}

std::u16string KvtAdoConnection::GetLastErrorText() const {
  const auto code = static_cast<unsigned>(m_nLastCode);
  return HxFormat(u"%s\r\nCode = %08X\r\nCode meaning = %s\r\nSource = %s\r\nDescription = %s\r\n", m_strSource.c_str(),
                  code, code == static_cast<unsigned>(kAdoProviderNotFound) ? u"Provider not found" : u"Unspecified error",
                  u"Microsoft OLE DB Provider for ODBC Drivers", m_strLastDescription.c_str());
}

long KvtAdoConnection::Execute(const std::u16string& sql) {
  try {
    const long rows = m_db.ExecuteCount(sql);
    // A negative count from the driver means the number of rows is not known, not that the
    // statement failed. It becomes 0, since -1 is this method's failure result.
    return rows < 0 ? 0 : rows;
  } catch (const CDBException& e) {
    SetError(kAdoOpenFailed, e.GetDiagnostics());
    return -1;
  }
}

bool KvtAdoConnection::BeginTrans() { return m_db.BeginTrans() != 0; }

bool KvtAdoConnection::CommitTrans() {
  try {
    return m_db.CommitTrans() != 0;
  } catch (const CDBException& e) {
    SetError(kAdoOpenFailed, e.GetDiagnostics());
    return false;
  }
}

bool KvtAdoConnection::RollbackTrans() { return m_db.Rollback() != 0; }

// ---- record set --------------------------------------------------------------------------

// The ODBC record set under the facade: every row's values read once, in
// column order, as ADO renders them.
class KvtAdoRecordset::Set : public CRecordsetEx {
public:
  explicit Set(CHxDatabase* db) : CRecordsetEx(db) {}
  struct Value {
    bool null = true;
    std::u16string text;
    std::vector<uint8_t> bytes;
  };
  std::vector<Value> row;
  std::vector<int> types;

protected:
  // Copies the current row out of the driver into `row`, from which the record set's value getters
  // answer. They can then be called in any order and repeatedly, without reading a column twice.
  void OnRow() override {
    const int n = GetODBCFieldCount();
    // The types are worked out once and kept while the column count stays the same. A negative
    // count is treated as no columns, here and in the sizing of the row.
    if (types.size() != static_cast<size_t>(std::max(n, 0))) {
      types.clear();
      for (const CODBCFieldInfo& info : GetFieldInfos()) types.push_back(KvtAdoTypeOfSql(info.m_nSQLType));
    }
    // Every value starts afresh as null with no text or bytes, so nothing of the previous row
    // remains. A null binary column thus ends with empty text too.
    row.assign(static_cast<size_t>(std::max(n, 0)), Value{});
    for (int i = 0; i < n; ++i) {
      Value& v = row[static_cast<size_t>(i)];
      const int type = types[static_cast<size_t>(i)];
      if (type == adBinary || type == adVarBinary || type == adLongVarBinary) {
        v.null = !GetFieldBytes(i, v.bytes);
        // A text field takes the bytes as hexadecimal digits.
        v.text = KvtAdoBytesText(v.bytes);
        continue;
      }
      bool isNull = false;
      GetFieldValue(i, v.text, &isNull);
      v.null = isNull;
      if (!isNull) KvtAdoRenderText(type, v.text);
    }
  }
};

KvtAdoRecordset::KvtAdoRecordset(KvtAdoConnection* connection) : m_pConnection(connection) {}

KvtAdoRecordset::~KvtAdoRecordset() = default;

void KvtAdoRecordset::Close() { m_pSet.reset(); }

// The one place where a record set is opened, for tables, queries and procedures alike. It forgets
// the table name first, so after a query m_strTable is empty and GetInsertTarget asks the driver
// instead.
bool KvtAdoRecordset::Run(const std::u16string& sql) {
  m_strQuery = sql;
  m_strTable.clear();
  // The new set replaces the previous one before the open is tried, so after a failure the old
  // rows are gone as well.
  m_pSet = std::make_unique<Set>(&m_pConnection->Database());
  if (m_pSet->Open(CRecordsetEx::useDefault, sql, CRecordsetEx::executeDirect)) return true;
  m_nLastCode = E_FAIL;
  // The diagnostics must be copied before the reset below destroys the set that holds them.
  m_strLastError = m_pSet->GetLastException().GetDiagnostics();
  if (m_strLastError.empty()) m_strLastError = u"The record set cannot be opened.";
  m_pSet.reset();
  return false;
}

bool KvtAdoRecordset::OpenTable(const std::u16string& name, bool noQuote) {
  std::u16string quoted;
  if (!LinkQuoteAdoName(m_pConnection->Database(), name, noQuote, &quoted)) {
    m_nLastCode = E_FAIL;
    m_strLastError = u"The table name is not a table name: " + name;
    return false;
  }
  if (!Run(u"SELECT * FROM " + quoted)) {
    // No table of that schema: a table whose own name holds the dot.
    if (noQuote || !LinkNameIsQualified(name)) return false;
    // With a name like a.b the first try reads table b of schema a, and this second one a table
    // called "a.b". If both fail, the first error is reported, as it belongs to the usual reading
    // of the name.
    const std::u16string first = m_strLastError;
    quoted = m_pConnection->Database().QuoteIdentifier(name);
    if (!Run(u"SELECT * FROM " + quoted)) {
      m_strLastError = first;
      return false;
    }
  }
  // Set only after Run has succeeded, because Run clears it.
  m_strTable = quoted;
  return true;
}

bool KvtAdoRecordset::OpenQuery(const std::u16string& sql) { return Run(sql); }

bool KvtAdoRecordset::OpenProcedure(const std::u16string& name) {
  std::u16string quoted;
  if (!LinkQuoteAdoName(m_pConnection->Database(), name, false, &quoted)) {
    m_nLastCode = E_FAIL;
    m_strLastError = u"The procedure name is not a name: " + name;
    return false;
  }
  return Run(u"{call " + quoted + u"}");
}

// After OpenTable the target is the stored quoted name and each column goes by its own name. After
// a query, the base table is gathered from the columns, and all columns that name one must agree
// on table and schema. Without an open set there are no columns, so the loop never touches m_pSet.
bool KvtAdoRecordset::GetInsertTarget(std::u16string* table, std::vector<std::u16string>* columns) {
  CHxDatabase& db = m_pConnection->Database();
  const int n = GetColumnCount();
  columns->clear();
  std::u16string schemaName, tableName;
  for (int i = 0; i < n; ++i) {
    std::u16string schema, base, column;
    if (m_strTable.empty()) m_pSet->GetBaseNames(i, &schema, &base, &column);
    // A column without a base table, such as a computed one, does not count against the
    // single-table rule, but it still gets an entry so that `columns` stays in step with the
    // column numbers.
    if (!base.empty()) {
      if (!tableName.empty() && (base != tableName || schema != schemaName)) {
        m_nLastCode = E_FAIL;
        m_strLastError = u"The record set joins tables: new rows have no one table to go into.";
        return false;
      }
      tableName = base;
      schemaName = schema;
    }
    columns->push_back(db.QuoteIdentifier(column.empty() ? GetColumnName(i) : column));
  }
  if (!m_strTable.empty()) {
    *table = m_strTable;
    return true;
  }
  if (tableName.empty()) {
    m_nLastCode = E_FAIL;
    m_strLastError = u"The record set names no table that new rows can go into.";
    return false;
  }
  *table = (schemaName.empty() ? u"" : db.QuoteIdentifier(schemaName) + u".") + db.QuoteIdentifier(tableName);
  return true;
}

int KvtAdoRecordset::GetColumnCount() const { return m_pSet ? std::max(m_pSet->GetODBCFieldCount(), 0) : 0; }

std::u16string KvtAdoRecordset::GetColumnName(int i) const {
  CODBCFieldInfo info;
  if (m_pSet) m_pSet->GetODBCFieldInfo(i, info);
  return info.m_strName.substr(0, 256);
}

int KvtAdoRecordset::GetColumnType(int i) const {
  CODBCFieldInfo info;
  if (!m_pSet) return 0;
  m_pSet->GetODBCFieldInfo(i, info);
  return KvtAdoTypeOfSql(info.m_nSQLType);
}

int KvtAdoRecordset::GetDefinedSize(int i) const {
  CODBCFieldInfo info;
  if (m_pSet) m_pSet->GetODBCFieldInfo(i, info);
  // A long column can report a precision beyond the int range; it is capped at 0x7FFFFFFF rather
  // than turning negative.
  return static_cast<int>(std::min<uint64_t>(info.m_nPrecision, 0x7FFFFFFF));
}

int KvtAdoRecordset::GetActualSize(int i) const {
  // IsEOF is also true without a set, so it must be tested before m_pSet is used. The other value
  // getters rely on the same order.
  if (IsEOF() || i < 0 || static_cast<size_t>(i) >= m_pSet->row.size()) return 0;
  const Set::Value& v = m_pSet->row[static_cast<size_t>(i)];
  // Binary data counts its bytes and not its text: 3 bytes give 3, although their text "0x" plus 6
  // digits has 8 characters.
  return static_cast<int>(v.bytes.empty() ? v.text.size() : v.bytes.size());
}

std::u16string KvtAdoRecordset::GetValueText(int i) const {
  if (IsEOF() || i < 0 || static_cast<size_t>(i) >= m_pSet->row.size()) return {};
  return m_pSet->row[static_cast<size_t>(i)].text;
}

// The reference points into the current row, so it holds only until the set moves or closes; copy
// the bytes to keep them longer.
const std::vector<uint8_t>& KvtAdoRecordset::GetValueBytes(int i) const {
  static const std::vector<uint8_t> none;
  if (IsEOF() || i < 0 || static_cast<size_t>(i) >= m_pSet->row.size()) return none;
  return m_pSet->row[static_cast<size_t>(i)].bytes;
}

bool KvtAdoRecordset::IsNull(int i) const {
  if (IsEOF() || i < 0 || static_cast<size_t>(i) >= m_pSet->row.size()) return true;
  return m_pSet->row[static_cast<size_t>(i)].null;
}

bool KvtAdoRecordset::IsEOF() const { return !m_pSet || m_pSet->IsEOF(); }

// Without an open set this does nothing. A driver error is recorded as the last error and then
// thrown again as KvtComError, so callers need to know only that one type.
void KvtAdoRecordset::MoveFirst() {
  if (!m_pSet) return;
  try {
    m_pSet->MoveFirst();
  } catch (const CDBException& e) {
    m_nLastCode = E_FAIL;
    m_strLastError = e.m_strError;
    throw MakeError(E_FAIL, e.m_strError, u"AdoRecordset");
  }
}

void KvtAdoRecordset::MoveNext() {
  if (!m_pSet) return;
  try {
    m_pSet->MoveNext();
  } catch (const CDBException& e) {
    m_nLastCode = E_FAIL;
    m_strLastError = e.m_strError;
    throw MakeError(E_FAIL, e.m_strError, u"AdoRecordset");
  }
}

// ---- the error record from the facade -------------------------------------------------------

void DbErrorInfo::SetFromAdoConnection(const KvtAdoConnection& c) {
  m_nKind = 3;
  m_nCode = c.GetLastErrorCode();
  m_strDescription = c.GetLastErrorDescription();
  m_strSource = c.GetSource();
  m_strMessage = c.GetLastErrorText();
}

void DbErrorInfo::SetFromAdoRecordset(const KvtAdoRecordset& r) {
  m_nKind = 4;
  m_nCode = r.GetLastErrorCode();
  m_strSource = u"AdoRecordset";
  m_strDescription = r.GetLastErrorText();
  // A record set keeps a single error text, so the description and the message are the same.
  m_strMessage = r.GetLastErrorText();
}
