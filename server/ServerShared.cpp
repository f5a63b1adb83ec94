/*
 * Keeps the shared settings in atomics, so threads may read them while another sets them.
 */
#include "server/ServerShared.h"

#include <atomic>

namespace {

std::atomic<ServerLogHook> g_logHook{nullptr};
std::atomic<int> g_debugLevel{1};
std::atomic<int> g_sysPrintFlag{0};

}  // namespace

void ServerSetLogHook(ServerLogHook hook) { g_logHook.store(hook); }

void ServerLogLine(const std::u16string& line) {
  // One load serves both the test and the call, so a hook cleared meanwhile cannot turn the call
  // into one through null.
  if (ServerLogHook hook = g_logHook.load()) hook(line);
}

int ServerDebugLevel() { return g_debugLevel.load(std::memory_order_relaxed); }
void ServerSetDebugLevel(int level) { g_debugLevel.store(level, std::memory_order_relaxed); }

int ServerSysPrintFlag() { return g_sysPrintFlag.load(); }
void ServerSetSysPrintFlag(int flag) { g_sysPrintFlag.store(flag); }

