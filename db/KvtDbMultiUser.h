// The multi-user state of a table: whether the mode is on and its record
// log, one entry per row (entry 0 belongs to the template row 0) with the
// row's state, the time of its last change and a record id that survives
// renumbering.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/HxFormat.h"

class HxProgress;

// One line of a multi-user save's log: the local time as
// "%02d:%02d:%02d.%03d %s" before the message, handed to the progress
// object's log; nothing without a progress object.
void MULogLine(HxProgress* progress, const std::u16string& message);
template <class... Args>
void MULog(HxProgress* progress, HxFormatString<Args...> format, Args... args) {
  if (progress) MULogLine(progress, HxFormat(format, args...));
}

// One row's log entry, stored in table files in this layout.
struct TableRecordLogEntry {
  uint8_t State = 0;  // 1 live, 0 deleted
  uint8_t Reserved[7] = {};
  uint32_t Time = 0;  // last change, seconds since 1970 (low 32 bits)
  uint32_t Reserved2 = 0;
  int64_t RecordId = 0;
};
static_assert(sizeof(TableRecordLogEntry) == 24 && offsetof(TableRecordLogEntry, Time) == 8 &&
                  offsetof(TableRecordLogEntry, RecordId) == 16,
              "the record log entry is stored as 24 bytes");

// The clock of the record log: whole seconds since 1970. Tests replace it;
// null puts the system clock back.
using TableRecordClock = uint32_t (*)();
void KvtDbSetRecordClock(TableRecordClock clock);
uint32_t KvtDbRecordNow();

class KvtDbMultiUser {
public:
  KvtDbMultiUser();
  int IsOn() const { return m_bOn; }
  void SetOn(int mode) { m_bOn = mode; }
  std::vector<TableRecordLogEntry>& Log() { return m_arrLog; }
  const std::vector<TableRecordLogEntry>& Log() const { return m_arrLog; }
  // On and with entries to store.
  int HasStates() const { return m_bOn && !m_arrLog.empty() ? 1 : 0; }
  // 1 when the record is live.
  int Exists(int record) const {
    return record >= 0 && static_cast<size_t>(record) < m_arrLog.size() && m_arrLog[static_cast<size_t>(record)].State == 1
               ? 1
               : 0;
  }
  // The live records from 1, in order.
  void ListExisting(std::vector<int>& out) const;
  // In multi-user mode with an entry for the record.
  int Tracks(int record) const { return m_bOn && record >= 0 && static_cast<size_t>(record) < m_arrLog.size() ? 1 : 0; }
  // For a tracked record: its time of last change becomes `time`.
  void StampTime(int record, uint32_t time);
  // The next record id (the counter is seeded so that ids drawn in
  // different processes do not meet).
  int64_t NextRecordId() { return m_nextId++; }
  // A new live entry stamped now.
  TableRecordLogEntry NewEntry() {
    TableRecordLogEntry e;
    e.State = 1;
    e.Time = KvtDbRecordNow();
    e.RecordId = NextRecordId();
    return e;
  }

private:
  int m_bOn = 0;
  int64_t m_nextId = 0;
  std::vector<TableRecordLogEntry> m_arrLog;
};
