// The tests' one global environment: before the first test it sets the
// service record as a program's start-up does (the project's services and the
// painter's), and makes a service used while unset a test failure. Tests
// that record what a library asks replace a member for their scope
// (EngineServicesScope) and the record is put back after them. A test
// program of a higher library adds that library's start-up
// (EngineTestAddStartup), as the server's test programs do.
#include "tests/support/EngineTestEnvironment.h"

#include <gtest/gtest.h>

#include <vector>

#include "project/KvtProjectServices.h"
#include "render/paint/KvtPaintServices.h"
#include "util/EngineServices.h"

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

// gtest owns the environment.
[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new EngineTestEnvironment);

}  // namespace
