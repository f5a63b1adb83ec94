/*
 * Forwards record loads to the window's reader and resets the record number when the reader is
 * removed.
 */
#include "db/io/KvtDbRecordWindow.h"

int KvtDbRecordWindow::Load(KvtDb& table, int record) { return m_pReader ? m_pReader->LoadRecord(table, record) : 0; }

void KvtDbRecordWindow::SetReader(std::unique_ptr<KvtDbWindowReader> reader) {
  m_pReader = std::move(reader);
  if (!m_pReader) m_nRecord = kNoRecord;
}
