// The tests' one global environment: before the first test it sets the
// service record as a program's start-up does (the project's services and the
// painter's), and makes a service used while unset a test failure. Tests
// that record what a library asks replace a member for their scope
// (EngineServicesScope) and the record is put back after them. A test
// program of a higher library adds that library's start-up
// (EngineTestAddStartup), as the server's test programs do.
#include "tests/support/EngineTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaintServices.h"
#include "util/EngineServices.h"

// AddressSanitizer's leak check of clang 14 takes the bounds of a dynamic TLS
// block from a header it expects 16 bytes before the block; the block of a
// library opened later (GnuTLS, p11-kit and com_err under libcurl) that
// happens to start 16 bytes into a page gives it garbage bounds, and its
// tracer crashes at the exit check of a program that passed. Such blocks
// stay reachable through the thread's own table of them, so the check goes
// without the guess.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace {

std::vector<EngineTestStartup>& Startups() {
  static std::vector<EngineTestStartup> startups;
  return startups;
}

void FailOnMissingService(const char* name) {
  ADD_FAILURE() << "service " << (name ? name : "?") << " used while unset on the service record";
}

class EngineTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    EngineSetMissingServiceHandler(&FailOnMissingService);
    EngineServices services;
    KvtProjectProvideServices(services);
    services.Paint = &KvtPaintDefaultServices();
    for (EngineTestStartup startup : Startups()) startup(services);
    EngineSetServices(services);
  }
};

}  // namespace

int EngineTestAddStartup(EngineTestStartup startup) {
  Startups().push_back(startup);
  return static_cast<int>(Startups().size());
}

namespace {

// In continuous integration (CI=true) a skipped test fails: what it waited
// for (a tool, a server, a locale) is for scripts/install-deps.sh to install,
// and a run that checked less must not pass as one that checked everything.
// (A failure may be raised at a test's end, not while a result is reported.)
class SkipFailsInCi : public ::testing::EmptyTestEventListener {
public:
  void OnTestEnd(const ::testing::TestInfo& info) override {
    const ::testing::TestResult* result = info.result();
    if (!result || !result->Skipped()) return;
    for (int i = 0; i < result->total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result->GetTestPartResult(i);
      if (part.skipped())
        ADD_FAILURE_AT(part.file_name() ? part.file_name() : "?", part.line_number())
            << "skipped while CI=true: " << part.message()
            << "\n(scripts/install-deps.sh installs what the tests need)";
    }
  }
};

bool InCi() {
  const char* ci = std::getenv("CI");
  return ci && (std::strcmp(ci, "true") == 0 || std::strcmp(ci, "1") == 0);
}

// gtest owns the environment and the listener.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment);
[[maybe_unused]] const bool skipsFail = [] {
  if (!InCi()) return false;
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkipFailsInCi);
  return true;
}();

}  // namespace
