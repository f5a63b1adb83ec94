// Local time in a pinned zone (the TZ variable) while the object lives,
// restored afterwards.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

class PinnedZone {
public:
  explicit PinnedZone(const char* zone) {
    const char* old = std::getenv("TZ");
    m_had = old != nullptr;
    if (old) m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~PinnedZone() {
    if (m_had) ::setenv("TZ", m_old.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  PinnedZone(const PinnedZone&) = delete;
  PinnedZone& operator=(const PinnedZone&) = delete;

private:
  bool m_had = false;
  std::string m_old;
};
