#include "db/exchange/HtmlTableReader.h"

#include <libxml/xmlreader.h>

#include "db/KvtDb.h"
#include "db/edit/KvtDbFieldEdit.h"
#include "db/edit/KvtDbRecords.h"
#include "db/edit/KvtDbSetText.h"
#include "db/exchange/DbfFormat.h"
#include "util/HxFileOps.h"
#include "util/HxPath.h"
#include "util/HxProgress.h"
#include "util/HxWideText.h"

namespace {
// Progress is reported for elements at most this deep.
constexpr int kHtmlProgressDepth = 6;
}  // namespace

HtmlTableReader::HtmlTableReader() = default;
HtmlTableReader::~HtmlTableReader() = default;

int HtmlTableReader::IsElement(const char16_t* name) {
  const char16_t* q = GetQualifiedName();
  return q && HxEqualsNoCase(q, name) ? 1 : 0;
}

int HtmlTableReader::IsEmptyElement() {
  auto* reader = static_cast<xmlTextReaderPtr>(GetHandle());
  return reader && xmlTextReaderIsEmptyElement(reader) == 1 ? 1 : 0;
}

int HtmlTableReader::Read(const std::u16string& path, HxProgress* progress) {
  if (!HxXmlReaderAvailable() || !Init() || !Open(path)) return 0;
  m_pProgress = progress;
  if (progress) progress->Step(0, 0);
  m_pTable = std::make_unique<KvtDb>();
  HxPathParts parts(path.c_str());
  m_pTable->SetTitle(parts.Name());
  HxFindData status;
  if (!HxFindFileData(path.c_str(), &status)) return 0;
  m_fScale = static_cast<double>(status.nFileSize) * 1.1;
  m_bAbort = 0;
  ReadAll();
  return m_bAbort ? 0 : 1;
}

int HtmlTableReader::OnElement() {
  // A table element is read where it is met (also a table that directly
  // follows another one), any other element starts the search for the next.
  int found = IsElement(u"table") && !IsEmptyElement();
  while (!found) {
    const int tag = NextBoundary();
    if (tag < 0) break;
    found = tag == 1 && IsElement(u"table") && !IsEmptyElement();
  }
  if (found) ReadTable();
  ReportProgress();
  return m_bAbort ? -1 : 0;
}

int HtmlTableReader::ReadTable() {
  const std::u16string name = GetQualifiedName() ? GetQualifiedName() : u"";
  for (;;) {
    const int tag = NextBoundary();
    if (tag < 0) return 0;
    if (tag == 2) {
      if (IsElement(name.c_str())) return 1;
      continue;
    }
    if (IsElement(u"caption")) {
      if (IsEmptyElement()) continue;
      int type = 0;
      if (ReadNode(&type) != 0) return 0;
      if (type == HXXML_NODE_TEXT && GetValue()) m_pTable->SetTitle(GetValue());
    } else if (IsElement(u"tr")) {
      ReadRow();
    }
  }
}

int HtmlTableReader::ReadRow() {
  int record = 0;
  if (m_nRows > 0 && AddRecords(*m_pTable, 1, 0)) record = m_pTable->GetInfo(0);
  if (IsEmptyElement()) {
    ++m_nRows;
    return 1;
  }
  int column = 0;
  for (;;) {
    const int tag = NextBoundary();
    if (tag < 0) return 0;
    if (tag == 2) {
      if (IsElement(u"tr")) break;
      continue;
    }
    if (!IsElement(u"td")) continue;
    std::u16string text;
    // An empty td holds no text; the node after any other td is its content
    // (text, or something else that counts as empty and is stepped over).
    if (!IsEmptyElement()) {
      int type = 0;
      if (ReadNode(&type) != 0) return 0;
      if (type == HXXML_NODE_TEXT && GetValue()) text = GetValue();
    }
    if (m_nRows == 0) {
      // The field cap of the other importers: a header row of more cells is
      // refused before it costs a field each.
      if (m_pTable->GetFieldCount() >= DbfImportMaxFields()) {
        m_bAbort = 1;
        return 0;
      }
      AddField(*m_pTable, 0, 0, 1);
      m_pTable->SetFieldName(m_pTable->GetFieldCount() - 1, text.c_str());
    } else if (record > 0 && column < m_pTable->GetFieldCount()) {
      SetText(*m_pTable, column, record, text.c_str());
    }
    ++column;
  }
  ++m_nRows;
  return 1;
}

void HtmlTableReader::ReportProgress() {
  auto* reader = static_cast<xmlTextReaderPtr>(GetHandle());
  if (!m_pProgress || !reader || xmlTextReaderDepth(reader) > kHtmlProgressDepth) return;
  const double fraction = m_fScale > 0 ? static_cast<double>(GetStreamPos()) / m_fScale : 0.0;
  if (m_pProgress->Step(static_cast<int>(fraction * 1000.0), 1000)) m_bAbort = 1;
}

std::unique_ptr<KvtDb> ReadHtmlTableFile(const std::u16string& path, HxProgress* progress) {
  if (!HxXmlReaderAvailable()) return nullptr;
  HtmlTableReader reader;
  const int read = reader.Read(path, progress);
  std::unique_ptr<KvtDb> table(reader.TakeTable());
  // A cancelled read is not handed over as if it were the whole table.
  if (!read || !table || table->GetFieldCount() < 1) return nullptr;
  return table;
}
