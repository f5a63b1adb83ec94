// DbErrorInfo.
#include "db/DbErrorInfo.h"

#include <utility>

#include "platform/odbc/OdbcException.h"
#include "util/HxFormat.h"

namespace {
constexpr size_t kMessageLimit = 4095;  // characters of the kept error message
}

namespace {

std::u16string& StaleLink() {
  // Being thread-local, a sentence noted on one thread can only be taken on that same thread.
  thread_local std::u16string sentence;
  return sentence;
}

}  // namespace

void DbNoteStaleLink(std::u16string sentence) { StaleLink() = std::move(sentence); }

// The exchange leaves an empty sentence behind, so a second call without a new note returns empty;
// a newer note replaces one not yet taken.
std::u16string DbTakeStaleLink() { return std::exchange(StaleLink(), std::u16string()); }

void DbErrorInfo::SetDbException(const CDBException* e) {
  if (!e) return;
  m_nKind = 2;
  m_nCode = e->m_nRetCode;
  m_strDescription = e->GetDiagnostics();
  m_strSource = e->m_strStateNativeOrigin;
  m_strHelpFile.clear();
  m_nHelpContext = 0;
  m_strMessage = e->GetErrorMessage().substr(0, kMessageLimit);
}

void DbErrorInfo::SetComError(const KvtComError& e) {
  m_nKind = 3;
  m_nCode = e.code;
  if (!e.description.empty()) m_strDescription = e.description;
  if (!e.source.empty()) m_strSource = e.source;
  if (!e.helpFile.empty()) m_strHelpFile = e.helpFile;
  m_nHelpContext = static_cast<int>(e.helpContext);
  m_strMessage = e.message;
}

std::u16string DbErrorInfo::GetText() const {
  // The description wins; the message stands in only when the description is empty.
  const std::u16string& text = m_strDescription.empty() ? m_strMessage : m_strDescription;
  if (text.empty()) return {};
  // The unsigned view lets a negative code print in both forms: -1 gives
  // Code:4294967295[FFFFFFFF].
  const auto code = static_cast<unsigned>(m_nCode);
  return HxFormat(u"%s\r\nCode:%u[%X] (%s)\r\n", text.c_str(), code, code, m_strSource.c_str());
}
