// The multi-user state of a table: whether the mode is on and, per record,
// whether it exists and when it last changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One row's state in multi-user mode.
struct KvtDbMultiUserState {
  uint8_t State = 0;  // 1: the record exists
  uint8_t Reserved[3] = {};
  int32_t Time = 0;   // last change, seconds since 1970
};

class KvtDbMultiUser {
public:
  int IsOn() const { return m_bOn; }
  void SetOn(int mode) { m_bOn = mode; }
  std::vector<KvtDbMultiUserState>& States() { return m_arrStates; }
  // On and with states to store.
  int HasStates() const { return m_bOn && !m_arrStates.empty() ? 1 : 0; }
  // 1 when the record exists (its state is 1).
  int Exists(int record) const {
    return record >= 0 && static_cast<size_t>(record) < m_arrStates.size() &&
                   m_arrStates[static_cast<size_t>(record)].State == 1
               ? 1
               : 0;
  }
  // The existing records from 1, in order.
  void ListExisting(std::vector<int>& out) const;
  // In multi-user mode with a state for the record.
  int Tracks(int record) const {
    return m_bOn && record >= 0 && static_cast<size_t>(record) < m_arrStates.size() ? 1 : 0;
  }
  // For a tracked record: its time of last change becomes `time`.
  void StampTime(int record, int32_t time);

private:
  int m_bOn = 0;
  std::vector<KvtDbMultiUserState> m_arrStates;
};
