#include "server/ServerProjects.h"

#include <atomic>
#include <memory>

#include "platform/win/WinFileView.h"
#include "project/KvtMgr.h"
#include "server/ServerShared.h"
#include "util/HxFormat.h"
#include "util/HxWideText.h"

namespace {

// Every session loads its own copy: nothing is shared, so nothing is locked.
class DirectProjectSource : public ServerProjectSource {
public:
  KvtMgr* Acquire(const std::u16string& key, uint32_t) override { return ServerLoadProject(key); }
  // The session's copy comes back here to be destroyed.
  void Release(const std::u16string&, KvtMgr* project, uint32_t) override { std::unique_ptr<KvtMgr> owned(project); }
};

DirectProjectSource g_directSource;
std::atomic<ServerProjectSource*> g_source{nullptr};

}  // namespace

KvtMgr* ServerLoadProject(const std::u16string& path, int* error) {
  int code = 0;
  if (path.empty()) {
    if (error) *error = 100;
    return nullptr;
  }
  auto project = std::make_unique<KvtMgr>(1);
  if (!project->LoadFile(path, &code)) {
    if (error) *error = code ? code : 100;
    return nullptr;
  }
  if (error) *error = 0;
  return project.release();
}

ServerProjectSource& ServerGetProjectSource() {
  ServerProjectSource* source = g_source.load();
  return source ? *source : g_directSource;
}

void ServerSetProjectSource(ServerProjectSource* source) { g_source.store(source); }

ServerProjectUse::ServerProjectUse(KvtMgr* project, MgrUse use)
    : m_pProject(project), m_source(ServerGetProjectSource()) {
  if (m_pProject) m_source.BeginUse(m_pProject, use);
}

ServerProjectUse::~ServerProjectUse() {
  if (m_pProject) m_source.EndUse(m_pProject);
  // A file cut short under a loaded project reads as zeros where it was lost
  // (its views, WinFileView.h); the cache loads it again once it has changed.
  for (const std::string& name : WinFileViewsTakeDamaged())
    ServerLogLine(
        HxFormat(u"%s was cut short while loaded: its lost part was read as zeros", HxU16FromUtf8(name).c_str()));
}
