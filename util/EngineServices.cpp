/*
 * Keeps one process-wide service table, replaced whole by copy, and an optional handler told of
 * missing services.
 */
#include "util/EngineServices.h"

#include "util/HxLog.h"

namespace {
// Set at start-up, read-only afterwards (see the header).
EngineServices g_services;
EngineMissingServiceHandler g_missing = nullptr;
}  // namespace

const EngineServices& EngineGetServices() { return g_services; }

void EngineSetServices(const EngineServices& services) { g_services = services; }

EngineMissingServiceHandler EngineSetMissingServiceHandler(EngineMissingServiceHandler handler) {
  const EngineMissingServiceHandler previous = g_missing;
  g_missing = handler;
  return previous;
}

// Logs before calling the handler, in case that never returns; a null name reaches it still null.
void EngineServiceMissing(const char* name) {
  HxLogPrintNarrow("service %s used before start-up set it", name ? name : "?");
  if (g_missing) g_missing(name);
}
