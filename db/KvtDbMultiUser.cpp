#include "db/KvtDbMultiUser.h"

void KvtDbMultiUser::ListExisting(std::vector<int>& out) const {
  for (size_t r = 1; r < m_arrStates.size(); ++r)
    if (m_arrStates[r].State == 1) out.push_back(static_cast<int>(r));
}

void KvtDbMultiUser::StampTime(int record, int32_t time) {
  if (Tracks(record)) m_arrStates[static_cast<size_t>(record)].Time = time;
}
