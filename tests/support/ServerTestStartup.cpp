// The start-up of the server's test programs: on the tests' record, what the
// server's own libraries serve, set by the same function as the server
// module's start-up (the quick-shape sets of the project cache, the drawer of
// the wide-area vector slots).
#include "server/ServerStartupHooks.h"
#include "tests/support/EngineTestEnvironment.h"

namespace {
[[maybe_unused]] const int added = EngineTestAddStartup(&ServerProvideOwnServices);
}  // namespace
