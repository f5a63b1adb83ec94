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

// The current settings, read on first use. The object referred to never
// changes; a reload publishes a new one (safe from any thread), so a reader
// that wants one consistent set reads through one reference.
const KvtDbSettings& KvtDbGetSettings();
// Reads them again; later calls of KvtDbGetSettings answer the new values.
void KvtDbReloadSettings();
