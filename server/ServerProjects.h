// How the automation objects obtain the projects pages name. A source hands
// out a project for a key (the path as the page gave it) and a session, takes
// it back, and brackets each render or query of a project it shares. The
// project cache installs itself as the source; until then the direct source
// loads a project of its own for every session and deletes it on release.
#pragma once

#include <cstdint>
#include <string>

#include "server/ProjectUse.h"

class KvtMgr;

// Loads the project file at `path` (a page's path: POSIX or Windows form,
// mapped by the operating-system path layer). Null when it can't be loaded,
// with the reason code in *error when given.
KvtMgr* ServerLoadProject(const std::u16string& path, int* error = nullptr);

class ServerProjectSource {
public:
  virtual ~ServerProjectSource() = default;
  // The project for `key`, held by `session` until Release; null when none.
  virtual KvtMgr* Acquire(const std::u16string& key, uint32_t session) = 0;
  virtual void Release(const std::u16string& key, KvtMgr* project, uint32_t session) = 0;
  // Bracket one render or query (kRead) or change (kChange) of a project
  // other sessions may share. A use of a thread may hold reads inside it,
  // never a change inside a read.
  virtual void BeginUse(KvtMgr* /*project*/, MgrUse /*use*/) {}
  virtual void EndUse(KvtMgr* /*project*/) {}
};

// The installed source, else the direct one. Installing null restores the
// direct source; a source is installed before the first object is made.
ServerProjectSource& ServerGetProjectSource();
void ServerSetProjectSource(ServerProjectSource* source);

// Holds a project in use for one scope: read by default, alone for a change.
class ServerProjectUse {
public:
  explicit ServerProjectUse(KvtMgr* project, MgrUse use = MgrUse::kRead);
  ~ServerProjectUse();
  ServerProjectUse(const ServerProjectUse&) = delete;
  ServerProjectUse& operator=(const ServerProjectUse&) = delete;

private:
  KvtMgr* m_pProject;
  ServerProjectSource& m_source;
};
