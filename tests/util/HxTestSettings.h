// A settings file of the test's own, in a folder of its own, for the scope
// of a test: downloads get short time-outs; the previous target comes back
// at the end.
#pragma once

#include <string>

#include "util/HxConf.h"
#include "util/HxTestDir.h"

class HxTestSettingsScope {
public:
  HxTestSettingsScope() : m_old(HxConfGetTarget()) {
    HxConfSetTarget(m_dir.WPath("settings.ini").c_str());
    HxConfWriteInt(u"Inet", u"ReadTimeout", 2000);
    HxConfWriteInt(u"Inet", u"ConnectTimeout", 2000);
  }
  ~HxTestSettingsScope() { HxConfSetTarget(m_old.empty() ? u"@None" : m_old.c_str()); }
  HxTestSettingsScope(const HxTestSettingsScope&) = delete;
  HxTestSettingsScope& operator=(const HxTestSettingsScope&) = delete;
  const HxTestDir& Dir() const { return m_dir; }

private:
  HxTestDir m_dir;
  std::u16string m_old;
};
