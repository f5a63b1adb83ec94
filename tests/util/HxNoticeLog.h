// Records the notices the process-wide notification hook receives while it
// lives: it sets its own callback and level 1, and puts both back at its end.
// One at a time (the hook has one callback).
#pragma once

#include <vector>

#include "util/HxNotify.h"

class HxNoticeLog {
public:
  struct Notice {
    UINT_PTR kind, id, owner, code;
  };
  HxNoticeLog() : m_before(NotifySetCallback(&HxNoticeLog::Record)), m_level(NotifySetLevel(1)) { Notices().clear(); }
  ~HxNoticeLog() {
    NotifySetLevel(m_level);
    NotifySetCallback(m_before);
  }
  HxNoticeLog(const HxNoticeLog&) = delete;
  HxNoticeLog& operator=(const HxNoticeLog&) = delete;
  const std::vector<Notice>& Get() const { return Notices(); }

private:
  static std::vector<Notice>& Notices() {
    static std::vector<Notice> notices;
    return notices;
  }
  static INT_PTR Record(UINT_PTR kind, UINT_PTR id, UINT_PTR owner, UINT_PTR code, UINT_PTR, UINT_PTR) {
    Notices().push_back({kind, id, owner, code});
    return 0;
  }
  NotifyCallback m_before;
  int m_level;
};
