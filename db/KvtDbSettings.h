// The settings that attribute tables read once per process: time stamps of
// changed records ("KvtSystem" NoTimeStampDb, NoTimeStampDbEx), trust in link
// index entries ("KvtSystem" DbLinkIndexMode) and the size of computed texts
// ("SystemEnvMgr" DbCalcStrLen, DbCalcRoundNum).
#pragma once

struct KvtDbSettings {
  int noTimeStampDb = 0;
  int noTimeStampDbEx = 1;
  int linkIndexMode = 0;
};

// Read on first use; read-only afterwards.
const KvtDbSettings& KvtDbGetSettings();
// Reads them again (start-up and tests only: no table may be in use).
void KvtDbReloadSettings();
