#include "db/KvtDbMultiUser.h"

#include <sys/time.h>

#include <atomic>
#include <ctime>

#include "util/HxProgress.h"
#include "util/HxUid.h"

namespace {

std::atomic<TableRecordClock> g_clock{nullptr};

}  // namespace

void KvtDbSetRecordClock(TableRecordClock clock) { g_clock = clock; }

void MULogLine(HxProgress* progress, const std::u16string& message) {
  if (!progress) return;
  timeval tv{};
  ::gettimeofday(&tv, nullptr);
  std::tm local{};
  const std::time_t seconds = tv.tv_sec;
  localtime_r(&seconds, &local);
  progress->AppendLog(HxFormat(u"%02d:%02d:%02d.%03d %s", local.tm_hour, local.tm_min, local.tm_sec,
                               static_cast<int>(tv.tv_usec / 1000), message.c_str()));
}

uint32_t KvtDbRecordNow() {
  const TableRecordClock clock = g_clock.load();
  return clock ? clock() : static_cast<uint32_t>(std::time(nullptr));
}

// The uid times 2^20 plus 100,000,000, wrapping as 64-bit numbers do.
KvtDbMultiUser::KvtDbMultiUser()
    : m_nextId(static_cast<int64_t>((static_cast<uint64_t>(HxNewUid()) << 20) + 100000000u)) {}

void KvtDbMultiUser::ListExisting(std::vector<int>& out) const {
  for (size_t r = 1; r < m_arrLog.size(); ++r)
    if (m_arrLog[r].State == 1) out.push_back(static_cast<int>(r));
}

void KvtDbMultiUser::StampTime(int record, uint32_t time) {
  if (Tracks(record)) m_arrLog[static_cast<size_t>(record)].Time = time;
}
