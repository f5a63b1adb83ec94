// Helpers of the table tests: settings from a scratch INI file for the
// length of a test, and small tables built field by field.
#pragma once

#include <string>

#include "../util/HxTestDir.h"
#include "db/KvtDb.h"
#include "db/KvtDbSettings.h"
#include "util/HxConf.h"

// Points the settings at an INI file with the given text; restores "@None".
class KvtDbSettingsScope {
public:
  explicit KvtDbSettingsScope(const std::string& ini) {
    m_dir.Write("s.ini", ini);
    HxConfSetTarget(m_dir.WPath("s.ini").c_str());
    KvtDbReloadSettings();
  }
  ~KvtDbSettingsScope() {
    HxConfSetTarget(u"@None");
    KvtDbReloadSettings();
  }

private:
  HxTestDir m_dir;
};

// Adds a named field of the type; its index.
inline int AddNamed(KvtDb& table, int type, const char16_t* name) {
  table.AddFieldNamed(type, name, 0, 16);
  return table.GetFieldCount() - 1;
}
