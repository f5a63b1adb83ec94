// OdbcBlockReader: the rows of a statement read a block at a time
// (SQLFetchScroll over a row array, every column bound column-wise to a
// UTF-16 or byte buffer), for moving whole tables. A value longer than its
// buffer is read again whole from its row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/odbc/RecordsetEx.h"

class OdbcBlockReader {
public:
  explicit OdbcBlockReader(CHxDatabase* db, int blockRows = 256);
  ~OdbcBlockReader();
  OdbcBlockReader(const OdbcBlockReader&) = delete;
  OdbcBlockReader& operator=(const OdbcBlockReader&) = delete;

  // Runs the text unchanged and binds the result columns; throws CDBException.
  void Open(const std::u16string& sql);
  void Close();
  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  const std::vector<CODBCFieldInfo>& GetFieldInfos() const { return m_info; }
  // The rows of a block: at most blockRows, and 1 when the driver cannot read
  // a long value again from a row inside a block.
  int GetBlockRows() const { return m_nBlockRows; }
  // Fetches the next block; its row count, 0 at the end. Throws CDBException.
  int FetchBlock();
  // A value of a row of the block (from 0): false for null. A text column
  // gives UTF-16 text; a binary one its bytes. Throws CDBException when a
  // long value cannot be read again.
  bool GetText(int row, int column, std::u16string& text);
  bool GetBytes(int row, int column, std::vector<uint8_t>& bytes);
  bool IsBinary(int column) const { return m_columns[static_cast<size_t>(column)].binary; }

private:
  struct Column {
    bool binary = false;
    size_t width = 0;                // units (text) or bytes (binary) per row, the text's NUL included
    std::vector<char16_t> text;      // width units per row
    std::vector<uint8_t> bytes;      // width bytes per row
    std::vector<int64_t> lengths;    // the driver's length indicator per row
  };
  void Bind();
  // Reads a long value whole from its row.
  void ReadAgain(int row, int column, std::u16string* text, std::vector<uint8_t>* bytes);

  CHxDatabase* m_pDb;
  void* m_hstmt = nullptr;
  int m_nWantedRows;
  int m_nBlockRows = 1;
  bool m_bPositionable = false;
  uint64_t m_nFetched = 0;
  std::vector<uint16_t> m_status;
  std::vector<CODBCFieldInfo> m_info;
  std::vector<Column> m_columns;
};
