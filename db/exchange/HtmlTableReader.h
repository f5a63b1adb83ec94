// Reads the tables of a well-formed XHTML file into a new attribute table:
// the first row names the fields, every further row (of every table in the
// document) is a record; a caption becomes the table's title.
#pragma once

#include <memory>
#include <string>

#include "util/HxXmlReader.h"

class HxProgress;
class KvtDb;

class HtmlTableReader : public HxXmlReader {
public:
  HtmlTableReader();
  ~HtmlTableReader() override;

  // 1 when the file was read to its end or to its first well-formedness
  // error; 0 when it cannot be opened or the progress object cancelled.
  int Read(const std::u16string& path, HxProgress* progress);
  int OnElement() override;
  // The table read; the reader keeps it until TakeTable hands it over.
  KvtDb* GetTable() const { return m_pTable.get(); }
  KvtDb* TakeTable() { return m_pTable.release(); }
  int GetRowCount() const { return m_nRows; }

  int ReadTable();
  int ReadRow();
  void ReportProgress();

private:
  // 1 when the current element has the name (case ignored).
  int IsElement(const char16_t* name);
  int IsEmptyElement();

  std::unique_ptr<KvtDb> m_pTable;
  int m_bAbort = 0;
  double m_fScale = 1.0;
  HxProgress* m_pProgress = nullptr;
  int m_nRows = 0;
};

// A new table read from the HTML table file at `path` (the caller owns it):
// null when the XML reader is missing, the file cannot be read, the progress
// object cancelled the read, or the file gave no field.
std::unique_ptr<KvtDb> ReadHtmlTableFile(const std::u16string& path, HxProgress* progress);
